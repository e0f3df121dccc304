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

// ---- globals of the output ----------------------------------------------------

// The terminal opened once more for our output, non-blocking: O_NONBLOCK on
// fd 1 itself would change the shell's description too. -1 while closed or
// where the terminal cannot be opened again: then fd 1, which blocks, and
// only an ending signal, which no write restarts after, cuts a wait short.
int g_output_fd = -1;

// Whom an ending signal that arrives while output waits is handed to (the
// real terminal); set while the terminal is open.
OutputEnding g_ending;

// Set once the terminal is being given back after an ending signal: from
// then on nothing waits for it.
bool g_giving_up = false;

// How long one wait for room lasts before the signal flag is looked at
// again: a signal that comes just before the wait begins is seen this late.
constexpr int kRoomWaitMs = 50;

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

// An ending signal came that the output is to end the program for.
bool is_ending_now() {
  return !g_giving_up && g_ending.end != nullptr && pending_ending_signal() != 0;
}

// What the terminal takes now; false when it takes no more without a wait
// (or is gone), or a wait was cut short by an ending signal.
bool write_what_fits(int fd, const char*& bytes, std::size_t& count) {
  while (count > 0) {
    const ssize_t n = ::write(fd, bytes, count);
    if (n > 0) {
      bytes += n;
      count -= static_cast<std::size_t>(n);
    } else if (n == 0 || errno != EINTR) {
      return false;
    }
    if (count > 0 && is_ending_now()) return false;
  }
  return true;
}

// Whether the terminal has room now; a write to fd 1, which blocks, may only
// be made after an ending signal when it has.
bool has_room(int fd) {
  pollfd room{fd, POLLOUT, 0};
  return poll(&room, 1, 0) == 1 && (room.revents & POLLOUT) != 0;
}

// The output the terminal has not read yet, dropped, so that what gives it
// back has room.
void drop_unread_output() { tcflush(STDOUT_FILENO, TCOFLUSH); }

}  // namespace

// ---- output to the terminal ------------------------------------------------

bool open_terminal_output(OutputEnding ending) {
  g_ending = ending;
  g_giving_up = false;
  g_output_fd = open_own_description();
  return g_output_fd >= 0;
}

void close_terminal_output() {
  if (g_output_fd >= 0) ::close(g_output_fd);
  g_output_fd = -1;
  g_ending = OutputEnding{};
}

int terminal_output_fd() { return g_output_fd >= 0 ? g_output_fd : STDOUT_FILENO; }

void write_to_terminal(const char* bytes, std::size_t count) {
  const int fd = terminal_output_fd();
  for (;;) {
    if (g_giving_up) {
      // What does not fit goes, and what the terminal has not read yet
      // before it, so that the sequences that give it back get there. On fd
      // 1 a write that does not fit would wait: the terminal's unread output
      // goes first when it has no room.
      if (g_output_fd < 0 && !has_room(fd)) drop_unread_output();
      if (write_what_fits(fd, bytes, count)) return;
      drop_unread_output();
      write_what_fits(fd, bytes, count);
      return;
    }
    if (is_ending_now()) g_ending.end(g_ending.terminal, pending_ending_signal());
    if (write_what_fits(fd, bytes, count)) return;
    if (is_ending_now()) continue;
    if (errno != EAGAIN) return;  // the terminal is gone; nothing more to tell it
    // A signal cuts the wait short (poll is never restarted); one that came
    // just before it is seen when it times out.
    pollfd room{fd, POLLOUT, 0};
    poll(&room, 1, kRoomWaitMs);
  }
}

void give_up_waiting() { g_giving_up = true; }

void send(const char* sequence) {
  if (sequence == nullptr) return;
  write_to_terminal(sequence, std::strlen(sequence));
}

}  // namespace kit
