// The looks of the PC attributes on a terminal.
#include "kit/backend/looks.h"

namespace kit {

namespace {

// PC colour order (blue = 1, red = 4) to ANSI order (red = 1, blue = 4); the
// brightness bit stays where it is.
int map_pc_colour_to_ansi(int pc) {
  return (((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2)) + (pc & 8);
}

}  // namespace

int choose_palette(int colours, int pairs) {
  if (colours >= 16 && pairs >= 16 * 8) return 16;
  if (colours >= 8 && pairs >= 8 * 8) return 8;
  return 0;
}

void Looks::set_up(int palette) {
  palette_ = palette;
  for (int attr = 0; attr < 256; ++attr) {
    const int fg = map_pc_colour_to_ansi(attr & 0x0F);
    const int bg = map_pc_colour_to_ansi((attr >> 4) & 0x07);
    Look& look = looks_[attr];
    look = Look{};
    look.blink = (attr & 0x80) != 0;
    if (palette_ != 0) {
      const int shown_fg = palette_ == 16 ? fg : fg & 7;
      if (palette_ == 8 && (fg & 8)) look.bold = true;
      const int key = bg * palette_ + shown_fg;  // light grey on black: 7
      look.pair = static_cast<short>(key ^ 7);
      look.fg = static_cast<short>(shown_fg);
      look.bg = static_cast<short>(bg);
    } else {
      if (fg & 8) look.bold = true;
      if (bg != 0) look.reverse = true;
    }
  }
}

}  // namespace kit
