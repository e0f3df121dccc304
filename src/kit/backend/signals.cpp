// Signals on a real terminal: they only write their number to a self-pipe,
// which the terminal's input waits on beside fd 0.
#include "kit/backend/signals.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace kit {

namespace {

// Every catchable signal whose default action ends the process, but for the
// crashes: a kill, a hang-up, the keyboard's Ctrl-C and Ctrl-\, a timer or a
// CPU-time limit (ulimit -t) that someone set up, the user signals, a file
// size limit (ulimit -f), a power failure, and the ones a library or the
// system may raise (a broken pipe or socket, asynchronous I/O, a refused
// system call, a trap). The real-time ones too (ending_rt_range()). Each
// gives the terminal back first, then ends the program by that same signal.
constexpr int kEndingSignals[] = {
    SIGINT,    SIGTERM, SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU,
    SIGVTALRM, SIGPROF, SIGXFSZ, SIGPIPE, SIGIO,   SIGSYS,  SIGTRAP,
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

// The write end of a second pipe that only ending signals write to: output
// waiting for room waits on its read end beside the terminal, and it stays
// readable once written, where the self-pipe may hold the byte of a resize
// that only the input loop takes. -1 while no terminal is open.
volatile std::sig_atomic_t g_ending_pipe = -1;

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

// SIGCONTs caught: the program stops itself on Ctrl-Z, and a SIGCONT may
// come before it does (an fg quicker than the give-back) or after it is up
// again; only the count tells which. Only the handler writes it.
volatile std::sig_atomic_t g_continues_caught = 0;
volatile std::sig_atomic_t g_continues_at_stop = 0;

// What a crash gives back, prepared while nothing was wrong: a handler of a
// crash may only set the modes and write bytes it finds ready. armed is
// false while the terminal is not taken over (nothing to give back). It is
// an atomic flag, set with release and read with acquire, so that the
// handler that finds it set finds the fields complete: the compiler may
// move plain stores past a volatile one, and a crash while the give-back is
// armed again after Ctrl-Z could then send half a string. Lock-free, as a
// handler may only touch such atomics.
struct CrashGiveBack {
  std::atomic<bool> armed{false};
  int fd = -1;
  struct termios modes = {};
  char leave[512] = {};
  std::size_t leave_length = 0;
};
CrashGiveBack g_crash;
static_assert(std::atomic<bool>::is_always_lock_free,
              "a signal handler may only use lock-free atomics");

// The crash handlers' own stack: a crash that is a stack overflow has no
// stack left to run a handler on. Static, as nothing may be allocated then.
alignas(16) char g_crash_stack[64 * 1024];

extern "C" void note_signal(int signo) {
  const int saved = errno;
  if (g_ending_signal == 0 && is_ending_signal(signo)) g_ending_signal = signo;
  if (signo == SIGTSTP) {
    g_stops_caught = g_stops_caught + 1;
    g_continues_at_stop = g_continues_caught;
  }
  if (signo == SIGCONT) g_continues_caught = g_continues_caught + 1;
  const unsigned char byte = static_cast<unsigned char>(signo);
  const int fd = g_signal_pipe;
  if (fd >= 0) {
    ssize_t ignored = ::write(fd, &byte, 1);  // pipe full: a redraw is queued
    (void)ignored;
  }
  const int ending_fd = g_ending_pipe;
  if (ending_fd >= 0 && is_ending_signal(signo)) {
    ssize_t ignored = ::write(ending_fd, &byte, 1);  // pipe full: readable already
    (void)ignored;
  }
  errno = saved;
}

// Async-signal-safe calls only. The handler was reset to the default on the
// way in (SA_RESETHAND); the signal, blocked while this runs, is raised once
// more and ends the program as soon as this returns: a fault sent by kill()
// would otherwise be lost, and a real one would only fault again.
extern "C" void give_back_after_crash(int signo) {
  if (g_crash.armed.exchange(false, std::memory_order_acquire)) {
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

long continues_caught() { return g_continues_caught; }
long continues_at_latest_stop() { return g_continues_at_stop; }

// ---- the last resort after a crash -------------------------------------------

void arm_crash_give_back(int fd, const struct termios& shell_modes, const std::string& leave) {
  g_crash.armed.store(false, std::memory_order_relaxed);
  // The fields change only after the handler can no longer take them.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  g_crash.fd = fd;
  g_crash.modes = shell_modes;
  // Too long to keep (no terminal's are): the modes alone, never half a
  // sequence.
  g_crash.leave_length = leave.size() <= sizeof g_crash.leave ? leave.size() : 0;
  for (std::size_t i = 0; i < g_crash.leave_length; ++i) g_crash.leave[i] = leave[i];
  g_crash.armed.store(true, std::memory_order_release);
}

void disarm_crash_give_back() { g_crash.armed.store(false, std::memory_order_relaxed); }

// ---- the self-pipe ---------------------------------------------------------

bool SignalPipe::open() {
  int fds[2];
  if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) return false;
  int ending[2];
  if (pipe2(ending, O_NONBLOCK | O_CLOEXEC) != 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return false;
  }
  read_end_ = fds[0];
  write_end_ = fds[1];
  ending_read_end_ = ending[0];
  ending_write_end_ = ending[1];
  install_handlers();
  return true;
}

void SignalPipe::close() {
  restore_handlers();
  for (const int fd : {read_end_, write_end_, ending_read_end_, ending_write_end_}) ::close(fd);
  read_end_ = write_end_ = ending_read_end_ = ending_write_end_ = -1;
}

void SignalPipe::install_handlers() {
  g_signal_pipe = write_end_;
  g_ending_pipe = ending_write_end_;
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
      struct sigaction action = {};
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
    struct sigaction action = {};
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
  g_ending_pipe = -1;
  disarm_crash_give_back();
  if (own_crash_stack_) {
    stack_t none{};
    none.ss_flags = SS_DISABLE;
    sigaltstack(&none, nullptr);
    own_crash_stack_ = false;
  }
}

// ---- stopping and ending by a signal --------------------------------------

void stop_until_continued() {
  struct sigaction ours = {};
  struct sigaction stop = {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGTSTP, &stop, &ours);
  raise(SIGTSTP);  // stops here until SIGCONT; in an orphaned process
                   // group (no shell to resume us) the kernel drops it
  sigaction(SIGTSTP, &ours, nullptr);
}

void end_by_signal(int signo) {
  struct sigaction fallback = {};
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
