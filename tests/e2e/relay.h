// A link between the emulator and the program, as ssh, tmux or a far
// server put one: each direction delayed by half a round trip and delivered
// in ticks (what was sent within one tick arrives in one read at its end).
// The emulator at the far end answers what the program asks of it across
// the link, late; an answer that arrives once the program that asked has
// ended or stopped is one the shell would read, and the relay keeps it for
// the test to report.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace e2e {

struct LinkOptions {
  int round_trip_ms = -1;  // negative: no link, the emulator on the pty itself
  int tick_ms = 0;         // 0: each write delivered on its own
  bool on() const { return round_trip_ms >= 0; }
};

// "<round trip>/<tick>" in ms ("400/50"); anything else is no link.
LinkOptions parse_link(const char* text);

class Relay {
 public:
  // Carries between tty (the pty's master side, which the program's
  // terminal is) and the emulator's end, whose other end the session reads
  // and which closes for writing once the program's side has closed and
  // all of its output has arrived. asker: the program whose answers are
  // watched, found under root by its binary (empty: root itself).
  Relay(const LinkOptions& link, int tty, int emulator_end, pid_t root, std::string asker);
  ~Relay();
  Relay(const Relay&) = delete;
  Relay& operator=(const Relay&) = delete;

  // Bytes for the program: typed by the user, or the emulator's answer to
  // what the program asked.
  void send(const std::string& bytes, bool answer);
  // Something on its way in either direction.
  bool busy();
  // Stop carrying (our side hangs up, or the session ends).
  void stop();
  // What the link carried to the shell that the program had asked for:
  // answers delivered once it had ended or stopped, and answers still on
  // their way once it has ended. Empty when none.
  std::string answers_for_the_shell();

 private:
  struct Piece {
    std::int64_t due_us;
    std::string bytes;
    bool answer;
  };
  std::int64_t find_due(std::int64_t now_us) const;
  void run();
  bool is_asker_running() const;
  void note_leak(const std::string& bytes, const char* when);
  void deliver_up(std::int64_t now_us);
  void deliver_down(std::int64_t now_us);

  LinkOptions link_;
  int tty_;
  int emulator_end_;
  pid_t root_;
  std::string asker_;       // the binary's canonical path, or empty
  int wake_[2] = {-1, -1};  // send() and stop() wake the thread through it

  std::mutex mutex_;  // guards what both threads touch below
  std::deque<Piece> down_;
  std::deque<Piece> up_;
  bool stopping_ = false;
  bool program_side_closed_ = false;
  std::string leaks_;
  std::string up_unsent_;  // output the emulator's end had no room for yet
  std::string down_unsent_;

  bool emulator_end_shut_ = false;  // the relay's thread alone
  std::thread thread_;
};

}  // namespace e2e
