// Input on a real terminal. Signals only write their number to a self-pipe;
// read_input() waits on it and on fd 0 and hands the signals on.
#include "kit/terminal_input.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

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

// ---- globals of the output ----------------------------------------------------

// The terminal opened once more for our output, non-blocking: O_NONBLOCK on
// fd 1 itself would change the shell's description too. -1 while closed or
// where the terminal cannot be opened again: then fd 1, which blocks.
int g_output_fd = -1;

// What an ending signal that arrives while output waits is handed to; set
// while the terminal is open.
void (*g_on_ending)(int signo) = nullptr;

// Set once the terminal is being given back after an ending signal: from
// then on nothing waits for it.
bool g_giving_up = false;

// How long one wait for room lasts before the signal flag is looked at
// again: a signal that comes just before the wait begins is seen this late.
constexpr int kRoomWaitMs = 50;

// Whether fd refers to the same terminal as fd 1.
bool is_same_terminal(int fd) {
  struct stat ours {};
  struct stat theirs {};
  return fstat(fd, &ours) == 0 && fstat(STDOUT_FILENO, &theirs) == 0 &&
         S_ISCHR(ours.st_mode) && ours.st_rdev == theirs.st_rdev;
}

// What the terminal takes now; false when it takes no more without a wait
// (or is gone).
bool write_what_fits(int fd, const char*& bytes, std::size_t& count) {
  while (count > 0) {
    const ssize_t n = ::write(fd, bytes, count);
    if (n > 0) {
      bytes += n;
      count -= static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return false;
  }
  return true;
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

// ---- output to the terminal ------------------------------------------------

bool open_terminal_output(void (*ending)(int signo)) {
  g_on_ending = ending;
  g_giving_up = false;
  const char* name = ttyname(STDOUT_FILENO);
  if (name == nullptr) return false;
  const int fd = ::open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  if (!is_same_terminal(fd)) {
    ::close(fd);
    return false;
  }
  g_output_fd = fd;
  return true;
}

void close_terminal_output() {
  if (g_output_fd >= 0) ::close(g_output_fd);
  g_output_fd = -1;
  g_on_ending = nullptr;
}

void write_to_terminal(const char* bytes, std::size_t count) {
  const int fd = g_output_fd >= 0 ? g_output_fd : STDOUT_FILENO;
  for (;;) {
    if (g_giving_up) {
      // What does not fit goes, and what the terminal has not read yet
      // before it, so that the sequences that give it back get there.
      if (write_what_fits(fd, bytes, count)) return;
      drop_unread_output();
      write_what_fits(fd, bytes, count);
      return;
    }
    if (g_ending_signal != 0 && g_on_ending != nullptr) g_on_ending(g_ending_signal);
    if (write_what_fits(fd, bytes, count)) return;
    if (errno != EAGAIN) return;  // the terminal is gone; nothing more to tell it
    // A signal cuts the wait short (poll is never restarted); one that came
    // just before it is seen when it times out.
    pollfd room{fd, POLLOUT, 0};
    poll(&room, 1, kRoomWaitMs);
  }
}

void give_up_waiting() { g_giving_up = true; }

bool is_giving_up() { return g_giving_up; }

void drop_unread_output() { tcflush(STDOUT_FILENO, TCOFLUSH); }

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

// ---- clock -----------------------------------------------------------------

std::int64_t read_monotonic_us() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return std::int64_t{ts.tv_sec} * 1000000 + ts.tv_nsec / 1000;
}

void sleep_monotonic_us(std::int64_t us) {
  if (us <= 0) return;
  const std::int64_t until = read_monotonic_us() + us;
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(until / 1000000);
  ts.tv_nsec = static_cast<long>((until % 1000000) * 1000);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) ==
         EINTR) {
  }
}

}  // namespace kit
