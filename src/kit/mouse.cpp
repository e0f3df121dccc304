// The mouse: xterm reports folded into a PC mouse driver's view (pointer
// cell, button bits), a held button read as a press, then after a repeat
// delay once a clock tick, the wheel as arrow keys for a program that reads
// the mouse, and the software text pointer.

#include "kit/internal.h"
#include "kit/key_words.h"

namespace kit {

namespace detail {

// ---- reports -----------------------------------------------------------------

namespace {

// xterm button codes.
constexpr int kWheelFlag = 64;
constexpr int kMotionFlag = 32;
constexpr int kExtraButtonsFlag = 128;  // buttons 8 to 11: no PC counterpart
constexpr int kNoButton = 3;

// Keys one wheel step gives, like xterm's alternate-scroll mode.
constexpr int kKeysPerWheelStep = 3;

// How long a button must be down before it repeats, as a desktop's scroll
// arrows wait: a person's click holds the button for up to some 150 ms and
// must read as one press, not as a few ticks of holding.
constexpr std::int64_t kRepeatDelayUs = 300000;

std::uint8_t kit_button(int xterm_button) {
  switch (xterm_button) {
    case 0:
      return kLeftButton;
    case 1:
      return kMiddleButton;
    case 2:
      return kRightButton;
    default:
      return 0;
  }
}

// Into the events not yet read. When they fill their room the oldest goes:
// what the user did last (the right button after a flood of clicks) must
// not be shut out by what came before it.
void keep_event(Ring<MouseEvent, kKeyQueueSize>& events, const MouseEvent& event) {
  if (events.size() == kKeyQueueSize) events.pop_front();
  events.push_back(event);
}

}  // namespace

// The mouse lives on the kit's screen: a terminal grown since start-up
// reports cells the kit has not got. Such a report hides the pointer until
// the mouse comes back, keeps the place of the last reading and presses
// nothing, but a release there still releases, so that a button let go off
// the screen does not stay held.
void apply_mouse_report(const MouseReport& report) {
  State& s = state();
  Mouse& m = s.mouse;
  if (!m.present) mark_changed();  // the pointer may show from now on
  m.present = true;
  ++m.reports;
  const int row = report.y - 1;
  const int column = report.x - 1;
  const bool on_screen = row >= 0 && row < s.rows && column >= 0 && column < kColumns;
  if (m.outside == on_screen) {
    m.outside = !on_screen;
    mark_changed();
  }
  if (on_screen) {
    m.row = row;
    m.column = column;
    // The pointer follows the mouse; place_pointer() only moves it until here.
    s.pointer.row = m.row;
    s.pointer.column = m.column;
    mark_changed();
  }

  const int code = report.code;
  const int button = code & 3;
  if (code & kExtraButtonsFlag) return;
  MouseEvent event{};
  event.after_keys = s.typed.count_in();
  if (code & kWheelFlag) {
    if (on_screen && !report.release && (button == 0 || button == 1)) {
      event.kind = button == 1 ? MouseEvent::Kind::kWheelDown : MouseEvent::Kind::kWheelUp;
      keep_event(m.events, event);
    }
    return;
  }
  if (code & kMotionFlag) return;
  if (button == kNoButton) {
    m.held = 0;  // the X10 form's release, which does not say of which button
  } else if (report.release) {
    m.held &= static_cast<std::uint8_t>(~kit_button(button));
  } else if (on_screen) {
    m.held |= kit_button(button);
    event.kind = MouseEvent::Kind::kPress;
    event.buttons = m.held;
    event.row = static_cast<std::uint8_t>(m.row);
    event.column = static_cast<std::uint8_t>(m.column);
    keep_event(m.events, event);
    // The first tick that starts once the delay has passed.
    m.held_due_tick = tick_of(terminal().now_us() + kRepeatDelayUs - 1) + 1;
  }
}

bool mouse_event_due() {
  const State& s = state();
  return !s.mouse.events.empty() && s.mouse.events.front().after_keys <= s.typed.count_out();
}

void drop_mouse_events_before_key() {
  while (mouse_event_due()) state().mouse.events.pop_front();
}

bool mouse_reading_due() {
  const Mouse& m = state().mouse;
  if (mouse_event_due()) return true;
  return m.events.empty() && m.held != 0 && current_tick() >= m.held_due_tick;
}

int held_button_wait_ms() {
  const Mouse& m = state().mouse;
  if (m.held == 0) return kWaitForever;
  return timeout_ms_for(start_of_tick(m.held_due_tick) - terminal().now_us());
}

void drop_mouse_events() { state().mouse.events.clear(); }

void forget_held_buttons() {
  Mouse& m = state().mouse;
  m.held = 0;
  // Presses not read yet go with them; the wheel steps among them stay, in
  // their order.
  const std::size_t waiting = m.events.size();
  for (std::size_t i = 0; i < waiting; ++i) {
    const MouseEvent event = m.events.front();
    m.events.pop_front();
    if (event.kind != MouseEvent::Kind::kPress) m.events.push_back(event);
  }
}

void take_release_of_held_button() {
  const Mouse& m = state().mouse;
  if (!m.present || m.held == 0) return;
  const std::int64_t until = terminal().now_us() + kEndingReleaseWaitUs;
  while (m.held != 0) {
    const std::int64_t left_us = until - terminal().now_us();
    if (left_us <= 0) return;
    read_input_within(timeout_ms_for(left_us));
  }
}

namespace {

// The wheel steps whose turn has come, up to the next press, as their three
// arrow keys each, in the order the steps came; keys that find the queue
// full are dropped like any pushed key.
void push_wheel_keys() {
  Ring<MouseEvent, kKeyQueueSize>& events = state().mouse.events;
  while (mouse_event_due() && events.front().kind != MouseEvent::Kind::kPress) {
    const bool down = events.front().kind == MouseEvent::Kind::kWheelDown;
    for (int k = 0; k < kKeysPerWheelStep; ++k) push_key(down ? key::kDown : key::kUp);
    events.pop_front();
  }
}

}  // namespace

}  // namespace detail

// ---- reading -----------------------------------------------------------------

MouseState read_mouse() {
  detail::State& s = detail::state();
  MouseState reading;
  if (!s.started) return reading;
  // Steps that came in during the last wait are keys before anything is
  // presented, so that the scroll they make and the pointer's move are one
  // frame. So are reports the program has not read yet: the pointer's new
  // cell and what the program makes of it (the arrow of its half, the page
  // a click turns) go out as one frame, presented before the next wait.
  detail::push_wheel_keys();
  detail::Mouse& m = s.mouse;
  if (m.reports == m.reports_read) {
    detail::catch_up_with_input();
  } else if (!detail::holds_keys()) {
    detail::take_available_input();
  }
  m.reports_read = m.reports;
  m.read_since_poll = true;
  // The wheel scrolls only a program that reads the mouse: the viewer does,
  // the error box, which waits for a key, does not.
  detail::push_wheel_keys();
  if (!m.present) return reading;
  // A press shows in its turn, at its cell, with every button then down,
  // even when its release has come already: each press of those read
  // together is a reading of its own. A held button shows again only once
  // its repeat delay has passed, then once a tick: holding scrolls at the
  // PC's pace however fast the program polls, and the readings between,
  // which show it up, leave the program's key polls their turn. Nothing
  // here sleeps: the input polls wait for the next reading that is due.
  if (detail::mouse_event_due()) {
    const detail::MouseEvent press = m.events.front();
    m.events.pop_front();
    reading.row = press.row;
    reading.column = press.column;
    reading.buttons = press.buttons;
    return reading;
  }
  reading.row = static_cast<std::uint8_t>(m.row);
  reading.column = static_cast<std::uint8_t>(m.column);
  const std::int64_t tick = detail::current_tick();
  if (m.events.empty() && m.held != 0 && tick >= m.held_due_tick) {
    reading.buttons = m.held;
    m.held_due_tick = tick + 1;
  }
  return reading;
}

// ---- the pointer ---------------------------------------------------------------
// These record the pointer's place and look at any time; it is drawn only
// once the terminal has shown it has a mouse.

void place_pointer(int row, int column) {
  detail::State& s = detail::state();
  s.pointer.row = row;
  s.pointer.column = column;
  detail::mark_changed();
}

void set_mouse_mode(int mode) {
  if (mode != kPointerShownMode) return;
  detail::state().pointer.visible = true;
  detail::mark_changed();
}

void define_text_pointer(int kind, std::uint16_t screen_mask, std::uint16_t cursor_mask) {
  if (kind != kSoftwarePointer) return;
  detail::Pointer& p = detail::state().pointer;
  p.screen_mask = screen_mask;
  p.cursor_mask = cursor_mask;
  p.visible = true;
  detail::mark_changed();
}

void hide_pointer() {
  detail::state().pointer.visible = false;
  detail::mark_changed();
}

}  // namespace kit
