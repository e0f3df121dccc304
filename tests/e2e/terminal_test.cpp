// The ncurses backend on its own (through lookat_terminal_probe): how every
// attribute byte and every cell byte reaches a real terminal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e_support.h"
#include "pty_harness.h"

namespace e2e {
namespace {

// PC colour number -> the terminal's palette index for the same colour,
// written out by hand: red, blue, cyan and yellow must not swap.
constexpr int kAnsiOf[16] = {0, 4,  2,  6,  1, 5,  3,  7,
                             8, 12, 10, 14, 9, 13, 11, 15};

// Start the probe and wait for its frame.
void start_probe(PtySession& s) {
  ASSERT_TRUE(s.settle(100, 10000, true)) << "no frame from the probe";
}

void quit_probe(PtySession& s) {
  s.send("q");
  ASSERT_TRUE(s.wait_exit());
  EXPECT_EQ(s.exit_status(), 0);
}

// ---- colours
// -----------------------------------------------------------------

// Every attribute byte, as the maps the emulator reports, against maps built
// from the colour table above: bright foregrounds as palette 8-15, no bold.
TEST(Attributes, EveryAttributeByteShowsItsColours) {
  PtySession s({find_probe_binary(), "attributes"}, SpawnOptions{});
  start_probe(s);

  Grid fg(25, 80, ".");
  Grid bg(25, 80, "0");
  Grid bold(25, 80, ".");
  Grid blink(25, 80, ".");
  const char* digits = "0123456789abcdef";
  for (int a = 0; a < 256; ++a) {
    const int fg_pc = a & 15;
    const std::string f(1, digits[kAnsiOf[fg_pc]]);
    const std::string b(1, digits[kAnsiOf[(a >> 4) & 7]]);
    for (int k = 0; k < 4; ++k) {
      const int row = a / 16;
      const int col = (a % 16) * 5 + k;
      fg.put(row, col, f);
      bg.put(row, col, b);
      if (a & 0x80) blink.put(row, col, "K");
    }
  }
  EXPECT_EQ(s.fg_map(), fg.text());
  EXPECT_EQ(s.bg_map(), bg.text());
  EXPECT_EQ(s.bold_map(), bold.text());
  EXPECT_EQ(s.blink_map(), blink.text());
  quit_probe(s);
}

// A terminal with 8 colours and 64 colour pairs (TERM=xterm): all 8 x 8
// combinations still have their pair, and the bright foregrounds come out
// bold in the colour of their dark form.
TEST(Attributes, BrightForegroundsAreBoldInEightColours) {
  SpawnOptions opt;
  opt.term = "xterm";
  PtySession s({find_probe_binary(), "attributes"}, opt);
  start_probe(s);

  Grid fg(25, 80, ".");
  Grid bg(25, 80, "0");
  Grid bold(25, 80, ".");
  const char* digits = "0123456789abcdef";
  for (int a = 0; a < 256; ++a) {
    const int fg_pc = a & 15;
    for (int k = 0; k < 4; ++k) {
      const int row = a / 16;
      const int col = (a % 16) * 5 + k;
      fg.put(row, col, std::string(1, digits[kAnsiOf[fg_pc & 7]]));
      bg.put(row, col, std::string(1, digits[kAnsiOf[(a >> 4) & 7]]));
      if (fg_pc & 8) bold.put(row, col, "B");
    }
  }
  EXPECT_EQ(s.fg_map(), fg.text());
  EXPECT_EQ(s.bg_map(), bg.text());
  EXPECT_EQ(s.bold_map(), bold.text());
  quit_probe(s);
}

// ---- glyphs
// ------------------------------------------------------------------

// Code page 437, 32 bytes a row, typed out from the PC character set: 0x00,
// 0x20 and 0xFF are blanks, the control bytes are pictographs.
const char* const kCodePage437[8] = {
    " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼",  " !\"#$%&'()*+,-./0123456789:;<=>?",
    "@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_", "`abcdefghijklmnopqrstuvwxyz{|}~⌂",
    "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒ",  "áíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐",
    "└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀",  "αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■ ",
};

// Every byte as its glyph, each in its own cell: no byte is a control
// character to the terminal, none is wide or lost.
TEST(Glyphs, EveryByteShowsItsCodePage437Glyph) {
  PtySession s({find_probe_binary(), "glyphs"}, SpawnOptions{});
  start_probe(s);
  Grid expected(25, 80);
  for (int r = 0; r < 8; ++r) {
    ASSERT_EQ(split_glyphs(kCodePage437[r]).size(), 32u) << "table row " << r;
    expected.put(r, 0, kCodePage437[r]);
  }
  EXPECT_EQ(s.screen_text(), expected.text());
  EXPECT_TRUE(s.alt_screen());
  EXPECT_FALSE(s.cursor_visible());
  quit_probe(s);
}

}  // namespace
}  // namespace e2e
