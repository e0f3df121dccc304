// The kit on a real terminal: the checks that refuse it, the renderer that
// draws on it, the modes and signals around them. Input never goes through
// ncurses: the kit decodes key and mouse sequences from the raw bytes of
// fd 0. Every mode and sequence is listed in modes.h.
#include "kit/backend/real_terminal.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <string>

#include "kit/backend/direct_renderer.h"
#include "kit/backend/glyph_bytes.h"
#include "kit/backend/modes.h"
#include "kit/backend/ncurses_renderer.h"
#include "kit/backend/output.h"
#include "kit/backend/start_up_pages.h"
#include "kit/backend/terminal_input.h"
#include "kit/backend/terminfo.h"
#include "kit/memory.h"
#include "kit/backend/monotonic_clock.h"
#include "kit/backend/tty.h"

namespace kit {

namespace {

// ---- globals that give the terminal back at exit ---------------------------

// The terminal open now, so that an exit() from anywhere (not only main's
// return through the destructor) still gives the terminal back.
RealTerminal* g_open_terminal = nullptr;

// atexit() takes each function once per registration; registering on every
// open() would pile them up.
bool g_atexit_registered = false;

extern "C" void close_open_terminal_at_exit() {
  if (g_open_terminal != nullptr) g_open_terminal->close();
}

// An ending signal that came while output waited for the terminal: the
// terminal that opened the output gives itself back and ends by it.
void end_by_signal_in_output(void* terminal, int signo) {
  static_cast<RealTerminal*>(terminal)->end_if_signalled();
  end_by_signal(signo);
}

// Whether the entry loaded now is drawn by the direct renderer: a terminal
// whose modes could not be read is left to ncurses.
bool chooses_direct(bool modes_known) {
  return modes_known && choose_renderer() == RendererKind::kDirect;
}

// The renderer for the entry loaded now, which stays loaded for the direct
// one.
std::unique_ptr<Renderer> make_renderer(TerminfoEntry& entry, bool direct, const GlyphBytes& glyphs,
                                        const struct termios& shell_modes, ByteSink& sink) {
  if (direct) {
    const int palette = count_direct_palette();
    return std::make_unique<DirectRenderer>(read_direct_strings(palette), palette, glyphs,
                                            shell_modes, sink);
  }
  entry.unload();  // ncurses loads its own
  return std::make_unique<NcursesRenderer>(glyphs, shell_modes);
}

// ---- the checks before the terminal is touched -----------------------------

// What the checks found of a terminal the kit can use.
struct CheckedTerminal {
  const char* term = nullptr;  // its type, $TERM
  int rows = 0;
  int columns = 0;
};

// Every reason to refuse the terminal, found without writing anything to it
// or changing any of its modes: a refusal leaves it untouched because
// nothing that touches it runs before the checks have all passed.
Refusal check_terminal(CheckedTerminal* found) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return kUnsupportedTerminal;
  // A terminal open for writing only on fd 0 gives no keys: the first read
  // would fail as if it had hung up.
  const int input_flags = fcntl(STDIN_FILENO, F_GETFL);
  if (input_flags < 0 || (input_flags & O_ACCMODE) == O_WRONLY) return kUnsupportedTerminal;
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') return kUnsupportedTerminal;
  if (!has_headroom(kTerminfoHeadroom)) return kNoMemory;
  TerminalFacts facts;
  if (!look_up_terminal(term, &facts) || !facts.addressable) return kUnsupportedTerminal;
  int term_rows = 0;
  int term_columns = 0;
  if (!query_size(&term_rows, &term_columns)) {
    term_rows = facts.height;
    term_columns = facts.width;
  }
  const Refusal size = check_size(term_rows, term_columns);
  if (size.status != 0) return size;
  found->term = term;
  found->rows = term_rows;
  found->columns = term_columns;
  return Refusal{};
}

}  // namespace

// ---- opening and closing ---------------------------------------------------

RealTerminal::~RealTerminal() { close(); }

// The checks, then the take-over.
Refusal RealTerminal::open() {
  if (open_) return Refusal{};
  CheckedTerminal found;
  const Refusal refusal = check_terminal(&found);
  if (refusal.status != 0) return refusal;

  rows_ = std::min(found.rows, kMaxRows);
  // Open from here on for whatever gives the terminal back: the first screen
  // may meet a terminal that does not read, or run out of memory.
  open_ = true;
  ending_by_signal_ = false;
  g_open_terminal = this;
  try {
    if (!start(found.term, found.rows, found.columns)) {
      close();
      return kUnsupportedTerminal;
    }
  } catch (const std::bad_alloc&) {
    close();  // whatever was taken already goes back before the refusal
    throw;
  }
  if (!g_atexit_registered) {
    std::atexit(close_open_terminal_at_exit);
    g_atexit_registered = true;
  }
  // The checks of memory before the terminal's set-up are behind us, and so
  // is the set-up's deep stack.
  give_back_start_up_pages();
  return Refusal{};
}

// The signals first: ncurses installs its own handlers only where it finds
// the default, and they would do work inside the handler. Then the renderer,
// the modes before the first screen (once it shows, keys and the mouse
// already report as the kit expects), the status request that times the
// link (modes.h), and the first screen.
bool RealTerminal::start(const char* term, int term_rows, int term_columns) {
  if (!signals_.open()) return false;
  continues_answered_ = continues_caught();
  open_terminal_output(
      OutputEnding{end_by_signal_in_output, this, signals_.ending_end(), pending_ending_signal});
  // What an ending signal gives back when the renderer's own restore would
  // wait.
  const bool modes_known = tcgetattr(STDIN_FILENO, &shell_modes_) == 0;
  if (!has_headroom(kTerminfoHeadroom)) throw std::bad_alloc();
  if (!entry_.load(term)) return false;
  keypad_on_ = read_string("smkx");
  keypad_off_ = read_string("rmkx");
  cursor_shown_ = read_string("cnorm");
  pen_reset_ = read_string("sgr0");
  const GlyphBytes glyphs(adopt_environment_locale(), read_line_drawing());
  const bool direct = chooses_direct(modes_known);
  prepare_crash_give_back(glyphs, direct);
  renderer_ = make_renderer(entry_, direct, glyphs, shell_modes_, sink_);
  renderer_->record().reset(rows_, term_rows, term_columns);
  if (!renderer_->start()) {
    renderer_.reset();
    entry_.unload();
    signals_.close();
    return false;
  }
  taken_over_ = true;
  arm_crash_give_back(terminal_output_fd(), shell_modes_, crash_leave_);
  send_input_modes();
  ask_status();
  first_asked_us_ = asked_us_;
  renderer_->redraw();
  return true;
}

// What a crash sends, read while the entry is loaded: mouse reports and
// keypad transmit off, the line-drawing set left where lines may use it (a
// frame may have been cut short inside it), the pen and colours plain, the
// cursor shown, the alternate screen left, then cursor and pen once more (as
// give_back()). No scrolling region is put back: its string needs the size
// of the moment, which a handler of a crash cannot format.
void RealTerminal::prepare_crash_give_back(const GlyphBytes& glyphs, bool direct) {
  crash_leave_ = kMouseOff;
  crash_leave_ += keypad_off_;
  // The direct renderer may take lines into the set under UTF-8 too.
  const bool set_used = direct ? DirectRenderer::may_use_line_set(glyphs) : glyphs.uses_line_set();
  if (set_used) crash_leave_ += glyphs.line_drawing().rmacs;
  crash_leave_ += pen_reset_;
  crash_leave_ += read_string("op");
  crash_leave_ += cursor_shown_;
  crash_leave_ += read_string("rmcup");
  crash_leave_ += cursor_shown_;
  crash_leave_ += pen_reset_;
}

void RealTerminal::close() {
  if (!open_) return;
  give_back();
  renderer_.reset();
  entry_.unload();
  close_terminal_output();
  signals_.close();
  open_ = false;
  if (g_open_terminal == this) g_open_terminal = nullptr;
}

// Keypad transmit and every mouse report.
void RealTerminal::send_input_modes() {
  send(keypad_on_.c_str());
  send(kMouseOn);
}

// Mouse reports and keypad transmit off, then the renderer's giving back:
// cursor shown, the alternate screen left, the tty modes the shell had. Then
// the cursor shown and the pen reset once more, on the shell's screen:
// ncurses wraps a change of scrolling region in save and restore cursor (sc,
// rc), and an emulator with one saved-cursor slot that also keeps the
// cursor's visibility and the pen (libvterm, inside vim's and neovim's
// terminals) brings that hidden cursor and the viewer's pen back when the
// alternate screen is left.
void RealTerminal::give_back() {
  if (!taken_over_) return;
  disarm_crash_give_back();
  send(kMouseOff);
  if (!ending_by_signal_) drop_reports_in_flight();
  send(keypad_off_.c_str());
  renderer_->give_screen_back(ending_by_signal_);
  send(cursor_shown_.c_str());
  send(pen_reset_.c_str());
  taken_over_ = false;
}

void RealTerminal::ask_status() {
  send(kStatusRequest);
  ++answers_due_;
  asked_us_ = read_monotonic_us();
}

// Reads and drops what the terminal sends until it has answered every
// kStatusRequest (modes.h), the one sent now among them, for as long as the
// link's round trip says an answer may take. The signal pipe is left alone:
// a signal that comes meanwhile is handled once the terminal is given back.
void RealTerminal::drop_reports_in_flight() {
  ask_status();
  const std::int64_t now = asked_us_;
  std::int64_t until = now + std::int64_t{kStatusAnswerWaitMs} * 1000;
  if (round_trip_us_ >= 0) {
    until += kStatusRoundTrips * round_trip_us_;
  } else {
    until = std::max(until, first_asked_us_ + std::int64_t{kStatusFirstAnswerMs} * 1000);
  }
  bool gone = false;  // fd 0 has closed: nothing more will come
  while (!gone && answers_due_ > 0) {
    const std::int64_t left_us = until - read_monotonic_us();
    if (left_us <= 0) return;
    std::uint8_t buf[256];
    const std::size_t n =
        read_terminal_input(-1, buf, sizeof buf, static_cast<int>((left_us + 999) / 1000),
                            [&gone](int) { gone = true; });
    count_status_answers(buf, n);
  }
}

// ESC [ 0 n (ready) or ESC [ 3 n (malfunction) answer one request each,
// the oldest first; the latest answered times the round trip.
void RealTerminal::count_status_answers(const std::uint8_t* bytes, std::size_t n) {
  if (answers_due_ <= 0 || n == 0) return;
  std::string seen = answer_tail_;
  seen.append(reinterpret_cast<const char*>(bytes), n);
  for (std::size_t at = seen.find("\x1b["); at != std::string::npos && answers_due_ > 0;
       at = seen.find("\x1b[", at + 1)) {
    if (at + 3 < seen.size() && (seen[at + 2] == '0' || seen[at + 2] == '3') &&
        seen[at + 3] == 'n') {
      if (--answers_due_ == 0) round_trip_us_ = read_monotonic_us() - asked_us_;
    }
  }
  // Three bytes cannot hold a whole answer, so none is counted twice.
  answer_tail_ = seen.substr(seen.size() > 3 ? seen.size() - 3 : 0);
}

// After a suspension: the screen taken again and drawn whole.
void RealTerminal::take_over() {
  if (taken_over_ || !open_) return;
  taken_over_ = true;
  renderer_->take_screen_again();
  arm_crash_give_back(terminal_output_fd(), shell_modes_, crash_leave_);
  send_input_modes();
  renderer_->redraw();
}

// Ctrl-Z: the terminal given back while the program is stopped, taken over
// again once it goes on. Where the rest of the job stopped at once (a script
// around the viewer, a pipeline), its shell counts it stopped already, and
// an fg may continue it before it has stopped itself: it then does not
// stop, or it would wait for a second fg that never comes. The SIGCONT that
// continued it has been answered by the take-over's drawing, so the pipe's
// byte for it draws nothing more. Mouse reporting was off meanwhile: the kit
// forgets the buttons it had as held.
void RealTerminal::suspend() {
  give_back();
  if (continues_caught() == continues_at_latest_stop()) stop_until_continued();
  take_over();
  continues_answered_ = continues_caught();
  tell_given_back();
}

// ---- drawing ---------------------------------------------------------------

void RealTerminal::present(const Frame& frame) {
  if (!open_ || frame.cells == nullptr) return;
  if (!taken_over_) {
    // Suspended: keep the frame; take_over() draws it.
    renderer_->record().keep(frame.cells);
    return;
  }
  renderer_->present(frame);
}

void RealTerminal::ring_bell() {
  if (taken_over_) renderer_->ring_bell();
}

// ---- input and signals -----------------------------------------------------

// The answer to the start-up status request comes among the keys: timed
// here, then dropped by the key decoder as a sequence that is no key.
std::size_t RealTerminal::read_input(std::uint8_t* buf, std::size_t cap, int timeout_ms) {
  const std::size_t n = read_terminal_input(signals_.read_end(), buf, cap, timeout_ms,
                                            [this](int signo) { handle_signal(signo); });
  count_status_answers(buf, n);
  return n;
}

// Also a Ctrl-Z, which long work must not hold back either.
void RealTerminal::end_if_signalled() {
  if (!open_) return;
  const int signo = pending_ending_signal();
  if (signo != 0) die_of(signo);
  if (take_pending_stop()) suspend();
}

void RealTerminal::handle_signal(int signo) {
  if (is_ending_signal(signo)) die_of(signo);
  if (signo == SIGWINCH || signo == SIGCONT) {
    if (!taken_over_) return;
    if (signo == SIGCONT) {
      if (continues_caught() == continues_answered_) return;  // drawn already
      continues_answered_ = continues_caught();
      // Stopped by someone else: the shell may have put its own modes back.
      renderer_->restore_modes();
      send_input_modes();
    }
    renderer_->redraw();
    return;
  }
  // Answered already where long work looked for it.
  if (signo == SIGTSTP && take_pending_stop()) suspend();
}

// Give the terminal back as far as it can be without waiting for it (it may
// not be reading), then end by the signal itself so that the parent sees
// what happened. The tty modes go first: they need no output.
void RealTerminal::die_of(int signo) {
  ending_by_signal_ = true;
  give_up_waiting();
  if (renderer_ != nullptr) renderer_->drop_pending();
  if (taken_over_) tcsetattr(STDIN_FILENO, TCSANOW, &shell_modes_);
  close();
  end_by_signal(signo);
}

// ---- clock -----------------------------------------------------------------

std::int64_t RealTerminal::now_us() { return read_monotonic_us(); }

void RealTerminal::sleep_us(std::int64_t us) { sleep_monotonic_us(us); }

}  // namespace kit
