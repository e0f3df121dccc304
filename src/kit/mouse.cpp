// The mouse: xterm reports folded into a PC mouse driver's view (pointer
// cell, button bits), readings paced to the clock tick while a button is
// held, the wheel as arrow keys, and the software text pointer.
#include <algorithm>

#include "kit/internal.h"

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
constexpr KeyWord kUpKey = 0x4800;
constexpr KeyWord kDownKey = 0x5000;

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

void apply_mouse_report(const MouseReport& report) {
  State& s = state();
  Mouse& m = s.mouse;
  m.present = true;
  ++m.reports;
  m.row = std::clamp(report.y - 1, 0, std::max(s.rows - 1, 0));
  m.column = std::clamp(report.x - 1, 0, kColumns - 1);
  // The pointer follows the mouse; place_pointer() only moves it until here.
  s.pointer.row = m.row;
  s.pointer.column = m.column;
  mark_changed();

  const int code = report.code;
  const int button = code & 3;
  if (code & kExtraButtonsFlag) return;
  if (code & kWheelFlag) {
    if (!report.release && (button == 0 || button == 1)) {
      for (int i = 0; i < kKeysPerWheelStep; ++i) push_key(button == 0 ? kUpKey : kDownKey);
    }
    return;
  }
  if (code & kMotionFlag) return;
  if (button == kNoButton) {
    m.held = 0;  // the X10 form's release, which does not say of which button
  } else if (report.release) {
    m.held &= static_cast<std::uint8_t>(~kit_button(button));
  } else {
    m.held |= kit_button(button);
    m.latched |= kit_button(button);
  }
}

bool mouse_button_down() {
  const Mouse& m = state().mouse;
  return (m.held | m.latched) != 0;
}

}  // namespace detail

// ---- reading -----------------------------------------------------------------

MouseState read_mouse() {
  detail::State& s = detail::state();
  MouseState reading;
  if (!s.started) return reading;
  detail::catch_up_with_input();
  detail::Mouse& m = s.mouse;
  // A held button gives one new reading per tick, so that holding it scrolls
  // at the PC's pace however fast the machine polls.
  if (detail::mouse_button_down() && m.last_read_held &&
      m.last_read_tick == detail::current_tick()) {
    detail::present_if_changed();
    detail::sleep_until_tick(m.last_read_tick + 1);
    detail::take_available_input();
  }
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

// Mode 3 shows the pointer; the other modes of a PC kit have no meaning here.
void set_mouse_mode(int mode) {
  if (mode != 3) return;
  detail::state().pointer.visible = true;
  detail::mark_changed();
}

// Kind 0, the software text pointer, is the only kind a terminal can show.
void define_text_pointer(int kind, std::uint16_t screen_mask,
                         std::uint16_t cursor_mask) {
  if (kind != 0) return;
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
