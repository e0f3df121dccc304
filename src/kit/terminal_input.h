// Input on a real terminal: the raw bytes of fd 0 (the kit decodes key and
// mouse sequences itself), signals that only write their number to a
// self-pipe, the monotonic clock. Nothing here talks to the terminal library.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace kit {

// The signals that end the program once the terminal is given back.
bool is_ending_signal(int signo);

// The first ending signal caught since the handlers went in, 0 while none
// has come: a read of one variable, for checks in the middle of long work.
int pending_ending_signal();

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

  // Up to cap bytes of fd 0; waits at most timeout_ms for the first (0: only
  // what is already there; negative: no timeout, and a signal ends the wait
  // too). Signals that arrive meanwhile go to on_signal, a burst of resizes
  // as one; fd 0 gone goes to it as SIGHUP.
  std::size_t read_input(std::uint8_t* buf, std::size_t cap, int timeout_ms,
                         const std::function<void(int)>& on_signal);

 private:
  void install_handlers();
  void install_handler(int signo);
  void restore_handlers();

  int read_end_ = -1;  // what the handlers wrote, read by read_input()
  int write_end_ = -1;

  struct SavedAction {
    int signo;
    struct sigaction action;
    bool installed;
  };
  // Room for every caught signal: nothing to allocate once the terminal is
  // being taken.
  static constexpr std::size_t kMostCaught = 16;
  SavedAction saved_actions_[kMostCaught];
  std::size_t saved_count_ = 0;
};

// ---- output to the terminal ----
// Everything the kit sends the terminal goes out through write_to_terminal(),
// on a description of the terminal of its own that never blocks (the shell's
// stays as it is), so that a terminal that stops reading (a stalled link,
// Ctrl-S in the emulator) never holds the program: while it waits for room,
// an ending signal is looked for every few milliseconds.
//
// ending is called with the signal when one arrives; it gives the terminal
// back without waiting (give_up_waiting() first) and does not return.
bool open_terminal_output(void (*ending)(int signo));
void close_terminal_output();
// All of bytes, waiting for the terminal as long as it takes; an ending
// signal ends the wait through `ending`. After give_up_waiting(): only what
// the terminal takes at once, the rest dropped.
void write_to_terminal(const char* bytes, std::size_t count);
// From now on nothing waits for the terminal: for giving it back after an
// ending signal. What it has not read yet is dropped when the rest would
// not fit (drop_unread_output()).
void give_up_waiting();
bool is_giving_up();
// The output the terminal has not read yet, dropped, so that what gives it
// back has room.
void drop_unread_output();

// ---- stopping and ending by a signal ----
// SIGTSTP with its default action: stops here until SIGCONT (in an orphaned
// process group, with no shell to resume us, the kernel drops it); our
// handler is back afterwards.
void stop_until_continued();
// The signal's default action, so that the parent sees what happened.
[[noreturn]] void end_by_signal(int signo);

// ---- clock ----
std::int64_t read_monotonic_us();
void sleep_monotonic_us(std::int64_t us);

}  // namespace kit
