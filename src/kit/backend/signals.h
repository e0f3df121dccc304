// Signals on a real terminal: handlers that only write the signal's number
// to a self-pipe and, for the ones that end the program, set a flag; the
// last resort after a crash; stopping and ending by a signal. Reading the
// pipe beside the keyboard is terminal_input.h's. Nothing here talks to the
// terminal library.
#pragma once

#include <termios.h>

#include <csignal>
#include <cstddef>
#include <string>

namespace kit {

// The signals that end the program once the terminal is given back: every
// one whose default action ends the process (the real-time ones too), but
// for the crashes below.
bool is_ending_signal(int signo);

// The first ending signal caught since the handlers went in, 0 while none
// has come: a read of one variable, for checks in the middle of long work.
int pending_ending_signal();

// A Ctrl-Z (SIGTSTP) caught and not answered yet: true once for it, so that
// long work that answers it in passing and the input loop that finds it in
// the pipe afterwards do not stop twice. Several before an answer are one.
bool take_pending_stop();

// How many SIGCONTs have been caught since the handlers went in, and how
// many had been when the latest Ctrl-Z was: reads of one variable each.
// Whoever stops the program for a Ctrl-Z compares them, to tell whether it
// has been continued already; and whoever redraws for a SIGCONT, whether
// that one was drawn for already.
long continues_caught();
long continues_at_latest_stop();

// The self-pipe and the handlers that write to it, in place while the
// terminal is open.
class SignalPipe {
 public:
  SignalPipe() = default;
  SignalPipe(const SignalPipe&) = delete;
  SignalPipe& operator=(const SignalPipe&) = delete;

  // The pipe, then our handlers; false (nothing installed) without a pipe.
  bool open();
  // The handlers found at open() put back, the pipe closed.
  void close();

  // The end the signal numbers are read from (non-blocking); -1 while
  // closed.
  int read_end() const { return read_end_; }
  // Readable from the first ending signal on, never read: what output that
  // waits for the terminal waits on beside it. -1 while closed.
  int ending_end() const { return ending_read_end_; }

 private:
  void install_handlers();
  void install_handler(int signo);
  void install_crash_handlers();
  void restore_handlers();

  int read_end_ = -1;  // what the handlers wrote, read by the terminal's input
  int write_end_ = -1;
  int ending_read_end_ = -1;  // only ending signals write to this pipe
  int ending_write_end_ = -1;

  struct SavedAction {
    int signo;
    struct sigaction action;
    bool installed;
  };
  // Room for every signal there is: nothing to allocate once the terminal
  // is being taken.
  static constexpr std::size_t kMostCaught = NSIG;
  SavedAction saved_actions_[kMostCaught];
  std::size_t saved_count_ = 0;
  bool own_crash_stack_ = false;  // the crash handlers' stack is ours to take down
};

// ---- the last resort after a crash ----
// A crash (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) may come from anywhere,
// a library included, with the program's state in pieces: its handler only
// puts the shell's tty modes back and writes, once, the sequences that leave
// the screen, both prepared here beforehand; then the default action ends
// the program (a core where it makes one). Armed while the terminal is
// taken over; fd is where the terminal's output goes.
void arm_crash_give_back(int fd, const struct termios& shell_modes, const std::string& leave);
void disarm_crash_give_back();

// ---- stopping and ending by a signal ----
// SIGTSTP with its default action: stops here until SIGCONT (in an orphaned
// process group, with no shell to resume us, the kernel drops it); our
// handler is back afterwards.
void stop_until_continued();
// The signal's default action, so that the parent sees what happened.
[[noreturn]] void end_by_signal(int signo);

}  // namespace kit
