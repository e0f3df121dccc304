// The direct renderer: only the cells that changed, the shortest cursor
// moves, pen changes from the pen the terminal has, scrolls as the
// terminal's own region scrolls. All of it goes into one buffer that is sent
// at the end of each present.
#include "kit/backend/direct_renderer.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "kit/cp437.h"
#include "kit/backend/csi.h"
#include "kit/backend/output.h"

namespace kit {

namespace {

// A run of blanks is erased in one go from this length on: "\e[nX" and the
// move after it cost about as much as writing five blanks.
constexpr int kShortestErase = 6;
// A gap of right cells this short is written over rather than jumped: a
// column move takes 4 bytes or more.
constexpr int kLongestGap = 4;

// The shell's modes as cbreak(), noecho() and nonl() leave them, plus no
// flow control: keys one by one, not echoed, CR as CR, Ctrl-S and Ctrl-Q as
// keys, signals still raised by Ctrl-C and Ctrl-Z.
struct termios make_direct_modes(const struct termios& shell) {
  struct termios own = shell;
  own.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  own.c_lflag |= ISIG;
  own.c_iflag &= ~static_cast<tcflag_t>(ICRNL | IXON | IXOFF);
  own.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
  own.c_cc[VMIN] = 1;
  own.c_cc[VTIME] = 0;
  return own;
}

}  // namespace

// ---- set-up ----------------------------------------------------------------

DirectRenderer::DirectRenderer(const TerminalStrings& strings, int palette,
                               const GlyphBytes& glyphs, const struct termios& shell_modes)
    : strings_(strings),
      shell_modes_(shell_modes),
      own_modes_(make_direct_modes(shell_modes)),
      glyphs_(glyphs) {
  looks_.set_up(palette);
  for (int b = 0; b < 256; ++b) blank_[b] = glyph_of(static_cast<std::uint8_t>(b)) == U' ';
  const std::string& leave = glyphs_.line_drawing().rmacs;
  reset_leaves_line_set_ = !leave.empty() && strings_.sgr0.find(leave) != std::string::npos;
}

void DirectRenderer::forget_state() {
  pen_ = -1;
  cursor_row_ = cursor_col_ = -1;
}

// ---- the terminal taken and given back -------------------------------------
// tcsetattr's answers are not looked at: on fd 0, with modes that tcgetattr
// gave, it fails only for a terminal gone, which the input then reads as a
// hang-up, or when an ending signal cuts its wait for the output short, and
// the program is ending then; every other signal's handler restarts it.

// Always true: unlike ncurses' newterm, nothing is set up here that could
// fail, the terminal's strings having been read when the renderer was made.
bool DirectRenderer::start() {
  take_screen_again();
  return true;
}

// The modes of cbreak(), noecho() and nonl() and no flow control, the
// alternate screen, the hidden cursor.
void DirectRenderer::take_screen_again() {
  tcsetattr(STDIN_FILENO, TCSADRAIN, &own_modes_);
  out_ += strings_.smcup;
  out_ += strings_.civis;
  // Where lines go out in the set: the set chosen for the switches, and
  // whatever the shell left switched on is found out at the first cell.
  if (glyphs_.uses_line_set()) {
    out_ += glyphs_.line_drawing().enacs;
    line_set_ = LineSet::kUnknown;
  }
  flush_output();
  forget_state();
  region_top_ = region_bottom_ = -1;
}

// As endwin() leaves it: the whole screen scrolling, the pen plain, the
// cursor on the last row, shown, the shell's screen back; then the shell's
// modes; at once (nothing may wait for the terminal), without waiting for
// the output to drain.
void DirectRenderer::give_screen_back(bool at_once) {
  if (region_top_ >= 0 && !strings_.csr.empty()) append_csr(0, record_.term_rows - 1);
  region_top_ = region_bottom_ = -1;
  if (line_set_ != LineSet::kOff) switch_line_set(false);
  out_ += strings_.sgr0;
  out_ += strings_.op;
  append_cup(record_.term_rows - 1, 0);
  out_ += strings_.cnorm;
  out_ += strings_.rmcup;
  flush_output();
  forget_state();
  tcsetattr(STDIN_FILENO, at_once ? TCSANOW : TCSADRAIN, &shell_modes_);
}

void DirectRenderer::restore_modes() { tcsetattr(STDIN_FILENO, TCSADRAIN, &own_modes_); }

// ---- frames ----------------------------------------------------------------

// Everything again from the record: the scrolling region and pen put back,
// the screen cleared in light grey on black, every cell drawn.
void DirectRenderer::redraw() {
  take_terminal_size();
  Frame whole;
  whole.rows = record_.rows;
  whole.cells = record_.copy_for_redraw();
  if (!strings_.csr.empty()) append_csr(0, record_.term_rows - 1);
  region_top_ = region_bottom_ = -1;
  pen_ = -1;
  set_pen(kPlainAttr);
  const std::string& wipe = strings_.clear;
  out_ += wipe;
  cursor_row_ = cursor_col_ = wipe.empty() ? -1 : 0;
  // Cleared cells show the pen's background where erases take it; else
  // (or without a clear) every cell is drawn.
  const bool cleared = !wipe.empty() && strings_.bce;
  std::fill(record_.shown.begin(), record_.shown.end(), Cell{' ', kPlainAttr});
  std::fill(record_.known.begin(), record_.known.end(), cleared ? 1 : 0);
  present(whole);
}

void DirectRenderer::ring_bell() {
  out_ += strings_.alert;
  flush_output();
}

void DirectRenderer::end_frame() { flush_output(); }

// What was dropped, or the part of it an ending signal cut short, may have
// switched the line-drawing set without its switch back.
void DirectRenderer::drop_pending() {
  out_.clear();
  if (glyphs_.uses_line_set()) line_set_ = LineSet::kUnknown;
}

// Through the output that an ending signal can cut short (output.h).
void DirectRenderer::flush_output() {
  write_to_terminal(out_.data(), out_.size());
  out_.clear();
}

// ---- scrolls ---------------------------------------------------------------

bool DirectRenderer::can_move_rows() const {
  return !strings_.csr.empty() && !strings_.ind.empty() && !strings_.ri.empty();
}

// The region set (and left set for the next scroll), the cursor on its edge,
// index or reverse index.
UncoveredRows DirectRenderer::move_rows(int top, int bottom, int count) {
  if (region_top_ != top || region_bottom_ != bottom) {
    append_csr(top, bottom);
    region_top_ = top;
    region_bottom_ = bottom;
    cursor_row_ = cursor_col_ = -1;  // where csr leaves it is the terminal's
  }
  if (count > 0) {
    move_cursor(bottom, 0);
    for (int i = 0; i < count; ++i) out_ += strings_.ind;
  } else {
    move_cursor(top, 0);
    for (int i = 0; i < -count; ++i) out_ += strings_.ri;
  }
  // Rows come in blank in the pen's background where erases take it.
  const bool filled = strings_.bce && pen_ >= 0 && looks_.of(pen_).is_plain();
  return UncoveredRows{Cell{' ', static_cast<std::uint8_t>(pen_ >= 0 ? pen_ : 0)}, filled};
}

// ---- a row -----------------------------------------------------------------

// The same on the screen: the same cell, or two blanks that show only the
// same background (a blank's foreground cannot be seen).
bool DirectRenderer::shows_same(Cell shown, Cell next) const {
  if (shown == next) return true;
  return is_blank(shown) && is_blank(next) &&
         looks_.of(shown.attr).bg == looks_.of(next.attr).bg;
}

bool DirectRenderer::shows_right(int row, int col, Cell want) {
  return record_.known_row(row)[col] && shows_same(record_.row(row)[col], want);
}

// The pen the terminal has shows this blank already.
bool DirectRenderer::pen_shows_blank(Cell blank) const {
  return is_blank(blank) && pen_ >= 0 && looks_.of(pen_).is_plain() &&
         looks_.of(pen_).bg == looks_.of(blank.attr).bg;
}

// Each wrong cell of the run, left to right: as part of an erase, as a cell
// written, or as a repeat of the cell before it, which may go on past the
// run over cells that show right already.
int DirectRenderer::send_cells(int r, const Cell* row, int cols, int first, int last) {
  for (int c = first;; ++c) {
    write_through_gap(r, c);
    int sent = erase_run(r, c, row, cols);
    if (sent < 0) {
      write_cell(r, c, row[c]);
      sent = repeat_cell(c, row, cols);
    }
    if (sent >= last) return sent;
    c = sent;
  }
}

// The cursor a few cells left of col on the same row, the cells between
// showing right in the pen it has: they are written again, which is
// cheaper than a move.
void DirectRenderer::write_through_gap(int r, int col) {
  if (cursor_row_ != r || cursor_col_ < 0 || cursor_col_ >= col || col - cursor_col_ > kLongestGap ||
      pen_ < 0) {
    return;
  }
  const Cell* shown = record_.row(r);
  for (int g = cursor_col_; g < col; ++g) {
    const Cell in_pen{shown[g].ch, static_cast<std::uint8_t>(pen_)};
    if (!shows_same(shown[g], in_pen) || !writes_as_is(shown[g].ch)) return;
  }
  for (int g = cursor_col_; g < col; ++g) out_ += glyphs_.of(shown[g].ch);
  cursor_col_ = col;
}

// A run of blanks from col on, in one background, as one erase where the
// terminal's erases take the pen's background and the run is long enough to
// gain by it. Answers the last column erased, -1 when there was no erase.
int DirectRenderer::erase_run(int r, int col, const Cell* row, int cols) {
  const Cell want = row[col];
  if (!is_blank(want) || strings_.ech.empty() || !strings_.bce) return -1;
  int last = col;
  for (int e = col + 1; e < cols; ++e) {
    if (!is_blank(row[e]) || looks_.of(row[e].attr).bg != looks_.of(want.attr).bg) break;
    if (!shows_right(r, e, row[e])) last = e;
  }
  const int count = last - col + 1;
  if (count < kShortestErase) return -1;
  move_cursor(r, col);
  if (!pen_shows_blank(want)) set_pen(want.attr);
  append_ech(count);
  return last;
}

void DirectRenderer::write_cell(int r, int col, Cell want) {
  move_cursor(r, col);
  if (!pen_shows_blank(want)) set_pen(want.attr);
  switch_line_set(glyphs_.in_line_set(want.ch));
  out_ += glyphs_.of(want.ch);
  // Past the last column the cursor waits at the margin: not a place to
  // count from.
  cursor_col_ = col + 1 < record_.term_columns ? col + 1 : -1;
}

// Right after the cell at col was written: the same cell again as far as the
// row wants it, as one repeat when that is shorter than the glyphs. Only for
// one-byte glyphs outside the line-drawing set: rep names its character as
// one byte, terminals that have it (tmux among them) repeat nothing after a
// UTF-8 character, and what they repeat of a character in the set differs.
// Returns the last column it wrote.
int DirectRenderer::repeat_cell(int col, const Cell* row, int cols) {
  if (!strings_.ansi_rep) return col;
  const Cell cell = row[col];
  if (glyphs_.of(cell.ch).size() != 1 || glyphs_.in_line_set(cell.ch)) return col;
  int end = col + 1;
  while (end < cols && row[end] == cell) ++end;
  const int count = end - col - 1;
  if (count <= csi_length(count)) return col;  // \e[nb against the glyphs
  append_csi(out_, count, 'b');
  // Terminals differ on where a repeat leaves the cursor next to the last
  // column (libvterm has the next character wrap): the next cell is
  // addressed.
  cursor_col_ = -1;
  return end - 1;
}

// ---- the cursor and the pen ------------------------------------------------

// What addressing a cell costs in its ANSI form: \e[rH, or \e[r;cH.
int DirectRenderer::cost_of_address(int row, int col) const {
  return col == 0 ? csi_length(row + 1) : csi_length(row + 1) + 1 + count_digits(col + 1);
}

// What getting to col along the row costs: nothing, a return, or \e[cG.
int DirectRenderer::cost_along_row(int col) const {
  if (col == cursor_col_) return 0;
  if (col == 0) return static_cast<int>(strings_.cr.size());
  return csi_length(col + 1);
}

// To the next row, off any margin where a line down would scroll: down one
// (after a return for column 0), then along the row, when that is shorter
// than addressing the cell. False when it is not.
bool DirectRenderer::move_to_next_row(int row, int col) {
  const bool on_margin = cursor_row_ == region_bottom_ || cursor_row_ >= record_.term_rows - 1;
  if (cursor_row_ < 0 || row != cursor_row_ + 1 || on_margin || strings_.down.empty() ||
      !strings_.ansi_cup || !strings_.ansi_hpa) {
    return false;
  }
  if (static_cast<int>(strings_.down.size()) + cost_along_row(col) >= cost_of_address(row, col)) {
    return false;
  }
  if (col == 0 && strings_.cr.empty() && col != cursor_col_) return false;
  if (col == 0 && col != cursor_col_) out_ += strings_.cr;
  out_ += strings_.down;
  cursor_row_ = row;
  if (col != 0 && col != cursor_col_) append_csi(out_, col + 1, 'G');
  cursor_col_ = col;
  return true;
}

void DirectRenderer::move_cursor(int row, int col) {
  if (cursor_row_ == row && cursor_col_ == col) return;
  if (move_to_next_row(row, col)) return;
  if (cursor_row_ == row && col == 0 && !strings_.cr.empty()) {
    out_ += strings_.cr;
  } else if (cursor_row_ == row && strings_.ansi_hpa) {
    append_csi(out_, col + 1, 'G');
  } else if (strings_.ansi_cup) {
    append_cup(row, col);
  } else {
    std::string address = strings_.format2(strings_.cup, row, col);
    if (cursor_row_ == row && !strings_.hpa.empty()) {
      std::string column = strings_.format1(strings_.hpa, col);
      if (column.size() < address.size()) address.swap(column);
    }
    out_ += address;
  }
  cursor_row_ = row;
  cursor_col_ = col;
}

// From a pen with the same attributes only the colours that differ change;
// otherwise the pen is reset and built up again.
void DirectRenderer::set_pen(int attr) {
  if (pen_ == attr) return;
  const Look& to = looks_.of(attr);
  if (pen_ >= 0 && looks_.of(pen_).has_same_attributes(to)) {
    const Look& from = looks_.of(pen_);
    if (looks_.palette() != 0) {
      if (from.fg != to.fg) out_ += strings_.setaf[to.fg];
      if (from.bg != to.bg) out_ += strings_.setab[to.bg];
    }
    pen_ = attr;
    return;
  }
  out_ += strings_.sgr0;
  if (line_set_ == LineSet::kOn) {
    line_set_ = reset_leaves_line_set_ ? LineSet::kOff : LineSet::kUnknown;
  }
  if (to.bold) out_ += strings_.bold;
  if (to.blink) out_ += strings_.blink;
  if (to.reverse) out_ += strings_.reverse;
  if (looks_.palette() != 0) {
    out_ += strings_.setaf[to.fg];
    out_ += strings_.setab[to.bg];
  }
  pen_ = attr;
}

// Into the line-drawing set or out of it, where the terminal is not known
// to be there already.
void DirectRenderer::switch_line_set(bool on) {
  const LineSet want = on ? LineSet::kOn : LineSet::kOff;
  if (line_set_ == want) return;
  out_ += on ? glyphs_.line_drawing().smacs : glyphs_.line_drawing().rmacs;
  line_set_ = want;
}

// The cell's bytes can be sent as they are, in the set the terminal is in:
// one byte, and in the set or out of it as the terminal is.
bool DirectRenderer::writes_as_is(std::uint8_t ch) const {
  if (glyphs_.of(ch).size() != 1) return false;
  return line_set_ == (glyphs_.in_line_set(ch) ? LineSet::kOn : LineSet::kOff);
}

// ---- the strings -----------------------------------------------------------

// Column 1 is the default and goes unsaid.
void DirectRenderer::append_cup(int row, int col) {
  if (!strings_.ansi_cup) {
    out_ += strings_.format2(strings_.cup, row, col);
  } else if (col > 0) {
    append_csi(out_, row + 1, col + 1, 'H');
  } else {
    append_csi(out_, row + 1, 'H');
  }
}

void DirectRenderer::append_csr(int top, int bottom) {
  if (!strings_.ansi_csr) {
    out_ += strings_.format2(strings_.csr, top, bottom);
  } else {
    append_csi(out_, top + 1, bottom + 1, 'r');
  }
}

void DirectRenderer::append_ech(int count) {
  if (!strings_.ansi_ech) {
    out_ += strings_.format1(strings_.ech, count);
  } else {
    append_csi(out_, count, 'X');
  }
}

}  // namespace kit
