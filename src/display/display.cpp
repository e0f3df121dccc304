// The page painter and the one-line scrolls.
#include "display/display.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "display/line_copy.h"
#include "filewin/filewin.h"
#include "kit/kit.h"

char raw_line[LINE_AREA];
char shown_line[LINE_AREA];
std::uint16_t text_colour = DEFAULT_TEXT_COLOUR;

namespace {

using line_copy::blank_lines;
using line_copy::copy_first_piece;
using line_copy::copy_text;
using line_copy::TAB;

constexpr std::uint8_t LF = 10;
constexpr int TAB_STOP = 4;

// The page's lines are shown on the frame's rows from the one below its top
// border on.
constexpr int TOP_TEXT_ROW = 1;
int bottom_text_row() { return TOP_TEXT_ROW + page_lines() - 1; }

void print_line(int row, const char* line) {
  kit::print_at(row, 1, attr_of(text_colour), std::string_view(line, LINE_WIDTH));
}

// The line's text from the cursor up to stop (a line end, or the end of the
// window's data), as far as it fits after the count columns taken already,
// into both lines; the cursor moves to stop. Answers whether a tab was among
// what it copied. Nothing past the window's data is read: no load wrote the
// bytes there, so the head's fixed 80-byte read is taken only where the
// data holds them all (every line but those in its last 80 bytes).
bool take_line_piece(int stop, int& count) {
  const int take = std::min(stop - view.cursor, LINE_WIDTH - count);
  bool tabs = false;
  if (take > 0) {
    const std::uint8_t* from = view.buffer + view.cursor;
    tabs = count == 0 ? copy_first_piece(from, view.buffer_fill - view.cursor, take)
                      : copy_text(count, from, take);
    count += take;
  }
  view.cursor = stop;
  return tabs;
}

}  // namespace

void reset_display_for_tests() { text_colour = DEFAULT_TEXT_COLOUR; }

// ---- lines -----------------------------------------------------------------

// Takes the line at the cursor and leaves the cursor at the next line's start;
// bytes past the 78th are passed over and never shown.
const char* fetch_line() {
  // Both lines are written at once, text and the blanks after it; only a
  // line that holds a tab is then shown through expand_tabs.
  bool tabs = false;
  int count = 0;  // columns of text taken; both lines hold blanks after them
  // The common case in one search and one piece: LF line ends, the cursor in
  // the window's data and the line's LF there too. Nothing can slide the
  // window before that LF.
  const void* lf = nullptr;
  if (!view.crlf && view.cursor >= 0 && view.cursor < view.buffer_fill) {
    lf = std::memchr(view.buffer + view.cursor, LF,
                     static_cast<std::size_t>(view.buffer_fill - view.cursor));
  }
  if (lf != nullptr) {
    tabs = take_line_piece(static_cast<int>(static_cast<const std::uint8_t*>(lf) - view.buffer),
                           count);
  } else {
    // Piece by piece, the window sliding on between them: the file window's
    // own walk over a line.
    int stop;
    while ((stop = find_line_run_end()) >= 0) tabs = take_line_piece(stop, count) || tabs;
  }
  if (count == 0) blank_lines();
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
  repaint_page();
}

void repaint_page() {
  for (int row = TOP_TEXT_ROW; row <= bottom_text_row(); ++row) print_line(row, fetch_line());
  view.view_state = PAGE_BOTTOM;
}

void paint_first_page() {
  // Until this page has settled it, nothing counts as taken in: the lines
  // are read from the file as it is now.
  view.whole_file_on_first_page = 0;
  view.cursor = 0;
  repaint_page();
  view.view_state = FILE_START;
  record_first_page_end();
  settle_on_first_line();
}

// ---- one-line scrolls --------------------------------------------------------

void line_up() {
  if (view.view_state == FILE_START) return;
  view.view_state = scan_back_lines(1);
  kit::scroll_text_area(1, kit::kScrollDown);
  print_line(TOP_TEXT_ROW, fetch_line());
}

int line_down() {
  if (first_page_took_all()) return FILE_START;
  if (view.view_state == FILE_END) return FILE_END;
  if (view.view_state != PAGE_BOTTOM) skip_lines(lines_below_top_line());
  if (data_exhausted()) return FILE_END;
  kit::scroll_text_area(1, kit::kScrollUp);
  print_line(bottom_text_row(), fetch_line());
  return PAGE_BOTTOM;
}
