// The mouse commands through the fake terminal: the pointer's arrows, clicks
// that scroll or page, held buttons, the wheel and the right button.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "filewin/filewin.h"
#include "viewer_harness.h"

namespace {

// xterm's SGR mouse reports; rows and columns 0-based here, 1-based on the wire.
std::string report(int button, int row, int col, char kind) {
  return "\x1b[<" + std::to_string(button) + ";" + std::to_string(col + 1) + ";" +
         std::to_string(row + 1) + kind;
}
std::string move_to(int row, int col = 40) { return report(35, row, col, 'M'); }
std::string press(int button, int row, int col = 40) { return report(button, row, col, 'M'); }
std::string release(int button, int row, int col = 40) { return report(button, row, col, 'm'); }
std::string click(int button, int row, int col = 40) {
  return press(button, row, col) + release(button, row, col);
}
constexpr int LEFT = 0, MIDDLE = 1, RIGHT = 2, WHEEL_UP = 64, WHEEL_DOWN = 65;

std::string numbered(int n) { return numbered_lines(n); }

std::string top_line(const Viewer& v) { return v.page()[0].substr(0, 8); }

using Started = StartedViewer;

// ---- the pointer ---------------------------------------------------------------

TEST(Mouse, PointerIsAnUpArrowAboveTheSplitAndADownArrowBelow) {
  for (int rows : {25, 43, 50}) {
    SCOPED_TRACE(rows);
    Started s(numbered(200), rows);
    const int split = rows / 2;
    const struct {
      int row;
      std::uint8_t glyph;
    } cases[] = {{split, 0x1E}, {split + 1, 0x1F}, {1, 0x1E}, {rows - 2, 0x1F}, {split, 0x1E}};
    for (const auto& c : cases) {
      s.v.type(move_to(c.row, 10));
      const kit::Cell under = s.v.term.cell(c.row, 10);
      EXPECT_EQ(under.ch, c.glyph) << c.row;
      EXPECT_EQ(under.attr, (15 & 0xF7) ^ 0x77) << c.row;  // black on light grey
    }
    // Over the frame (red on black) the colours are inverted the same way.
    s.v.type(move_to(rows - 1, 0));
    EXPECT_EQ(s.v.term.cell(rows - 1, 0).attr, (4 & 0xF7) ^ 0x77);
  }
}

// One input, one frame: the pointer's new cell and the arrow of its half go
// out together, never the old arrow at the new cell first. Each motion from
// a first cell to the next, on 25 rows (split after row 12), the second one
// coming a millisecond later, as a person's does: while the viewer waits.
TEST(Mouse, AMotionIsOneFrameWithItsFinalArrow) {
  const struct {
    int from;
    int to;
    std::uint8_t glyph;
  } cases[] = {{5, 20, 0x1F},  {20, 5, 0x1E}, {12, 13, 0x1F},
               {13, 12, 0x1E}, {5, 6, 0x1E},  {20, 21, 0x1F}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
    Started s(numbered(200), 25);
    s.v.type(move_to(c.from, 30));
    const std::size_t before = s.v.term.frames().size();
    s.v.term.feed_pause(1);
    s.v.type(move_to(c.to, 60));
    ASSERT_EQ(s.v.term.frames().size(), before + 1);
    const std::vector<kit::Cell>& frame = s.v.term.frames().back();
    EXPECT_EQ(frame[std::size_t(c.to) * kit::kColumns + 60].ch, c.glyph);
    EXPECT_NE(frame[std::size_t(c.from) * kit::kColumns + 30].ch, 0x1E);
    EXPECT_NE(frame[std::size_t(c.from) * kit::kColumns + 30].ch, 0x1F);
  }
}

TEST(Mouse, WithoutMouseReportsNothingShows) {
  Started s(numbered(200));
  const std::string screen = s.v.screen();
  s.v.type(keys::DOWN + keys::UP);
  EXPECT_EQ(s.v.screen(), screen);  // no pointer cell anywhere
}

// ---- clicks ---------------------------------------------------------------------

TEST(Mouse, LeftClickScrollsOrPagesByTheRowItIsOn) {
  struct Case {
    const char* what;
    std::vector<std::string> setup;
    int row;
    std::string top_after;
  } cases[] = {
      {"upper half on the first page", {}, 5, "line 0  "},
      {"lower half scrolls down", {}, 13, "line 1  "},
      {"last text row scrolls down", {}, 23, "line 1  "},
      {"bottom row pages forward", {}, 24, "line 23 "},
      {"top row on the first page", {}, 0, "line 0  "},
      {"upper half scrolls up", {keys::PGDN}, 12, "line 22 "},
      {"top row pages back", {keys::PGDN, keys::PGDN}, 0, "line 23 "},
      {"bottom row at the end", {keys::END}, 24, "line 177"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Started s(numbered(200));
    for (const std::string& k : c.setup) s.v.type(k);
    s.v.type(click(LEFT, c.row, 30));
    EXPECT_EQ(top_line(s.v), c.top_after);
  }
}

// The middle button does nothing, nor do the left and right buttons held
// together: pressed one after the other, even in one read, the left's own
// press scrolls its line, and the right one added to it neither quits nor
// scrolls, however long both are held.
TEST(Mouse, OtherButtonsDoNothing) {
  const struct {
    const char* what;
    std::string input;
    const char* top_after;  // from line 23
  } cases[] = {
      {"middle click", click(MIDDLE, 20), "line 23 "},
      {"left, then right with it", press(LEFT, 20) + press(RIGHT, 20), "line 24 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Started s(numbered(200));
    s.v.type(keys::PGDN + move_to(20));
    s.v.type(c.input);
    EXPECT_FALSE(s.v.ended());
    EXPECT_EQ(top_line(s.v), c.top_after);
  }
}

TEST(Mouse, RightClickQuitsLikeEsc) {
  Started s(numbered(200));
  s.v.type(click(RIGHT, 5));
  EXPECT_TRUE(s.v.ended());
  EXPECT_EQ(s.v.status(), 0);
  EXPECT_TRUE(s.v.term.was_closed());
}

TEST(Mouse, HeldButtonScrollsToTheEndAndNoFurther) {
  Started s(numbered(40));
  s.v.term.starve_limit = 400;
  s.v.type(press(LEFT, 20));
  EXPECT_EQ(top_line(s.v), "line 17 ");
  EXPECT_EQ(view.view_state, FILE_END);
  s.v.type(release(LEFT, 20) + press(LEFT, 3));
  EXPECT_EQ(top_line(s.v), "line 0  ");
  EXPECT_EQ(view.view_state, FILE_START);
}

TEST(Mouse, WheelScrollsThreeLinesPerStep) {
  Started s(numbered(200));
  s.v.type(press(WHEEL_DOWN, 5) + press(WHEEL_DOWN, 5));
  EXPECT_EQ(top_line(s.v), "line 6  ");
  s.v.type(press(WHEEL_UP, 20));
  EXPECT_EQ(top_line(s.v), "line 3  ");
}

// The pause after a page only follows a page the mouse actually painted.
TEST(Mouse, WaitFollowsOnlyAPaintedMousePage) {
  struct Case {
    const char* what;
    std::vector<std::string> setup;
    int row;
    bool waits;
  } cases[] = {
      {"page forward", {}, 24, true},
      {"page back", {keys::PGDN, keys::PGDN}, 0, true},
      {"top row on the first page", {}, 0, false},
      {"page back onto the first page", {keys::PGDN}, 0, false},
      {"page forward onto the last page",
       {keys::PGDN, keys::PGDN, keys::PGDN, keys::PGDN, keys::PGDN, keys::PGDN, keys::PGDN},
       24,
       false},
      {"bottom row at the end", {keys::END}, 24, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Started s(numbered(200));
    for (const std::string& k : c.setup) s.v.type(k);
    const std::int64_t slept = s.v.term.slept_us();
    s.v.type(click(LEFT, c.row));
    const std::int64_t waited = s.v.term.slept_us() - slept;
    if (c.waits) {
      EXPECT_GE(waited, 2 * 54925);  // two to three tick periods
      EXPECT_LE(waited, 3 * 54926);
    } else {
      EXPECT_EQ(waited, 0);
    }
  }
}

}  // namespace
