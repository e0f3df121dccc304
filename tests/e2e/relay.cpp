// The relay's thread: it reads the pty's master side as soon as the program
// writes, and hands each direction on when its time has come.
#include "relay.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

namespace e2e {

namespace {

std::int64_t read_clock_us() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return std::int64_t{ts.tv_sec} * 1000000 + ts.tv_nsec / 1000;
}

// The state letter of /proc/<pid>/stat ('R', 'S', 'T' stopped, 'Z' ended);
// 0 when there is no such process.
char read_state(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(stat, text);
  const std::size_t paren = text.rfind(')');
  if (paren == std::string::npos || paren + 2 >= text.size()) return 0;
  return text[paren + 2];
}

std::vector<pid_t> list_children(pid_t pid) {
  const std::string p = std::to_string(pid);
  std::ifstream children("/proc/" + p + "/task/" + p + "/children");
  std::vector<pid_t> out;
  long child = 0;
  while (children >> child) out.push_back(static_cast<pid_t>(child));
  return out;
}

// Running, or waiting to: not ended, not stopped.
bool is_running(char state) {
  return state != 0 && state != 'Z' && state != 'X' && state != 'T' && state != 't';
}

// Escapes as a test failure shows them: "\e[0n".
std::string escape_bytes(const std::string& bytes) {
  std::string out;
  for (const unsigned char c : bytes) {
    if (c == 0x1b) {
      out += "\\e";
    } else if (c < 0x20 || c >= 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace

LinkOptions parse_link(const char* text) {
  LinkOptions link;
  if (text == nullptr || *text == '\0') return link;
  char* end = nullptr;
  const long round_trip = std::strtol(text, &end, 10);
  if (end == text || *end != '/' || round_trip < 0) return link;
  const char* tick_text = end + 1;
  const long tick = std::strtol(tick_text, &end, 10);
  if (end == tick_text || *end != '\0' || tick < 0) return link;
  link.round_trip_ms = static_cast<int>(round_trip);
  link.tick_ms = static_cast<int>(tick);
  return link;
}

// ---- starting and stopping -------------------------------------------------

Relay::Relay(const LinkOptions& link, int tty, int emulator_end, pid_t root, std::string asker)
    : link_(link), tty_(tty), emulator_end_(emulator_end), root_(root) {
  if (!asker.empty()) {
    std::error_code ignored;
    asker_ = std::filesystem::canonical(asker, ignored).string();
  }
  if (pipe2(wake_, O_NONBLOCK | O_CLOEXEC) != 0) wake_[0] = wake_[1] = -1;
  thread_ = std::thread([this] { run(); });
}

Relay::~Relay() {
  stop();
  if (wake_[0] >= 0) close(wake_[0]);
  if (wake_[1] >= 0) close(wake_[1]);
}

void Relay::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  if (wake_[1] >= 0) (void)!write(wake_[1], "s", 1);
  if (thread_.joinable()) thread_.join();
}

// ---- what the session asks -------------------------------------------------

// Read at the end of the tick it came in, one way later.
std::int64_t Relay::find_due(std::int64_t now_us) const {
  std::int64_t at = now_us;
  if (link_.tick_ms > 0) {
    const std::int64_t tick = std::int64_t{link_.tick_ms} * 1000;
    at = (now_us / tick + 1) * tick;
  }
  return at + std::int64_t{link_.round_trip_ms} * 500;
}

void Relay::send(const std::string& bytes, bool answer) {
  if (bytes.empty()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (answer && program_side_closed_ && !is_asker_running()) {
      note_leak(bytes, "asked for by a program that has ended, on its way to the shell");
    }
    down_.push_back(Piece{find_due(read_clock_us()), bytes, answer});
  }
  if (wake_[1] >= 0) (void)!write(wake_[1], "d", 1);
}

bool Relay::busy() {
  std::lock_guard<std::mutex> lock(mutex_);
  return !down_.empty() || !up_.empty() || !up_unsent_.empty() || !down_unsent_.empty();
}

std::string Relay::answers_for_the_shell() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string out = leaks_;
  // Still on their way: the program that asked is gone, nobody but the
  // shell is left to read them.
  if (!is_asker_running()) {
    for (const Piece& p : down_) {
      if (p.answer)
        out += "the answer " + escape_bytes(p.bytes) + " still on its way to the shell\n";
    }
  }
  return out;
}

// ---- the thread ------------------------------------------------------------

// Whether the program that asks (the viewer, perhaps under a shell) runs:
// not ended, not stopped.
bool Relay::is_asker_running() const {
  if (asker_.empty()) return is_running(read_state(root_));
  std::vector<pid_t> todo = {root_};
  while (!todo.empty()) {
    const pid_t pid = todo.back();
    todo.pop_back();
    std::error_code ignored;
    const std::string exe =
        std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ignored).string();
    if (exe == asker_ && is_running(read_state(pid))) return true;
    for (const pid_t child : list_children(pid)) todo.push_back(child);
  }
  return false;
}

void Relay::note_leak(const std::string& bytes, const char* when) {
  leaks_ += "the answer " + escape_bytes(bytes) + " " + when + "\n";
}

void Relay::run() {
  for (;;) {
    std::int64_t next_due = -1;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stopping_) return;
      if (!up_.empty()) next_due = up_.front().due_us;
      if (!down_.empty() && (next_due < 0 || down_.front().due_us < next_due)) {
        next_due = down_.front().due_us;
      }
    }
    pollfd fds[3];
    nfds_t n = 0;
    fds[n++] = {wake_[0], POLLIN, 0};
    const bool reading = !program_side_closed_;
    short tty_events = reading ? POLLIN : 0;
    if (!down_unsent_.empty()) tty_events |= POLLOUT;
    if (tty_ >= 0 && tty_events != 0) fds[n++] = {tty_, tty_events, 0};
    if (!up_unsent_.empty()) fds[n++] = {emulator_end_, POLLOUT, 0};
    int timeout = -1;
    const std::int64_t now_us = read_clock_us();
    if (next_due >= 0)
      timeout = next_due <= now_us ? 0 : static_cast<int>((next_due - now_us + 999) / 1000);
    if (poll(fds, n, timeout) < 0 && errno != EINTR) return;
    char buf[65536];
    while (read(wake_[0], buf, sizeof buf) > 0) {
    }
    if (reading && tty_ >= 0) {
      for (;;) {
        const ssize_t got = read(tty_, buf, sizeof buf);
        if (got > 0) {
          std::lock_guard<std::mutex> lock(mutex_);
          up_.push_back(Piece{find_due(read_clock_us()),
                              std::string(buf, static_cast<std::size_t>(got)), false});
          continue;
        }
        if (got < 0 && (errno == EAGAIN || errno == EINTR)) break;
        std::lock_guard<std::mutex> lock(mutex_);
        program_side_closed_ = true;  // EIO: every slave side is closed
        break;
      }
    }
    const std::int64_t t = read_clock_us();
    deliver_up(t);
    deliver_down(t);
  }
}

// What is due goes out in one write (the rest as soon as there is room);
// once the program's side has closed and all of it is out, the end closes.
void Relay::deliver_up(std::int64_t now_us) {
  // Held throughout: busy() looks at what is unsent too. The writes do not
  // wait.
  std::lock_guard<std::mutex> lock(mutex_);
  while (!up_.empty() && up_.front().due_us <= now_us) {
    up_unsent_ += up_.front().bytes;
    up_.pop_front();
  }
  while (!up_unsent_.empty()) {
    const ssize_t n = ::send(emulator_end_, up_unsent_.data(), up_unsent_.size(), MSG_NOSIGNAL);
    if (n <= 0) break;
    up_unsent_.erase(0, static_cast<std::size_t>(n));
  }
  if (program_side_closed_ && up_.empty() && up_unsent_.empty() && !emulator_end_shut_) {
    shutdown(emulator_end_, SHUT_WR);
    emulator_end_shut_ = true;
  }
}

// An answer handed to the terminal while the program that asked has ended
// or stopped goes to whoever reads it next: the shell.
void Relay::deliver_down(std::int64_t now_us) {
  std::lock_guard<std::mutex> lock(mutex_);  // as deliver_up()
  while (!down_.empty() && down_.front().due_us <= now_us) {
    const Piece& p = down_.front();
    if (p.answer && !is_asker_running()) {
      note_leak(p.bytes, "reached the terminal after the program that asked for it");
    }
    down_unsent_ += p.bytes;
    down_.pop_front();
  }
  while (!down_unsent_.empty() && tty_ >= 0) {
    const ssize_t n = write(tty_, down_unsent_.data(), down_unsent_.size());
    if (n > 0) {
      down_unsent_.erase(0, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) break;
    down_unsent_.clear();  // nobody on the program's side
  }
}

}  // namespace e2e
