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
constexpr int kAnsiOf[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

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

class Attributes : public ::testing::TestWithParam<TerminalType> {};

// Every attribute byte, as the maps the emulator reports, against maps built
// from the colour table above: bright foregrounds as palette 8-15, no bold;
// without colours as expect_looks() has them; blinking where the terminal
// type can blink. Through whichever renderer the terminal type gets.
TEST_P(Attributes, EveryAttributeByteShowsItsColours) {
  SpawnOptions opt;
  use_terminal_type(opt, GetParam());
  PtySession s({find_probe_binary(), "attributes"}, opt);
  start_probe(s);
  EXPECT_EQ(is_painted_by_ncurses(s.pid()), GetParam().ncurses_paints);

  Grid fg(25, 80, ".");
  Grid bg(25, 80, "0");
  Grid blink(25, 80, ".");
  const bool blinks = look_up_offers(GetParam().term).has("blink");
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
      if ((a & 0x80) && blinks) blink.put(row, col, "K");
    }
  }
  expect_looks(s, fg, bg);
  EXPECT_EQ(s.blink_map(), blink.text());
  quit_probe(s);
}

INSTANTIATE_TEST_SUITE_P(Terminals, Attributes, ::testing::ValuesIn(list_terminal_types()),
                         name_type);
INSTANTIATE_TEST_SUITE_P(EightColours, Attributes, ::testing::Values(kXtermSetf8), name_type);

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
  // Bold on a blank cannot be seen: the blanks between the samples may go
  // out in whatever bold pen is at hand.
  std::string bold_shown = s.bold_map();
  const std::string text = s.screen_text();
  for (std::size_t i = 0; i < bold_shown.size(); ++i) {
    if (text[i] == ' ') bold_shown[i] = '.';
  }
  EXPECT_EQ(bold_shown, bold.text());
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

class Glyphs : public ::testing::TestWithParam<TerminalType> {};

// Every byte as its glyph, each in its own cell: no byte is a control
// character to the terminal, none is wide or lost.
TEST_P(Glyphs, EveryByteShowsItsCodePage437Glyph) {
  SpawnOptions opt;
  use_terminal_type(opt, GetParam());
  PtySession s({find_probe_binary(), "glyphs"}, opt);
  start_probe(s);
  Grid expected(25, 80);
  for (int r = 0; r < 8; ++r) {
    ASSERT_EQ(split_glyphs(kCodePage437[r]).size(), 32u) << "table row " << r;
    expected.put(r, 0, kCodePage437[r]);
  }
  EXPECT_EQ(s.screen_text(), expected.text());
  expect_taken_over(s);
  quit_probe(s);
}

INSTANTIATE_TEST_SUITE_P(Terminals, Glyphs, ::testing::ValuesIn(list_terminal_types()), name_type);

}  // namespace
}  // namespace e2e
