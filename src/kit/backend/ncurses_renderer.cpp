// The ncurses renderer: stdscr kept in step with the kit's frames, ncurses'
// own update sending the difference, its output caught and sent on.
#include "kit/backend/ncurses_renderer.h"

#include <curses.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <term.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "kit/cp437.h"
#include "kit/backend/output.h"
#include "kit/backend/terminfo.h"
#include "kit/memory.h"
#include "kit/terminal.h"

// term.h defines these as macros over cur_term; nothing below wants them.
#undef lines
#undef columns

namespace kit {

namespace {

// ---- cells as ncurses takes them ---------------------------------------------

// Under UTF-8 the glyph itself; otherwise its one ASCII byte, or a line as
// the terminal library's own name for it in the line-drawing set (acs_map,
// which it sends between smacs and rmacs).
void make_cchar(Cell cell, const Look& look, const GlyphBytes& glyphs, cchar_t* out) {
  wchar_t text[2] = {L'\0', L'\0'};
  attr_t attrs = A_NORMAL;
  if (glyphs.is_utf8()) {
    text[0] = static_cast<wchar_t>(glyph_of(cell.ch));
  } else if (glyphs.in_line_set(cell.ch)) {
    const chtype line = NCURSES_ACS(glyphs.find_letter(cell.ch));
    text[0] = static_cast<wchar_t>(line & A_CHARTEXT);
    attrs |= line & A_ATTRIBUTES;
  } else {
    text[0] = static_cast<wchar_t>(static_cast<unsigned char>(glyphs.of(cell.ch)[0]));
  }
  if (look.bold) attrs |= A_BOLD;
  if (look.blink) attrs |= A_BLINK;
  if (look.reverse) attrs |= A_REVERSE;
  setcchar(out, text, attrs, look.pair, nullptr);
}

// ---- the size ncurses is told -------------------------------------------------

// ncurses keeps three screens of the size it is told, and updates every cell
// of them; the kit shows no more than its 255 rows of 80 columns. So ncurses
// is told at most that many rows, and at most this many columns (more than
// any real terminal has), whatever the terminal reports: its memory and its
// work then stay bounded at any size. Past them the terminal shows blanks,
// as it does past the kit's columns anyway.
constexpr int kMostColumns = 1024;

int clamp_rows(int rows) { return std::min(rows, kMaxRows); }
int clamp_columns(int columns) { return std::min(columns, kMostColumns); }

// newterm() adds its screens to what setupterm() takes: three of rows x
// columns wide characters; a resize takes as much again at most while it
// copies them. Asked for before either, as the terminal library would end
// the process itself without them (terminfo.h), or crash inside a resize
// whose allocations it does not all check.
std::size_t screens_headroom(int rows, int cols) {
  return kTerminfoHeadroom + 3 * std::size_t(rows) * std::size_t(cols) * sizeof(cchar_t);
}

// ncurses takes the size from LINES and COLUMNS before it would ask the
// terminal (use_env, without use_tioctl): at newterm() and when it looks
// for a size change after a return from the shell. They hold the clamped
// size, so that ncurses never finds the terminal's own. Throws when the
// environment has no memory for them: the terminal's own size would be used.
void tell_size(int rows, int columns) {
  char number[16];
  std::snprintf(number, sizeof number, "%d", rows);
  if (setenv("LINES", number, 1) != 0) throw std::bad_alloc();
  std::snprintf(number, sizeof number, "%d", columns);
  if (setenv("COLUMNS", number, 1) != 0) throw std::bad_alloc();
}

// The terminal's rows, all of them, as its scrolling region; "" where it
// has none to set.
std::string format_whole_region(int rows) { return read_formatted("csr", 0, rows - 1); }

}  // namespace

// ---- taking the terminal and giving it back ----------------------------------

NcursesRenderer::~NcursesRenderer() {
  if (screen_ != nullptr) delscreen(static_cast<SCREEN*>(screen_));
  screen_ = nullptr;
  stop_capture();
}

bool NcursesRenderer::start() {
  const int rows = clamp_rows(record_.term_rows);
  const int columns = clamp_columns(record_.term_columns);
  if (!has_headroom(screens_headroom(rows, columns))) throw std::bad_alloc();
  // The size is ours (the ioctl's, clamped), whatever LINES/COLUMNS said.
  tell_size(rows, columns);
  use_env(TRUE);
  use_tioctl(FALSE);
  SCREEN* screen = newterm(nullptr, stdout, stdin);
  if (screen == nullptr) return false;
  drop_padding_of_ncurses_entry();  // before ncurses sends anything
  screen_ = screen;
  set_term(screen);
  leave_by_hand_ = glyphs_.uses_line_set() ? glyphs_.line_drawing().rmacs : std::string();
  leave_by_hand_ += read_string("sgr0") + read_string("op") + read_string("cnorm");
  leave_by_hand_ += read_string("rmcup");

  typeahead(-1);  // input waiting must never cut an update short: the kit
                  // presents only when its model changed
  cbreak();
  noecho();
  nonl();
  // tcsetattr's answers, here and when the screen is given back, are not
  // looked at: with modes that tcgetattr gave, it fails only for a terminal
  // gone, which the input then reads as a hang-up, or when an ending signal
  // cuts a wait short, and the program is ending then.
  struct termios modes = {};
  if (tcgetattr(STDIN_FILENO, &modes) == 0) {
    modes.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF);
    tcsetattr(STDIN_FILENO, TCSANOW, &modes);
  }
  def_prog_mode();  // so a resume after Ctrl-Z brings these modes back
  start_capture();
  capture_begin();
  cursor_hidden_ = curs_set(0) != ERR;
  capture_end();
  // No cursor moves after an update where it is hidden; elsewhere it is
  // parked (park_cursor()).
  leaveok(stdscr, cursor_hidden_ ? TRUE : FALSE);
  follow_terminal_height();
  scrollok(stdscr, FALSE);
  set_up_colours();
  return true;
}

// Taking the screen again is setting the tty modes again: the first update
// after endwin() would make ncurses restore them, but on the memory file.
void NcursesRenderer::take_screen_again() { restore_modes(); }

void NcursesRenderer::restore_modes() { reset_prog_mode(); }

// endwin(): the cursor shown, the alternate screen left, the tty modes the
// shell had. At once (nothing may wait for the terminal), its strings by
// hand instead: endwin()'s write loop would wait.
void NcursesRenderer::give_screen_back(bool at_once) {
  send(whole_region_.c_str());  // before the alternate screen is left
  if (at_once) {
    send(leave_by_hand_.c_str());
    return;
  }
  capture_begin();
  const bool capturing = is_capturing();
  endwin();
  capture_end();
  // endwin() set them on the memory file or the pipe, if it was capturing.
  if (capturing) tcsetattr(STDIN_FILENO, TCSADRAIN, &shell_modes_);
}

// ---- drawing ---------------------------------------------------------------

// One colour pair per (foreground, background) the PC can show, as Looks
// numbers them. Light grey on black is pair 0, which is what ncurses takes
// for plain cells (without use_default_colors() it is exactly that): blanks,
// erases and the return to normal after each update then cost no colour
// changes.
void NcursesRenderer::set_up_colours() {
  int colours = 0;
  int pairs = 0;
  if (has_colors() && start_color() == OK) {
    colours = COLORS;
    pairs = COLOR_PAIRS;
  }
  looks_.set_up(choose_palette(colours, pairs));
  for (int attr = 0; attr < 256; ++attr) {
    const Look& look = looks_.of(attr);
    if (look.pair != 0) init_pair(look.pair, look.fg, look.bg);
  }
}

// Moves whole rows of stdscr; ncurses then finds the moved lines and sends a
// region scroll. The rows it uncovered are unknown until cells fill them.
UncoveredRows NcursesRenderer::move_rows(int top, int bottom, int count) {
  scrollok(stdscr, TRUE);
  wsetscrreg(stdscr, top, bottom);
  wscrl(stdscr, count);
  wsetscrreg(stdscr, 0, clamp_rows(record_.term_rows) - 1);
  scrollok(stdscr, FALSE);
  return UncoveredRows{Cell{}, false};
}

// Hands the run to stdscr: ncurses compares it with what the terminal shows
// and sends only the difference.
int NcursesRenderer::send_cells(int r, const Cell* row, int, int first, int last) {
  cchar_t line[kColumns];
  for (int c = first; c <= last; ++c) {
    make_cchar(row[c], looks_.of(row[c].attr), glyphs_, &line[c - first]);
  }
  mvwadd_wchnstr(stdscr, r, first, line, last - first + 1);
  return last;
}

void NcursesRenderer::end_frame() { update(); }

void NcursesRenderer::update() {
  park_cursor();
  wnoutrefresh(stdscr);
  capture_begin();
  doupdate();
  capture_end();
}

// A terminal that cannot hide its cursor (no civis) shows it where it hides
// no text, within what ncurses was told of the screen: ncurses leaves it
// where stdscr's cursor is after the update.
void NcursesRenderer::park_cursor() {
  if (cursor_hidden_) return;
  int row = 0;
  int col = 0;
  record_.find_parking_cell(std::min(record_.visible_rows(), LINES),
                            std::min(record_.visible_columns(), COLS), row, col);
  wmove(stdscr, row, col);
}

// On a terminal taller than ncurses is told, the rows below its own must
// stay blank and scroll with the rest once the shell has them back. So
// ncurses inserts and deletes no lines there (an insert would push its last
// row below them; idlok also lets it scroll regions instead of repainting
// elsewhere), and the whole terminal is made the scrolling region again
// before it is given back: ncurses sets the region to the rows it knows.
void NcursesRenderer::follow_terminal_height() {
  const bool taller = record_.term_rows > clamp_rows(record_.term_rows);
  idlok(stdscr, taller ? FALSE : TRUE);
  whole_region_ = taller ? format_whole_region(record_.term_rows) : std::string();
}

// ncurses' screens at the terminal's size now, clamped; the memory for them
// asked for first (throws without it, nothing changed).
void NcursesRenderer::resize_screens() {
  const int rows = clamp_rows(record_.term_rows);
  const int columns = clamp_columns(record_.term_columns);
  if (LINES != rows || COLS != columns) {
    if (!has_headroom(screens_headroom(rows, columns))) throw std::bad_alloc();
    tell_size(rows, columns);
    resizeterm(rows, columns);
  }
  follow_terminal_height();
}

// Everything again: stdscr erased and filled from the record, ncurses told
// that the terminal shows nothing it knows.
void NcursesRenderer::redraw() {
  for (int pass = 0; pass < 2; ++pass) {
    if (take_terminal_size()) resize_screens();
    werase(stdscr);
    record_.forget_all();
    // Drawn whole into stdscr, then sent from a cleared screen.
    clearok(curscr, TRUE);
    Frame whole;
    whole.rows = record_.rows;
    whole.cells = record_.copy_for_redraw();
    whole.pointer_row = record_.pointer_row;
    whole.pointer_column = record_.pointer_column;
    present(whole);
    // After a return from the shell that update looked for a new size (the
    // one LINES and COLUMNS held): the size now again, and everything once
    // more.
    if (LINES == clamp_rows(record_.term_rows) && COLS == clamp_columns(record_.term_columns)) {
      return;
    }
    resize_screens();
  }
}

void NcursesRenderer::ring_bell() {
  capture_begin();
  ::beep();  // through ncurses' output, after everything already drawn
  capture_end();
}

// ---- ncurses' output, caught and sent on -------------------------------------

// The memory file, and fd 1 kept aside to be put back; without either
// ncurses writes to the terminal itself. The dup2s that swap them are
// between descriptors held open here, and only this thread changes fd 1
// (the pipe's drain thread reads its own end alone): nothing can make them
// fail, so their answers are not looked at.
void NcursesRenderer::start_capture() {
  saved_stdout_ = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  if (saved_stdout_ < 0) return;
  // A memory file's writes count against a file-size limit: under one, a
  // pipe drained by a thread of its own instead, both made at the first
  // capture and kept for every one after it.
  struct rlimit file_size = {};
  if (getrlimit(RLIMIT_FSIZE, &file_size) == 0 && file_size.rlim_cur != RLIM_INFINITY) {
    through_pipe_ = true;
    return;
  }
  capture_fd_ = memfd_create("lookat-output", MFD_CLOEXEC);
  if (capture_fd_ < 0) {
    ::close(saved_stdout_);
    saved_stdout_ = -1;
  }
}

// A capture still under way (the program ends in the middle of an update)
// has fd 1 put back first; the pipe's thread ends with the renderer.
void NcursesRenderer::stop_capture() {
  if (pipe_.is_open()) {
    dup2(saved_stdout_, STDOUT_FILENO);
    std::string dropped;
    pipe_.take(&dropped);
  }
  if (capture_fd_ >= 0) ::close(capture_fd_);
  if (saved_stdout_ >= 0) ::close(saved_stdout_);
  capture_fd_ = saved_stdout_ = -1;
  through_pipe_ = false;
}

bool NcursesRenderer::is_capturing() const {
  return capture_fd_ >= 0 || (through_pipe_ && pipe_.is_open());
}

void NcursesRenderer::capture_begin() {
  if (capture_fd_ >= 0) {
    dup2(capture_fd_, STDOUT_FILENO);
    return;
  }
  if (!through_pipe_) return;
  const int write_end = pipe_.open();
  if (write_end < 0) return;  // this once ncurses writes to the terminal itself
  dup2(write_end, STDOUT_FILENO);
}

// fd 1 is the terminal again before anything is sent: the send may end the
// program (an ending signal while the terminal does not read).
void NcursesRenderer::capture_end() {
  if (through_pipe_) {
    if (!pipe_.is_open()) return;
    dup2(saved_stdout_, STDOUT_FILENO);
    piped_.clear();
    const bool kept = pipe_.take(&piped_);
    write_to_terminal(piped_.data(), piped_.size());
    // Part of it found no memory: the terminal shows what nobody knows, so
    // the next update draws everything again.
    if (!kept) clearok(curscr, TRUE);
    return;
  }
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

}  // namespace kit
