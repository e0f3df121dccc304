// How the PC's 256 attribute bytes show on a terminal: attributes, and the
// colour pair with its colours. Both renderers draw with the same looks.
#pragma once

namespace kit {

// How one PC attribute byte shows on the terminal: its attributes, and the
// colour pair with the colours that pair shows (all 0 without colours).
struct Look {
  bool bold = false;
  bool blink = false;
  bool reverse = false;
  short pair = 0;
  short fg = 0;
  short bg = 0;
  // A blank in it shows nothing but its background, and erasing or
  // scrolling in with it as the pen gives the same cell on a terminal whose
  // erases take the pen's background. Bold may: it brightens or thickens a
  // glyph, and a blank has none. Blink may not (a console may show it as a
  // bright background), nor reverse video.
  bool shows_blank_as_background() const { return !blink && !reverse; }
  bool has_same_attributes(const Look& o) const {
    return bold == o.bold && blink == o.blink && reverse == o.reverse;
  }
};

// The colours a terminal can show as foregrounds for the kit: 16 (bright
// ones as colours 8-15), 8 (bright ones as bold) or 0 (none), from the
// colours and pairs it has.
int choose_palette(int colours, int pairs);

class Looks {
 public:
  // The looks of all 256 attribute bytes for a palette of 16, 8 or 0.
  // Light grey on black is pair 0, the other pairs are numbered around it
  // (key ^ 7), so a 64-pair terminal has room for all 8 x 8. Without
  // colours, brightness is bold and any background reverse, so that boxes
  // and the pointer still stand out.
  void set_up(int palette);
  int palette() const { return palette_; }
  const Look& of(int attr) const { return looks_[attr]; }

 private:
  Look looks_[256];
  int palette_ = 0;
};

}  // namespace kit
