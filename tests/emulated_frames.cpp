// Random entries and frames through the direct renderer into libvterm, each
// frame's cells held against the emulator's (emulated_frames.h).
#include "emulated_frames.h"

#include "byte_text.h"

#include <termios.h>
#include <vterm.h>

#include <cstdio>
#include <string>
#include <vector>

#include "kit/backend/direct_renderer.h"
#include "kit/cp437.h"
#include "kit/kit.h"

namespace emulated {

using kit::Cell;

// ---- the choices ---------------------------------------------------------------

// xorshift64*: fast, and the same numbers for a seed everywhere.
std::uint32_t Choices::next() {
  if (data_ != nullptr) {
    std::uint32_t value = 0;
    for (int i = 0; i < 2; ++i) value = value << 8 | (used_ < size_ ? data_[used_] : 0);
    used_ += 2;
    return value;
  }
  state_ ^= state_ >> 12;
  state_ ^= state_ << 25;
  state_ ^= state_ >> 27;
  return static_cast<std::uint32_t>((state_ * 0x2545F4914F6CDD1DULL) >> 32);
}

int Choices::below(int n) { return n <= 1 ? 0 : static_cast<int>(next() % std::uint32_t(n)); }

namespace {

// ---- the entries -----------------------------------------------------------------

enum class LineSet {
  kNone,       // no acsc
  kSwitched,   // ESC ( 0 and ESC ( B (xterm, vt100)
  kShifted,    // SO and SI, G1 chosen by enacs (xterm-mono's kind, linux)
  kUtf8Lines,  // the set there, but lines as UTF-8 under UTF-8 (U8#1)
};

struct Entry {
  bool rep = false;
  bool bce = false;
  bool ech = false;
  bool csr = false;  // a scrolling region, with index and reverse index
  bool clear = false;
  bool civis = false;  // the cursor can be hidden
  bool cr = false;
  bool hpa = false;
  bool ansi_forms = false;    // the renderer formats the ANSI forms itself
  bool down_is_lf = false;    // cud1 as a line feed, else ESC [ B
  bool ind_is_lf = false;     // ind as a line feed, else ESC D
  bool long_colours = false;  // colours as 38;5;n and 48;5;n
  bool sgr0_leaves_set = false;
  bool partial_set = false;  // acsc lacks some of the line glyphs
  LineSet lines = LineSet::kNone;
  bool utf8 = false;
  int palette = 0;
  kit::TerminalStrings strings;
  kit::LineDrawing set;
};

// The terminal library's formatting for the few forms an entry here has:
// %i (both parameters from 1) and %p1%d, %p2%d.
std::string format_entry_string(const std::string& capability, int a, int b) {
  std::string out;
  int add = 0;
  for (std::size_t i = 0; i < capability.size(); ++i) {
    if (capability[i] != '%') {
      out += capability[i];
    } else if (capability.compare(i, 2, "%i") == 0) {
      add = 1;
      i += 1;
    } else if (capability.compare(i, 5, "%p1%d") == 0) {
      out += std::to_string(a + add);
      i += 4;
    } else if (capability.compare(i, 5, "%p2%d") == 0) {
      out += std::to_string(b + add);
      i += 4;
    }
  }
  return out;
}
std::string format_one(const std::string& capability, int a) {
  return format_entry_string(capability, a, 0);
}

std::string colour_string(bool foreground, int colour, bool long_form) {
  const std::string base = foreground ? "3" : "4";
  if (long_form) return "\x1b[" + base + "8;5;" + std::to_string(colour) + "m";
  if (colour >= 8) return "\x1b[9" + std::to_string(colour - 8) + "m";
  return "\x1b[" + base + std::to_string(colour) + "m";
}

Entry pick_entry(Choices& choices) {
  Entry e;
  e.rep = choices.one_in(2);
  e.bce = choices.one_in(2);
  e.ech = choices.one_in(2);
  e.csr = !choices.one_in(4);
  e.clear = choices.one_in(2);
  e.civis = choices.one_in(2);
  e.cr = !choices.one_in(4);
  e.hpa = choices.one_in(2);
  e.ansi_forms = !choices.one_in(4);
  e.down_is_lf = choices.one_in(2);
  e.ind_is_lf = choices.one_in(2);
  e.long_colours = choices.one_in(3);
  e.sgr0_leaves_set = choices.one_in(2);
  e.partial_set = choices.one_in(4);
  e.lines = static_cast<LineSet>(choices.below(4));
  e.utf8 = !choices.one_in(3);
  static const int kPalettes[] = {0, 8, 16};
  e.palette = kPalettes[choices.below(3)];

  kit::TerminalStrings& s = e.strings;
  s.format1 = format_one;
  s.format2 = format_entry_string;
  s.cup = "\x1b[%i%p1%d;%p2%dH";
  if (e.csr) {
    s.csr = "\x1b[%i%p1%d;%p2%dr";
    s.ind = e.ind_is_lf ? "\n"
                        : "\x1b"
                          "D";
    s.ri = "\x1bM";
  }
  if (e.ech) s.ech = "\x1b[%p1%dX";
  if (e.hpa) s.hpa = "\x1b[%i%p1%dG";
  if (e.cr) s.cr = "\r";
  s.down = e.down_is_lf ? "\n" : "\x1b[B";
  s.bold = "\x1b[1m";
  s.blink = "\x1b[5m";
  s.reverse = "\x1b[7m";
  for (int c = 0; c < e.palette; ++c) s.setaf[c] = colour_string(true, c, e.long_colours);
  for (int c = 0; c < 8 && e.palette != 0; ++c)
    s.setab[c] = colour_string(false, c, e.long_colours);
  s.op = "\x1b[39;49m";
  if (e.clear) s.clear = "\x1b[H\x1b[2J";
  s.alert = "\a";
  if (e.civis) s.civis = "\x1b[?25l";
  s.bce = e.bce;
  s.ansi_rep = e.rep;
  s.ansi_cup = e.ansi_forms;
  s.ansi_hpa = e.ansi_forms && e.hpa;
  s.ansi_ech = e.ansi_forms && e.ech;
  s.ansi_csr = e.ansi_forms && e.csr;

  kit::LineDrawing& set = e.set;
  if (e.lines != LineSet::kNone) {
    for (int i = 0; i < kit::kLineGlyphCount; ++i) {
      if (!e.partial_set || !choices.one_in(3)) set.bytes[i] = kit::kLineGlyphs[i].letter;
    }
  }
  if (e.lines == LineSet::kShifted) {
    set.smacs = "\x0e";
    set.rmacs = "\x0f";
    set.enacs = "\x1b)0";
  } else {
    set.smacs = "\x1b(0";
    set.rmacs = "\x1b(B";
  }
  set.utf8_lines = e.lines == LineSet::kUtf8Lines;
  s.sgr0 = "\x1b[m";
  if (e.sgr0_leaves_set) s.sgr0 = set.rmacs + s.sgr0;
  return e;
}

std::string describe_entry(const Entry& e) {
  static const char* const kSets[] = {"no set", "set by ESC ( 0", "set by SO/SI", "U8 lines"};
  std::string out = std::string(e.utf8 ? "UTF-8" : "not UTF-8") + ", " + std::to_string(e.palette) +
                    " colours" + (e.long_colours ? " (38;5)" : "") + ", " +
                    kSets[static_cast<int>(e.lines)] + (e.partial_set ? " (partial)" : "");
  const auto flag = [&out](bool on, const char* name) {
    out += on ? std::string(", ") + name : std::string(", no ") + name;
  };
  flag(e.rep, "rep");
  flag(e.bce, "bce");
  flag(e.ech, "ech");
  flag(e.csr, "csr");
  flag(e.clear, "clear");
  flag(e.civis, "civis");
  flag(e.cr, "cr");
  flag(e.hpa, "hpa");
  flag(e.ansi_forms, "ANSI forms");
  flag(e.sgr0_leaves_set, "rmacs in sgr0");
  out += e.down_is_lf ? ", cud1 LF" : ", cud1 CSI B";
  out += e.ind_is_lf ? ", ind LF" : ", ind ESC D";
  return out;
}

// ---- what a cell must show ------------------------------------------------------

struct Shown {
  char32_t glyph = U' ';
  bool bold = false, blink = false, reverse = false;
  int fg = -1, bg = -1;  // colour index; -1: the default
};

// PC colour order (blue 1, red 4) to ANSI order (red 1, blue 4).
int ansi_of(int pc) {
  static const int kOrder[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kOrder[pc & 7];
}

// How a PC attribute shows: with 16 colours as they are, with 8 the bright
// ones as bold, without colours brightness as bold and any background as
// reverse video.
Shown look_of(std::uint8_t attr, int palette) {
  Shown s;
  const int fg = attr & 0x0F;
  const int bg = (attr >> 4) & 0x07;
  s.blink = (attr & 0x80) != 0;
  if (palette == 16) {
    s.fg = ansi_of(fg) + (fg & 8);
    s.bg = ansi_of(bg);
  } else if (palette == 8) {
    s.fg = ansi_of(fg);
    s.bg = ansi_of(bg);
    s.bold = (fg & 8) != 0;
  } else {
    s.bold = (fg & 8) != 0;
    s.reverse = bg != 0;
  }
  return s;
}

// The glyph a cell shows: under UTF-8 its own; otherwise a line glyph in the
// terminal's set as the single line of its shape, where the set draws that
// and the entry does not ask for lines as UTF-8 (whether the terminal
// decodes UTF-8 is not known then), and every other glyph as its ASCII
// stand-in.
char32_t glyph_wanted(const Entry& e, std::uint8_t ch) {
  if (e.utf8) return kit::glyph_of(ch);
  const std::uint8_t single = kit::find_single_line(ch);
  if (single != 0 && e.set.has_switches() && !e.set.utf8_lines) {
    for (int i = 0; i < kit::kLineGlyphCount; ++i) {
      if (kit::kLineGlyphs[i].glyph == kit::glyph_of(single) && e.set.bytes[i] != '\0') {
        return kit::kLineGlyphs[i].glyph;
      }
    }
  }
  return static_cast<unsigned char>(kit::find_ascii_stand_in(ch));
}

// libvterm erases (and scrolls in) cells in the pen's colours, as a terminal
// with bce does; it leaves no character in them. On a terminal without bce
// such a cell shows the default colours.
Shown shown_by(const VTermScreenCell& cell, bool bce) {
  Shown s;
  const bool erased = cell.chars[0] == 0;
  s.glyph = erased ? U' ' : static_cast<char32_t>(cell.chars[0]);
  s.bold = cell.attrs.bold;
  s.blink = cell.attrs.blink;
  s.reverse = cell.attrs.reverse;
  s.fg = VTERM_COLOR_IS_DEFAULT_FG(&cell.fg) ? -1 : cell.fg.indexed.idx;
  s.bg = VTERM_COLOR_IS_DEFAULT_BG(&cell.bg) ? -1 : cell.bg.indexed.idx;
  if (erased && !bce) s.fg = s.bg = -1;
  return s;
}

// A blank that shows only its background matches any blank of that
// background (an erase gives one in the pen's colours and no attribute);
// every other cell only itself.
bool matches(const Shown& want, const Shown& got, bool background_only) {
  if (background_only) return got.glyph == U' ' && !got.reverse && !got.blink && got.bg == want.bg;
  return got.glyph == want.glyph && got.bold == want.bold && got.blink == want.blink &&
         got.reverse == want.reverse && got.fg == want.fg && got.bg == want.bg;
}

// A glyph for a screen in a failure message: control characters as '.'.
void append_shown_glyph(std::string& out, char32_t c) {
  byte_text::append_utf8(out, c < 0x20 || c == 0x7F ? U'.' : c);
}

std::string describe_shown(const Shown& s) {
  char text[96];
  std::snprintf(text, sizeof text, "U+%04X%s%s%s fg %d bg %d", static_cast<unsigned>(s.glyph),
                s.bold ? " bold" : "", s.blink ? " blink" : "", s.reverse ? " reverse" : "", s.fg,
                s.bg);
  return text;
}

// ---- the emulator -------------------------------------------------------------------

// The renderer's bytes straight into libvterm, and kept for a report.
class EmulatorSink : public kit::ByteSink {
 public:
  explicit EmulatorSink(VTerm* vt) : vt_(vt) {}
  void write(const char* bytes, std::size_t count) override {
    vterm_input_write(vt_, bytes, count);
    sent.append(bytes, count);
  }
  std::string sent;

 private:
  VTerm* vt_;
};

class Emulator {
 public:
  Emulator(int rows, int columns, bool utf8, bool bce) : vt_(vterm_new(rows, columns)), bce_(bce) {
    vterm_set_utf8(vt_, utf8 ? 1 : 0);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
  }
  ~Emulator() { vterm_free(vt_); }
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;
  VTerm* vt() { return vt_; }
  VTermPos cursor() const {
    VTermPos at{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &at);
    return at;
  }
  Shown cell(int row, int col) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell);
    return shown_by(cell, bce_);
  }

 private:
  VTerm* vt_;
  bool bce_;  // erased cells show the pen's background
  VTermScreen* screen_;
};

// ---- the frames -----------------------------------------------------------------------

// CP437's line glyphs (single, double, mixed), shades, blocks, arrows, and
// the glyphs of control bytes and of 0xFF (no blank).
const std::uint8_t kOddGlyphs[] = {0xC4, 0xB3, 0xDA, 0xBF, 0xC0, 0xD9, 0xC3, 0xB4, 0xC2, 0xC1,
                                   0xC5, 0xCD, 0xBA, 0xC9, 0xBB, 0xC8, 0xBC, 0xD5, 0xB8, 0xB0,
                                   0xB1, 0xB2, 0xDB, 0x1E, 0x1F, 0x10, 0x01, 0x00, 0xFF, 0xFA};

class FrameMaker {
 public:
  FrameMaker(Choices& choices, int rows) : c_(choices), rows_(rows) {
    attrs_[0] = kit::kPlainAttr;
    attrs_[1] = 0x0F;
    attrs_[2] = 0x04;
    attrs_[3] = 0x1F;
    attrs_[4] = 0x70;
    attrs_[5] = static_cast<std::uint8_t>(0x80 | c_.below(128));
    for (int i = 6; i < kAttrs; ++i) attrs_[i] = static_cast<std::uint8_t>(c_.below(256));
    cells_.assign(std::size_t(rows) * kit::kColumns, Cell{' ', kit::kPlainAttr});
  }

  // The next frame, its scroll hints in `frame`.
  void make_next(kit::Frame* frame) {
    frame->scrolls.clear();
    switch (c_.below(8)) {
      case 0:
        for (int r = 0; r < rows_; ++r) fill_runs(r, 0, kit::kColumns);
        break;
      case 1:
        make_window();
        break;
      case 2:
        fill_all(Cell{' ', pick_attr()});
        break;
      case 3:
      case 4:
      case 5:
        scroll(frame);
        if (c_.one_in(3)) scroll(frame);
        edit();
        break;
      default:
        edit();
        break;
    }
    frame->pointer_row = frame->pointer_column = -1;
    if (c_.one_in(3)) {
      frame->pointer_row = c_.below(rows_);
      frame->pointer_column = c_.below(kit::kColumns);
      at(frame->pointer_row, frame->pointer_column) =
          Cell{c_.one_in(2) ? std::uint8_t(0x1E) : std::uint8_t(0x1F), pick_attr()};
    }
    frame->rows = rows_;
    frame->cells = cells_.data();
  }

 private:
  static constexpr int kAttrs = 8;

  std::uint8_t pick_attr() { return attrs_[c_.below(kAttrs)]; }

  std::uint8_t pick_char() {
    switch (c_.below(6)) {
      case 0:
      case 1:
        return ' ';
      case 2:
      case 3:
        return static_cast<std::uint8_t>('a' + c_.below(26));
      case 4:
        return kOddGlyphs[c_.below(sizeof kOddGlyphs)];
      default:
        return static_cast<std::uint8_t>(c_.below(256));
    }
  }

  Cell pick_cell() { return Cell{pick_char(), pick_attr()}; }
  Cell& at(int r, int c) { return cells_[std::size_t(r) * kit::kColumns + c]; }

  // Runs of one cell, short and long: repeats and erases have work.
  void fill_runs(int r, int from, int to) {
    for (int c = from; c < to;) {
      const Cell cell = pick_cell();
      const int length = 1 + c_.below(c_.one_in(3) ? 40 : 5);
      for (int i = 0; i < length && c < to; ++i) at(r, c++) = cell;
    }
  }

  void fill_all(Cell cell) {
    for (Cell& each : cells_) each = cell;
  }

  // The viewer's kind of screen: a frame of line glyphs round rows of text,
  // a title on the top side, the pointer somewhere.
  void make_window() {
    const std::uint8_t frame = pick_attr();
    const std::uint8_t text = pick_attr();
    const bool doubled = c_.one_in(3);
    const std::uint8_t h = doubled ? 0xCD : 0xC4;
    const std::uint8_t v = doubled ? 0xBA : 0xB3;
    const int last = kit::kColumns - 1;
    for (int r = 0; r < rows_; ++r) {
      for (int c = 0; c <= last; ++c) at(r, c) = Cell{' ', text};
      if (r == 0 || r == rows_ - 1) {
        for (int c = 0; c <= last; ++c) at(r, c) = Cell{h, frame};
        at(r, 0) = Cell{r == 0 ? std::uint8_t(0xDA) : std::uint8_t(0xC0), frame};
        at(r, last) = Cell{r == 0 ? std::uint8_t(0xBF) : std::uint8_t(0xD9), frame};
      } else {
        at(r, 0) = at(r, last) = Cell{v, frame};
        const int length = c_.below(kit::kColumns - 2);
        for (int c = 1; c <= length; ++c) {
          at(r, c) = Cell{c_.one_in(5) ? std::uint8_t(' ') : pick_char(), text};
        }
      }
    }
    if (rows_ > 0 && c_.one_in(2)) {
      at(0, 30) = Cell{0xC3, frame};
      for (int c = 31; c < 40; ++c) at(0, c) = Cell{static_cast<std::uint8_t>('a' + c % 26), text};
      at(0, 40) = Cell{0xB4, frame};
    }
    if (c_.one_in(2)) at(c_.below(rows_), c_.below(kit::kColumns)) = Cell{0x1E, 0x70};
  }

  // A scroll hint, and the frame moved as it says, but not always: a hint
  // the frame does not follow must come out right too.
  void scroll(kit::Frame* frame) {
    kit::ScrollOp op;
    op.top = c_.below(rows_);
    op.bottom = op.top + c_.below(rows_ - op.top);
    switch (c_.below(3)) {
      case 0:
        op.left = 0;
        op.right = kit::kColumns - 1;
        break;
      case 1:
        op.left = 1;
        op.right = kit::kColumns - 2;
        break;
      default:
        op.left = c_.below(kit::kColumns);
        op.right = op.left + c_.below(kit::kColumns - op.left);
        break;
    }
    const int height = op.bottom - op.top + 1;
    op.count = 1 + c_.below(c_.one_in(4) ? height : (height + 3) / 4);
    if (c_.one_in(2)) op.count = -op.count;
    frame->scrolls.push_back(op);
    if (c_.one_in(8)) return;
    const std::vector<Cell> before = cells_;
    const Cell fill = c_.one_in(2) ? Cell{' ', pick_attr()} : pick_cell();
    for (int r = op.top; r <= op.bottom; ++r) {
      const int from = r + op.count;
      for (int c = op.left; c <= op.right; ++c) {
        const bool inside = from >= op.top && from <= op.bottom;
        at(r, c) = inside ? before[std::size_t(from) * kit::kColumns + c] : fill;
      }
    }
  }

  // A few runs of cells changed.
  void edit() {
    const int edits = c_.below(6);
    for (int i = 0; i < edits; ++i) {
      const int r = c_.below(rows_);
      const int from = c_.below(kit::kColumns);
      fill_runs(r, from, from + 1 + c_.below(kit::kColumns - from));
    }
  }

  Choices& c_;
  int rows_;
  std::uint8_t attrs_[kAttrs];
  std::vector<Cell> cells_;
};

// ---- the check ----------------------------------------------------------------------------

// Where the cursor cannot be hidden, it must stand on the pointer's cell, or
// on the top left one while no pointer is drawn.
std::string check_cursor(const Entry& e, const Emulator& emulator, const kit::Frame& frame) {
  if (!e.strings.civis.empty()) return "";
  const bool pointer = frame.pointer_row >= 0;
  const int row = pointer ? frame.pointer_row : 0;
  const int col = pointer ? frame.pointer_column : 0;
  const VTermPos at = emulator.cursor();
  if (at.row == row && at.col == col) return "";
  return "the cursor at row " + std::to_string(at.row) + ", column " + std::to_string(at.col) +
         ", not " + std::to_string(row) + ", " + std::to_string(col) + "\n";
}

// "" when the emulator shows the frame; else where it does not, with both
// screens and the frame's bytes.
std::string compare(const Entry& e, const Emulator& emulator, const kit::Frame& frame) {
  int wrong_row = -1;
  int wrong_col = -1;
  Shown want_at;
  Shown got_at;
  for (int r = 0; r < frame.rows && wrong_row < 0; ++r) {
    for (int c = 0; c < kit::kColumns; ++c) {
      const Cell cell = frame.cells[std::size_t(r) * kit::kColumns + c];
      Shown want = look_of(cell.attr, e.palette);
      want.glyph = glyph_wanted(e, cell.ch);
      const bool background_only = kit::glyph_of(cell.ch) == U' ' && !want.blink && !want.reverse;
      const Shown got = emulator.cell(r, c);
      if (!matches(want, got, background_only)) {
        wrong_row = r;
        wrong_col = c;
        want_at = want;
        got_at = got;
        break;
      }
    }
  }
  if (wrong_row < 0) return check_cursor(e, emulator, frame);
  std::string out = "row " + std::to_string(wrong_row) + ", column " + std::to_string(wrong_col) +
                    ": wanted " + describe_shown(want_at) + ", shown " + describe_shown(got_at) +
                    "\nwanted | shown:\n";
  for (int r = 0; r < frame.rows; ++r) {
    std::string wanted;
    std::string shown;
    for (int c = 0; c < kit::kColumns; ++c) {
      append_shown_glyph(wanted,
                         glyph_wanted(e, frame.cells[std::size_t(r) * kit::kColumns + c].ch));
      append_shown_glyph(shown, emulator.cell(r, c).glyph);
    }
    out += wanted + " | " + shown + (r == wrong_row ? " <\n" : "\n");
  }
  return out;
}

}  // namespace

std::string run_session(Choices& choices, int frames) {
  const Entry entry = pick_entry(choices);
  const int rows = choices.one_in(8) ? 20 + choices.below(20) : 1 + choices.below(12);
  const int columns = choices.one_in(4) ? kit::kColumns + 1 + choices.below(30) : kit::kColumns;
  Emulator emulator(rows, columns, entry.utf8, entry.bce);
  EmulatorSink sink(emulator.vt());
  const struct termios modes = {};
  const kit::GlyphBytes glyphs(entry.utf8, entry.set);
  kit::DirectRenderer renderer(entry.strings, entry.palette, glyphs, modes, sink);
  renderer.record().reset(rows, rows, columns);
  FrameMaker maker(choices, rows);
  kit::Frame frame;
  for (int n = 0; n < frames && !choices.ran_out(); ++n) {
    maker.make_next(&frame);
    sink.sent.clear();
    renderer.present(frame);
    const std::string wrong = compare(entry, emulator, frame);
    if (!wrong.empty()) {
      return describe_entry(entry) + "; " + std::to_string(rows) + "x" + std::to_string(columns) +
             "; frame " + std::to_string(n) + ": " + wrong +
             "bytes: " + byte_text::escape_bytes(sink.sent);
    }
  }
  return "";
}

}  // namespace emulated
