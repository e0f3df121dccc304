// The page painter and the one-line scrolls.
#include "display/display.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "filewin/filewin.h"
#include "kit/kit.h"

char raw_line[LINE_AREA];
char shown_line[LINE_AREA];
std::uint16_t text_colour = DEFAULT_TEXT_COLOUR;

namespace {

constexpr char TAB = 9;
constexpr std::uint8_t LF = 10;
constexpr int TAB_STOP = 4;

// Nonzero when a byte of the word is a tab: a byte of w ^ 0x09..09 is zero
// exactly where a tab is, and (v - 0x01..01) & ~v & 0x80..80 is nonzero
// exactly when some byte of v is zero.
template <typename Word>
Word find_tab_bits(Word w) {
  constexpr Word kOnes = static_cast<Word>(0x0101010101010101ULL);
  constexpr Word kHighs = static_cast<Word>(0x8080808080808080ULL);
  const Word v = w ^ static_cast<Word>(kOnes * TAB);
  return (v - kOnes) & ~v & kHighs;
}

// Copy one word of text to both lines; nonzero when it held a tab.
template <typename Word>
Word copy_word(int at, const std::uint8_t* from) {
  Word w;
  std::memcpy(&w, from, sizeof w);
  std::memcpy(raw_line + at, &w, sizeof w);
  std::memcpy(shown_line + at, &w, sizeof w);
  return find_tab_bits(w);
}

// Copy n bytes of text into raw_line and shown_line from column at: whole
// 8-byte words, the rest as one word that overlaps the last, never reading a
// byte past from + n. Answers whether a tab was among them. Lines are short:
// words in registers beat a string instruction's start-up cost, and the tab
// test rides along instead of reading the line again.
bool copy_text(int at, const std::uint8_t* from, int n) {
  std::uint64_t tabs = 0;
  if (n >= 8) {
    int i = 0;
    for (; i + 8 <= n; i += 8) tabs |= copy_word<std::uint64_t>(at + i, from + i);
    if (i < n) tabs |= copy_word<std::uint64_t>(at + n - 8, from + n - 8);
  } else if (n >= 4) {
    tabs |= copy_word<std::uint32_t>(at, from);
    tabs |= copy_word<std::uint32_t>(at + n - 4, from + n - 4);
  } else {
    for (int i = 0; i < n; ++i) {
      raw_line[at + i] = shown_line[at + i] = static_cast<char>(from[i]);
      tabs |= from[i] == TAB;
    }
  }
  return tabs != 0;
}

// Sixteen bytes as the compiler's vector type (GCC and Clang): one
// instruction each for the loads, compares, blends and stores below.
typedef std::uint8_t Block __attribute__((vector_size(16)));
constexpr int kHeadBytes = 80;  // five blocks cover the 78 columns

// The common case of a line's first piece, read from where kHeadBytes bytes
// lie inside the window: its first n bytes (n <= LINE_WIDTH) into both lines
// from column 0 and blanks after them, in five fixed steps with no branch on
// n. Bytes past n are read but never used. Answers whether a tab was among
// the n.
bool copy_head(const std::uint8_t* from, int n) {
  const Block lanes = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  const Block blanks = Block{} + static_cast<std::uint8_t>(' ');
  const Block tab_bytes = Block{} + static_cast<std::uint8_t>(TAB);
  const Block limit = Block{} + static_cast<std::uint8_t>(n);
  Block found = {};
  for (int k = 0; k < kHeadBytes; k += 16) {
    Block v;
    std::memcpy(&v, from + k, sizeof v);
    const Block keep = reinterpret_cast<Block>(lanes + static_cast<std::uint8_t>(k) < limit);
    v = (v & keep) | (blanks & ~keep);
    found |= reinterpret_cast<Block>(v == tab_bytes);
    std::memcpy(raw_line + k, &v, sizeof v);
    std::memcpy(shown_line + k, &v, sizeof v);
  }
  std::uint64_t halves[2];
  std::memcpy(halves, &found, sizeof halves);
  return (halves[0] | halves[1]) != 0;
}

void blank_lines() {
  std::memset(raw_line, ' ', LINE_WIDTH);
  std::memset(shown_line, ' ', LINE_WIDTH);
}

// A line's first n bytes at the cursor into both lines from column 0, the
// rest of them blank. Answers whether a tab was among the n.
bool copy_first_piece(int n) {
  const std::uint8_t* from = view.buffer + view.cursor;
  if (view.cursor + kHeadBytes <= WINDOW_SIZE) return copy_head(from, n);
  blank_lines();
  return copy_text(0, from, n);
}

void print_line(int row, const char* line) {
  kit::print_at(row, 1, attr_of(text_colour), std::string_view(line, LINE_WIDTH));
}

}  // namespace

// ---- lines -----------------------------------------------------------------

// Takes the line at the cursor and leaves the cursor at the next line's start;
// bytes past the 78th are passed over and never shown.
const char* fetch_line() {
  // Both lines are written at once, text and the blanks after it; only a
  // line that holds a tab is then shown through expand_tabs.
  bool blanked = false;  // both lines hold blanks wherever no text went yet
  bool tabs = false;
  int count = 0;
  // The common case in one search: LF line ends, the cursor in the window's
  // data and the line's LF there too. Nothing can slide the window before
  // that LF, so this is what the loop below makes of such a line.
  const void* lf = nullptr;
  if (!view.crlf && !first_page_took_all() && view.cursor >= 0 &&
      view.cursor < view.buffer_fill) {
    lf = std::memchr(view.buffer + view.cursor, LF,
                     static_cast<std::size_t>(view.buffer_fill - view.cursor));
  }
  if (lf != nullptr) {
    const int stop = static_cast<int>(static_cast<const std::uint8_t*>(lf) - view.buffer);
    tabs = copy_first_piece(std::min(stop - view.cursor, LINE_WIDTH));
    blanked = true;
    view.cursor = stop;
  } else {
    while (!at_line_end()) {
      // Only a cursor past the window's data makes data_exhausted slide it;
      // then the line end is looked for again, where the cursor now stands.
      const bool may_slide = view.cursor >= view.buffer_fill;
      if (data_exhausted()) break;
      if (may_slide && at_line_end()) break;
      const int stop = find_next_line_end(view.cursor);
      // Every byte before stop is text: the part that still fits is copied
      // in one go.
      const int take = std::min(stop - view.cursor, LINE_WIDTH - count);
      if (take > 0) {
        if (count == 0) {
          tabs = copy_first_piece(take);
        } else {
          tabs = copy_text(count, view.buffer + view.cursor, take) || tabs;
        }
        blanked = true;
        count += take;
      }
      view.cursor = stop;
    }
  }
  if (!blanked) blank_lines();
  raw_line[LINE_WIDTH] = 0;
  if (tabs) expand_tabs();
  shown_line[LINE_WIDTH] = 0;
  // Over the line end, also when the data ran out: a short page leaves the
  // cursor past buffer_fill.
  view.cursor += view.crlf ? 2 : 1;
  return shown_line;
}

// A tab always gives at least one blank and runs to the next multiple of 4.
void expand_tabs() {
  int in = 0;
  int out = 0;
  while (out < LINE_WIDTH) {
    const char c = raw_line[in++];
    if (c == TAB) {
      shown_line[out++] = ' ';
      while (out % TAB_STOP != 0 && out < LINE_WIDTH) shown_line[out++] = ' ';
    } else {
      shown_line[out++] = c;
    }
  }
}

// ---- pages -----------------------------------------------------------------

void paint_page() {
  if (view.cursor == view.buffer_fill && view.buffer_end_offset == view.file_size) return;
  for (int row = 1; row <= view.rows - 2; ++row) print_line(row, fetch_line());
  view.view_state = PAGE_BOTTOM;
}

// ---- one-line scrolls --------------------------------------------------------

void line_up() {
  if (view.view_state == FILE_START) return;
  view.view_state = scan_back_lines(1);
  kit::scroll_text_area(1, 0);
  print_line(1, fetch_line());
}

int line_down() {
  if (first_page_took_all()) return FILE_START;
  if (view.view_state == FILE_END) return FILE_END;
  if (view.view_state != PAGE_BOTTOM) skip_lines(view.rows - 3);
  if (data_exhausted()) return FILE_END;
  kit::scroll_text_area(1, 1);
  print_line(view.rows - 2, fetch_line());
  return PAGE_BOTTOM;
}
