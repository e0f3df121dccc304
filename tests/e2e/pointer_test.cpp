// The mouse on the real binary: the pointer's arrow by screen half, clicks
// that scroll or page, the right button that leaves.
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

// ---- mouse
// -------------------------------------------------------------------

// The software pointer on a 25-row screen: an up arrow over rows 0-12, a down
// arrow over 13-24, in the colours of the cell under it with the brightness
// dropped and the colour bits inverted (bright white on black text gives
// black on light grey; the red frame gives cyan on light grey).
struct PointerCase {
  int row;
  const char* glyph;
  int fg;
  int bg;
};
void PrintTo(const PointerCase& pc, std::ostream* out) { *out << "row " << pc.row; }

class Pointer : public ::testing::TestWithParam<std::tuple<PointerCase, TerminalType>> {};

TEST_P(Pointer, ShowsTheArrowOfItsHalf) {
  const PointerCase& pc = std::get<0>(GetParam());
  TempDir dir;
  const std::vector<std::string> lines = make_numbered_lines(60);
  dir.write("notes.txt", join_lines(lines));
  PtySession s(make_args({"notes.txt"}), make_options(25, 80, dir, std::get<1>(GetParam())));
  settle_first_screen(s);
  s.mouse_move(pc.row, 60);
  ASSERT_TRUE(s.settle(100, 10000, true)) << "no pointer drawn";

  Grid screen = draw_main_screen(25, 80, "notes.txt", take_page(lines, 0, 25));
  screen.put(pc.row, 60, pc.glyph);
  expect_screen(s, screen);
  // The whole screen's colours, so that the pointer shows nowhere else.
  Grid fg = draw_main_screen_fg(screen, "notes.txt", '1', 'a', 'f');
  Grid bg(25, 80, "0");
  fg.put(pc.row, 60, std::string(1, "0123456789abcdef"[pc.fg]));
  bg.put(pc.row, 60, std::string(1, "0123456789abcdef"[pc.bg]));
  expect_looks(s, fg, bg);
  quit(s);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, Pointer,
    ::testing::Combine(::testing::Values(PointerCase{5, "▲", 0, 7}, PointerCase{12, "▲", 0, 7},
                                         PointerCase{13, "▼", 0, 7}, PointerCase{24, "▼", 6, 7}),
                       ::testing::ValuesIn(list_terminal_types())),
    [](const auto& tp) {
      return "Row" + std::to_string(std::get<0>(tp.param).row) + "On" +
             format_type_name(std::get<1>(tp.param));
    });

struct Click {
  int row;
  int button;  // 1 left, 3 right, 4 wheel up, 5 wheel down
};

struct ClickCase {
  const char* name;
  std::vector<Click> clicks;
  int first_line;
};
void PrintTo(const ClickCase& c, std::ostream* out) { *out << c.name; }

class Clicks : public ::testing::TestWithParam<std::tuple<ClickCase, TerminalType>> {};

// Clicks and wheel steps on a 100-line file at 80x25, reported in the SGR
// form the program asked for: left in the lower half a line down, in the
// upper half a line up, on the bottom border a page down, on the top border
// a page up; each wheel step three lines.
TEST_P(Clicks, MoveTheViewAsExpected) {
  const ClickCase& cc = std::get<0>(GetParam());
  TempDir dir;
  const std::vector<std::string> lines = make_numbered_lines(100);
  dir.write("notes.txt", join_lines(lines));
  PtySession s(make_args({"notes.txt"}), make_options(25, 80, dir, std::get<1>(GetParam())));
  settle_first_screen(s);
  for (const Click& click : cc.clicks) {
    s.mouse_move(click.row, 60);
    s.mouse_button(click.button, true);
    // A wheel step is one report in xterm, with no release.
    if (click.button < 4) s.mouse_button(click.button, false);
    ASSERT_TRUE(s.settle(200, 10000, true));
  }
  const int row = cc.clicks.back().row;
  Grid screen = draw_main_screen(25, 80, "notes.txt", take_page(lines, cc.first_line, 25));
  screen.put(row, 60, row > 12 ? "▼" : "▲");
  expect_screen(s, screen);
  quit(s);
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, Clicks,
    ::testing::Combine(
        ::testing::Values(ClickCase{"LeftInLowerHalf", {{20, 1}}, 1},
                          ClickCase{"LeftTwiceInLowerHalf", {{20, 1}, {18, 1}}, 2},
                          ClickCase{"LeftInUpperHalfAfterTwoDown", {{20, 1}, {20, 1}, {5, 1}}, 1},
                          ClickCase{"LeftOnBottomBorder", {{24, 1}}, 23},
                          ClickCase{"LeftOnTopBorderAfterPageDown", {{24, 1}, {24, 1}, {0, 1}}, 23},
                          ClickCase{"WheelDown", {{10, 5}}, 3},
                          ClickCase{"WheelDownTwiceThenUp", {{10, 5}, {10, 5}, {10, 4}}, 3}),
        ::testing::ValuesIn(list_terminal_types())),
    name_case_on_type<ClickCase>);

class RightButton : public ::testing::TestWithParam<TerminalType> {};

// The right button leaves exactly as Esc does.
TEST_P(RightButton, Quits) {
  TempDir dir;
  dir.write("notes.txt", join_lines(make_numbered_lines(60)));
  PtySession s(make_args({"notes.txt"}), make_options(25, 80, dir, GetParam()));
  settle_first_screen(s);
  s.mouse_move(10, 30);
  s.mouse_button(3, true);
  s.mouse_button(3, false);
  ASSERT_TRUE(s.wait_exit());
  EXPECT_EQ(s.exit_status(), 0);
  expect_given_back(s);
}

INSTANTIATE_TEST_SUITE_P(Terminals, RightButton, ::testing::ValuesIn(list_terminal_types()),
                         name_type);

// ---- the cursor where it cannot be hidden -------------------------------------

// Terminal types without a way to hide the cursor (no civis; ansi drawn by
// ncurses, the others by the viewer itself): after each
// frame it waits where it hides no text, on the pointer's own cell while the
// pointer is drawn and on the top left corner of the frame before. Each step
// of one session, and the cell (0-based) the cursor then stands on.
struct CursorStep {
  const char* name;
  int motion_row;  // -1: no motion, the first screen
  int motion_col;
  const char* key;  // sent after the motion, "" for none
  int row;
  int col;
};

class CursorWhereItCannotHide : public ::testing::TestWithParam<TerminalType> {};

TEST_P(CursorWhereItCannotHide, StandsOnTheCornerOrThePointer) {
  static const CursorStep kSteps[] = {
      {"the first screen", -1, -1, "", 0, 0},
      {"a motion in the upper half", 12, 40, "", 12, 40},
      {"a motion into the lower half", 20, 60, "", 20, 60},
      {"a line down under the pointer", -1, -1, "\x1bOB", 20, 60},
      {"a motion onto the right side", 7, 79, "", 7, 79},
  };
  TempDir dir;
  dir.write("notes.txt", join_lines(make_numbered_lines(60)));
  PtySession s(make_args({"notes.txt"}), make_options(25, 80, dir, GetParam()));
  settle_first_screen(s);
  ASSERT_TRUE(s.cursor_visible()) << "the terminal type can hide the cursor";
  for (const CursorStep& step : kSteps) {
    if (step.motion_row >= 0) s.mouse_move(step.motion_row, step.motion_col);
    if (*step.key != '\0') s.send(step.key);
    if (step.motion_row >= 0 || *step.key != '\0') {
      ASSERT_TRUE(s.settle(100, 10000, true)) << step.name << ": nothing drawn";
    }
    const std::string where =
        "\x1b[" + std::to_string(step.row + 1) + ";" + std::to_string(step.col + 1) + "R";
    EXPECT_EQ(s.ask("\x1b[6n"), where) << step.name;
  }
  // vt100 and ansi have no alternate screen to give back: only the ending
  // is checked.
  s.send("\x1b");
  ASSERT_TRUE(s.wait_exit());
  EXPECT_EQ(s.exit_status(), 0);
}

INSTANTIATE_TEST_SUITE_P(Terminals, CursorWhereItCannotHide,
                         ::testing::Values(kXtermMono, TerminalType{"vt100", false, false},
                                           TerminalType{"ansi", true, false}),
                         name_type);

}  // namespace
}  // namespace e2e
