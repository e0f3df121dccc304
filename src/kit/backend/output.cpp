// Output to a real terminal on a description of its own that never blocks:
// a terminal that stops reading holds the program only until an ending
// signal comes.
#include "kit/backend/output.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "kit/backend/signals.h"

namespace kit {

namespace {

// ---- the kit's output ------------------------------------------------------

// The kit's one output to the terminal: every renderer and the real terminal
// write through it, and an ending signal must find it from wherever output
// waits. On fd 1 while closed; while open, on the terminal opened once more
// for our output, non-blocking (O_NONBLOCK on fd 1 itself would change the
// shell's description too), or on fd 1 where the terminal cannot be opened
// again.
TerminalOutput g_output;

// Whether fd refers to the same terminal as fd 1.
bool is_same_terminal(int fd) {
  struct stat ours = {};
  struct stat theirs = {};
  return fstat(fd, &ours) == 0 && fstat(STDOUT_FILENO, &theirs) == 0 && S_ISCHR(ours.st_mode) &&
         ours.st_rdev == theirs.st_rdev;
}

// The terminal, opened once more without blocking: by its name, or, where
// the name leads nowhere (ttyname() fails in a mount namespace whose
// /dev/pts is another one), through the process's own link to fd 1, which
// reaches the same device whatever is mounted where. -1 when neither does.
int open_own_description() {
  const char* name = ttyname(STDOUT_FILENO);
  for (const char* path : {name, "/proc/self/fd/1"}) {
    if (path == nullptr) continue;
    const int fd = ::open(path, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    if (is_same_terminal(fd)) return fd;
    ::close(fd);
  }
  return -1;
}

}  // namespace

// ---- one output ------------------------------------------------------------

void TerminalOutput::open(int fd, OutputEnding ending) {
  close();
  fd_ = fd;
  const int flags = fcntl(fd, F_GETFL);
  blocks_ = flags < 0 || (flags & O_NONBLOCK) == 0;
  ending_ = ending;
  if (ending_.pending == nullptr) ending_.pending = pending_ending_signal;
  giving_up_ = false;
}

void TerminalOutput::close() {
  if (fd_ != STDOUT_FILENO && fd_ >= 0) ::close(fd_);
  fd_ = STDOUT_FILENO;
  blocks_ = true;
  ending_ = OutputEnding{};
}

// An ending signal came that the output is to end the program for.
bool TerminalOutput::is_ending_now() const {
  return !giving_up_ && ending_.end != nullptr && ending_.pending() != 0;
}

// What the terminal takes now; false when it takes no more without a wait
// (or is gone), or a wait was cut short: by an ending signal, or by any
// signal once giving up, when a write to a blocking fd that does not fit
// must not be made again.
bool TerminalOutput::write_what_fits(const char*& bytes, std::size_t& count) {
  while (count > 0) {
    const ssize_t n = ::write(fd_, bytes, count);
    if (n > 0) {
      bytes += n;
      count -= static_cast<std::size_t>(n);
    } else if (n == 0 || errno != EINTR || giving_up_) {
      return false;
    }
    if (count > 0 && is_ending_now()) return false;
  }
  return true;
}

// Whether the terminal has room now; a write to a blocking fd may only be
// made after an ending signal when it has.
bool TerminalOutput::has_room() const {
  pollfd room{fd_, POLLOUT, 0};
  return poll(&room, 1, 0) == 1 && (room.revents & POLLOUT) != 0;
}

// The output the terminal has not read yet, dropped, so that what gives it
// back has room. The description of our own reaches the same queue as fd 1.
void TerminalOutput::drop_unread_output() const { tcflush(fd_, TCOFLUSH); }

// What does not fit goes, and what the terminal has not read yet before it,
// so that the sequences that give it back get there: two writes at most. On
// a blocking fd a write that does not fit would wait: the terminal's unread
// output goes first when it has no room.
void TerminalOutput::write_without_waiting(const char* bytes, std::size_t count) {
  if (blocks_ && !has_room()) drop_unread_output();
  if (write_what_fits(bytes, count)) return;
  drop_unread_output();
  write_what_fits(bytes, count);
}

// Until the terminal has room or an ending signal has come, with no timeout:
// the signal's wake-up end is readable from the moment it came, so one that
// came just before the wait ends it at once, and a terminal that reads
// nothing costs no wake-ups. Any other signal cuts it short too (poll is
// never restarted), and the caller looks again.
void TerminalOutput::wait_for_room() const {
  pollfd fds[2] = {{fd_, POLLOUT, 0}, {ending_.wake_fd, POLLIN, 0}};
  const bool wakes = ending_.end != nullptr && ending_.wake_fd >= 0;
  poll(fds, wakes ? 2 : 1, -1);
}

void TerminalOutput::write(const char* bytes, std::size_t count) {
  for (;;) {
    if (giving_up_) {
      write_without_waiting(bytes, count);
      return;
    }
    if (is_ending_now()) ending_.end(ending_.terminal, ending_.pending());
    if (write_what_fits(bytes, count)) return;
    if (is_ending_now()) continue;
    if (errno != EAGAIN) return;  // the terminal is gone; nothing more to tell it
    wait_for_room();
  }
}

// ---- the kit's output to the terminal ------------------------------------------

bool open_terminal_output(OutputEnding ending) {
  const int own = open_own_description();
  g_output.open(own >= 0 ? own : STDOUT_FILENO, ending);
  return own >= 0;
}

void close_terminal_output() { g_output.close(); }

int terminal_output_fd() { return g_output.fd(); }

void write_to_terminal(const char* bytes, std::size_t count) { g_output.write(bytes, count); }

void give_up_waiting() { g_output.give_up_waiting(); }

void send(const char* sequence) {
  if (sequence == nullptr) return;
  write_to_terminal(sequence, std::strlen(sequence));
}

}  // namespace kit
