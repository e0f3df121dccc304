// The kit on a real terminal. Where the terminal allows it the kit drives it
// bare: terminfo's strings and termios' modes, every frame sent straight from
// a record of what the terminal shows, only the cells that changed. Any other
// terminal is set up, drawn and put back by ncursesw. Input never goes through
// ncurses: the kit decodes key and mouse sequences from the raw bytes of fd 0.
// Signals only write their number to a self-pipe; read_input() acts on them.
// The bytes of the bare path are built by TerminalWriter (terminal_writer.h),
// input and signals are read by SignalPipe (terminal_input.h); this is the
// one file that talks to ncurses and terminfo.
#include "kit/ncurses_terminal.h"

#include <curses.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "kit/cp437.h"
#include "kit/terminal_input.h"
#include "kit/terminal_writer.h"
#include "kit/tty.h"

// term.h defines these as macros over cur_term; nothing below wants them.
#undef lines
#undef columns

namespace kit {

namespace {

// ---- terminal modes and sequences ------------------------------------------
// Everything this backend asks of the terminal, with how it is undone. On a
// bare terminal the strings are looked up here and sent by TerminalWriter,
// the tty modes set from make_bare_modes() (tty.h).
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
//   rep            a run of one ASCII cell (a rule of dashes) as the cell
//                  and a count; only in its ANSI form, which repeats the
//                  character written last
//   am, xenl, xmc  looked at only: the direct path is not used where the last
//                  column scrolls or attributes take up cells
//   setaf / setab, bold, blink   the cell colours (set_up_colours)
//   bel            the bell, through beep(), which flushes what is drawn
//                  before it (bare: bel, or flash without it, as beep())
//   smkx / rmkx    keypad transmit: application cursor keys and keypad, so
//                  keypad 7 8 9 1 2 3 arrive as their own sequences (sent by
//                  us: ncurses sends smkx only from getch, never used here)
// ncurses' own output goes to a memory file while it draws (capture_begin),
// and from there to the terminal through the kit's output, which an ending
// signal can cut short: ncurses' write loop retries for as long as the
// terminal does not read. Its tty modes stay ncurses' (they are set outside
// a capture); endwin()'s restore of the shell's modes, which would reach the
// memory file, is done by the backend after it.
//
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
// After an ending signal (die_of), nothing waits for the terminal: the
// shell's modes set with TCSANOW (TCSADRAIN would wait for the output to
// drain), and, where the sequences that give it back do not fit, what it has
// not read yet dropped with tcflush(TCOFLUSH).
//
// Output goes to a description of the terminal of the kit's own, opened
// O_NONBLOCK (terminal_input.h): fd 1's own description, which the shell
// shares, keeps its flags.

constexpr int kMaxRows = 255;  // the kit's row count fits in a byte
constexpr int kMinColumns = 80;
constexpr int kMinRows = 8;

// ---- globals that give the terminal back at exit ---------------------------

// The terminal open now, so that an exit() from anywhere (not only main's
// return through the destructor) still gives the terminal back.
NcursesTerminal* g_open_terminal = nullptr;

// atexit() takes each function once per registration; registering on every
// open() would pile them up.
bool g_atexit_registered = false;

extern "C" void close_open_terminal_at_exit() {
  if (g_open_terminal != nullptr) g_open_terminal->close();
}

// An ending signal that came while output waited for the terminal.
void end_by_signal_in_output(int signo) {
  if (g_open_terminal != nullptr) g_open_terminal->end_if_signalled();
  end_by_signal(signo);
}

// ---- small helpers ---------------------------------------------------------

Refusal refuse(const char* message) { return Refusal{255, message}; }

// The terminal library ends the process itself ("Out of memory", status 1)
// when an allocation fails inside setupterm() or newterm(), with nothing
// given back and a status that means an error box was shown. So before each
// of them the memory it needs at most is asked for once and given back
// (has_headroom(), tty.h): without it the kit refuses for lack of memory
// instead. setupterm() takes some 20 KB for the entries of xterm and its
// kind, a few times that at most for the largest; newterm() adds its screens
// (three of rows x columns wide characters).
constexpr std::size_t kTerminfoHeadroom = 96 * 1024;
constexpr char kNoMemory[] = "Insufficient memory for program -- exiting!";

std::size_t screens_headroom(int rows, int cols) {
  return kTerminfoHeadroom +
         3 * std::size_t(rows) * std::size_t(cols) * sizeof(cchar_t);
}

// A terminfo string capability, or nullptr when the terminal lacks it.
const char* find_capability(const char* name) {
  char* s = tigetstr(const_cast<char*>(name));
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return nullptr;
  return s;
}

// Our own sequences go straight to the terminal through send() (tty.h), not
// through putp(): that one ends up in stdio's buffer, which nothing flushes
// until exit. They are modes, not drawing, so where they fall among ncurses'
// buffered output does not matter; giving back sends them before endwin()
// flushes, after the last update.

wchar_t g_glyphs[256];  // CP437 byte -> Unicode, as wchar_t for setcchar;
                        // filled once at open(), looked up for every cell

// A string capability, or "" when the terminal lacks it.
std::string read_string(const char* name) { return unpad(find_capability(name)); }

// The parameterized strings of the direct path, formatted by terminfo.
std::string format_capability(const char* capability, int a) {
  return unpad(tiparm(capability, a));
}
std::string format_capability(const char* capability, int a, int b) {
  return unpad(tiparm(capability, a, b));
}

void make_cchar(Cell cell, const Look& look, cchar_t* out) {
  const wchar_t text[2] = {g_glyphs[cell.ch], L'\0'};
  attr_t attrs = A_NORMAL;
  if (look.bold) attrs |= A_BOLD;
  if (look.blink) attrs |= A_BLINK;
  if (look.reverse) attrs |= A_REVERSE;
  setcchar(out, text, attrs, look.pair, nullptr);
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
  if (!has_headroom(kTerminfoHeadroom)) return Refusal{254, kNoMemory};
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
  term_rows_ = rows;
  term_columns_ = cols;
  // Open from here on for whatever gives the terminal back: the first screen
  // may meet a terminal that does not read, or run out of memory.
  open_ = true;
  g_open_terminal = this;
  try {
    if (!start_ncurses()) {
      close();
      return refuse("Unsupported terminal -- exiting!");
    }
  } catch (const std::bad_alloc&) {
    close();  // whatever was taken already goes back before the refusal
    throw;
  }

  if (!g_atexit_registered) {
    std::atexit(close_open_terminal_at_exit);
    g_atexit_registered = true;
  }
  return Refusal{};
}

bool NcursesTerminal::start_ncurses() {
  for (int b = 0; b < 256; ++b) {
    g_glyphs[b] = static_cast<wchar_t>(glyph_of(static_cast<std::uint8_t>(b)));
  }

  // Ours go in before newterm(): ncurses installs its own handlers only where
  // it finds the default, and they would do work inside the handler.
  if (!signals_.open()) return false;
  open_terminal_output(end_by_signal_in_output);
  // What an ending signal gives back when ncurses' own restore would wait.
  tcgetattr(STDIN_FILENO, &shell_modes_);

  // The start-up screen: blanks in light grey on black.
  shown_.assign(static_cast<std::size_t>(rows_) * 80, Cell{});
  valid_.assign(shown_.size(), 0);
  redrawn_.assign(shown_.size(), Cell{});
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

  if (!has_headroom(screens_headroom(term_rows_, term_columns_))) {
    throw std::bad_alloc();
  }
  // The size is ours from the ioctl, whatever LINES/COLUMNS say.
  use_tioctl(TRUE);
  SCREEN* screen = newterm(nullptr, stdout, stdin);
  if (screen == nullptr) {
    signals_.close();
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
  start_capture();
  capture_begin();
  curs_set(0);
  capture_end();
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
  stop_capture();
  close_terminal_output();
  signals_.close();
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
    capture_begin();
    endwin();
    capture_end();
    // endwin() set them on the memory file, if it was capturing.
    if (capture_fd_ >= 0) tcsetattr(STDIN_FILENO, TCSADRAIN, &shell_modes_);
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
  if (bare_) {
    enter_bare_modes();
  } else {
    // The first update would set them, but on the memory file.
    reset_prog_mode();
  }
  send(find_capability("smkx"));
  send(kMouseOn);
  redraw_everything();
  // That update also asked the memory file for the terminal's size, found
  // none and may have taken the size terminfo gives: the real one again.
  if (!bare_ && (LINES != term_rows_ || COLS != term_columns_)) {
    resizeterm(term_rows_, term_columns_);
    redraw_everything();
  }
}

// ---- drawing ---------------------------------------------------------------

// One colour pair per (foreground, background) the PC can show, as
// TerminalWriter::set_up_looks() numbers them. Light grey on black is pair 0,
// which is what ncurses takes for plain cells (without use_default_colors()
// it is exactly that): blanks, erases and the return to normal after each
// update then cost no colour changes.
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
  writer_.set_up_looks(palette_);
  if (!with_ncurses) return;
  for (int attr = 0; attr < 256; ++attr) {
    const Look& look = writer_.look(attr);
    if (look.pair != 0) init_pair(look.pair, look.fg, look.bg);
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
    writer_.present(frame, rows);
    return;
  }
  for (const ScrollOp& op : frame.scrolls) scroll_rows(op, frame.cells, rows);
  copy_cells(frame.cells, rows);
  wnoutrefresh(stdscr);
  capture_begin();
  doupdate();
  capture_end();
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
    for (int c = 0; c < visible_cols; ++c) {
      make_cchar(row[c], writer_.look(row[c].attr), &line[c]);
    }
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
    writer_.set_size(term_rows_, term_columns_);
    writer_.redraw(rows_);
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
  std::copy(shown_.begin(), shown_.end(), redrawn_.begin());
  copy_cells(redrawn_.data(), rows_);
  clearok(curscr, TRUE);
  wnoutrefresh(stdscr);
  capture_begin();
  doupdate();
  capture_end();
}

// ---- ncurses' output, caught and sent on -------------------------------------

// The memory file, and fd 1 kept aside to be put back; without either
// ncurses writes to the terminal itself.
void NcursesTerminal::start_capture() {
  capture_fd_ = memfd_create("lookat-output", MFD_CLOEXEC);
  if (capture_fd_ < 0) return;
  saved_stdout_ = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  if (saved_stdout_ < 0) {
    ::close(capture_fd_);
    capture_fd_ = -1;
  }
}

void NcursesTerminal::stop_capture() {
  if (capture_fd_ >= 0) ::close(capture_fd_);
  if (saved_stdout_ >= 0) ::close(saved_stdout_);
  capture_fd_ = saved_stdout_ = -1;
}

void NcursesTerminal::capture_begin() {
  if (capture_fd_ >= 0) dup2(capture_fd_, STDOUT_FILENO);
}

// fd 1 is the terminal again before anything is sent: the send may end the
// program (an ending signal while the terminal does not read).
void NcursesTerminal::capture_end() {
  if (capture_fd_ < 0) return;
  dup2(saved_stdout_, STDOUT_FILENO);
  const off_t size = lseek(capture_fd_, 0, SEEK_CUR);
  char chunk[4096];
  for (off_t at = 0; at < size;) {
    const ssize_t n = pread(capture_fd_, chunk,
                            static_cast<std::size_t>(std::min<off_t>(size - at, sizeof chunk)), at);
    if (n <= 0) break;
    at += n;
    write_to_terminal(chunk, static_cast<std::size_t>(n));
  }
  if (ftruncate(capture_fd_, 0) != 0) {
    // Cannot start it afresh: ncurses writes to the terminal from now on.
    stop_capture();
    return;
  }
  lseek(capture_fd_, 0, SEEK_SET);
}

// ---- drawing straight to the terminal --------------------------------------

// What the direct path needs: cursor addressing and a pen reset, and no
// terminal on which writing the last column misbehaves (automatic margins
// without the newline glitch scroll the screen at its last cell) or whose
// attributes take up cells (magic cookies). Scrolls also need a scrolling
// region with index and reverse index; erasing blanks needs ech.
void NcursesTerminal::look_up_direct_output() {
  TerminalStrings strings;
  strings.format1 = format_capability;
  strings.format2 = format_capability;
  strings.cup = find_capability("cup");
  strings.csr = find_capability("csr");
  strings.ech = find_capability("ech");
  strings.hpa = find_capability("hpa");
  strings.ind = read_string("ind");
  strings.ri = read_string("ri");
  strings.cr = read_string("cr");
  strings.down = read_string("cud1");
  strings.sgr0 = read_string("sgr0");
  strings.bold = read_string("bold");
  strings.blink = read_string("blink");
  strings.reverse = read_string("rev");
  strings.smcup = read_string("smcup");
  strings.rmcup = read_string("rmcup");
  strings.civis = read_string("civis");
  strings.cnorm = read_string("cnorm");
  strings.op = read_string("op");
  strings.clear = read_string("clear");
  // As beep() does: the bell, or a flash on a terminal without one.
  const std::string sound = read_string("bel");
  strings.alert = !sound.empty() ? sound : read_string("flash");
  if (palette_ != 0) {
    const char* setaf = find_capability("setaf");
    const char* setab = find_capability("setab");
    if (setaf == nullptr || setab == nullptr) {
      direct_ = false;
      return;
    }
    for (int c = 0; c < palette_; ++c) strings.setaf[c] = unpad(tiparm(setaf, c));
    for (int c = 0; c < 8; ++c) strings.setab[c] = unpad(tiparm(setab, c));
  }
  const auto is_form = [](const char* s, const char* form) {
    return s != nullptr && std::strcmp(s, form) == 0;
  };
  strings.ansi_cup = is_form(strings.cup, "\033[%i%p1%d;%p2%dH");
  strings.ansi_hpa = is_form(strings.hpa, "\033[%i%p1%dG");
  strings.ansi_ech = is_form(strings.ech, "\033[%p1%dX");
  strings.ansi_rep = is_form(find_capability("rep"), "%p1%c\033[%p2%{1}%-%db");
  strings.ansi_csr = is_form(strings.csr, "\033[%i%p1%d;%p2%dr");
  strings.bce = tigetflag(const_cast<char*>("bce")) > 0;
  const bool margins = tigetflag(const_cast<char*>("am")) > 0;
  const bool glitch = tigetflag(const_cast<char*>("xenl")) > 0;
  const int cookies = tigetnum(const_cast<char*>("xmc"));
  direct_ = strings.cup != nullptr && !strings.sgr0.empty() &&
            (!margins || glitch) && cookies <= 0;
  writer_.use_strings(strings);
}


// ---- the bare terminal ------------------------------------------------------

// What ncurses' set-up would do, for a terminal the direct path can drive:
// the string capabilities from terminfo, the colours as ncurses would count
// them, the tty modes of cbreak(), noecho() and nonl() plus no flow control,
// the alternate screen and the hidden cursor.
bool NcursesTerminal::start_bare() {
  if (!has_headroom(kTerminfoHeadroom)) throw std::bad_alloc();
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
  own_modes_ = make_bare_modes(shell_modes_);
  bare_ = true;
  writer_.set_size(term_rows_, term_columns_);
  enter_bare_modes();
  return true;
}

void NcursesTerminal::enter_bare_modes() {
  tcsetattr(STDIN_FILENO, TCSADRAIN, &own_modes_);
  writer_.enter();
}

// As endwin() leaves it, and the shell's modes. Once nothing may wait for
// the terminal, without waiting for the output to drain.
void NcursesTerminal::leave_bare_modes() {
  writer_.leave();
  tcsetattr(STDIN_FILENO, is_giving_up() ? TCSANOW : TCSADRAIN, &shell_modes_);
}

void NcursesTerminal::ring_bell() {
  if (!taken_over_) return;
  if (bare_) {
    writer_.ring_bell();
    return;
  }
  capture_begin();
  beep();  // through ncurses' output, after everything already drawn
  capture_end();
}

// ---- input and signals -----------------------------------------------------

std::size_t NcursesTerminal::read_input(std::uint8_t* buf, std::size_t cap,
                                        int timeout_ms) {
  return signals_.read_input(buf, cap, timeout_ms,
                             [this](int signo) { handle_signal(signo); });
}

void NcursesTerminal::end_if_signalled() {
  const int signo = pending_ending_signal();
  if (open_ && signo != 0) die_of(signo);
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
    stop_until_continued();
    take_over();
  }
}

// Give the terminal back as far as it can be without waiting for it (it may
// not be reading), then end by the signal itself so that the parent sees
// what happened. The tty modes go first: they need no output. Leaving
// ncurses' screen by hand spares endwin(), whose write loop would wait.
void NcursesTerminal::die_of(int signo) {
  give_up_waiting();
  writer_.drop_pending();
  if (taken_over_) {
    tcsetattr(STDIN_FILENO, TCSANOW, &shell_modes_);
    if (!bare_) {
      send(kMouseOff);
      send(find_capability("rmkx"));
      send(find_capability("sgr0"));
      send(find_capability("op"));
      send(find_capability("cnorm"));
      send(find_capability("rmcup"));
      taken_over_ = false;
    }
  }
  close();
  end_by_signal(signo);
}

// ---- clock -----------------------------------------------------------------

std::int64_t NcursesTerminal::now_us() { return read_monotonic_us(); }

void NcursesTerminal::sleep_us(std::int64_t us) { sleep_monotonic_us(us); }

}  // namespace kit
