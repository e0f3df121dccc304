// The lookat binary on a pseudo-terminal: what a user sees on its first
// screen and as the keys move the view.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "e2e_support.h"
#include "pty_harness.h"

namespace e2e {
namespace {

// ---- the first screen
// --------------------------------------------------------

struct Size {
  int rows;
  int cols;
};
void PrintTo(const Size& size, std::ostream* out) { *out << size.cols << "x" << size.rows; }

class FirstScreen : public ::testing::TestWithParam<std::tuple<Size, TerminalType>> {};

// Frame over columns 0-79 and every row (255 at most), title centred on the
// top border, the file from row 1; red frame, bright green title, bright
// white text, all on black; anything right of column 79 or below row 254
// blank. Drawn by the renderer the terminal type calls for.
TEST_P(FirstScreen, ShowsTheFramedFileInItsColours) {
  const Size size = std::get<0>(GetParam());
  const TerminalType& type = std::get<1>(GetParam());
  TempDir dir;
  const std::vector<std::string> lines = make_numbered_lines(300);
  dir.write("notes.txt", join_lines(lines));
  PtySession s(make_args({"notes.txt"}), make_options(size.rows, size.cols, dir, type));
  settle_first_screen(s);
  EXPECT_EQ(is_painted_by_ncurses(s.pid()), type.ncurses_paints);

  const Grid screen =
      draw_main_screen(size.rows, size.cols, "notes.txt", take_page(lines, 0, size.rows));
  expect_screen(s, screen);
  expect_looks(s, draw_main_screen_fg(screen, "notes.txt", '1', 'a', 'f'),
               Grid(size.rows, size.cols, "0"));
  expect_taken_over(s);
  EXPECT_EQ(s.bells(), 0);
  quit(s);
}

INSTANTIATE_TEST_SUITE_P(Sizes, FirstScreen,
                         ::testing::Combine(::testing::Values(Size{24, 80}, Size{25, 80},
                                                              Size{43, 80}, Size{50, 80},
                                                              Size{40, 120}, Size{260, 80}),
                                            ::testing::ValuesIn(list_terminal_types())),
                         [](const auto& tp) {
                           const Size size = std::get<0>(tp.param);
                           return std::to_string(size.cols) + "x" + std::to_string(size.rows) +
                                  "On" + format_type_name(std::get<1>(tp.param));
                         });

// Colours from the command line, in PC numbering: 14 yellow, 1 blue, 15
// bright white; 0x1E is yellow on blue.
struct ColourCase {
  const char* name;
  std::vector<std::string> colours;  // text, frame, title
  char text_fg, frame_fg, title_fg, text_bg;
};
void PrintTo(const ColourCase& c, std::ostream* out) { *out << c.name; }

class Colours : public ::testing::TestWithParam<std::tuple<ColourCase, TerminalType>> {};

TEST_P(Colours, CommandLineColoursReachTheTerminal) {
  const ColourCase& cc = std::get<0>(GetParam());
  TempDir dir;
  const std::vector<std::string> lines = make_numbered_lines(30);
  dir.write("notes.txt", join_lines(lines));
  std::vector<std::string> args = {"notes.txt"};
  args.insert(args.end(), cc.colours.begin(), cc.colours.end());
  PtySession s(make_args(args), make_options(25, 80, dir, std::get<1>(GetParam())));
  settle_first_screen(s);

  const Grid screen = draw_main_screen(25, 80, "notes.txt", take_page(lines, 0, 25));
  expect_screen(s, screen);
  Grid bg(25, 80, "0");
  bg.fill(1, 1, 23, 78, std::string(1, cc.text_bg));
  expect_looks(s, draw_main_screen_fg(screen, "notes.txt", cc.frame_fg, cc.title_fg, cc.text_fg),
               bg);
  quit(s);
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, Colours,
    ::testing::Combine(
        ::testing::Values(ColourCase{"YellowBlueWhite", {"14", "1", "15"}, 'b', '4', 'f', '0'},
                          ColourCase{"CyanRedBrown", {"3", "12", "6"}, '6', '9', '3', '0'},
                          ColourCase{"YellowOnBlue", {"30", "4", "10"}, 'b', '1', 'a', '4'}),
        ::testing::ValuesIn(list_terminal_types())),
    name_case_on_type<ColourCase>);

// ---- keys
// --------------------------------------------------------------------

struct KeyCase {
  const char* name;
  std::vector<VTermKey> keys;
  int first_line;  // index of the file line on row 1 afterwards
};
void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.name; }

class Keys : public ::testing::TestWithParam<std::tuple<KeyCase, TerminalType>> {};

// A 100-line file at 80x25 (23 lines a page; the last page starts at line
// index 77). Keys come as the emulator encodes them in the modes the program
// asked for, so the keypad arrives in application mode.
TEST_P(Keys, MoveTheViewAsExpected) {
  const KeyCase& kc = std::get<0>(GetParam());
  TempDir dir;
  const std::vector<std::string> lines = make_numbered_lines(100);
  dir.write("notes.txt", join_lines(lines));
  PtySession s(make_args({"notes.txt"}), make_options(25, 80, dir, std::get<1>(GetParam())));
  settle_first_screen(s);
  for (VTermKey key : kc.keys) {
    s.press(key);
    ASSERT_TRUE(s.settle(100, 10000, true)) << "no change after a key";
  }
  expect_screen(s, draw_main_screen(25, 80, "notes.txt", take_page(lines, kc.first_line, 25)));
  quit(s);
}

INSTANTIATE_TEST_SUITE_P(
    Moves, Keys,
    ::testing::Combine(
        ::testing::Values(KeyCase{"Down", {VTERM_KEY_DOWN}, 1},
                          KeyCase{"DownTwice", {VTERM_KEY_DOWN, VTERM_KEY_DOWN}, 2},
                          KeyCase{"PageDown", {VTERM_KEY_PAGEDOWN}, 23},
                          KeyCase{"PageDownFour",
                                  {VTERM_KEY_PAGEDOWN, VTERM_KEY_PAGEDOWN, VTERM_KEY_PAGEDOWN,
                                   VTERM_KEY_PAGEDOWN},
                                  77},
                          KeyCase{"End", {VTERM_KEY_END}, 77},
                          KeyCase{"UpAfterEnd", {VTERM_KEY_END, VTERM_KEY_UP}, 76},
                          KeyCase{"PageUpAfterEnd", {VTERM_KEY_END, VTERM_KEY_PAGEUP}, 54},
                          KeyCase{"HomeAfterPageDown", {VTERM_KEY_PAGEDOWN, VTERM_KEY_HOME}, 0},
                          KeyCase{"Keypad2", {VTERM_KEY_KP_2}, 1},
                          KeyCase{"Keypad3", {VTERM_KEY_KP_3}, 23},
                          KeyCase{"Keypad1", {VTERM_KEY_KP_1}, 77},
                          KeyCase{"Keypad8AfterEnd", {VTERM_KEY_END, VTERM_KEY_KP_8}, 76},
                          KeyCase{"Keypad9AfterEnd", {VTERM_KEY_END, VTERM_KEY_KP_9}, 54},
                          KeyCase{"Keypad7AfterPageDown", {VTERM_KEY_PAGEDOWN, VTERM_KEY_KP_7}, 0}),
        ::testing::ValuesIn(list_terminal_types())),
    name_case_on_type<KeyCase>);

class Scrolling : public ::testing::TestWithParam<TerminalType> {};

// One line down or up reaches the terminal as a region scroll plus the one
// new row, not as a repaint of the page.
TEST_P(Scrolling, OneLineMoveIsARegionScroll) {
  TempDir dir;
  const std::vector<std::string> lines = make_numbered_lines(100);
  dir.write("notes.txt", join_lines(lines));
  PtySession s(make_args({"notes.txt"}), make_options(25, 80, dir, GetParam()));
  settle_first_screen(s);
  const std::size_t page_bytes = s.bytes_received();

  struct Step {
    VTermKey key;
    int first_line;
  };
  for (const Step step :
       {Step{VTERM_KEY_DOWN, 1}, Step{VTERM_KEY_DOWN, 2}, Step{VTERM_KEY_UP, 1}}) {
    const int scrolls = s.scrolls();
    const std::size_t before = s.bytes_received();
    s.press(step.key);
    ASSERT_TRUE(s.settle(100, 10000, true));
    EXPECT_GT(s.scrolls(), scrolls) << "the emulator saw no scroll";
    EXPECT_LT(s.bytes_received() - before, page_bytes / 4) << "a one-line move wrote nearly a page";
    expect_screen(s, draw_main_screen(25, 80, "notes.txt", take_page(lines, step.first_line, 25)));
  }
  quit(s);
}

// Runs of one character (rules of dashes) go out as the character and a
// repeat count where the viewer draws a terminal that has one: they must
// still show whole, up to the last text column and beside the frame, and
// there cost far less than their glyphs (ncurses repeats no frame glyphs,
// and is not held to that).
TEST_P(Scrolling, RunsOfOneCharacterShowWholeAndCostLittle) {
  TempDir dir;
  std::vector<std::string> lines;
  for (int width : {78, 77, 76, 2, 1, 40}) lines.push_back(std::string(width, '-'));
  for (int i = 0; i < 14; ++i) lines.push_back(std::string(78 - i, '='));
  lines.push_back("a" + std::string(70, 'b') + "cc");
  lines.push_back(std::string(78, '-'));
  lines.push_back("end");
  lines.push_back("after the first page");
  dir.write("rules.txt", join_lines(lines));
  PtySession s(make_args({"rules.txt"}), make_options(25, 80, dir, GetParam()));
  settle_first_screen(s);
  expect_screen(s, draw_main_screen(25, 80, "rules.txt", take_page(lines, 0, 25)));
  std::size_t glyph_bytes = 0;
  for (int i = 0; i < 23; ++i) glyph_bytes += lines[std::size_t(i)].size();
  if (!GetParam().ncurses_paints && look_up_offers(GetParam().term).has("rep")) {
    EXPECT_LT(s.bytes_received(), glyph_bytes) << "runs went out glyph by glyph";
  }
  s.press(VTERM_KEY_DOWN);
  ASSERT_TRUE(s.settle(100, 10000, true));
  expect_screen(s, draw_main_screen(25, 80, "rules.txt", take_page(lines, 1, 25)));
  quit(s);
}

// A scroll brings in a row whose text is the one that row showed before it:
// the row must still be drawn, not taken for unchanged (a scroll leaves it
// blank on the terminal), down and up. The first line and an odd one on line
// 24 make each move change the page: down to 1 brings in a bottom row like
// the one it replaces, up from 2 a top row like the one it replaces.
TEST_P(Scrolling, RowsLikeTheOnesBeforeThemShowAfterAScroll) {
  TempDir dir;
  std::vector<std::string> lines(60, "the same line again");
  lines[0] = "the first line";
  lines[24] = "an odd line";
  dir.write("same.txt", join_lines(lines));
  PtySession s(make_args({"same.txt"}), make_options(25, 80, dir, GetParam()));
  settle_first_screen(s);
  for (const auto& [key, first] :
       {std::pair{VTERM_KEY_DOWN, 1}, std::pair{VTERM_KEY_DOWN, 2}, std::pair{VTERM_KEY_UP, 1}}) {
    SCOPED_TRACE("first line " + std::to_string(first));
    s.press(key);
    ASSERT_TRUE(s.settle());
    expect_screen(s, draw_main_screen(25, 80, "same.txt", take_page(lines, first, 25)));
  }
  quit(s);
}

INSTANTIATE_TEST_SUITE_P(Terminals, Scrolling, ::testing::ValuesIn(list_terminal_types()),
                         name_type);

}  // namespace
}  // namespace e2e
