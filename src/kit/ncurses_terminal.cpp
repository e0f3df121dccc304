// The kit on a real terminal. Where the terminal allows it the kit drives it
// bare: terminfo's strings and termios' modes, every frame sent straight from
// a record of what the terminal shows, only the cells that changed. Any other
// terminal is set up, drawn and put back by ncursesw. Input never goes through
// ncurses: the kit decodes key and mouse sequences from the raw bytes of fd 0.
// Signals only write their number to a self-pipe; read_input() acts on them.
#include "kit/ncurses_terminal.h"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "kit/cp437.h"

// term.h defines these as macros over cur_term; nothing below wants them.
#undef lines
#undef columns

namespace kit {

namespace {

// ---- terminal modes and sequences ------------------------------------------
// Everything this backend asks of the terminal, with how it is undone.
//
// Through ncurses (terminfo):
//   cup            cursor addressing: only looked for; without it the
//                  terminal is refused
//   smcup / rmcup  alternate screen, entered by newterm() (or start_bare),
//                  left by endwin() (or leave_bare_modes), so the user's
//                  shell screen comes back untouched
//   civis / cnorm  cursor hidden by curs_set(0) (or start_bare), shown again
//                  by endwin() (or leave_bare_modes)
//   clear, op      a redraw starts from a cleared screen; op ends the colours
//                  at the end, as endwin() does
//                  and once more after it (give_back)
//   sgr0           the pen reset after endwin() (give_back)
//   csr, ind, ri   scrolling region and index: a scroll of the text area goes
//                  out as a scroll, not as a repaint; the region stays set
//                  between frames and is put back when the terminal is
//                  redrawn or given back
//   cup, hpa, cr   cursor moves of the direct path, the shortest that fits
//   ech            a run of blanks erased in place (only where bce says
//                  erased cells take the pen's background)
//   am, xenl, xmc  looked at only: the direct path is not used where the last
//                  column scrolls or attributes take up cells
//   setaf / setab, bold, blink   the cell colours (set_up_colours)
//   bel            the bell, through beep(), which flushes what is drawn
//                  before it
//   smkx / rmkx    keypad transmit: application cursor keys and keypad, so
//                  keypad 7 8 9 1 2 3 arrive as their own sequences (sent by
//                  us: ncurses sends smkx only from getch, never used here)
// Literal, as no terminfo entry names them: every motion and button reported
// (xterm 1003), in the SGR form (1006) that carries any column and says which
// button went up; then back to no reports.
constexpr char kMouseOn[] = "\033[?1003h\033[?1006h";
constexpr char kMouseOff[] = "\033[?1006l\033[?1003l";
//
// Tty modes (termios), restored by endwin() from ncurses' saved shell mode:
//   cbreak   no line editing, keys one by one; ISIG kept, so Ctrl-C and
//            Ctrl-Z still raise signals
//   noecho   typed keys are not echoed over the screen
//   nonl     no CR -> LF on input: Enter arrives as CR
//   ~IXON, ~IXOFF  Ctrl-S and Ctrl-Q are keys, not flow control that would
//            freeze the output

constexpr int kMaxRows = 255;  // the kit's row count fits in a byte
constexpr int kMinColumns = 80;
constexpr int kMinRows = 8;

// Signals caught while the terminal is ours. The first four end the program
// once the terminal is given back; WINCH redraws; TSTP suspends; CONT redraws
// after whoever stopped us may have changed the terminal.
constexpr int kCaughtSignals[] = {SIGINT,   SIGTERM, SIGHUP, SIGQUIT,
                                  SIGWINCH, SIGTSTP, SIGCONT};

// ---- globals the signal machinery needs ------------------------------------

// The self-pipe's write end: a signal handler can reach no object, only a
// global. -1 while no terminal is open.
volatile std::sig_atomic_t g_signal_pipe = -1;

// The terminal open now, so that an exit() from anywhere (not only main's
// return through the destructor) still gives the terminal back.
NcursesTerminal* g_open_terminal = nullptr;

// atexit() takes each function once per registration; registering on every
// open() would pile them up.
bool g_atexit_registered = false;

extern "C" void note_signal(int signo) {
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(signo);
  const int fd = g_signal_pipe;
  if (fd >= 0) {
    ssize_t ignored = ::write(fd, &byte, 1);  // pipe full: a redraw is queued
    (void)ignored;
  }
  errno = saved;
}

extern "C" void close_open_terminal_at_exit() {
  if (g_open_terminal != nullptr) g_open_terminal->close();
}

// ---- small helpers ---------------------------------------------------------

Refusal refuse(const char* message) { return Refusal{255, message}; }

bool is_ending_signal(int signo) {
  return signo == SIGINT || signo == SIGTERM || signo == SIGHUP ||
         signo == SIGQUIT;
}

// A terminfo string capability, or nullptr when the terminal lacks it.
const char* find_capability(const char* name) {
  char* s = tigetstr(const_cast<char*>(name));
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return nullptr;
  return s;
}

// Our own sequences go straight to the terminal, not through putp(): that
// one ends up in stdio's buffer, which nothing flushes until exit. They are
// modes, not drawing, so where they fall among ncurses' buffered output does
// not matter; giving back sends them before endwin() flushes, after the last
// update.
void send(const char* sequence) {
  if (sequence == nullptr) return;
  std::size_t left = std::strlen(sequence);
  while (left > 0) {
    const ssize_t n = ::write(STDOUT_FILENO, sequence, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the terminal is gone; nothing more to tell it
    sequence += n;
    left -= static_cast<std::size_t>(n);
  }
}

// ncursesw shows the CP437 glyphs only under a UTF-8 locale. The user's own
// locale comes first; when it is not UTF-8, C.UTF-8 (always there on glibc).
void select_utf8_locale() {
  std::setlocale(LC_CTYPE, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) {
    std::setlocale(LC_CTYPE, "C.UTF-8");
  }
}

// The terminal's size now; false when the system does not know it.
bool query_size(int* rows, int* cols) {
  struct winsize ws {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0) return false;
  if (ws.ws_row == 0 || ws.ws_col == 0) return false;
  *rows = ws.ws_row;
  *cols = ws.ws_col;
  return true;
}

// PC colour order (blue = 1, red = 4) to ANSI order (red = 1, blue = 4); the
// brightness bit stays where it is.
int map_pc_colour_to_ansi(int pc) {
  return (((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2)) + (pc & 8);
}

// The cell's look in curses terms, one entry per attribute byte.
struct Look {
  attr_t attrs = A_NORMAL;
  short pair = 0;
  short fg = 0;  // the colours the pair shows (0 without colours)
  short bg = 0;
};
Look g_looks[256];  // filled by set_up_colours(); looked up for every cell

wchar_t g_glyphs[256];  // CP437 byte -> Unicode, as wchar_t for setcchar

// The same glyphs as the UTF-8 bytes the direct path sends, and which of
// them are a blank; filled once with g_glyphs, looked up for every cell.
std::string g_utf8[256];
bool g_blank[256];

// A look with no attribute but its colours: a blank in it shows nothing but
// its background, and erasing or scrolling in with it as the pen gives the
// same cell on a terminal whose erases take the pen's background.
bool is_plain(int attr) { return g_looks[attr].attrs == A_NORMAL; }

// A terminal string without its padding ("$<5>", "$<2*/>"): delays that
// tputs() would turn into pauses or pad bytes, which no terminal of today
// needs and which must never reach it as text.
std::string unpad(const char* s) {
  std::string out;
  if (s == nullptr) return out;
  for (const char* p = s; *p != '\0'; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* end = std::strchr(p, '>');
      if (end != nullptr) {
        p = end;
        continue;
      }
    }
    out += *p;
  }
  return out;
}

void append_number(std::string& out, int n) {
  char digits[12];
  const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  out.append(digits, end);
}

// A string capability, or "" when the terminal lacks it.
std::string read_string(const char* name) { return unpad(find_capability(name)); }

void make_cchar(Cell cell, cchar_t* out) {
  const wchar_t text[2] = {g_glyphs[cell.ch], L'\0'};
  const Look& look = g_looks[cell.attr];
  setcchar(out, text, look.attrs, look.pair, nullptr);
}

}  // namespace

// ---- opening and closing ---------------------------------------------------

NcursesTerminal::~NcursesTerminal() { close(); }

Refusal NcursesTerminal::open() {
  if (open_) return Refusal{};
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    return refuse("Unsupported terminal -- exiting!");
  }
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') {
    return refuse("Unsupported terminal -- exiting!");
  }
  // Look the terminal up without writing anything to it; a refusal must
  // leave it untouched.
  int error = 0;
  if (setupterm(term, STDOUT_FILENO, &error) != OK) {
    return refuse("Unsupported terminal -- exiting!");
  }
  const bool addressable = find_capability("cup") != nullptr;
  const int info_rows = tigetnum(const_cast<char*>("lines"));
  const int info_cols = tigetnum(const_cast<char*>("cols"));
  del_curterm(cur_term);
  if (!addressable) return refuse("Unsupported terminal -- exiting!");

  int rows = 0;
  int cols = 0;
  if (!query_size(&rows, &cols)) {
    rows = info_rows;
    cols = info_cols;
  }
  if (cols < kMinColumns) {
    return refuse("Unsupported 40-column video mode -- exiting!");
  }
  if (rows < kMinRows) return refuse("Unsupported screen size -- exiting!");

  rows_ = std::min(rows, kMaxRows);
  columns_ = cols;
  term_rows_ = rows;
  term_columns_ = cols;
  if (!start_ncurses()) return refuse("Unsupported terminal -- exiting!");

  open_ = true;
  g_open_terminal = this;
  if (!g_atexit_registered) {
    std::atexit(close_open_terminal_at_exit);
    g_atexit_registered = true;
  }
  return Refusal{};
}

bool NcursesTerminal::start_ncurses() {
  for (int b = 0; b < 256; ++b) {
    g_glyphs[b] = static_cast<wchar_t>(glyph_of(static_cast<std::uint8_t>(b)));
    g_utf8[b].clear();
    append_utf8(g_utf8[b], static_cast<std::uint8_t>(b));
    g_blank[b] = g_glyphs[b] == L' ';
  }

  int fds[2];
  if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) return false;
  pipe_read_ = fds[0];
  pipe_write_ = fds[1];
  // Ours go in before newterm(): ncurses installs its own handlers only where
  // it finds the default, and they would do work inside the handler.
  install_signal_handlers();

  // The start-up screen: blanks in light grey on black.
  shown_.assign(static_cast<std::size_t>(rows_) * 80, Cell{});
  valid_.assign(shown_.size(), 0);
  if (start_bare()) {
    taken_over_ = true;
    send(find_capability("smkx"));
    send(kMouseOn);
    redraw_everything();
    return true;
  }
  // ncursesw shows the glyphs only under a UTF-8 locale; the bare path
  // writes UTF-8 itself.
  select_utf8_locale();

  // The size is ours from the ioctl, whatever LINES/COLUMNS say.
  use_tioctl(TRUE);
  SCREEN* screen = newterm(nullptr, stdout, stdin);
  if (screen == nullptr) {
    restore_signal_handlers();
    ::close(pipe_read_);
    ::close(pipe_write_);
    pipe_read_ = pipe_write_ = -1;
    return false;
  }
  screen_ = screen;
  set_term(screen);

  typeahead(-1);  // input waiting must never cut an update short: the kit
                  // presents only when its model changed
  cbreak();
  noecho();
  nonl();
  struct termios modes {};
  if (tcgetattr(STDIN_FILENO, &modes) == 0) {
    modes.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF);
    tcsetattr(STDIN_FILENO, TCSANOW, &modes);
  }
  def_prog_mode();  // so a resume after Ctrl-Z brings these modes back
  curs_set(0);
  leaveok(stdscr, TRUE);  // no cursor moves after an update: it is hidden
  idlok(stdscr, TRUE);    // lets ncurses scroll regions instead of repainting
  scrollok(stdscr, FALSE);
  set_up_colours(true);
  direct_ = false;  // a terminal start_bare() turned down: ncurses draws
  taken_over_ = true;
  // The modes before the first screen: once it shows, keys and the mouse
  // already report as the kit expects.
  send(find_capability("smkx"));
  send(kMouseOn);
  redraw_everything();
  return true;
}

void NcursesTerminal::close() {
  if (!open_) return;
  give_back();
  if (screen_ != nullptr) {
    delscreen(static_cast<SCREEN*>(screen_));
    screen_ = nullptr;
  }
  if (bare_) {
    del_curterm(cur_term);
    bare_ = false;
  }
  restore_signal_handlers();
  ::close(pipe_read_);
  ::close(pipe_write_);
  pipe_read_ = pipe_write_ = -1;
  open_ = false;
  if (g_open_terminal == this) g_open_terminal = nullptr;
}

// Mouse reports and keypad transmit off, then endwin(): cursor shown, the
// alternate screen left, the tty modes the shell had. Then the cursor shown
// and the pen reset once more, on the shell's screen: ncurses wraps a change
// of scrolling region in save and restore cursor (sc, rc), and an emulator
// with one saved-cursor slot that also keeps the cursor's visibility and the
// pen (libvterm, inside vim's and neovim's terminals) brings that hidden
// cursor and the viewer's pen back when the alternate screen is left.
void NcursesTerminal::give_back() {
  if (!taken_over_) return;
  send(kMouseOff);
  send(find_capability("rmkx"));
  if (bare_) {
    leave_bare_modes();
  } else {
    endwin();
  }
  send(find_capability("cnorm"));
  send(find_capability("sgr0"));
  taken_over_ = false;
}

// After a suspension: the first update after endwin() makes ncurses restore
// its tty modes, the alternate screen and the hidden cursor.
void NcursesTerminal::take_over() {
  if (taken_over_ || !open_) return;
  taken_over_ = true;
  if (bare_) enter_bare_modes();
  send(find_capability("smkx"));
  send(kMouseOn);
  redraw_everything();
}

void NcursesTerminal::install_signal_handlers() {
  g_signal_pipe = pipe_write_;
  saved_actions_.clear();
  for (int signo : kCaughtSignals) {
    SavedAction saved{signo, {}, false};
    sigaction(signo, nullptr, &saved.action);
    // An ignored ending signal stays ignored (nohup, a background start).
    const bool ignored = saved.action.sa_handler == SIG_IGN;
    if (!(ignored && (is_ending_signal(signo) || signo == SIGTSTP))) {
      struct sigaction action {};
      action.sa_handler = note_signal;
      sigemptyset(&action.sa_mask);
      action.sa_flags = SA_RESTART;
      sigaction(signo, &action, nullptr);
      saved.installed = true;
    }
    saved_actions_.push_back(saved);
  }
}

void NcursesTerminal::restore_signal_handlers() {
  for (const SavedAction& saved : saved_actions_) {
    if (saved.installed) sigaction(saved.signo, &saved.action, nullptr);
  }
  saved_actions_.clear();
  g_signal_pipe = -1;
}

// ---- drawing ---------------------------------------------------------------

// One colour pair per (foreground, background) the PC can show. Terminals
// with 16 colours or more get the bright foregrounds as colours 8-15; with 8
// they become bold. Light grey on black is pair 0, which is what ncurses
// takes for plain cells (without use_default_colors() it is exactly that):
// blanks, erases and the return to normal after each update then cost no
// colour changes. The other pairs are numbered around it (key ^ 7), so a
// 64-pair terminal has room for all 8 x 8.
void NcursesTerminal::set_up_colours(bool with_ncurses) {
  palette_ = 0;
  int colours = 0;
  int pairs = 0;
  if (with_ncurses) {
    if (has_colors() && start_color() == OK) {
      colours = COLORS;
      pairs = COLOR_PAIRS;
    }
  } else if (find_capability("setaf") != nullptr &&
             find_capability("setab") != nullptr) {
    colours = tigetnum(const_cast<char*>("colors"));
    pairs = tigetnum(const_cast<char*>("pairs"));
  }
  if (colours >= 16 && pairs >= 16 * 8) {
    palette_ = 16;
  } else if (colours >= 8 && pairs >= 8 * 8) {
    palette_ = 8;
  }
  for (int attr = 0; attr < 256; ++attr) {
    const int fg = map_pc_colour_to_ansi(attr & 0x0F);
    const int bg = map_pc_colour_to_ansi((attr >> 4) & 0x07);
    Look& look = g_looks[attr];
    look = Look{};
    look.attrs = (attr & 0x80) ? A_BLINK : A_NORMAL;
    if (palette_ != 0) {
      const int shown_fg = palette_ == 16 ? fg : fg & 7;
      if (palette_ == 8 && (fg & 8)) look.attrs |= A_BOLD;
      const int key = bg * palette_ + shown_fg;  // light grey on black: 7
      look.pair = static_cast<short>(key ^ 7);
      look.fg = static_cast<short>(shown_fg);
      look.bg = static_cast<short>(bg);
      if (with_ncurses && look.pair != 0) {
        init_pair(look.pair, static_cast<short>(shown_fg),
                  static_cast<short>(bg));
      }
    } else {
      // No colours: brightness as bold, any background as reverse, so that
      // boxes and the pointer still stand out.
      if (fg & 8) look.attrs |= A_BOLD;
      if (bg != 0) look.attrs |= A_REVERSE;
    }
  }
}

void NcursesTerminal::present(const Frame& frame) {
  if (!open_ || frame.cells == nullptr) return;
  const int rows = std::min(frame.rows, rows_);
  if (!taken_over_) {
    // Suspended: keep the frame; take_over() draws it.
    std::copy(frame.cells, frame.cells + rows * 80, shown_.begin());
    std::fill(valid_.begin(), valid_.end(), 0);
    return;
  }
  if (direct_) {
    present_direct(frame, rows);
    return;
  }
  for (const ScrollOp& op : frame.scrolls) scroll_rows(op, frame.cells, rows);
  copy_cells(frame.cells, rows);
  wnoutrefresh(stdscr);
  doupdate();
}

// Moves whole rows of stdscr when that gives the right result for the
// columns outside the op's; ncurses then finds the moved lines and sends a
// region scroll. Otherwise nothing moves and copy_cells() repaints the
// changed cells.
void NcursesTerminal::scroll_rows(const ScrollOp& op, const Cell* next,
                                  int rows) {
  const int top = std::max(op.top, 0);
  const int bottom = std::min(op.bottom, rows - 1);
  const int height = bottom - top + 1;
  const int n = op.count;
  if (n == 0 || height <= 1 || std::abs(n) >= height) return;
  if (bottom >= term_rows_) return;  // the terminal no longer shows it all
  for (int r = top; r <= bottom; ++r) {
    const int from = r + n;
    if (from < top || from > bottom) continue;
    for (int c = 0; c < 80; ++c) {
      if (c >= op.left && c <= op.right) continue;
      if (shown_[from * 80 + c] != next[r * 80 + c]) return;
    }
  }

  scrollok(stdscr, TRUE);
  wsetscrreg(stdscr, top, bottom);
  wscrl(stdscr, n);
  wsetscrreg(stdscr, 0, term_rows_ - 1);
  scrollok(stdscr, FALSE);

  // Keep the record of stdscr in step; uncovered rows are unknown.
  auto row_at = [](auto& v, int r) { return v.begin() + r * 80; };
  if (n > 0) {
    std::copy(row_at(shown_, top + n), row_at(shown_, bottom + 1),
              row_at(shown_, top));
    std::copy(row_at(valid_, top + n), row_at(valid_, bottom + 1),
              row_at(valid_, top));
    std::fill(row_at(valid_, bottom + 1 - n), row_at(valid_, bottom + 1), 0);
  } else {
    std::copy_backward(row_at(shown_, top), row_at(shown_, bottom + 1 + n),
                       row_at(shown_, bottom + 1));
    std::copy_backward(row_at(valid_, top), row_at(valid_, bottom + 1 + n),
                       row_at(valid_, bottom + 1));
    std::fill(row_at(valid_, top), row_at(valid_, top - n), 0);
  }
}

// Hands every row that changed to stdscr, whole: ncurses compares it with
// what the terminal shows and sends only the difference.
void NcursesTerminal::copy_cells(const Cell* cells, int rows) {
  const int visible_rows = std::min(rows, term_rows_);
  const int visible_cols = std::min(80, term_columns_);
  cchar_t line[80];
  for (int r = 0; r < rows; ++r) {
    const Cell* row = cells + r * 80;
    Cell* shown = shown_.data() + r * 80;
    std::uint8_t* valid = valid_.data() + r * 80;
    if (r >= visible_rows) {
      std::copy(row, row + 80, shown);
      std::fill(valid, valid + 80, 0);
      continue;
    }
    bool changed = false;
    for (int c = 0; c < visible_cols && !changed; ++c) {
      changed = !valid[c] || shown[c] != row[c];
    }
    std::copy(row, row + 80, shown);
    if (!changed) continue;
    for (int c = 0; c < visible_cols; ++c) make_cchar(row[c], &line[c]);
    mvwadd_wchnstr(stdscr, r, 0, line, visible_cols);
    std::fill(valid, valid + visible_cols, 1);
  }
}

// Everything again, after a resize or a return from the shell: whatever the
// terminal shows now is not trusted.
void NcursesTerminal::redraw_everything() {
  int rows = term_rows_;
  int cols = term_columns_;
  if (bare_) {
    if (query_size(&rows, &cols)) {
      term_rows_ = rows;
      term_columns_ = cols;
    }
    redraw_bare();
    return;
  }
  if (query_size(&rows, &cols) &&
      (rows != term_rows_ || cols != term_columns_)) {
    resizeterm(rows, cols);
    term_rows_ = rows;
    term_columns_ = cols;
  }
  werase(stdscr);
  std::fill(valid_.begin(), valid_.end(), 0);
  const std::vector<Cell> frame = shown_;
  copy_cells(frame.data(), rows_);
  clearok(curscr, TRUE);
  wnoutrefresh(stdscr);
  doupdate();
}

// ---- drawing straight to the terminal --------------------------------------

// What the direct path needs: cursor addressing and a pen reset, and no
// terminal on which writing the last column misbehaves (automatic margins
// without the newline glitch scroll the screen at its last cell) or whose
// attributes take up cells (magic cookies). Scrolls also need a scrolling
// region with index and reverse index; erasing blanks needs ech.
void NcursesTerminal::look_up_direct_output() {
  strings_ = Strings{};
  strings_.cup = find_capability("cup");
  strings_.csr = find_capability("csr");
  strings_.ech = find_capability("ech");
  strings_.hpa = find_capability("hpa");
  strings_.ind = read_string("ind");
  strings_.ri = read_string("ri");
  strings_.cr = read_string("cr");
  strings_.down = read_string("cud1");
  strings_.sgr0 = read_string("sgr0");
  strings_.bold = read_string("bold");
  strings_.blink = read_string("blink");
  strings_.reverse = read_string("rev");
  if (palette_ != 0) {
    const char* setaf = find_capability("setaf");
    const char* setab = find_capability("setab");
    if (setaf == nullptr || setab == nullptr) {
      direct_ = false;
      return;
    }
    for (int c = 0; c < palette_; ++c) strings_.setaf[c] = unpad(tiparm(setaf, c));
    for (int c = 0; c < 8; ++c) strings_.setab[c] = unpad(tiparm(setab, c));
  }
  const auto is_form = [](const char* s, const char* form) {
    return s != nullptr && std::strcmp(s, form) == 0;
  };
  strings_.ansi_cup = is_form(strings_.cup, "\033[%i%p1%d;%p2%dH");
  strings_.ansi_hpa = is_form(strings_.hpa, "\033[%i%p1%dG");
  strings_.ansi_ech = is_form(strings_.ech, "\033[%p1%dX");
  strings_.ansi_csr = is_form(strings_.csr, "\033[%i%p1%d;%p2%dr");
  strings_.bce = tigetflag(const_cast<char*>("bce")) > 0;
  const bool margins = tigetflag(const_cast<char*>("am")) > 0;
  const bool glitch = tigetflag(const_cast<char*>("xenl")) > 0;
  const int cookies = tigetnum(const_cast<char*>("xmc"));
  direct_ = strings_.cup != nullptr && !strings_.sgr0.empty() &&
            (!margins || glitch) && cookies <= 0;
  out_.clear();
  pen_ = -1;
  cursor_row_ = cursor_col_ = -1;
  region_top_ = region_bottom_ = -1;
}

// The same on the screen: the same cell, or two blanks that show only the
// same background (a blank's foreground cannot be seen).
bool NcursesTerminal::shows_same(Cell shown, Cell next) const {
  if (shown == next) return true;
  return g_blank[shown.ch] && g_blank[next.ch] && is_plain(shown.attr) &&
         is_plain(next.attr) && g_looks[shown.attr].bg == g_looks[next.attr].bg;
}

void NcursesTerminal::present_direct(const Frame& frame, int rows) {
  for (const ScrollOp& op : frame.scrolls) scroll_direct(op, frame.cells, rows);
  const int visible_rows = std::min(rows, term_rows_);
  const int visible_cols = std::min(80, term_columns_);
  for (int r = 0; r < rows; ++r) {
    const Cell* row = frame.cells + r * 80;
    if (r >= visible_rows) {
      std::copy(row, row + 80, shown_.begin() + r * 80);
      std::fill(valid_.begin() + r * 80, valid_.begin() + (r + 1) * 80, 0);
      continue;
    }
    paint_row_direct(r, row, visible_cols);
    // Cells the terminal is too narrow for: kept for the redraw once it is
    // wide again, and known to show nothing now.
    std::copy(row + visible_cols, row + 80, shown_.begin() + r * 80 + visible_cols);
    std::fill(valid_.begin() + r * 80 + visible_cols, valid_.begin() + (r + 1) * 80, 0);
  }
  flush_output();
}

// A scroll as the terminal's own: the region set (and left set for the next
// one), the cursor on its edge, index or reverse index. Only when the cells
// outside the op's columns come out right; false leaves it to a repaint.
bool NcursesTerminal::scroll_direct(const ScrollOp& op, const Cell* next,
                                    int rows) {
  if (strings_.csr == nullptr || strings_.ind.empty() || strings_.ri.empty()) {
    return false;
  }
  const int top = std::max(op.top, 0);
  const int bottom = std::min(op.bottom, rows - 1);
  const int height = bottom - top + 1;
  const int n = op.count;
  if (n == 0 || height <= 1 || std::abs(n) >= height) return false;
  if (bottom >= term_rows_) return false;
  for (int r = top; r <= bottom; ++r) {
    const int from = r + n;
    if (from < top || from > bottom) continue;
    for (int c = 0; c < 80; ++c) {
      if (c == op.left && op.right >= c) c = op.right + 1;  // the op's own
      if (c >= 80) break;
      if (!shows_same(shown_[from * 80 + c], next[r * 80 + c])) return false;
    }
  }

  if (region_top_ != top || region_bottom_ != bottom) {
    append_csr(top, bottom);
    region_top_ = top;
    region_bottom_ = bottom;
    cursor_row_ = cursor_col_ = -1;  // where csr leaves it is the terminal's
  }
  // Rows come in blank in the pen's background where erases take it.
  const bool filled = strings_.bce && pen_ >= 0 && is_plain(pen_);
  const Cell fill{' ', static_cast<std::uint8_t>(pen_ >= 0 ? pen_ : 0)};
  if (n > 0) {
    move_cursor(bottom, 0);
    for (int i = 0; i < n; ++i) out_ += strings_.ind;
  } else {
    move_cursor(top, 0);
    for (int i = 0; i < -n; ++i) out_ += strings_.ri;
  }

  auto row_at = [](auto& v, int r) { return v.begin() + r * 80; };
  int first_new = 0;
  int end_new = 0;
  if (n > 0) {
    std::copy(row_at(shown_, top + n), row_at(shown_, bottom + 1), row_at(shown_, top));
    std::copy(row_at(valid_, top + n), row_at(valid_, bottom + 1), row_at(valid_, top));
    first_new = bottom + 1 - n;
    end_new = bottom + 1;
  } else {
    std::copy_backward(row_at(shown_, top), row_at(shown_, bottom + 1 + n),
                       row_at(shown_, bottom + 1));
    std::copy_backward(row_at(valid_, top), row_at(valid_, bottom + 1 + n),
                       row_at(valid_, bottom + 1));
    first_new = top;
    end_new = top - n;
  }
  std::fill(row_at(shown_, first_new), row_at(shown_, end_new), fill);
  std::fill(row_at(valid_, first_new), row_at(valid_, end_new), filled ? 1 : 0);
  return true;
}

// One row: every cell that does not already show right, left to right. A run
// of blanks goes out as one erase when that is shorter; a blank keeps the pen
// when the pen shows the same; a gap of a few right cells in the pen is
// written over rather than jumped.
void NcursesTerminal::paint_row_direct(int r, const Cell* row, int cols) {
  constexpr int kShortestErase = 6;  // "\e[nX" and a move after it
  constexpr int kLongestGap = 4;  // a column move takes 4 bytes or more
  Cell* shown = shown_.data() + r * 80;
  std::uint8_t* valid = valid_.data() + r * 80;
  // Most rows of most frames are as they were: one comparison of the row.
  if (std::memcmp(shown, row, sizeof(Cell) * static_cast<std::size_t>(cols)) == 0 &&
      std::memchr(valid, 0, static_cast<std::size_t>(cols)) == nullptr) {
    return;
  }
  auto is_right = [&](int c) { return valid[c] && shows_same(shown[c], row[c]); };
  // The record keeps the frame's own cell wherever the terminal shows the
  // same, so that the next frame's rows compare equal in one go.
  for (int c = 0; c < cols; ++c) {
    if (is_right(c)) {
      shown[c] = row[c];
      continue;
    }
    const Cell want = row[c];
    const bool blank = g_blank[want.ch] && is_plain(want.attr);
    // The pen that shows this blank already, when there is one.
    const bool pen_shows_blank = blank && pen_ >= 0 && is_plain(pen_) &&
                                 g_looks[pen_].bg == g_looks[want.attr].bg;
    // A short gap of right cells in the pen: written again, cheaper than a
    // move.
    if (cursor_row_ == r && cursor_col_ >= 0 && cursor_col_ < c &&
        c - cursor_col_ <= kLongestGap) {
      bool cheap = pen_ >= 0;
      for (int g = cursor_col_; g < c && cheap; ++g) {
        const Cell in_pen{shown[g].ch, static_cast<std::uint8_t>(pen_)};
        cheap = shows_same(shown[g], in_pen) && g_utf8[shown[g].ch].size() == 1;
      }
      if (cheap) {
        for (int g = cursor_col_; g < c; ++g) out_ += g_utf8[shown[g].ch];
        cursor_col_ = c;
      }
    }
    if (blank && strings_.ech != nullptr && strings_.bce) {
      int last = c;
      for (int e = c + 1; e < cols; ++e) {
        const Cell w = row[e];
        if (!g_blank[w.ch] || !is_plain(w.attr) ||
            g_looks[w.attr].bg != g_looks[want.attr].bg) {
          break;
        }
        if (!is_right(e)) last = e;
      }
      const int count = last - c + 1;
      if (count >= kShortestErase) {
        move_cursor(r, c);
        if (!pen_shows_blank) set_pen(want.attr);
        append_ech(count);
        std::copy(row + c, row + c + count, shown + c);
        std::fill(valid + c, valid + c + count, 1);
        c = last;
        continue;
      }
    }
    move_cursor(r, c);
    if (!pen_shows_blank) set_pen(want.attr);
    out_ += g_utf8[want.ch];
    shown[c] = want;
    valid[c] = 1;
    // Past the last column the cursor waits at the margin: not a place to
    // count from.
    cursor_col_ = c + 1 < term_columns_ ? c + 1 : -1;
  }
}

void NcursesTerminal::append_cup(int row, int col) {
  if (!strings_.ansi_cup) {
    out_ += unpad(tiparm(strings_.cup, row, col));
    return;
  }
  // Column 1 is the default and goes unsaid.
  out_ += "\033[";
  append_number(out_, row + 1);
  if (col > 0) {
    out_ += ';';
    append_number(out_, col + 1);
  }
  out_ += 'H';
}

void NcursesTerminal::append_csr(int top, int bottom) {
  if (!strings_.ansi_csr) {
    out_ += unpad(tiparm(strings_.csr, top, bottom));
    return;
  }
  out_ += "\033[";
  append_number(out_, top + 1);
  out_ += ';';
  append_number(out_, bottom + 1);
  out_ += 'r';
}

void NcursesTerminal::append_ech(int count) {
  if (!strings_.ansi_ech) {
    out_ += unpad(tiparm(strings_.ech, count));
    return;
  }
  out_ += "\033[";
  append_number(out_, count);
  out_ += 'X';
}

void NcursesTerminal::move_cursor(int row, int col) {
  if (cursor_row_ == row && cursor_col_ == col) return;
  // To the next row, off any margin where a line down would scroll: down one
  // (after a return for column 0), then along the row when that is shorter
  // than addressing the cell.
  const bool on_margin = cursor_row_ == region_bottom_ || cursor_row_ >= term_rows_ - 1;
  if (cursor_row_ >= 0 && row == cursor_row_ + 1 && !on_margin &&
      !strings_.down.empty() && strings_.ansi_cup && strings_.ansi_hpa) {
    const auto digits = [](int n) { return n >= 100 ? 3 : n >= 10 ? 2 : 1; };
    const int address = col == 0 ? 3 + digits(row + 1)            // \e[rH
                                 : 4 + digits(row + 1) + digits(col + 1);  // \e[r;cH
    const int along = col == cursor_col_ ? 0
                      : col == 0         ? static_cast<int>(strings_.cr.size())
                                         : 3 + digits(col + 1);  // \e[cG
    if (static_cast<int>(strings_.down.size()) + along < address &&
        (col != 0 || !strings_.cr.empty() || col == cursor_col_)) {
      if (col == 0 && col != cursor_col_) out_ += strings_.cr;
      out_ += strings_.down;
      cursor_row_ = row;
      if (col != 0 && col != cursor_col_) {
        out_ += "\033[";
        append_number(out_, col + 1);
        out_ += 'G';
      }
      cursor_col_ = col;
      return;
    }
  }
  if (cursor_row_ == row && col == 0 && !strings_.cr.empty()) {
    out_ += strings_.cr;
  } else if (cursor_row_ == row && strings_.ansi_hpa) {
    out_ += "\033[";
    append_number(out_, col + 1);
    out_ += 'G';
  } else if (strings_.ansi_cup) {
    append_cup(row, col);
  } else {
    std::string address = unpad(tiparm(strings_.cup, row, col));
    if (cursor_row_ == row && strings_.hpa != nullptr) {
      std::string column = unpad(tiparm(strings_.hpa, col));
      if (column.size() < address.size()) address.swap(column);
    }
    out_ += address;
  }
  cursor_row_ = row;
  cursor_col_ = col;
}

// From a pen with the same attributes only the colours that differ change;
// otherwise the pen is reset and built up again.
void NcursesTerminal::set_pen(int attr) {
  if (pen_ == attr) return;
  const Look& to = g_looks[attr];
  if (pen_ >= 0 && g_looks[pen_].attrs == to.attrs) {
    const Look& from = g_looks[pen_];
    if (palette_ != 0) {
      if (from.fg != to.fg) out_ += strings_.setaf[to.fg];
      if (from.bg != to.bg) out_ += strings_.setab[to.bg];
    }
    pen_ = attr;
    return;
  }
  out_ += strings_.sgr0;
  if (to.attrs & A_BOLD) out_ += strings_.bold;
  if (to.attrs & A_BLINK) out_ += strings_.blink;
  if (to.attrs & A_REVERSE) out_ += strings_.reverse;
  if (palette_ != 0) {
    out_ += strings_.setaf[to.fg];
    out_ += strings_.setab[to.bg];
  }
  pen_ = attr;
}

// ---- the bare terminal ------------------------------------------------------

// What ncurses' set-up would do, for a terminal the direct path can drive:
// the string capabilities from terminfo, the colours as ncurses would count
// them, the tty modes of cbreak(), noecho() and nonl() plus no flow control,
// the alternate screen and the hidden cursor.
bool NcursesTerminal::start_bare() {
  int error = 0;
  if (setupterm(std::getenv("TERM"), STDOUT_FILENO, &error) != OK) return false;
  // A terminal that colours through other strings than setaf and setab
  // keeps its colours under ncurses.
  const bool other_colours = find_capability("setaf") == nullptr &&
                             (find_capability("setf") != nullptr ||
                              find_capability("scp") != nullptr);
  set_up_colours(false);
  look_up_direct_output();
  if (!direct_ || other_colours || tcgetattr(STDIN_FILENO, &shell_modes_) != 0) {
    direct_ = false;
    del_curterm(cur_term);
    return false;
  }
  own_modes_ = shell_modes_;
  own_modes_.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  own_modes_.c_lflag |= ISIG;
  own_modes_.c_iflag &= ~static_cast<tcflag_t>(ICRNL | IXON | IXOFF);
  own_modes_.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
  own_modes_.c_cc[VMIN] = 1;
  own_modes_.c_cc[VTIME] = 0;
  bare_ = true;
  enter_bare_modes();
  return true;
}

void NcursesTerminal::enter_bare_modes() {
  tcsetattr(STDIN_FILENO, TCSADRAIN, &own_modes_);
  out_ += read_string("smcup");
  out_ += read_string("civis");
  flush_output();
  pen_ = -1;
  cursor_row_ = cursor_col_ = -1;
  region_top_ = region_bottom_ = -1;
}

// As endwin() leaves it: the whole screen scrolling, the pen plain, the
// cursor on the last row, shown, the shell's screen back, the shell's modes.
void NcursesTerminal::leave_bare_modes() {
  if (region_top_ >= 0 && strings_.csr != nullptr) {
    append_csr(0, term_rows_ - 1);
  }
  region_top_ = region_bottom_ = -1;
  out_ += strings_.sgr0;
  out_ += read_string("op");
  append_cup(term_rows_ - 1, 0);
  out_ += read_string("cnorm");
  out_ += read_string("rmcup");
  flush_output();
  pen_ = -1;
  cursor_row_ = cursor_col_ = -1;
  tcsetattr(STDIN_FILENO, TCSADRAIN, &shell_modes_);
}

// Everything again from the record: the scrolling region and pen put back,
// the screen cleared in light grey on black, every cell drawn.
void NcursesTerminal::redraw_bare() {
  const std::vector<Cell> frame = shown_;
  if (strings_.csr != nullptr) append_csr(0, term_rows_ - 1);
  region_top_ = region_bottom_ = -1;
  pen_ = -1;
  set_pen(7);
  const std::string wipe = read_string("clear");
  out_ += wipe;
  cursor_row_ = cursor_col_ = wipe.empty() ? -1 : 0;
  // Cleared cells show the pen's background where erases take it; else
  // (or without a clear) every cell is drawn.
  const bool cleared = !wipe.empty() && strings_.bce;
  std::fill(shown_.begin(), shown_.end(), Cell{' ', 7});
  std::fill(valid_.begin(), valid_.end(), cleared ? 1 : 0);
  Frame whole;
  whole.rows = rows_;
  whole.cells = frame.data();
  present_direct(whole, rows_);
}

void NcursesTerminal::flush_output() {
  const char* p = out_.data();
  std::size_t left = out_.size();
  while (left > 0) {
    const ssize_t n = ::write(STDOUT_FILENO, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      pollfd pfd{STDOUT_FILENO, POLLOUT, 0};
      poll(&pfd, 1, 100);
      continue;
    }
    if (n <= 0) break;  // the terminal is gone; nothing more to tell it
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  out_.clear();
}

void NcursesTerminal::ring_bell() {
  if (!taken_over_) return;
  if (bare_) {
    // As beep() does: the bell, or a flash on a terminal without one.
    const std::string sound = read_string("bel");
    out_ += !sound.empty() ? sound : read_string("flash");
    flush_output();
    return;
  }
  beep();  // through ncurses' output, after everything already drawn
}

// ---- input and signals -----------------------------------------------------

std::size_t NcursesTerminal::read_input(std::uint8_t* buf, std::size_t cap,
                                        int timeout_ms) {
  const std::int64_t deadline = now_us() + std::int64_t{timeout_ms} * 1000;
  for (;;) {
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {pipe_read_, POLLIN, 0}};
    const nfds_t count = pipe_read_ >= 0 ? 2 : 1;
    const std::int64_t left_us = deadline - now_us();
    const int wait_ms =
        left_us <= 0 ? 0 : static_cast<int>((left_us + 999) / 1000);
    const int ready = poll(fds, count, wait_ms);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return 0;
    }
    if (count == 2 && (fds[1].revents & POLLIN)) {
      unsigned char signals[64];
      const ssize_t n = ::read(pipe_read_, signals, sizeof signals);
      // A burst of resizes needs one redraw, not one each.
      bool resized = false;
      bool continued = false;
      for (ssize_t i = 0; i < n; ++i) {
        const int signo = signals[i];
        if (signo == SIGWINCH) {
          resized = true;
        } else if (signo == SIGCONT) {
          continued = true;
        } else {
          handle_signal(signo);
        }
      }
      if (continued) {
        handle_signal(SIGCONT);
      } else if (resized) {
        handle_signal(SIGWINCH);
      }
    }
    if (fds[0].revents & POLLIN) {
      if (cap == 0) return 0;
      const ssize_t n = ::read(STDIN_FILENO, buf, cap);
      if (n > 0) return static_cast<std::size_t>(n);
      if (n == 0 || (errno != EINTR && errno != EAGAIN)) die_of(SIGHUP);
    } else if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
      die_of(SIGHUP);  // the terminal is gone: nobody is left to look
    }
    if (ready == 0 || now_us() >= deadline) return 0;
  }
}

void NcursesTerminal::handle_signal(int signo) {
  if (is_ending_signal(signo)) die_of(signo);
  if (signo == SIGWINCH || signo == SIGCONT) {
    if (!taken_over_) return;
    if (signo == SIGCONT) {
      // Stopped by someone else: the shell may have put its own modes back.
      if (bare_) {
        tcsetattr(STDIN_FILENO, TCSADRAIN, &own_modes_);
      } else {
        reset_prog_mode();
      }
      send(find_capability("smkx"));
      send(kMouseOn);
    }
    redraw_everything();
    return;
  }
  if (signo == SIGTSTP) {
    give_back();
    struct sigaction ours {};
    struct sigaction stop {};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGTSTP, &stop, &ours);
    raise(SIGTSTP);  // stops here until SIGCONT; in an orphaned process
                     // group (no shell to resume us) the kernel drops it
    sigaction(SIGTSTP, &ours, nullptr);
    take_over();
  }
}

// Give the terminal back, then end by the signal itself so that the parent
// sees what happened.
void NcursesTerminal::die_of(int signo) {
  close();
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signo, &fallback, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signo);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(signo);
  _exit(128 + signo);
}

// ---- clock -----------------------------------------------------------------

std::int64_t NcursesTerminal::now_us() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return std::int64_t{ts.tv_sec} * 1000000 + ts.tv_nsec / 1000;
}

void NcursesTerminal::sleep_us(std::int64_t us) {
  if (us <= 0) return;
  const std::int64_t until = now_us() + us;
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(until / 1000000);
  ts.tv_nsec = static_cast<long>((until % 1000000) * 1000);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) ==
         EINTR) {
  }
}

}  // namespace kit
