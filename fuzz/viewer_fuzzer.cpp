// libFuzzer target: the whole viewer, in process, on a random file and a
// random script of keys, mouse reports and pauses, on a random terminal
// height. After every step of the script it checks what must always hold:
// the window's fill and cursor in their ranges, every text row painted as
// exactly 78 cells in the text area, and the program back to waiting for
// input within a bounded number of calls to the terminal. AddressSanitizer
// and UndefinedBehaviorSanitizer (built in) catch any access outside the
// window or any other undefined step on the way.
//
// Input: byte 0 the terminal height; byte 1 how often the file's chunk is
// repeated; bytes 2-3 the chunk's length (little-endian, cut to what
// follows); the chunk; then the script, one step per opcode byte (see
// next_step): keys, mouse reports, raw bytes, pauses, and changes to the
// file between two keys (cut short or grown).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "filewin/filewin.h"
#include "kit/fake/fake_terminal.h"
#include "kit/kit.h"
#include "viewer_harness.h"

namespace {

// ---- what the program printed -----------------------------------------------------

struct Print {
  int row;
  int col;
  std::size_t length;
};

// Every print the program made in the current step, so that rows can be
// checked as they were written, not only as they ended up on the screen.
std::vector<Print> prints;

// The kit tells of every print the viewer makes.
void note_print(int row, int col, std::size_t length) { prints.push_back(Print{row, col, length}); }

// ---- failing -----------------------------------------------------------------------

[[noreturn]] void fail(const char* what, long a = 0, long b = 0) {
  std::fprintf(stderr, "viewer_fuzzer: %s (%ld, %ld)\n", what, a, b);
  std::abort();
}

// ---- a terminal that counts ----------------------------------------------------------

// Forwards to the fake terminal and counts the calls the kit makes of it. A
// step that keeps calling past the bound has stopped answering; one that
// stops calling at all without returning is left to libFuzzer's timeout.
//
// The fake terminal takes the program for idle after 64 empty reads, but a
// read that does not wait (timeout 0) is the program still at work, for
// instance through keys that one read brought in a burst; counted as waits,
// they ended a step with keys unread and the last page not yet presented.
// So only reads that wait reach the fake terminal once its script is dry;
// reads that do not wait count here, and only a long run of them (a button
// held down, which scrolls on without waiting) ends the step.
class CountingTerminal : public kit::Terminal {
 public:
  explicit CountingTerminal(kit::FakeTerminal& fake) : fake_(fake) {}
  // Calls one step may take: a held button polls 500 times before the step
  // ends, a few calls a pass; a step feeds at most a few hundred bytes.
  static constexpr long kMostCallsPerStep = 100000;
  static constexpr int kMostPollsWithoutWaiting = 500;
  void start_step() {
    calls_ = 0;
    polls_ = 0;
  }

  kit::Refusal open() override { return fake_.open(); }
  int rows() const override { return fake_.rows(); }
  void present(const kit::Frame& frame) override {
    count();
    fake_.present(frame);
  }
  std::size_t read_input(std::uint8_t* buf, std::size_t cap, int timeout_ms) override {
    count();
    if (fake_.script_empty() && timeout_ms == 0) {
      if (++polls_ > kMostPollsWithoutWaiting) throw kit::FakeTerminal::Starved{};
      return 0;
    }
    polls_ = 0;
    return fake_.read_input(buf, cap, timeout_ms);
  }
  void ring_bell() override {
    count();
    fake_.ring_bell();
  }
  std::int64_t now_us() override {
    count();
    return fake_.now_us();
  }
  void sleep_us(std::int64_t us) override {
    count();
    fake_.sleep_us(us);
  }
  void end_if_signalled() override { fake_.end_if_signalled(); }
  void close() override { fake_.close(); }

 private:
  void count() {
    if (++calls_ > kMostCallsPerStep) fail("a step never returned to waiting for input", calls_);
  }
  kit::FakeTerminal& fake_;
  long calls_ = 0;
  int polls_ = 0;  // empty reads in a row that did not wait
};

// ---- reading the input ------------------------------------------------------------------

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool empty() const { return at_ >= size_; }
  std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  std::string bytes(std::size_t n) {
    n = std::min(n, size_ - std::min(at_, size_));
    std::string s(reinterpret_cast<const char*>(data_ + at_), n);
    at_ += n;
    return s;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// Mostly small screens, where a page is a few lines and the window slides
// often; now and then up to the kit's largest.
int choose_rows(std::uint8_t b) { return b < 224 ? 8 + b % 40 : 48 + (b - 224) * 207 / 31; }

// A chunk repeated makes large files out of small inputs, so that the window
// slides and reloads; at most about 1 MB.
std::string make_file(Input& in) {
  const std::uint8_t shape = in.byte();
  const std::size_t repeats = shape < 128 ? 1 : 1 + std::size_t(shape - 128) * 8;
  const std::size_t length = in.byte() | std::size_t(in.byte()) << 8;
  const std::string chunk = in.bytes(length);
  std::string file;
  for (std::size_t i = 0; i < repeats && file.size() < (1u << 20); ++i) file += chunk;
  return file;
}

std::string mouse_report(int code, std::uint8_t x, std::uint8_t y, bool release) {
  return "\x1b[<" + std::to_string(code) + ";" + std::to_string(1 + x % 100) + ";" +
         std::to_string(1 + y) + (release ? "m" : "M");
}

const char* const kKeys[] = {"\x1b[A", "\x1b[B", "\x1b[5~", "\x1b[6~", "\x1b[H", "\x1b[F"};
const char* const kKeypad[] = {"\x1bOw", "\x1bOx", "\x1bOy", "\x1bOq", "\x1bOr", "\x1bOs"};

// One step of the script: the bytes it feeds (empty for a pause), or a
// change to the file between two keys.
struct Step {
  std::string bytes;
  int pause_ms = 0;
  int cut_to_256ths = -1;  // >= 0: truncate the file to this share of it
  std::string appended;    // bytes added at its end
};

Step next_step(Input& in) {
  const std::uint8_t op = in.byte();
  Step s;
  switch (op % 17) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
      s.bytes = kKeys[op % 17];
      break;
    case 6:
      s.bytes = kKeypad[in.byte() % 6];
      break;
    case 7:    // press: left, middle, right, with modifier bits
    case 8: {  // release
      const std::uint8_t b = in.byte();
      const std::uint8_t x = in.byte();
      s.bytes = mouse_report(b % 3 | (b & 0x1C), x, in.byte(), op % 17 == 8);
      break;
    }
    case 9: {  // motion, a button held or none
      const std::uint8_t b = in.byte();
      const std::uint8_t x = in.byte();
      s.bytes = mouse_report(32 | b % 4, x, in.byte(), false);
      break;
    }
    case 10: {  // wheel up or down
      const std::uint8_t b = in.byte();
      const std::uint8_t x = in.byte();
      s.bytes = mouse_report(64 | b % 2, x, in.byte(), false);
      break;
    }
    case 11:  // raw bytes for the decoder
      s.bytes = in.bytes(1 + in.byte() % 8);
      break;
    case 12:
      s.pause_ms = 1 + in.byte();
      break;
    case 13:  // Esc ends the program, so only now and then
      s.bytes = in.byte() == 0xFF ? "\x1b" : "\x1b[B";
      break;
    case 14: {  // a whole click of the left button
      const std::uint8_t x = in.byte();
      const std::uint8_t y = in.byte();
      s.bytes = mouse_report(0, x, y, false) + mouse_report(0, x, y, true);
      break;
    }
    case 16: {  // the file changes: cut short, or grown
      const std::uint8_t how = in.byte();
      if (how & 1) {
        s.cut_to_256ths = how >> 1;
      } else {
        s.appended = in.bytes(1 + in.byte() % 64);
        s.appended = std::string(std::size_t(1 + how) * 64, 'g') + s.appended;
      }
      break;
    }
    case 15: {  // several keys in one read
      const int n = 1 + in.byte() % 8;
      for (int i = 0; i < n; ++i) s.bytes += kKeys[in.byte() % 6];
      break;
    }
  }
  return s;
}

// ---- the invariants ----------------------------------------------------------------------

bool blank_cell(const kit::Cell& c) { return c.ch == ' ' || c.ch == 0; }
bool pointer_cell(const kit::Cell& c) { return c.ch == 0x1E || c.ch == 0x1F; }

// Text rows at the bottom that show nothing (the pointer may stand on one).
int trailing_blank_rows(const kit::FakeTerminal& term, int rows) {
  int n = 0;
  for (int r = rows - 2; r >= 1; --r) {
    int marks = 0;
    bool blank = true;
    for (int c = 1; c <= 78 && blank; ++c) {
      const kit::Cell cell = term.cell(r, c);
      if (pointer_cell(cell) && ++marks == 1) continue;
      blank = blank_cell(cell);
    }
    if (!blank) break;
    ++n;
  }
  return n;
}

// Once the file has changed under the viewer, the window may lie past the
// size measured at start-up (grown) or end short of it (cut), and blank rows
// may stand anywhere on the page; the rest still holds.
void check_view(const kit::FakeTerminal& term, int rows, bool file_changed) {
  if (view.buffer_fill < 0 || view.buffer_fill > WINDOW_SIZE)
    fail("buffer_fill out of range", view.buffer_fill);
  if (view.buffer_end_offset - view.buffer_fill < 0 ||
      (!file_changed && view.buffer_end_offset > view.file_size)) {
    fail("window outside the file", long(view.buffer_end_offset), view.buffer_fill);
  }
  if (view.cursor < 0) fail("cursor before the window", view.cursor);
  // Only at the end of the file's data may the cursor stand past the window's
  // bytes: by the last line's missing line end and by each blank row painted
  // past the data, 1 or 2 bytes each.
  long most = view.buffer_fill;
  if (file_changed) {
    most += 2L * (rows - 1);
  } else if (view.buffer_end_offset >= view.file_size) {
    most += long(view.crlf ? 2 : 1) * (trailing_blank_rows(term, rows) + 1);
  }
  if (view.cursor > most) fail("cursor past the range the page allows", view.cursor, most);
  for (const Print& p : prints) {
    if (p.col != 1 || p.row < 1 || p.row > rows - 2 || p.length != 78) {
      fail("a text row not painted as 78 cells of the text area", p.row * 1000L + p.col,
           long(p.length));
    }
  }
}

// The path the viewer opens: one per process, rewritten for every input.
std::string file_path() {
  static const std::string path = "/tmp/lookat-fuzz-" + std::to_string(getpid()) + ".txt";
  return path;
}

void cut_file(int to_256ths) {
  struct stat st = {};
  if (stat(file_path().c_str(), &st) != 0) fail("cannot measure the file");
  if (truncate(file_path().c_str(), st.st_size * to_256ths / 256) != 0) fail("cannot cut the file");
}

void append_to_file(const std::string& bytes) {
  const int fd = open(file_path().c_str(), O_WRONLY | O_APPEND);
  if (fd < 0 || write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size()))
    fail("cannot append");
  close(fd);
}

void write_file(const std::string& content) {
  const int fd = open(file_path().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) fail("cannot write the file");
  if (!content.empty() && write(fd, content.data(), content.size()) != ssize_t(content.size())) {
    fail("short write");
  }
  close(fd);
}

// Start-up reached the main loop with the first page shown; an error box
// waits with the view state start-up began with.
bool viewing(const Viewer& v) { return !v.ended() && view.view_state == FILE_START; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  const int rows = choose_rows(in.byte());
  write_file(make_file(in));

  Viewer v(rows);
  v.term.keep_frames = false;
  CountingTerminal counting(v.term);
  kit::use_terminal(&counting);
  kit::watch_prints(note_print);

  prints.clear();
  counting.start_step();
  v.start({file_path()});
  // A file that is not readable text gets its box, which the script cannot
  // reach: the harness resumes the main loop, not the box's wait.
  if (!viewing(v)) return 0;
  check_view(v.term, rows, false);

  bool file_changed = false;
  for (int steps = 0; !in.empty() && !v.ended() && steps < 200; ++steps) {
    const Step s = next_step(in);
    if (s.cut_to_256ths >= 0) cut_file(s.cut_to_256ths);
    if (!s.appended.empty()) append_to_file(s.appended);
    file_changed = file_changed || s.cut_to_256ths >= 0 || !s.appended.empty();
    if (s.pause_ms > 0) v.term.feed_pause(s.pause_ms);
    v.term.feed(s.bytes);
    prints.clear();
    counting.start_step();
    v.run();
    if (!v.ended() && !v.term.script_empty()) fail("input left unread");
    if (!v.ended()) check_view(v.term, rows, file_changed);
  }
  if (v.ended() && v.status() != 0) fail("Quit ended with another status", v.status());
  return 0;
}
