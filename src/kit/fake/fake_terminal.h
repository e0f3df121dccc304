// A scripted terminal for tests: input comes from a script of byte chunks,
// time is virtual (it moves only when the kit waits or sleeps), and every
// presented frame is kept so a test can compare whole screens as text.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "kit/terminal.h"

namespace kit {

class FakeTerminal : public Terminal {
 public:
  // Thrown by read_input() when the script has run dry and the program has
  // waited `starve_limit` times in a row for more: the program is idle. A
  // wait with no timeout on a dry script would never end on a real terminal;
  // here it takes no virtual time and counts like any other.
  struct Starved {};

  FakeTerminal(int rows = 25, int columns = kColumns);

  // ---- the script ----
  // Append a chunk of input bytes; each read_input() call hands over at most
  // one chunk, at once, whatever its timeout.
  void feed(const std::string& bytes);
  // Let virtual time pass with no input before the next chunk (a pause the
  // kit sees, e.g. to end an Esc key's 25 ms wait).
  void feed_pause(int ms);
  // Append a chunk that arrives at virtual time at_us, as a person's input
  // does: a wait that would end before it ends without it, at its timeout,
  // and a longer wait ends when it comes. Input fed after it waits for it.
  void feed_at(std::int64_t at_us, const std::string& bytes);
  // At virtual time at_us, inside the read that reaches it, the terminal is
  // given back and taken over again, as a Ctrl-Z and fg do: nothing comes
  // in meanwhile, and the kit is told (set_given_back_hook()).
  void feed_given_back_at(std::int64_t at_us);
  bool script_empty() const;
  int starve_limit = 64;
  // What open() answers; status 0 accepts the terminal.
  Refusal refusal;
  // An ending signal that arrives once the program has asked this many
  // times whether one has (0: at the first question), as a kill while it
  // works; 0 for signo: none comes.
  int pending_signal = 0;
  int signal_after_checks = 0;
  // Thrown by end_if_signalled(), the terminal closed, where the real one
  // would end the process by the signal.
  struct EndedBySignal {
    int signo;
  };

  // ---- what the program did ----
  bool is_open() const { return open_; }
  bool was_closed() const { return closed_; }  // close() ran after open()
  int bell_count() const { return bells_; }
  // How often the program asked whether an ending signal had come.
  int signal_checks() const { return signal_checks_; }
  // Frames in the order presented, each as rows x kColumns cells; with
  // keep_frames false only the last one is kept (long property runs).
  bool keep_frames = true;
  const std::vector<std::vector<Cell>>& frames() const { return frames_; }
  // The last presented frame (the start-up screen before any present).
  const std::vector<Cell>& screen() const;
  Cell cell(int row, int col) const;
  // One row, or the whole screen (rows joined by '\n'), as UTF-8 glyphs.
  std::string row_text(int row) const;
  std::string screen_text() const;
  // Scroll operations received, in order, over all presents.
  const std::vector<ScrollOp>& scrolls() const { return scrolls_; }
  std::int64_t virtual_time_us() const { return now_; }
  // The part of it the program spent in sleep_us() (tick waits, mouse
  // pacing), as opposed to waiting for input.
  std::int64_t slept_us() const { return slept_; }
  // read_input() calls with no timeout that found the script dry: where a
  // real terminal would have slept until input came.
  int endless_waits() const { return endless_waits_; }

  // ---- Terminal ----
  Refusal open() override;
  int rows() const override { return rows_; }
  void present(const Frame& frame) override;
  std::size_t read_input(std::uint8_t* buf, std::size_t cap, int timeout_ms) override;
  void ring_bell() override { ++bells_; }
  void end_if_signalled() override;
  std::int64_t now_us() override { return now_; }
  void sleep_us(std::int64_t us) override {
    now_ += us;
    slept_ += us;
  }
  void close() override;

 private:
  struct Chunk {
    std::string bytes;
    int pause_ms = 0;         // > 0: a pause, no bytes
    std::int64_t at_us = 0;   // not readable before this virtual time
    bool given_back = false;  // no bytes: the terminal given back and taken again
  };
  int rows_;
  int columns_;
  std::deque<Chunk> script_;
  int empty_reads_ = 0;
  bool open_ = false;
  bool closed_ = false;
  int bells_ = 0;
  int signal_checks_ = 0;
  std::int64_t now_ = 0;
  std::int64_t slept_ = 0;
  int endless_waits_ = 0;
  std::vector<std::vector<Cell>> frames_;
  std::vector<Cell> blank_;
  std::vector<ScrollOp> scrolls_;
};

}  // namespace kit
