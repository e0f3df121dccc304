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

// Every catchable signal whose default action ends the process, but for the
// crashes: a kill, a hang-up, the keyboard's Ctrl-C and Ctrl-\, a timer or a
// CPU-time limit (ulimit -t) that someone set up, the user signals, a file
// size limit (ulimit -f), a power failure, and the ones a library or the
// system may raise (a broken pipe or socket, asynchronous I/O, a refused
// system call, a trap). The real-time ones too (ending_rt_range()). Each
// gives the terminal back first, then ends the program by that same signal.
constexpr int kEndingSignals[] = {SIGINT,  SIGTERM, SIGHUP,    SIGQUIT, SIGUSR1, SIGUSR2,
                                  SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF, SIGXFSZ, SIGPIPE,
                                  SIGIO,   SIGSYS,  SIGTRAP,
#ifdef SIGPWR
                                  SIGPWR,
#endif
#ifdef SIGSTKFLT
                                  SIGSTKFLT,
#endif
};

// The signals of a crash: the program's state cannot be trusted, so their
// handler is the last resort (arm_crash_give_back()).
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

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

// The real-time signals the C library leaves to programs, read when the
// handlers go in: SIGRTMIN and SIGRTMAX are calls, which a handler should
// not make.
volatile std::sig_atomic_t g_first_rt = 0;
volatile std::sig_atomic_t g_last_rt = -1;

// Ctrl-Zs caught by the handler and answered by the program: long work that
// reads no input looks at them between steps, as at g_ending_signal. Only
// the handler counts the first, only the program the second.
volatile std::sig_atomic_t g_stops_caught = 0;
std::sig_atomic_t g_stops_answered = 0;

// What a crash gives back, prepared while nothing was wrong: a handler of a
// crash may only set the modes and write bytes it finds ready. armed is 0
// while the terminal is not taken over (nothing to give back).
struct CrashGiveBack {
  volatile std::sig_atomic_t armed = 0;
  int fd = -1;
  struct termios modes {};
  char leave[512] = {};
  std::size_t leave_length = 0;
};
CrashGiveBack g_crash;

// The crash handlers' own stack: a crash that is a stack overflow has no
// stack left to run a handler on. Static, as nothing may be allocated then.
alignas(16) char g_crash_stack[64 * 1024];

extern "C" void note_signal(int signo) {
  const int saved = errno;
  if (g_ending_signal == 0 && is_ending_signal(signo)) g_ending_signal = signo;
  if (signo == SIGTSTP) g_stops_caught = g_stops_caught + 1;
  const unsigned char byte = static_cast<unsigned char>(signo);
  const int fd = g_signal_pipe;
  if (fd >= 0) {
    ssize_t ignored = ::write(fd, &byte, 1);  // pipe full: a redraw is queued
    (void)ignored;
  }
  errno = saved;
}

// Async-signal-safe calls only. The handler was reset to the default on the
// way in (SA_RESETHAND); the signal, blocked while this runs, is raised once
// more and ends the program as soon as this returns: a fault sent by kill()
// would otherwise be lost, and a real one would only fault again.
extern "C" void give_back_after_crash(int signo) {
  if (g_crash.armed != 0) {
    g_crash.armed = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &g_crash.modes);
    // A terminal that is not reading has what it has not read dropped, so
    // that the way back gets its room: a write to fd 1 would wait for it.
    pollfd room{g_crash.fd, POLLOUT, 0};
    if (poll(&room, 1, 0) != 1) tcflush(g_crash.fd, TCOFLUSH);
    const ssize_t n = ::write(g_crash.fd, g_crash.leave, g_crash.leave_length);
    if (n < 0 || static_cast<std::size_t>(n) < g_crash.leave_length) {
      const std::size_t done = n > 0 ? static_cast<std::size_t>(n) : 0;
      tcflush(g_crash.fd, TCOFLUSH);
      ssize_t ignored = ::write(g_crash.fd, g_crash.leave + done, g_crash.leave_length - done);
      (void)ignored;
    }
  }
  raise(signo);
}

}  // namespace

bool is_ending_signal(int signo) {
  for (const int ending : kEndingSignals) {
    if (signo == ending) return true;
  }
  return signo >= g_first_rt && signo <= g_last_rt;
}

int pending_ending_signal() { return g_ending_signal; }

bool take_pending_stop() {
  const std::sig_atomic_t caught = g_stops_caught;
  if (caught == g_stops_answered) return false;
  g_stops_answered = caught;
  return true;
}

// ---- the last resort after a crash -------------------------------------------

void arm_crash_give_back(int fd, const struct termios& shell_modes, const std::string& leave) {
  g_crash.armed = 0;
  g_crash.fd = fd;
  g_crash.modes = shell_modes;
  // Too long to keep (no terminal's are): the modes alone, never half a
  // sequence.
  g_crash.leave_length = leave.size() <= sizeof g_crash.leave ? leave.size() : 0;
  for (std::size_t i = 0; i < g_crash.leave_length; ++i) g_crash.leave[i] = leave[i];
  g_crash.armed = 1;
}

void disarm_crash_give_back() { g_crash.armed = 0; }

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
  g_first_rt = SIGRTMIN;
  g_last_rt = SIGRTMAX;
  saved_count_ = 0;
  for (const int signo : kEndingSignals) install_handler(signo);
  for (int signo = SIGRTMIN; signo <= SIGRTMAX; ++signo) install_handler(signo);
  for (const int signo : kOtherCaughtSignals) install_handler(signo);
  install_crash_handlers();
}

// Only where the default is in place: a sanitizer or a debugger that set its
// own handler reports the crash itself. On a stack of their own where none
// is set yet.
void SignalPipe::install_crash_handlers() {
  stack_t current{};
  own_crash_stack_ = false;
  if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) != 0) {
    stack_t ours{};
    ours.ss_sp = g_crash_stack;
    ours.ss_size = sizeof g_crash_stack;
    own_crash_stack_ = sigaltstack(&ours, nullptr) == 0;
  }
  for (const int signo : kCrashSignals) {
    if (saved_count_ == kMostCaught) return;
    SavedAction saved{signo, {}, false};
    sigaction(signo, nullptr, &saved.action);
    if ((saved.action.sa_flags & SA_SIGINFO) == 0 && saved.action.sa_handler == SIG_DFL) {
      struct sigaction action {};
      action.sa_handler = give_back_after_crash;
      sigemptyset(&action.sa_mask);
      action.sa_flags = SA_RESETHAND | SA_ONSTACK;
      sigaction(signo, &action, nullptr);
      saved.installed = true;
    }
    saved_actions_[saved_count_++] = saved;
  }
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
    // An ending signal cuts short whatever waits (above all a write to a
    // terminal that stopped reading, where the output has no description of
    // its own that never blocks): the program ends, nothing is to go on.
    action.sa_flags = is_ending_signal(signo) ? 0 : SA_RESTART;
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
  disarm_crash_give_back();
  if (own_crash_stack_) {
    stack_t none{};
    none.ss_flags = SS_DISABLE;
    sigaltstack(&none, nullptr);
    own_crash_stack_ = false;
  }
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
