// Input and signals on a real terminal: the raw bytes of fd 0 (the kit
// decodes key and mouse sequences itself), and signals that only write their
// number to a self-pipe and, for the ones that end the program, set a flag.
// Nothing here talks to the terminal library.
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

// ---- stopping and ending by a signal ----
// SIGTSTP with its default action: stops here until SIGCONT (in an orphaned
// process group, with no shell to resume us, the kernel drops it); our
// handler is back afterwards.
void stop_until_continued();
// The signal's default action, so that the parent sees what happened.
[[noreturn]] void end_by_signal(int signo);

}  // namespace kit
