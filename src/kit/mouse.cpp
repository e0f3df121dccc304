// The mouse: xterm reports folded into a PC mouse driver's view (pointer
// cell, button bits), readings paced to the clock tick while a button is
// held, the wheel as arrow keys for a program that reads the mouse, and the
// software text pointer.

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

// Kit button bits: bit 0 left, bit 1 right, bit 2 middle.
constexpr std::uint8_t kLeft = 1;
constexpr std::uint8_t kRight = 2;
constexpr std::uint8_t kMiddle = 4;

// Keys one wheel step gives, like xterm's alternate-scroll mode.
constexpr int kKeysPerWheelStep = 3;

std::uint8_t kit_button(int xterm_button) {
  switch (xterm_button) {
    case 0:
      return kLeft;
    case 1:
      return kMiddle;
    case 2:
      return kRight;
    default:
      return 0;
  }
}

}  // namespace

// The mouse lives on the kit's screen: a terminal grown since start-up
// reports cells the kit has not got. Such a report leaves the pointer where
// it was and presses nothing, but a release there still releases, so that a
// button let go off the screen does not stay held.
void apply_mouse_report(const MouseReport& report) {
  State& s = state();
  Mouse& m = s.mouse;
  if (!m.present) mark_changed();  // the pointer may show from now on
  m.present = true;
  ++m.reports;
  const int row = report.y - 1;
  const int column = report.x - 1;
  const bool on_screen = row >= 0 && row < s.rows && column >= 0 && column < kColumns;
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
  if (code & kWheelFlag) {
    if (on_screen && !report.release && (button == 0 || button == 1) &&
        m.wheel_step_count < Mouse::kMostWheelSteps) {
      m.wheel_steps[m.wheel_step_count++] = button == 1;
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
    m.latched |= kit_button(button);
  }
}

bool mouse_button_down() {
  const Mouse& m = state().mouse;
  return (m.held | m.latched) != 0;
}

bool mouse_reading_due() {
  return mouse_button_down() || state().mouse.wheel_step_count > 0;
}

void drop_wheel_steps() { state().mouse.wheel_step_count = 0; }

namespace {

// Each waiting wheel step as its three arrow keys, in the order the steps
// came; keys that find the queue full are dropped like any pushed key.
void push_wheel_keys() {
  Mouse& m = state().mouse;
  for (int i = 0; i < m.wheel_step_count; ++i) {
    for (int k = 0; k < kKeysPerWheelStep; ++k) push_key(m.wheel_steps[i] ? key::kDown : key::kUp);
  }
  m.wheel_step_count = 0;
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
  // frame.
  detail::push_wheel_keys();
  detail::catch_up_with_input();
  detail::Mouse& m = s.mouse;
  m.read_since_test = true;
  // A held button gives one new reading per tick, so that holding it scrolls
  // at the PC's pace however fast the machine polls.
  if (detail::mouse_button_down() && m.last_read_held &&
      m.last_read_tick == detail::current_tick()) {
    detail::present_if_changed();
    detail::sleep_until_tick(m.last_read_tick + 1);
    detail::take_available_input();
  }
  // The wheel scrolls only a program that reads the mouse: the viewer does,
  // the error box, which waits for a key, does not.
  detail::push_wheel_keys();
  if (!m.present) return reading;
  reading.row = static_cast<std::uint8_t>(m.row);
  reading.column = static_cast<std::uint8_t>(m.column);
  reading.buttons = static_cast<std::uint8_t>(m.held | m.latched);
  m.latched = 0;
  m.last_read_held = reading.buttons != 0;
  m.last_read_tick = detail::current_tick();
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

void define_text_pointer(int kind, std::uint16_t screen_mask,
                         std::uint16_t cursor_mask) {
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
