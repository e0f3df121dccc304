// The kit's own state and the helpers its parts share. Nothing outside
// src/kit includes this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kit/key_decoder.h"
#include "kit/kit.h"
#include "kit/terminal.h"

namespace kit::detail {

// ---- state -------------------------------------------------------------------

// Typed keys kept unread at most; like a keyboard buffer, bounded so that a
// runaway paste cannot take all memory. Keys beyond it are dropped.
constexpr std::size_t kMostTypedKeys = 4096;

// Items first in, first out, in a fixed array: taking input in never asks
// for memory (a paste under a tight memory limit must not end the program),
// and an item beyond the room is dropped, as a full PC keyboard buffer drops
// a key. It counts what went in and out since it was made, so that an item
// of another ring can say how many of these came before it.
template <typename T, std::size_t N>
class Ring {
 public:
  Ring() {}  // the items unwritten: see items_
  Ring(const Ring& other) { *this = other; }
  // The counts and the items between them: a ring made afresh and assigned
  // over the kit's state writes none of the items' pages.
  Ring& operator=(const Ring& other) {
    in_ = other.in_;
    out_ = other.out_;
    for (std::uint64_t i = out_; i != in_; ++i) items_[i % N] = other.items_[i % N];
    return *this;
  }
  bool empty() const { return in_ == out_; }
  std::size_t size() const { return static_cast<std::size_t>(in_ - out_); }
  const T& front() const { return items_[out_ % N]; }
  // False (the item dropped) when full.
  bool push_back(const T& item) {
    if (size() == N) return false;
    items_[in_++ % N] = item;
    return true;
  }
  void pop_front() {
    if (!empty()) ++out_;
  }
  void clear() { out_ = in_; }
  std::uint64_t count_in() const { return in_; }
  std::uint64_t count_out() const { return out_; }  // popped or cleared

 private:
  // The counts first: they share a page with what comes before the ring,
  // and so do the first items; a page further on is written only once the
  // ring has come that far.
  std::uint64_t in_ = 0;
  std::uint64_t out_ = 0;
  // Not initialised: only the items between out_ and in_ are read, each
  // written first, so the kit's one state (static, and so zero to begin
  // with) has its start-up write none of their pages.
  T items_[N];
};

template <std::size_t N>
using KeyRing = Ring<KeyWord, N>;

// One open window and what it covers.
struct Window {
  int top = 0;
  int left = 0;
  int bottom = 0;
  int right = 0;
  Attr frame_attr = kPlainAttr;
  Attr interior_attr = kPlainAttr;
  std::vector<Cell> saved;  // the cells under it, row by row
  bool shadow_on = false;
  std::vector<int> shadow_cells;   // model indexes the shadow fell on
  std::vector<Cell> shadow_saved;  // what they held before
};

// The software pointer as it is drawn.
struct Pointer {
  bool visible = false;
  int row = 0;
  int column = 0;
  std::uint16_t screen_mask = kPlainScreenMask;
  std::uint16_t cursor_mask = kPlainCursorMask;
};

// A press or a wheel step, with its place among the typed keys. Plain data,
// made with {} (all zero: a press of no button at the top left), so that a
// ring of them has nothing to write when it is made.
struct MouseEvent {
  enum class Kind : std::uint8_t { kPress, kWheelUp, kWheelDown };
  Kind kind;
  std::uint8_t buttons;  // a press: every button down once it came
  std::uint8_t row;      // a press: its cell
  std::uint8_t column;
  // Typed keys taken in before it: it is due once the program has read them.
  std::uint64_t after_keys;
};

// The terminal's mouse as its reports left it.
struct Mouse {
  bool present = false;       // a report has arrived
  std::uint32_t reports = 0;  // reports taken in, to see that one came
  // reports as the last read_mouse() gave them: fewer while some that came
  // in have not reached the program.
  std::uint32_t reports_read = 0;
  int row = 0;
  int column = 0;
  // The last report came from beyond the kit's screen (a terminal grown
  // since start-up): the pointer is not drawn until the mouse comes back.
  bool outside = false;
  std::uint8_t held = 0;  // kit button bits between press and release
  // The first tick in which a held button shows in a reading again: after
  // a press the repeat delay, then the tick after each reading that showed
  // it, so that a click reads as one press and holding repeats at the
  // tick's pace.
  std::int64_t held_due_tick = 0;
  // read_mouse() ran since the last input poll: the program is polling the
  // mouse, so a held button or a wheel step is due at its next reading.
  bool read_since_poll = false;
  // Presses and wheel steps not yet read, in the order they came. A press
  // is one reading of its own however many came in one read, and a wheel
  // step its keys, each in its turn among the typed keys; only a program
  // that reads the mouse gets them. Bounded like the key queue their keys
  // go to: beyond it the oldest are dropped.
  Ring<MouseEvent, kKeyQueueSize> events;
};

struct State {
  bool started = false;
  int rows = 0;
  std::vector<Cell> cells;      // the model, rows x kColumns
  std::vector<Cell> presented;  // the frame last handed to the terminal
  std::vector<Cell> frame;      // where the next frame is put together
  bool changed = false;         // model or pointer touched since the present
  // The most scrolls a present carries; past them the terminal learns of
  // the change as changed cells. Room for them is taken at start-up.
  static constexpr std::size_t kMostScrolls = 64;
  std::vector<ScrollOp> scrolls;  // since the last present
  bool scrolls_dropped = false;   // too many: the terminal diffs instead
  std::vector<Window> windows;    // the last one is active
  KeyDecoder decoder;
  Pointer pointer;
  // The masks start() gives the pointer (set_pointer_masks()).
  std::uint16_t start_screen_mask = kPlainScreenMask;
  std::uint16_t start_cursor_mask = kPlainCursorMask;
  // The rings last, the largest at the end: a page of them is written only
  // once they are used that far.
  Mouse mouse;
  KeyRing<kKeyQueueSize> queue;   // keys pushed with push_key()
  KeyRing<kMostTypedKeys> typed;  // decoded keys not yet read
};

// The one kit state: the kit is a set of plain procedures over the screen,
// as the viewer expects of it, so its state lives here once.
State& state();

// The backend start() opened; only used once the kit has started.
Terminal& terminal();

// ---- shared helpers --------------------------------------------------------

Cell& model_cell(int row, int column);
void mark_changed();

// Hand the model (pointer drawn in) to the terminal if it differs from what
// was presented last; called before every wait.
void present_if_changed();

// Read and decode the input already waiting, without waiting.
void take_available_input();
// Keys taken in and not yet read by the viewer (typed or pushed).
bool holds_keys();
// Those, presses and wheel steps taken in and not yet read, or the start of
// a key sequence (an Esc among them) that waits for its end.
bool holds_input();
// Unless keys wait: present, then take in the input already waiting.
void catch_up_with_input();
// Wait up to timeout_ms (kWaitForever: no limit) for input, then take in all
// that is there.
void read_input_within(int timeout_ms);
// How long an idle input poll may wait: what is left of a pending escape
// sequence's wait, else kWaitForever.
int idle_wait_ms();

// Fold a decoded mouse report into the mouse state (presses and wheel steps
// are kept for read_mouse(), in their place among the typed keys).
void apply_mouse_report(const MouseReport& report);
// The next read_mouse() has something to give now: a press or wheel step
// whose turn has come (every key typed before it read), or a held button
// whose next reading is due.
bool mouse_reading_due();
// The oldest mouse event waiting has its turn before the oldest typed key.
bool mouse_event_due();
// A typed key is read: the mouse events that came before it, which a
// program reading the mouse would have had first, are behind it now.
void drop_mouse_events_before_key();
// How long a program polling the mouse may wait for input before a held
// button's next reading is due (0: it is due), else kWaitForever.
int held_button_wait_ms();
// Forget presses and wheel steps not yet read.
void drop_mouse_events();
// Before the terminal is given back: a button still held (the right click
// that ends the program) is let go by a person within a moment, and its
// release read here, so that it is not left for the shell to show as text.
// Waits at most kEndingReleaseWaitUs for it.
constexpr std::int64_t kEndingReleaseWaitUs = 100000;
void take_release_of_held_button();
// The terminal was given back and taken over again (Ctrl-Z, fg): no button
// counts as held or pressed any more, as their releases were never
// reported; only reports that come from now on press one.
void forget_held_buttons();

// Clock ticks of the backend clock (18.2065 a second).
std::int64_t tick_of(std::int64_t us);
std::int64_t current_tick();
// The first microsecond of a tick on the backend clock.
std::int64_t start_of_tick(std::int64_t tick);
// Sleep on the backend clock until the tick count reaches target.
void sleep_until_tick(std::int64_t target);

}  // namespace kit::detail
