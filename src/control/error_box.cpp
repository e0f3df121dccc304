// The error box: a tone, a centred shadowed box with a title, two message
// lines and a footer, and a wait for any key.
#include <algorithm>

#include "control/control.h"
#include "display/display.h"
#include "kit/kit.h"

namespace {

constexpr int BOX_LEFT = 20;
constexpr int BOX_RIGHT = 60;
constexpr int BOX_HEIGHT = 6;
constexpr int CENTRE = 40;
constexpr int TONE_DIVISOR = 2500;  // about 477 Hz on a PC speaker
constexpr int TONE_TICKS = 2;
constexpr kit::Attr SHADOW = 8;  // dark grey on black

// Long texts start no further left than column 0; the kit cuts them at 79.
void print_centred(int row, const std::string& text, std::uint16_t colour) {
  const int col = std::max(0, CENTRE - static_cast<int>(text.size() / 2));
  kit::print_at(row, col, attr_of(colour), text);
}

}  // namespace

void show_error_box(const std::string& first, const std::string& second, const std::string& title,
                    const std::string& footer) {
  kit::beep(TONE_DIVISOR, TONE_TICKS);
  const int top = (kit::screen_rows() - BOX_HEIGHT) / 2;
  // Without a box (the kit out of memory) the texts still show, and there is
  // nothing to close.
  const bool opened =
      kit::open_window(top, BOX_LEFT, top + BOX_HEIGHT - 1, BOX_RIGHT, kit::kSingleLineFrame,
                       attr_of(frame_colour), attr_of(text_colour));
  if (opened) {
    kit::set_shadow(true, SHADOW);
    kit::set_title(title, kit::kTitleCentred, attr_of(title_colour));
  }
  print_centred(top + BOX_HEIGHT - 1, footer, title_colour);
  print_centred(top + 2, first, text_colour);
  print_centred(top + 3, second, text_colour);
  // Each poll sleeps until input comes (the box reads no mouse, so nothing
  // else is ever due): the loop only goes round for input that is no key.
  while (!kit::wait_for_input()) {
  }
  kit::discard_input();
  if (opened) kit::close_window();
}
