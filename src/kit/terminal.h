// The kit's view of a terminal: a place to present the cell model, a source of
// input bytes, a bell and a clock. The real one (backend/real_terminal.h) drives a
// Unix terminal; FakeTerminal (fake/fake_terminal.h) is scripted by the tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kit/kit.h"

namespace kit {

// One screen cell as a PC text-mode screen holds it.
struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = kPlainAttr;
  bool operator==(const Cell& o) const { return ch == o.ch && attr == o.attr; }
  bool operator!=(const Cell& o) const { return !(*this == o); }
};

// A scroll of rows top..bottom (inclusive) that the model made since the last
// present: count > 0 moves their contents up by count rows, count < 0 down.
// Only columns left..right moved; the backend may scroll whole terminal rows
// when the cells outside those columns are the same before and after.
struct ScrollOp {
  int top = 0;
  int bottom = 0;
  int left = 0;
  int right = 0;
  int count = 0;
};

// What the kit hands over to be shown: the whole model (rows x kColumns cells, row
// major, mouse pointer already drawn in), the scrolls that turn the last
// presented frame into this one, in order, before any cell changes, and the
// cell the pointer is drawn in (-1 when it is not drawn): a terminal that
// cannot hide its cursor keeps it there, where it hides no text.
struct Frame {
  int rows = 0;
  const Cell* cells = nullptr;
  std::vector<ScrollOp> scrolls;
  int pointer_row = -1;
  int pointer_column = -1;
};

// Why a terminal cannot be used: exit status and the one-line message.
struct Refusal {
  int status = 0;  // 0: accepted
  const char* message = "";
};

// ---- what a terminal must offer, and the refusals when it does not -----------
// The same for the real terminal and the scripted one, so that the tests meet
// the program's own limits and texts.

constexpr int kMinColumns = kColumns;
constexpr int kMinRows = 8;
// A row count must fit the mouse record's byte: taller terminals show the
// kit's 255 rows at their top.
constexpr int kMaxRows = 255;

constexpr Refusal kUnsupportedTerminal{255, "Unsupported terminal -- exiting!"};
constexpr Refusal kTooNarrow{255, "Unsupported 40-column video mode -- exiting!"};
constexpr Refusal kTooShort{255, "Unsupported screen size -- exiting!"};
constexpr Refusal kNoMemory{254, "Insufficient memory for program -- exiting!"};

// The refusal for a terminal of rows x columns, or one with status 0.
constexpr Refusal check_size(int rows, int columns) {
  if (columns < kMinColumns) return kTooNarrow;
  if (rows < kMinRows) return kTooShort;
  return Refusal{};
}

// A read_input() timeout: no timeout at all.
constexpr int kWaitForever = -1;

// A timeout in milliseconds that lasts at least us microseconds: rounded up,
// so that a wait never ends just before what it waits for is due; 0 for a
// time already past.
constexpr int timeout_ms_for(std::int64_t us) {
  return us <= 0 ? 0 : static_cast<int>((us + 999) / 1000);
}

class Terminal {
 public:
  virtual ~Terminal() = default;

  // Check the terminal and, when it is usable, take it over (alternate
  // screen, hidden cursor, raw input, keypad and mouse reporting). A refusal
  // leaves the terminal untouched.
  virtual Refusal open() = 0;

  // Height at open(); the kit's rows never change afterwards.
  virtual int rows() const = 0;

  // Show a frame, writing only what differs from the last one presented.
  virtual void present(const Frame& frame) = 0;

  // Up to cap input bytes; waits at most timeout_ms for the first (0: only
  // what is already there; kWaitForever: until input or a signal comes, so
  // that an idle program never wakes up). Returns the count, 0 when nothing
  // came.
  virtual std::size_t read_input(std::uint8_t* buf, std::size_t cap, int timeout_ms) = 0;

  virtual void ring_bell() = 0;

  // When a signal that ends the program has arrived: give the terminal back
  // and end by it, as read_input() would have. After a Ctrl-Z: give it back,
  // stop until continued, take it over again and return. Nothing otherwise.
  // Cheap enough to call at every step of long work that reads no input.
  virtual void end_if_signalled() = 0;

  // Monotonic clock, microseconds, and a sleep on the same clock.
  virtual std::int64_t now_us() = 0;
  virtual void sleep_us(std::int64_t us) = 0;

  // Give the terminal back exactly as open() found it. Safe to call twice.
  virtual void close() = 0;

  // What the kit does each time the terminal is given back for a while and
  // the program goes on afterwards (a Ctrl-Z, then fg): what the terminal
  // reported before no longer holds, as nothing is reported meanwhile (a
  // button let go then is never reported released). nullptr: nothing.
  void set_given_back_hook(void (*hook)()) { given_back_hook_ = hook; }

 protected:
  // For the terminal to call once it is taken over again after that.
  void tell_given_back() const {
    if (given_back_hook_ != nullptr) given_back_hook_();
  }

 private:
  void (*given_back_hook_)() = nullptr;
};

// Install the backend that start() uses: main() installs the real
// terminal (RealTerminal, which may draw through ncurses or by itself),
// tests a FakeTerminal. The kit does not own it.
void use_terminal(Terminal* terminal);

// A test's look at every print_at(): where it began and how many bytes it
// was given, before any cell changes. nullptr (the start) watches nothing.
using PrintWatcher = void (*)(int row, int col, std::size_t length);
void watch_prints(PrintWatcher watcher);

}  // namespace kit
