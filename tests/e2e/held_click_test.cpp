// The mouse at a person's pace on the real binary: a click held as long as a
// hand holds it scrolls one line or pages once, clicks whose reports arrive
// together each count, a button held on scrolls at the tick's pace and stops
// at its release, Esc is heard while a button is held and beside a mouse
// report, and the pointer leaves the screen with the mouse.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "e2e_support.h"
#include "pty_harness.h"

namespace e2e {
namespace {

// ---- helpers -----------------------------------------------------------------

// The 0-based index of the file line on row 1 ("│Line 024 ..." is 23).
int find_first_line(const PtySession& s) {
  const std::string row = s.row_text(1);
  const std::size_t at = row.find("Line ");
  return at == std::string::npos ? -1 : std::atoi(row.c_str() + at + 5) - 1;
}

// Left button down at (row, 60), let go held_ms later, as two writes. The
// time between them is measured, so that a late wake-up of the test itself
// shows in the failure.
std::int64_t hold_left(PtySession& s, int row, int held_ms) {
  s.mouse_move(row, 60);
  const auto pressed = std::chrono::steady_clock::now();
  s.mouse_button(1, true);
  std::this_thread::sleep_until(pressed + std::chrono::milliseconds(held_ms));
  s.mouse_button(1, false);
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               pressed)
      .count();
}

// A 1000-line file at 80x25, its first screen shown.
struct Viewing {
  Viewing() : lines(make_numbered_lines(1000)) { dir.write("notes.txt", join_lines(lines)); }
  TempDir dir;
  std::vector<std::string> lines;
};

// ---- a click is one line or one page ---------------------------------------------

struct HoldCase {
  const char* name;
  int row;
  int held_ms;
  int first_line;  // after the click, from line 46 (two pages down)
};
void PrintTo(const HoldCase& c, std::ostream* out) { *out << c.name; }

class HeldClick : public ::testing::TestWithParam<HoldCase> {};

// Whatever a hand holds a click for, under the repeat delay, is one line up
// or down on a text row, one page on a border row.
TEST_P(HeldClick, ScrollsOneLineOrPagesOnce) {
  const HoldCase& hc = GetParam();
  Viewing v;
  PtySession s(make_args({"notes.txt"}), make_options(25, 80, v.dir));
  settle_first_screen(s);
  s.mouse_move(5, 60);  // the pointer takes its arrow once it has left row 0
  s.press(VTERM_KEY_PAGEDOWN);
  s.press(VTERM_KEY_PAGEDOWN);
  ASSERT_TRUE(s.wait_until([&] { return find_first_line(s) == 46; }));
  const std::int64_t held = hold_left(s, hc.row, hc.held_ms);
  ASSERT_TRUE(s.settle(300, 10000, true));
  s.wait_until([] { return false; }, 400);  // a second step would have come by now
  EXPECT_EQ(find_first_line(s), hc.first_line) << "held " << held << " ms";
  Grid screen = draw_main_screen(25, 80, "notes.txt", take_page(v.lines, hc.first_line, 25));
  screen.put(hc.row, 60, hc.row > 12 ? "▼" : "▲");
  expect_screen(s, screen);
  quit(s);
}

std::vector<HoldCase> list_hold_cases() {
  const struct {
    const char* name;
    int row;
    int first_line;
  } rows[] = {
      {"UpperHalf", 5, 45}, {"LowerHalf", 20, 47}, {"TopBorder", 0, 23}, {"BottomBorder", 24, 69}};
  static std::vector<std::string> names;  // the cases' names live as long as the suite
  std::vector<HoldCase> cases;
  names.reserve(20);
  for (const auto& r : rows) {
    for (const int ms : {0, 30, 100, 200, 250}) {
      names.push_back(std::string(r.name) + "Held" + std::to_string(ms) + "ms");
      cases.push_back({names.back().c_str(), r.row, ms, r.first_line});
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Holds, HeldClick, ::testing::ValuesIn(list_hold_cases()),
                         [](const auto& tp) { return std::string(tp.param.name); });

// ---- clicks that arrive together ---------------------------------------------------

// One piece of a batch: a whole click (press and release) at a row, or PgDn.
struct Piece {
  int row;  // -1: PgDn
};
constexpr Piece kPageDown{-1};

struct TogetherCase {
  const char* name;
  bool page_down_first;  // start from line 23, so that a click up can move
  std::vector<Piece> batch;
  int first_line;  // after the batch
};

void PrintTo(const TogetherCase& c, std::ostream* os) { *os << c.name; }

class ClicksTogether : public ::testing::TestWithParam<TogetherCase> {};

// The reports of a loaded machine, or of a link that batches them, reach the
// viewer in one read: every click in them counts, in its order among the
// keys sent with them, and none repeats, each let go at once.
TEST_P(ClicksTogether, EachClickCountsInItsOrder) {
  const TogetherCase& tc = GetParam();
  Viewing v;
  PtySession s(make_args({"notes.txt"}), make_options(25, 80, v.dir));
  settle_first_screen(s);
  if (tc.page_down_first) {
    s.press(VTERM_KEY_PAGEDOWN);
    ASSERT_TRUE(s.wait_until([&] { return find_first_line(s) == 23; }));
  }
  std::string batch;
  int last_row = -1;
  for (const Piece& p : tc.batch) {
    if (p.row < 0) {
      batch += s.encode(VTERM_KEY_PAGEDOWN);
      continue;
    }
    const std::string at = "61;" + std::to_string(p.row + 1);  // column 60
    batch += "\x1b[<0;" + at + "M\x1b[<0;" + at + "m";
    last_row = p.row;
  }
  s.send(batch);
  Grid screen = draw_main_screen(25, 80, "notes.txt", take_page(v.lines, tc.first_line, 25));
  screen.put(last_row, 60, last_row > 12 ? "▼" : "▲");
  expect_screen(s, screen);
  s.settle(300);  // a click too many would have shown by now
  EXPECT_EQ(s.screen_text(), screen.text()) << "the view moved on past the batch";
  quit(s);
}

INSTANTIATE_TEST_SUITE_P(
    OneWrite, ClicksTogether,
    ::testing::Values(TogetherCase{"TwoOnALowerTextRow", false, {{20}, {20}}, 2},
                      TogetherCase{"ThreeOnALowerTextRow", false, {{20}, {18}, {20}}, 3},
                      TogetherCase{"TwoOnTheBottomBorder", false, {{24}, {24}}, 46},
                      TogetherCase{"ClickPageDownClick", false, {{20}, kPageDown, {20}}, 25},
                      TogetherCase{"UpperHalfThenLowerHalf", true, {{5}, {20}}, 23}),
    [](const auto& tp) { return std::string(tp.param.name); });

// ---- holding on ------------------------------------------------------------------

// Held 1.5 s on a text row: the first line, then after the delay about 18
// lines a second; once let go, nothing moves.
TEST(HeldButton, ScrollsAtTheTickPaceAfterTheDelayAndStopsAtRelease) {
  Viewing v;
  PtySession s(make_args({"notes.txt"}), make_options(25, 80, v.dir));
  settle_first_screen(s);
  const std::int64_t held = hold_left(s, 20, 1500);
  ASSERT_TRUE(s.settle(200, 10000, true));
  const int scrolled = find_first_line(s);
  EXPECT_GT(scrolled, 10) << "held " << held << " ms";
  EXPECT_LT(scrolled, 30) << "held " << held << " ms";
  s.wait_until([] { return false; }, 500);
  EXPECT_EQ(find_first_line(s), scrolled) << "still scrolling after the release";
  quit(s);
}

// Esc typed while the left button is held on a text row ends the viewer at
// once, the button still down.
TEST(HeldButton, EscTypedMeanwhileQuitsAtOnce) {
  Viewing v;
  PtySession s(make_args({"notes.txt"}), make_options(25, 80, v.dir));
  settle_first_screen(s);
  s.mouse_move(20, 60);
  s.mouse_button(1, true);
  ASSERT_TRUE(s.wait_until([&] { return find_first_line(s) >= 3; })) << "not scrolling";
  const std::int64_t sent = PtySession::now_us();
  s.press(VTERM_KEY_ESCAPE);
  const std::int64_t link_us = find_link_delay_us();
  ASSERT_TRUE(s.wait_exit(3000 + static_cast<int>(link_us / 1000)))
      << "Esc not heard while the button is held";
  EXPECT_LT(PtySession::now_us() - sent, 1000000 + link_us);
  EXPECT_EQ(s.exit_status(), 0);
  expect_given_back(s);
}

// ---- Esc beside the mouse ----------------------------------------------------------

// Esc and a motion report in one write, as a hand on the mouse sends them:
// the Esc still ends the viewer.
TEST(EscBesideTheMouse, QuitsWithAMotionReportInTheSameWrite) {
  Viewing v;
  PtySession s(make_args({"notes.txt"}), make_options(25, 80, v.dir));
  settle_first_screen(s);
  s.send("\x1b\x1b[<35;10;10M");
  ASSERT_TRUE(s.wait_exit(3000)) << "Esc lost beside the report";
  EXPECT_EQ(s.exit_status(), 0);
  expect_given_back(s);
}

// ---- the pointer off the screen --------------------------------------------------

// A 120-column terminal: the viewer's screen is columns 0-79. The pointer
// over the right border goes when the mouse moves out to column 110, the
// border cell showing plain, and shows again where the mouse comes back.
TEST(PointerOffTheScreen, IsNotDrawnUntilTheMouseComesBack) {
  Viewing v;
  PtySession s(make_args({"notes.txt"}), make_options(25, 120, v.dir));
  settle_first_screen(s);
  const Grid plain = draw_main_screen(25, 120, "notes.txt", take_page(v.lines, 0, 25));
  const Grid plain_fg = draw_main_screen_fg(plain, "notes.txt", '1', 'a', 'f');
  const Grid plain_bg(25, 120, "0");
  const struct {
    const char* what;
    int row, col;
    bool drawn;
    char fg;  // the pointer cell's colours where drawn
  } moves[] = {
      {"onto the right border", 10, 79, true, '6'},
      {"out to column 110", 10, 110, false, 0},
      {"about out there", 20, 100, false, 0},
      {"back in over the text", 18, 70, true, '0'},
  };
  for (const auto& m : moves) {
    SCOPED_TRACE(m.what);
    s.mouse_move(m.row, m.col);
    Grid screen = plain;
    Grid fg = plain_fg;
    Grid bg = plain_bg;
    if (m.drawn) {
      screen.put(m.row, m.col, m.row > 12 ? "▼" : "▲");
      fg.put(m.row, m.col, std::string(1, m.fg));
      bg.put(m.row, m.col, "7");
    }
    expect_screen(s, screen);
    expect_looks(s, fg, bg);
  }
  quit(s);
}

}  // namespace
}  // namespace e2e
