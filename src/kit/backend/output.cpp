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

// The output the terminal has not read yet, dropped, so that what gives it
// back has room.
void drop_unread_output() { tcflush(STDOUT_FILENO, TCOFLUSH); }

}  // namespace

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
    if (pending_ending_signal() != 0 && g_on_ending != nullptr) g_on_ending(pending_ending_signal());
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


void send(const char* sequence) {
  if (sequence == nullptr) return;
  write_to_terminal(sequence, std::strlen(sequence));
}

}  // namespace kit
