// The direct renderer: only the cells that changed, the shortest cursor
// moves, pen changes from the pen the terminal has, scrolls as the
// terminal's own region scrolls, line glyphs from the terminal's own set
// where that is shorter (the choices over whole frames and runs of line
// glyphs are in direct_choices.cpp). All of it goes into one buffer that is
// sent at the end of each present.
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

// Under UTF-8 the line-drawing set only saves bytes: not where the entry
// asks for UTF-8 lines, nor where the user of the terminal library does
// (NCURSES_NO_UTF8_ACS, which ncurses heeds for the same terminals).
bool takes_set_under_utf8(const LineDrawing& lines) {
  const char* no_set = std::getenv("NCURSES_NO_UTF8_ACS");
  return !lines.utf8_lines && (no_set == nullptr || std::atoi(no_set) == 0);
}

// The byte that draws ch in the set, '\0' where it goes out otherwise: under
// another character set as the glyphs say, under UTF-8 wherever the set has
// the glyph and may be used.
char find_set_byte(const GlyphBytes& glyphs, bool utf8_set, std::uint8_t ch) {
  if (!glyphs.is_utf8()) return glyphs.in_line_set(ch) ? glyphs.of(ch)[0] : '\0';
  return utf8_set ? glyphs.line_drawing().find_byte(glyph_of(ch)) : '\0';
}

}  // namespace

// ---- set-up ----------------------------------------------------------------

DirectRenderer::DirectRenderer(const TerminalStrings& strings, int palette,
                               const GlyphBytes& glyphs, const struct termios& shell_modes,
                               ByteSink& sink)
    : strings_(strings),
      sink_(sink),
      shell_modes_(shell_modes),
      own_modes_(make_direct_modes(shell_modes)) {
  looks_.set_up(palette);
  const LineDrawing& lines = glyphs.line_drawing();
  const bool utf8_set = takes_set_under_utf8(lines);
  for (int b = 0; b < 256; ++b) {
    const auto ch = static_cast<std::uint8_t>(b);
    const std::string& out = glyphs.of(ch);
    glyph_[b].length = static_cast<std::uint8_t>(out.copy(glyph_[b].bytes, sizeof glyph_[b].bytes));
    blank_[b] = glyph_of(ch) == U' ';
    in_set_[b] = find_set_byte(glyphs, utf8_set, ch);
  }
  set_forced_ = !glyphs.is_utf8();
  smacs_ = lines.smacs;
  rmacs_ = lines.rmacs;
  enacs_ = lines.enacs;
  sgr0_leaves_set_ = !rmacs_.empty() && strings_.sgr0.find(rmacs_) != std::string::npos;
}

bool DirectRenderer::may_use_line_set(const GlyphBytes& glyphs) {
  const bool utf8_set = takes_set_under_utf8(glyphs.line_drawing());
  for (int b = 0; b < 256; ++b) {
    if (find_set_byte(glyphs, utf8_set, static_cast<std::uint8_t>(b)) != '\0') return true;
  }
  return false;
}

void DirectRenderer::forget_state() {
  pen_ = -1;
  cursor_row_ = cursor_col_ = -1;
  in_line_set_ = false;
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
// alternate screen, the hidden cursor. Where lines always go out in the
// set, whatever the shell left switched on is found out at the first
// switch: the shell's text after ours must not come out as lines, nor ours.
void DirectRenderer::take_screen_again() {
  tcsetattr(STDIN_FILENO, TCSADRAIN, &own_modes_);
  out_ += strings_.smcup;
  out_ += strings_.civis;
  flush_output();
  forget_state();
  region_top_ = region_bottom_ = -1;
  set_enabled_ = false;  // whoever had the terminal may have chosen other sets
  if (set_forced_ && !smacs_.empty()) set_unsure_ = true;
}

// As endwin() leaves it: the whole screen scrolling, the pen plain, the
// cursor on the last row, shown, the shell's screen back; then the shell's
// modes; at once (nothing may wait for the terminal), without waiting for
// the output to drain.
void DirectRenderer::give_screen_back(bool at_once) {
  if ((in_line_set_ || set_unsure_) && !sgr0_leaves_set_) out_ += rmacs_;
  set_unsure_ = false;
  if (region_top_ >= 0 && !strings_.csr.empty()) append_csr(0, record_.term_rows - 1);
  region_top_ = region_bottom_ = -1;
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
  whole.pointer_row = record_.pointer_row;
  whole.pointer_column = record_.pointer_column;
  if (!strings_.csr.empty()) append_csr(0, record_.term_rows - 1);
  region_top_ = region_bottom_ = -1;
  pen_ = -1;
  set_pen(kPlainAttr);
  const std::string& wipe = strings_.clear;
  out_ += wipe;
  cursor_row_ = cursor_col_ = wipe.empty() ? -1 : 0;
  // Cleared cells show the pen's background where erases take it; else
  // (or without a clear) every cell is drawn.
  const bool cleared = !wipe.empty() && erases_take_pen();
  std::fill(record_.shown.begin(), record_.shown.end(), Cell{' ', kPlainAttr});
  std::fill(record_.known.begin(), record_.known.end(), cleared ? 1 : 0);
  present(whole);
}

void DirectRenderer::ring_bell() {
  out_ += strings_.alert;
  flush_output();
}

// No frame ends inside the line-drawing set: whatever reaches the terminal
// next (the shell's screen, a crash's give-back) finds it left.
void DirectRenderer::end_frame() {
  leave_line_set();
  park_cursor();
  flush_output();
}

// A terminal that cannot hide its cursor (no civis) shows it where it hides
// no text. Elsewhere the cursor is hidden, and stays where the frame left it.
void DirectRenderer::park_cursor() {
  if (!strings_.civis.empty()) return;
  int row = 0;
  int col = 0;
  record_.find_parking_cell(record_.visible_rows(), record_.visible_columns(), row, col);
  move_cursor(row, col);
}

// What was dropped, or the part of it an ending signal cut short, may have
// entered the set without leaving it.
void DirectRenderer::drop_pending() {
  out_.clear();
  set_unsure_ = set_unsure_ || set_enabled_;
}

// On the real terminal, through the output that an ending signal can cut
// short (output.h).
void DirectRenderer::flush_output() {
  sink_.write(out_.data(), out_.size());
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
  const bool filled = erases_take_pen() && pen_ >= 0 && looks_.of(pen_).shows_blank_as_background();
  return UncoveredRows{Cell{' ', static_cast<std::uint8_t>(pen_ >= 0 ? pen_ : 0)}, filled};
}

// ---- a row -----------------------------------------------------------------

// The same on the screen: the same cell, or two blanks that show only the
// same background (a blank's foreground cannot be seen).
bool DirectRenderer::shows_same(Cell shown, Cell next) const {
  if (shown == next) return true;
  return is_blank(shown) && is_blank(next) && looks_.of(shown.attr).bg == looks_.of(next.attr).bg;
}

bool DirectRenderer::shows_right(int row, int col, Cell want) {
  return record_.known_row(row)[col] && shows_same(record_.row(row)[col], want);
}

// The pen the terminal has shows this blank already.
bool DirectRenderer::pen_shows_blank(Cell blank) const {
  return is_blank(blank) && pen_ >= 0 && looks_.of(pen_).shows_blank_as_background() &&
         looks_.of(pen_).bg == looks_.of(blank.attr).bg;
}

// Each wrong cell of the run, left to right: as part of an erase, as a cell
// written, or as a repeat of the cell before it, which may go on past the
// run over cells that show right already.
int DirectRenderer::send_cells(int r, const Cell* row, int cols, int first, int last) {
  for (int c = first;; ++c) {
    write_through_gap(r, c, row);
    int sent = erase_run(r, c, row, cols);
    if (sent < 0) {
      write_cell(r, c, row, cols);
      sent = repeat_cell(r, c, row, cols);
    }
    if (sent >= last) return sent;
    c = sent;
  }
}

// The cursor a few cells left of col on the same row, the cells between
// showing right in the pen it has: they are written again, which is
// cheaper than a move.
// In the line-drawing set the gap's letters would come out as lines: it is
// left first, when the cell after the gap leaves it anyway; a gap that
// shows line glyphs of the set is not written over.
void DirectRenderer::write_through_gap(int r, int col, const Cell* row) {
  if (cursor_row_ != r || cursor_col_ < 0 || cursor_col_ >= col ||
      col - cursor_col_ > kLongestGap || pen_ < 0 ||
      (in_line_set_ && in_set_[row[col].ch] != '\0')) {
    return;
  }
  const Cell* shown = record_.row(r);
  for (int g = cursor_col_; g < col; ++g) {
    const Cell in_pen{shown[g].ch, static_cast<std::uint8_t>(pen_)};
    if (!shows_same(shown[g], in_pen) || glyph_[shown[g].ch].size() != 1 ||
        in_set_[shown[g].ch] != '\0') {
      return;
    }
  }
  leave_line_set();
  for (int g = cursor_col_; g < col; ++g) append_glyph(shown[g].ch);
  cursor_col_ = col;
}

// A run of blanks from col on, in one background, as one erase where the
// terminal's erases take the pen's background and the run is long enough to
// gain by it. Answers the last column erased, -1 when there was no erase.
int DirectRenderer::erase_run(int r, int col, const Cell* row, int cols) {
  const Cell want = row[col];
  if (!is_blank(want) || strings_.ech.empty() || !erases_take_pen()) return -1;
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

void DirectRenderer::write_cell(int r, int col, const Cell* row, int cols) {
  const Cell want = row[col];
  const bool in_set = draws_in_set(r, row, col, cols);
  move_cursor(r, col);
  if (!pen_shows_blank(want)) set_pen(want.attr);
  if (in_set) {
    enter_line_set();
    out_ += in_set_[want.ch];
  } else {
    leave_line_set();
    append_glyph(want.ch);
  }
  // Past the last column the cursor waits at the margin: not a place to
  // count from.
  cursor_col_ = col + 1 < record_.term_columns ? col + 1 : -1;
}

// Right after the cell at col was written: the same cell again as far as the
// row wants it and the terminal does not show it, as one repeat when that is
// shorter than the glyphs. Only for one-byte glyphs (an ASCII one, or a line
// glyph from the line-drawing set): rep names its character as one byte, and
// terminals that have it (tmux among them) repeat nothing after a UTF-8
// character. Returns the last column it wrote.
int DirectRenderer::repeat_cell(int r, int col, const Cell* row, int cols) {
  if (!strings_.ansi_rep) return col;
  const Cell cell = row[col];
  if (!in_line_set_ && glyph_[cell.ch].size() != 1) return col;
  int end = col + 1;
  while (end < cols && row[end] == cell) ++end;
  // Over right cells only as far as the last wrong one: a repeat past it
  // buys nothing.
  while (end > col + 1 && shows_right(r, end - 1, row[end - 1])) --end;
  const int count = end - col - 1;
  if (count <= csi_length(count)) return col;  // \e[nb against the glyphs
  append_csi(out_, count, 'b');
  // A repeat leaves the cursor after its last cell, as the glyphs would;
  // but where that is the last column, terminals differ (libvterm has the
  // next character wrap), and the next cell there is addressed.
  cursor_col_ = end < record_.term_columns - 1 ? end : -1;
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
  if (sgr0_leaves_set_) in_line_set_ = set_unsure_ = false;
  if (to.bold) out_ += strings_.bold;
  if (to.blink) out_ += strings_.blink;
  if (to.reverse) out_ += strings_.reverse;
  if (looks_.palette() != 0) {
    out_ += strings_.setaf[to.fg];
    out_ += strings_.setab[to.bg];
  }
  pen_ = attr;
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
