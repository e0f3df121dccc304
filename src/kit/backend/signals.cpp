// Input on a real terminal. Signals only write their number to a self-pipe;
// read_input() waits on it and on fd 0 and hands the signals on.
#include "kit/backend/signals.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "kit/backend/monotonic_clock.h"

namespace kit {

namespace {

// The signals whose default action ends the process and that a user or the
// system may well send a viewer: a kill, a hang-up, the keyboard's Ctrl-C and
// Ctrl-\, a timer or a CPU-time limit (ulimit -t) that someone set up, the
// user signals. Each gives the terminal back first, then ends the program by
// that same signal.
constexpr int kEndingSignals[] = {SIGINT,  SIGTERM,   SIGHUP,  SIGQUIT,
                                  SIGUSR1, SIGUSR2,   SIGALRM, SIGXCPU,
                                  SIGVTALRM, SIGPROF};

// Signals caught while the terminal is ours: the ending ones; WINCH redraws;
// TSTP suspends; CONT redraws after whoever stopped us may have changed the
// terminal.
constexpr int kOtherCaughtSignals[] = {SIGWINCH, SIGTSTP, SIGCONT};

// ---- globals the signal machinery needs ------------------------------------

// The self-pipe's write end: a signal handler can reach no object, only a
// global. -1 while no terminal is open.
volatile std::sig_atomic_t g_signal_pipe = -1;

// The first ending signal that arrived, 0 before any: long work (a scan over
// gigabytes, a write the terminal does not take) looks at it between steps
// without a system call, where the pipe would wait for the next input poll.
volatile std::sig_atomic_t g_ending_signal = 0;

extern "C" void note_signal(int signo) {
  const int saved = errno;
  if (g_ending_signal == 0 && is_ending_signal(signo)) g_ending_signal = signo;
  const unsigned char byte = static_cast<unsigned char>(signo);
  const int fd = g_signal_pipe;
  if (fd >= 0) {
    ssize_t ignored = ::write(fd, &byte, 1);  // pipe full: a redraw is queued
    (void)ignored;
  }
  errno = saved;
}

}  // namespace

bool is_ending_signal(int signo) {
  for (const int ending : kEndingSignals) {
    if (signo == ending) return true;
  }
  return false;
}

int pending_ending_signal() { return g_ending_signal; }

// ---- the self-pipe ---------------------------------------------------------

bool SignalPipe::open() {
  int fds[2];
  if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) return false;
  read_end_ = fds[0];
  write_end_ = fds[1];
  install_handlers();
  return true;
}

void SignalPipe::close() {
  restore_handlers();
  ::close(read_end_);
  ::close(write_end_);
  read_end_ = write_end_ = -1;
}

void SignalPipe::install_handlers() {
  g_signal_pipe = write_end_;
  g_ending_signal = 0;
  saved_count_ = 0;
  for (const int signo : kEndingSignals) install_handler(signo);
  for (const int signo : kOtherCaughtSignals) install_handler(signo);
}

void SignalPipe::install_handler(int signo) {
  if (saved_count_ == kMostCaught) return;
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
  saved_actions_[saved_count_++] = saved;
}

void SignalPipe::restore_handlers() {
  for (std::size_t i = 0; i < saved_count_; ++i) {
    const SavedAction& saved = saved_actions_[i];
    if (saved.installed) sigaction(saved.signo, &saved.action, nullptr);
  }
  saved_count_ = 0;
  g_signal_pipe = -1;
}

// ---- input -----------------------------------------------------------------

std::size_t SignalPipe::read_input(std::uint8_t* buf, std::size_t cap,
                                   int timeout_ms,
                                   const std::function<void(int)>& on_signal) {
  // A negative timeout has no deadline: poll() then sleeps until something
  // comes, and the process does not wake up at all while nothing does.
  const bool forever = timeout_ms < 0;
  const std::int64_t deadline =
      read_monotonic_us() + std::int64_t{forever ? 0 : timeout_ms} * 1000;
  for (;;) {
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {read_end_, POLLIN, 0}};
    const nfds_t count = read_end_ >= 0 ? 2 : 1;
    const std::int64_t left_us = deadline - read_monotonic_us();
    const int wait_ms =
        forever ? -1
                : left_us <= 0 ? 0 : static_cast<int>((left_us + 999) / 1000);
    const int ready = poll(fds, count, wait_ms);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return 0;
    }
    if (count == 2 && (fds[1].revents & POLLIN)) {
      unsigned char signals[64];
      const ssize_t n = ::read(read_end_, signals, sizeof signals);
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
          on_signal(signo);
        }
      }
      if (continued) {
        on_signal(SIGCONT);
      } else if (resized) {
        on_signal(SIGWINCH);
      }
    }
    if (fds[0].revents & POLLIN) {
      if (cap == 0) return 0;
      const ssize_t n = ::read(STDIN_FILENO, buf, cap);
      if (n > 0) return static_cast<std::size_t>(n);
      if (n == 0 || (errno != EINTR && errno != EAGAIN)) on_signal(SIGHUP);
    } else if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
      on_signal(SIGHUP);  // the terminal is gone: nobody is left to look
    }
    // Without a deadline a signal ends the wait, so the caller sees what it
    // did (a redraw) before it waits again.
    if (forever) {
      if (count == 2 && (fds[1].revents & POLLIN)) return 0;
      continue;
    }
    if (ready == 0 || read_monotonic_us() >= deadline) return 0;
  }
}

// ---- stopping and ending by a signal --------------------------------------

void stop_until_continued() {
  struct sigaction ours {};
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGTSTP, &stop, &ours);
  raise(SIGTSTP);  // stops here until SIGCONT; in an orphaned process
                   // group (no shell to resume us) the kernel drops it
  sigaction(SIGTSTP, &ours, nullptr);
}

void end_by_signal(int signo) {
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

}  // namespace kit
