// The mouse commands: the pointer's arrow by screen half, clicks that scroll
// or page, and the right button that quits.
#include "commands/commands.h"
#include "filewin/filewin.h"
#include "kit/key_words.h"
#include "kit/kit.h"

std::uint16_t last_mouse_row = 0;

namespace {

// A mouse event code: the high byte tags it as one, the low byte is a base
// plus the button bits held.
constexpr std::uint16_t EVENT_TAG = 0xD4;
constexpr std::uint16_t EVENT_BUTTONS_BASE = 0x30;
constexpr std::uint16_t EVENT_BASE = EVENT_TAG << 8 | EVENT_BUTTONS_BASE;
constexpr std::uint16_t LEFT_ALONE = EVENT_BASE + kit::kLeftButton;
constexpr std::uint16_t RIGHT_ALONE = EVENT_BASE + kit::kRightButton;
constexpr std::uint16_t UP_ARROW = 0x771E;
constexpr std::uint16_t DOWN_ARROW = 0x771F;

// The pointer's row of the latest reading, for dispatch_mouse.
kit::MouseState latest;

bool in_lower_half(int row) { return row > view.rows / 2; }

}  // namespace

void reset_commands_for_tests() {
  last_mouse_row = 0;
  latest = kit::MouseState{};
}

void poll_mouse() {
  latest = kit::read_mouse();
  const std::uint16_t code = latest.buttons ? EVENT_BASE + latest.buttons : 0;
  if (latest.row != last_mouse_row) {
    kit::define_text_pointer(kit::kSoftwarePointer, POINTER_SCREEN_MASK,
                             in_lower_half(latest.row) ? DOWN_ARROW : UP_ARROW);
  }
  last_mouse_row = latest.row;
  if (code != 0) dispatch_mouse(code);
}

// The column plays no part: the frame's sides act by their row alone.
void dispatch_mouse(std::uint16_t code) {
  if (code == LEFT_ALONE) {
    const int row = latest.row;
    if (row == 0) {
      dispatch_key(MOUSE_PAGE_UP);
    } else if (row == view.rows - 1) {
      dispatch_key(MOUSE_PAGE_DOWN);
    } else {
      kit::push_key(in_lower_half(row) ? kit::key::kDown : kit::key::kUp);
    }
  } else if (code == RIGHT_ALONE) {
    kit::push_key(kit::key::kEsc);
  }
}
