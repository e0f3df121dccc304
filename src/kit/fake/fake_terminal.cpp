// The scripted terminal the tests drive the kit and the viewer with.
#include "kit/fake/fake_terminal.h"

#include <algorithm>
#include <cstring>

#include "kit/cp437.h"

namespace kit {

// Plays back a queue of input chunks against a virtual clock and records what the kit presents, so
// a test runs without a real terminal or real waiting. The feed methods append to the queue, and
// read_input() works on its front chunk, moving the clock by the timeout, to a chunk's arrival or
// over a pause. present() stores copies of the frames, from which the text methods read. The row
// count is clamped here only for the blank screen, as open() must still judge the one given.
FakeTerminal::FakeTerminal(int rows, int columns)
    : rows_(rows),
      columns_(columns),
      blank_(std::size_t(std::clamp(rows, 0, kMaxRows)) * kColumns, Cell{}) {}

// ---- the script ----------------------------------------------------------------

void FakeTerminal::feed(const std::string& bytes) {
  if (!bytes.empty()) script_.push_back(Chunk{bytes, 0});
}

void FakeTerminal::feed_pause(int ms) {
  if (ms > 0) script_.push_back(Chunk{std::string(), ms});
}

void FakeTerminal::feed_at(std::int64_t at_us, const std::string& bytes) {
  if (!bytes.empty()) script_.push_back(Chunk{bytes, 0, at_us});
}

void FakeTerminal::feed_given_back_at(std::int64_t at_us) {
  Chunk chunk{std::string(), 0, at_us};
  chunk.given_back = true;
  script_.push_back(chunk);
}

bool FakeTerminal::script_empty() const { return script_.empty(); }

// ---- what the program did ------------------------------------------------------

const std::vector<Cell>& FakeTerminal::screen() const {
  return frames_.empty() ? blank_ : frames_.back();
}

Cell FakeTerminal::cell(int row, int col) const {
  const std::vector<Cell>& s = screen();
  // A negative row wraps to a huge index here, which is harmless because the next line rejects it
  // before any access.
  const std::size_t i = std::size_t(row) * kColumns + std::size_t(col);
  if (row < 0 || col < 0 || col >= kColumns || i >= s.size()) return Cell{};
  return s[i];
}

std::string FakeTerminal::row_text(int row) const {
  std::string text;
  for (int c = 0; c < kColumns; ++c) append_utf8(text, cell(row, c).ch);
  return text;
}

std::string FakeTerminal::screen_text() const {
  const int rows = static_cast<int>(screen().size() / kColumns);
  std::string text;
  for (int r = 0; r < rows; ++r) {
    if (r > 0) text += '\n';
    text += row_text(r);
  }
  return text;
}

// ---- Terminal ------------------------------------------------------------------

Refusal FakeTerminal::open() {
  if (refusal.status != 0) return refusal;
  // The size limits and texts the real terminal applies at open().
  const Refusal size = check_size(rows_, columns_);
  if (size.status != 0) return size;
  rows_ = std::min(rows_, kMaxRows);
  open_ = true;
  closed_ = false;
  return {};
}

void FakeTerminal::present(const Frame& frame) {
  std::vector<Cell> cells(frame.cells, frame.cells + std::size_t(frame.rows) * kColumns);
  if (keep_frames) {
    frames_.push_back(std::move(cells));
  } else if (frames_.empty()) {
    // The first frame has to be pushed, since back() on an empty vector is undefined.
    frames_.push_back(std::move(cells));
  } else {
    frames_.back() = std::move(cells);
  }
  scrolls_.insert(scrolls_.end(), frame.scrolls.begin(), frame.scrolls.end());
}

std::size_t FakeTerminal::read_input(std::uint8_t* buf, std::size_t cap, int timeout_ms) {
  if (script_.empty()) {
    if (timeout_ms < 0) ++endless_waits_;
    now_ += std::int64_t{std::max(timeout_ms, 0)} * 1000;
    // With a limit of 64 the 65th empty wait in a row throws; reaching any chunk restarts the
    // count.
    if (++empty_reads_ > starve_limit) throw Starved{};
    return 0;
  }
  Chunk& chunk = script_.front();
  if (chunk.at_us > now_) {
    const std::int64_t waited = std::int64_t{std::max(timeout_ms, 0)} * 1000;
    // From time 0 with a 25 ms timeout, a chunk due at 30000 us leaves the clock at 25000 and
    // gives nothing, while one due at 20000 is delivered at 20000.
    if (timeout_ms >= 0 && now_ + waited < chunk.at_us) {
      now_ += waited;
      if (++empty_reads_ > starve_limit) throw Starved{};
      return 0;
    }
    now_ = chunk.at_us;
  }
  empty_reads_ = 0;
  if (chunk.given_back) {
    script_.pop_front();
    tell_given_back();
    return 0;
  }
  if (chunk.pause_ms > 0) {
    // The whole pause passes in one read, even when it is longer than the timeout.
    now_ += std::int64_t{chunk.pause_ms} * 1000;
    script_.pop_front();
    return 0;
  }
  const std::size_t n = std::min(cap, chunk.bytes.size());
  std::memcpy(buf, chunk.bytes.data(), n);
  if (n == chunk.bytes.size()) {
    script_.pop_front();
  } else {
    // The rest stays at the front: 10 bytes read with a cap of 4 come as 4, 4 and 2.
    chunk.bytes.erase(0, n);
  }
  return n;
}

void FakeTerminal::end_if_signalled() {
  if (!open_) return;
  // Compared before counting: with signal_after_checks at 2, the third question throws.
  const bool arrived = pending_signal != 0 && signal_checks_ >= signal_after_checks;
  ++signal_checks_;
  if (!arrived) return;
  close();
  throw EndedBySignal{pending_signal};
}

void FakeTerminal::close() {
  if (open_) closed_ = true;
  open_ = false;
}

}  // namespace kit
