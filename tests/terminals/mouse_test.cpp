// The mouse in a real terminal, pressed and released through the X server with
// a person's times between: clicks in each half and on each border, held
// clicks, a held button, the wheel, and the error box that none of them ends.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "support.h"

namespace terminals {
namespace {

constexpr int kLines = 100;
constexpr int kColumn = 60;  // where every click lands

// ---- clicks and the wheel ------------------------------------------------------

struct Step {
  enum Kind { kClick, kWheel, kKey } kind;
  int row;          // kClick, kWheel
  int held_ms;      // kClick: between press and release; kWheel: 4 or 5
  const char* key;  // kKey
};

Step click(int row, int held_ms) { return {Step::kClick, row, held_ms, nullptr}; }
Step wheel(int row, int button) { return {Step::kWheel, row, button, nullptr}; }
Step key(const char* keysym) { return {Step::kKey, -1, 0, keysym}; }

struct ClickCase {
  const char* name;
  std::vector<Step> steps;
  int first_line;  // the line on row 1 after them
};

void PrintTo(const ClickCase& c, std::ostream* os) { *os << c.name; }

class Clicks : public ::testing::TestWithParam<ClickCase> {};

// A click of any length a person gives (well under a third of a second)
// scrolls one line on a text row and pages once on a border row; a wheel
// step scrolls three lines. The page is waited for after each step, so that
// one that did too much shows there.
TEST_P(Clicks, MoveTheViewAsAClickShould) {
  SKIP_WITHOUT_X_TOOLS();
  const ClickCase& cc = GetParam();
  Viewing v(kLines);
  TerminalSession& s = v.session();
  ASSERT_TRUE(v.wait_page(0));
  int row = -1;
  for (const Step& st : cc.steps) {
    if (st.kind == Step::kClick) s.click(st.row, kColumn, 1, st.held_ms);
    if (st.kind == Step::kWheel) s.wheel(st.row, kColumn, st.held_ms);
    if (st.kind == Step::kKey) s.key(st.key);
    if (st.kind != Step::kKey) row = st.row;
  }
  ASSERT_TRUE(v.wait_page(cc.first_line, row, kColumn));
  s.key("Escape");
  EXPECT_EQ(s.wait_status(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Mouse, Clicks,
    ::testing::Values(
        ClickCase{"QuickInLowerHalf", {click(20, 0)}, 1},
        ClickCase{"QuickTwiceInLowerHalf", {click(20, 0), click(18, 0)}, 2},
        ClickCase{"Held100msInLowerHalf", {click(20, 100)}, 1},
        ClickCase{"Held200msInLowerHalf", {click(20, 200)}, 1},
        ClickCase{"QuickInUpperHalf", {key("Next"), click(5, 0)}, 22},
        ClickCase{"Held100msInUpperHalf", {key("Next"), click(5, 100)}, 22},
        ClickCase{"Held200msInUpperHalf", {key("Next"), click(5, 200)}, 22},
        ClickCase{"OnBottomBorder", {click(24, 100)}, 23},
        ClickCase{"QuickOnBottomBorder", {click(24, 0)}, 23},
        ClickCase{"Held200msOnBottomBorder", {click(24, 200)}, 23},
        ClickCase{"OnTopBorder", {click(24, 100), click(24, 100), click(0, 100)}, 23},
        // Down to the bottom first: the pointer's arrow changes as it
        // crosses the screen's middle, and a pointer that never has keeps
        // the start-up's blank shape.
        ClickCase{"QuickOnTopBorder", {click(24, 100), click(24, 100), click(0, 0)}, 23},
        ClickCase{"Held200msOnTopBorder", {click(24, 200), click(24, 200), click(0, 200)}, 23},
        ClickCase{"WheelDown", {wheel(10, 5)}, 3},
        ClickCase{"WheelDownTwiceThenUp", {wheel(10, 5), wheel(10, 5), wheel(10, 4)}, 3}),
    [](const auto& tp) { return std::string(tp.param.name); });

// ---- holding the button ----------------------------------------------------------

// Held for a second on a text row the view scrolls on by lines, more than
// a click's one and less than a page; the release ends it.
TEST(HeldButton, ScrollsByLinesForAsLongAsItIsHeld) {
  SKIP_WITHOUT_X_TOOLS();
  Viewing v(kLines);
  TerminalSession& s = v.session();
  ASSERT_TRUE(v.wait_page(0));
  s.click(20, kColumn, 1, 1000);
  // Settled once the view has stayed put for well over a tick, the pace of
  // a held button's readings: a terminal read back in under a millisecond
  // (VTE, kitty) shows the same view twice between two readings.
  int first = -1;
  Clock::time_point since = Clock::now();
  ASSERT_TRUE(s.wait_until([&](const std::string&) {
    const int now_first = v.find_first_line();
    if (now_first != first) {
      first = now_first;
      since = Clock::now();
      return false;
    }
    return first >= 0 && Clock::now() - since >= std::chrono::milliseconds(300);
  }));
  EXPECT_GT(first, 5) << "a held button scrolled no more than a click";
  EXPECT_LT(first, 23) << "a held button raced past a page in a second";
  ASSERT_TRUE(v.wait_page(first, 20, kColumn));
  s.key("Escape");
  EXPECT_EQ(s.wait_status(), 0);
}

// ---- the error box ---------------------------------------------------------------

// Clicks and wheel steps leave the box up; a key then ends the program with
// status 1.
TEST(ErrorBox, StaysUpUnderClicksAndTheWheel) {
  SKIP_WITHOUT_X_TOOLS();
  TempDir dir;
  TerminalSession s({LOOKAT_BINARY, "missing.txt"}, dir.path(), TerminalOptions{});
  const Grid box = draw_error_box(25, 80,
                                  ErrorBoxTexts{"┤  ERROR  ├", "Unable to Open the file",
                                                "'missing.txt'", "┤ Press any key to Return ├"});
  ASSERT_TRUE(expect_screen(s, box));
  s.click(12, 40, 1, 100);
  s.click(20, 70, 1, 0);
  s.wheel(12, 40, 5);
  s.wheel(12, 40, 4);
  // A key after them all: had any ended the box, the status would not wait
  // for it.
  ASSERT_TRUE(s.wait_until([&](const std::string& text) {
    return text.find("Unable to Open the file") != std::string::npos;
  }));
  EXPECT_EQ(s.wait_status(300), -1) << "the mouse ended the error box";
  s.key("x");
  EXPECT_EQ(s.wait_status(), 1);
}

}  // namespace
}  // namespace terminals
