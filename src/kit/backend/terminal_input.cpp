// The real terminal's input: fd 0 and the signal pipe, polled together.
#include "kit/backend/terminal_input.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "kit/backend/monotonic_clock.h"
#include "kit/terminal.h"

namespace kit {

namespace {

// ---- the signal pipe ---------------------------------------------------------

// Everything the handlers wrote, handed on. A burst of resizes needs one
// redraw, not one each; a continue, which redraws too, goes last and stands
// for them.
void hand_on_signals(int signal_pipe, const std::function<void(int)>& on_signal) {
  unsigned char signals[64];
  const ssize_t n = ::read(signal_pipe, signals, sizeof signals);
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

// ---- the keyboard --------------------------------------------------------------

// What fd 0 has, once poll() said it has something (cap > 0); 0 when that
// was not bytes. A terminal that is gone goes on as a hang-up: nobody is
// left to look.
std::size_t read_keyboard(short revents, std::uint8_t* buf, std::size_t cap,
                          const std::function<void(int)>& on_signal) {
  if (revents & POLLIN) {
    const ssize_t n = ::read(STDIN_FILENO, buf, cap);
    if (n > 0) return static_cast<std::size_t>(n);
    if (n == 0 || (errno != EINTR && errno != EAGAIN)) on_signal(SIGHUP);
  } else if (revents & (POLLHUP | POLLERR | POLLNVAL)) {
    on_signal(SIGHUP);
  }
  return 0;
}

// What is left of a wait until deadline, for poll(): -1 (no end) when there
// is no deadline.
int wait_left_ms(bool forever, std::int64_t deadline_us) {
  if (forever) return -1;
  return timeout_ms_for(deadline_us - read_monotonic_us());
}

}  // namespace

// ---- input ---------------------------------------------------------------------

std::size_t read_terminal_input(int signal_pipe, std::uint8_t* buf, std::size_t cap, int timeout_ms,
                                const std::function<void(int)>& on_signal) {
  // A negative timeout has no deadline: poll() then sleeps until something
  // comes, and the process does not wake up at all while nothing does.
  const bool forever = timeout_ms < 0;
  const std::int64_t deadline = read_monotonic_us() + std::int64_t{forever ? 0 : timeout_ms} * 1000;
  for (;;) {
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {signal_pipe, POLLIN, 0}};
    const nfds_t count = signal_pipe >= 0 ? 2 : 1;
    const int ready = poll(fds, count, wait_left_ms(forever, deadline));
    if (ready < 0) {
      if (errno == EINTR) continue;
      return 0;
    }
    const bool signalled = count == 2 && (fds[1].revents & POLLIN);
    if (signalled) hand_on_signals(signal_pipe, on_signal);
    // Room for nothing: that input waits is all there is to tell.
    if (cap == 0 && (fds[0].revents & POLLIN)) return 0;
    const std::size_t n = read_keyboard(fds[0].revents, buf, cap, on_signal);
    if (n > 0) return n;
    // Without a deadline a signal ends the wait, so the caller sees what it
    // did (a redraw) before it waits again.
    if (forever) {
      if (signalled) return 0;
      continue;
    }
    if (ready == 0 || read_monotonic_us() >= deadline) return 0;
  }
}

}  // namespace kit
