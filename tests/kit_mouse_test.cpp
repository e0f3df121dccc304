// The kit's mouse: xterm reports to PC mouse readings, press latching, a
// held button's repeat delay and its one reading a tick after it, keys typed
// while a button is held, the wheel, and the software pointer drawn into
// presented frames.
#include <cstdint>
#include <string>
#include <vector>

#include "kit/key_words.h"
#include "kit_fixture.h"

namespace {

using kit_test::esc;
using kit_test::repeat;
using kit_test::row;
using kit_test::tick_at;

std::string reading_text(const kit::MouseState& m) {
  return "row " + std::to_string(m.row) + " column " + std::to_string(m.column) + " buttons " +
         std::to_string(m.buttons);
}

std::string cell_text(const kit::Cell& c) {
  char text[32];
  std::snprintf(text, sizeof text, "char %02X attr %02X", c.ch, c.attr);
  return text;
}

// A kit started afresh on `term`, for tables whose cases each need one.
void start_on(kit::FakeTerminal& term) {
  kit::reset_for_tests();
  kit::use_terminal(&term);
  kit::start();
}

class KitMouse : public kit_test::KitFixture {};

// ---- with and without a mouse ----------------------------------------------------

TEST_F(KitMouse, NoMouseUntilTheFirstReportThenThePointerShows) {
  kit::place_pointer(5, 40);
  kit::set_mouse_mode(kit::kPointerShownMode);
  kit::define_text_pointer(kit::kSoftwarePointer, 0xF700, 0x771F);
  EXPECT_FALSE(kit::wait_for_typed_key());
  EXPECT_TRUE(term.frames().empty());  // nothing drawn, so nothing presented
  EXPECT_EQ(reading_text(kit::read_mouse()), "row 0 column 0 buttons 0");

  term.feed(esc("[<35;11;4M"));
  EXPECT_EQ(reading_text(kit::read_mouse()), "row 3 column 10 buttons 0");
  show();
  EXPECT_EQ(term.row_text(3), row(repeat(" ", 10) + "▼"));
  EXPECT_EQ(cell_text(term.cell(3, 10)), cell_text({0x1F, 0x70}));
}

// The mouse lives on the kit's 8 x 80 screen; a terminal grown since start-up
// reports cells beyond it, which leave the pointer where it was.
TEST_F(KitMouse, PositionsAreZeroBasedAndReportsOffTheScreenMoveNothing) {
  const struct {
    std::string report;
    const char* reading;
  } cases[] = {
      {esc("[<35;1;1M"), "row 0 column 0 buttons 0"},
      {esc("[<35;80;8M"), "row 7 column 79 buttons 0"},
      {esc("[M#\x2a\x25"), "row 4 column 9 buttons 0"},  // X10, offset by 32
      {esc("[<35;200;100M"), "row 4 column 9 buttons 0"},
      {esc("[<35;81;3M"), "row 4 column 9 buttons 0"},
      {esc("[<35;30;9M"), "row 4 column 9 buttons 0"},
      {esc("[M#\xff\xff"), "row 4 column 9 buttons 0"},
      {esc("[<35;3;2M"), "row 1 column 2 buttons 0"},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.reading);
    term.feed(t.report);
    EXPECT_EQ(reading_text(kit::read_mouse()), t.reading);
  }
  EXPECT_FALSE(kit::wait_for_typed_key());  // no report leaked as keys
}

// ---- buttons -------------------------------------------------------------------

// Readings taken one after another at once show a press, then the button
// up; once the repeat delay has passed, the buttons still held.
TEST(KitMouseButtons, PressesShowOnceAndAreNeverMissedThenHeldOnesAfterTheDelay) {
  const struct {
    const char* what;
    std::string input;
    std::vector<int> readings;  // buttons of successive read_mouse() calls
    int after_delay;            // buttons of a reading 400 ms later
  } cases[] = {
      {"left click in one read", esc("[<0;5;5M") + esc("[<0;5;5m"), {1, 0}, 0},
      {"right click", esc("[<2;5;5M") + esc("[<2;5;5m"), {2, 0}, 0},
      {"middle click", esc("[<1;5;5M") + esc("[<1;5;5m"), {4, 0}, 0},
      {"left held", esc("[<0;5;5M"), {1, 0, 0}, 1},
      {"drag with left held", esc("[<0;5;5M") + esc("[<32;9;6M"), {1, 0}, 1},
      // Each press its own reading, with the buttons then down.
      {"left and right held", esc("[<0;5;5M") + esc("[<2;5;5M"), {1, 3, 0}, 3},
      {"left released while right held",
       esc("[<0;5;5M") + esc("[<2;5;5M") + esc("[<0;5;5m"),
       {1, 3, 0},
       2},
      {"click with Ctrl", esc("[<16;5;5M") + esc("[<16;5;5m"), {1, 0}, 0},
      {"X10 click", esc("[M !!") + esc("[M#!!"), {1, 0}, 0},
      {"X10 press held", esc("[M !!"), {1, 0}, 1},
      {"wheel", esc("[<64;5;5M"), {0}, 0},
      // Off the 8 x 80 screen a press is nothing, a release still releases.
      {"left click below the screen", esc("[<0;5;9M") + esc("[<0;5;9m"), {0, 0}, 0},
      {"left click right of column 79", esc("[<0;81;5M") + esc("[<0;81;5m"), {0, 0}, 0},
      {"right held below the screen", esc("[<2;5;20M"), {0, 0}, 0},
      {"left pressed, let go below", esc("[<0;5;5M") + esc("[<0;5;12m"), {1, 0}, 0},
      {"left pressed, dragged off, let go",
       esc("[<0;5;5M") + esc("[<32;90;5M") + esc("[<0;90;5m"),
       {1, 0},
       0},
      {"left pressed, dragged off and held", esc("[<0;5;5M") + esc("[<32;90;5M"), {1, 0}, 1},
      {"X10 click below the screen", esc("[M !*") + esc("[M#!*"), {0, 0}, 0},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.what);
    kit::FakeTerminal term(8, 80);
    start_on(term);
    term.feed(t.input);
    std::vector<int> readings;
    for (std::size_t i = 0; i < t.readings.size(); ++i)
      readings.push_back(kit::read_mouse().buttons);
    EXPECT_EQ(readings, t.readings);
    EXPECT_EQ(term.slept_us(), 0);  // reading the mouse never sleeps
    term.sleep_us(400000);
    EXPECT_EQ(kit::read_mouse().buttons, t.after_delay);
  }
  kit::reset_for_tests();
  kit::use_terminal(nullptr);
}

// ---- a held button over time -------------------------------------------------

// Input that arrives at a virtual time.
struct Timed {
  std::int64_t at_us;
  std::string bytes;
};

// What a program polling like the viewer's main loop saw: the times of the
// readings that showed a button, and the typed keys it read with their times.
struct Polled {
  std::vector<std::int64_t> down_us;
  std::vector<std::pair<kit::KeyWord, std::int64_t>> keys;
};

// Polls as the viewer's main loop does: read the mouse, push a Down key for a
// reading with a button down (as a click on a text row does), then poll for
// keys and read one, pushed keys first. Each piece of input arrives at its
// time; polling ends at until_us, or once the program sleeps with nothing
// due (the fake terminal's script dry for good).
Polled poll_like_the_viewer(kit::FakeTerminal& term, const std::vector<Timed>& input,
                            std::int64_t until_us) {
  Polled seen;
  for (const Timed& t : input) term.feed_at(t.at_us, t.bytes);
  term.starve_limit = 1000;
  try {
    while (term.virtual_time_us() < until_us) {
      if (kit::read_mouse().buttons != 0) {
        seen.down_us.push_back(term.virtual_time_us());
        kit::push_key(kit::key::kDown);
      }
      if (kit::wait_for_typed_key() || kit::queued_key_count() > 0) {
        const std::int64_t at = term.virtual_time_us();
        const kit::KeyWord key = kit::read_key();
        if (key != kit::key::kDown) seen.keys.emplace_back(key, at);
      }
      if (term.script_empty() && term.endless_waits() > 0) break;
    }
  } catch (const kit::FakeTerminal::Starved&) {
  }
  return seen;
}

std::vector<std::int64_t> ticks_of(const std::vector<std::int64_t>& times_us) {
  std::vector<std::int64_t> ticks;
  for (const std::int64_t us : times_us) ticks.push_back(tick_at(us));
  return ticks;
}

// A button pressed 20 ms into tick 0: the first tick to start 300 ms after
// the press is tick 6 (329.55 ms). A click let go before then is one reading
// however long it was held; held on, the button shows once a tick from
// tick 6 on, and nothing after its release.
TEST(KitMouseHeld, AClickIsOneReadingAndHoldingRepeatsOnceATickAfterTheDelay) {
  const struct {
    int held_ms;
    std::vector<std::int64_t> down_ticks;
  } cases[] = {
      {0, {0}},         {30, {0}},
      {100, {0}},       {200, {0}},
      {250, {0}},       {299, {0}},
      {400, {0, 6, 7}}, {1000, {0, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(std::to_string(t.held_ms) + " ms");
    kit::FakeTerminal term(8, 80);
    start_on(term);
    term.sleep_us(20000);
    const std::int64_t pressed = term.virtual_time_us();
    const Polled seen = poll_like_the_viewer(
        term, {{pressed, esc("[<0;5;5M")}, {pressed + t.held_ms * 1000, esc("[<0;5;5m")}},
        pressed + 3000000);
    EXPECT_EQ(ticks_of(seen.down_us), t.down_ticks);
    // A repeat comes only once the delay has passed.
    if (seen.down_us.size() > 1) {
      EXPECT_GE(seen.down_us[1] - pressed, 300000);
    }
  }
  kit::reset_for_tests();
  kit::use_terminal(nullptr);
}

// Keys typed while a button is held are read within a tick, during the
// repeat delay and while the button repeats, although each repeat pushes a
// key of its own.
TEST(KitMouseHeld, KeysTypedWhileAButtonIsHeldAreReadWithinATick) {
  kit::FakeTerminal term(8, 80);
  start_on(term);
  const std::int64_t tick_us = 54926;
  const Polled seen = poll_like_the_viewer(
      term, {{0, esc("[<0;5;5M")}, {100000, "a"}, {600000, "b"}, {900000, ""}}, 1500000);
  ASSERT_EQ(seen.keys.size(), 3u);
  const std::int64_t typed_us[] = {100000, 600000, 900000};
  const kit::KeyWord typed[] = {0x1E61, 0x3062, kit::key::kEsc};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(seen.keys[i].first, typed[i]);
    EXPECT_LE(seen.keys[i].second - typed_us[i], tick_us + 25000);  // Esc waits its 25 ms
  }
  // The button went on repeating meanwhile, once a tick.
  EXPECT_GE(seen.down_us.size(), 15u);
}

// A button held when the terminal is given back (a Ctrl-Z at 500 ms, in tick
// 9) is let go while mouse reporting is off, so its release never comes: from
// the taking over on it counts as up, and only the click that follows (at
// 1.5 s, tick 27) shows, once.
TEST(KitMouseHeld, GivingTheTerminalBackForgetsTheHeldButton) {
  kit::FakeTerminal term(8, 80);
  start_on(term);
  term.feed_at(0, esc("[<0;5;5M"));
  term.feed_given_back_at(500000);
  const Polled seen =
      poll_like_the_viewer(term, {{1500000, esc("[<0;5;5M")}, {1520000, esc("[<0;5;5m")}}, 3000000);
  EXPECT_EQ(ticks_of(seen.down_us), (std::vector<std::int64_t>{0, 6, 7, 8, 9, 27}));
  kit::reset_for_tests();
  kit::use_terminal(nullptr);
}

// A press not read yet when the terminal is given back is forgotten with it.
TEST(KitMouseHeld, GivingTheTerminalBackForgetsAPressNotReadYet) {
  kit::FakeTerminal term(8, 80);
  start_on(term);
  term.feed(esc("[<0;5;5M") + esc("[<0;5;5m"));
  kit::wait_for_input();  // taken in, not read
  term.feed_given_back_at(0);
  kit::wait_for_input();
  EXPECT_EQ(reading_text(kit::read_mouse()), "row 4 column 4 buttons 0");
  kit::reset_for_tests();
  kit::use_terminal(nullptr);
}

TEST_F(KitMouse, PresentsBeforeWaitingForAHeldButtonsNextReading) {
  term.feed(esc("[<0;5;5M"));
  kit::read_mouse();
  kit::print_at(0, 0, 0x07, "x");
  EXPECT_FALSE(kit::wait_for_typed_key());
  EXPECT_EQ(term.row_text(0), row("x"));
  EXPECT_EQ(kit::read_mouse().buttons, 1);  // the wait lasted until it was due

  // Once released, readings come at once again.
  term.feed(esc("[<0;5;5m"));
  const std::int64_t before = term.virtual_time_us();
  EXPECT_EQ(kit::read_mouse().buttons, 0);
  EXPECT_EQ(kit::read_mouse().buttons, 0);
  EXPECT_EQ(term.virtual_time_us(), before);
}

TEST_F(KitMouse, WheelStepsPushThreeArrowKeysEach) {
  // Some terminals follow a wheel step with a release report: not a step.
  term.feed(esc("[<64;5;5M") + esc("[<64;5;5m") + esc("[<65;5;5M") + esc("[<64;5;5M"));
  EXPECT_EQ(kit::read_mouse().buttons, 0);
  EXPECT_FALSE(kit::wait_for_typed_key());
  ASSERT_EQ(kit::queued_key_count(), 9);
  std::vector<kit::KeyWord> keys;
  while (kit::queued_key_count() > 0) keys.push_back(kit::read_key());
  const std::vector<kit::KeyWord> expected = {0x4800, 0x4800, 0x4800, 0x5000, 0x5000,
                                              0x5000, 0x4800, 0x4800, 0x4800};
  EXPECT_EQ(keys, expected);
}

// The wheel is for a program that reads the mouse: until read_mouse() its
// steps are no input at all (a box waiting for a key stays up), discarding
// input drops them, steps off the screen are none, and at most a full key
// queue of them is kept.
TEST_F(KitMouse, WheelStepsBecomeKeysOnlyWhenTheMouseIsRead) {
  const struct {
    const char* what;
    std::string input;
    bool discard;
    int keys;  // queued by the read_mouse() that follows
  } cases[] = {
      {"one step down", esc("[<65;5;5M"), false, 3},
      {"one step up, then discarded", esc("[<64;5;5M"), true, 0},
      {"a step below the screen", esc("[<65;5;9M"), false, 0},
      {"60 steps", repeat(esc("[<65;5;5M"), 60), false, 129},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.what);
    term.feed(t.input);
    EXPECT_FALSE(kit::wait_for_input());
    EXPECT_FALSE(kit::wait_for_input());
    EXPECT_EQ(kit::queued_key_count(), 0);
    if (t.discard) kit::discard_input();
    kit::read_mouse();
    EXPECT_EQ(kit::queued_key_count(), t.keys);
    while (kit::queued_key_count() > 0) kit::read_key();
  }
}

// ---- reports read together ---------------------------------------------------------

// A reading with a button down becomes this key, with its buttons and row in
// it, pushed as the viewer pushes a click's Down: so it takes its place
// among the keys read, as the viewer's clicks do.
constexpr kit::KeyWord kClickMark = 0xE000;

std::string describe_action(kit::KeyWord key) {
  if ((key & 0xF800) == kClickMark) {
    return "click " + std::to_string((key >> 8) & 7) + " at " + std::to_string(key & 0xFF);
  }
  if (key == kit::key::kUp) return "Up";
  if (key == kit::key::kDown) return "Down";
  char text[16];
  std::snprintf(text, sizeof text, "key %04X", key);
  return text;
}

// Polls as the viewer's main loop does, for until_us of virtual time or until
// it sleeps with nothing due, and lists what it did in order: clicks as
// "click <buttons> at <row>", keys read as "Up", "Down" or "key <word>".
std::vector<std::string> list_actions(kit::FakeTerminal& term, std::int64_t until_us) {
  std::vector<std::string> actions;
  term.starve_limit = 1000;
  try {
    while (term.virtual_time_us() < until_us) {
      const kit::MouseState m = kit::read_mouse();
      if (m.buttons != 0) kit::push_key(kClickMark | kit::KeyWord(m.buttons << 8) | m.row);
      if (kit::wait_for_typed_key() || kit::queued_key_count() > 0) {
        actions.push_back(describe_action(kit::read_key()));
      }
      if (term.script_empty() && term.endless_waits() > 0) break;
    }
  } catch (const kit::FakeTerminal::Starved&) {
  }
  return actions;
}

std::string press_at(int button, int row) {
  return esc("[<" + std::to_string(button) + ";5;" + std::to_string(row + 1) + "M");
}
std::string release_at(int button, int row) {
  return esc("[<" + std::to_string(button) + ";5;" + std::to_string(row + 1) + "m");
}
std::string click_at(int row) { return press_at(0, row) + release_at(0, row); }

std::vector<std::string> times(int n, const std::string& action) {
  return std::vector<std::string>(std::size_t(n), action);
}
std::vector<std::string> join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// However the terminal's reports reach the kit, all in one read or a byte a
// read, each press is one click at its own cell, in its order among the
// keys and the wheel steps; a click let go in the same read never repeats,
// and a press still held repeats after the delay as any held button does.
TEST(KitMouseTogether, EachPressIsOneClickInItsOrderHoweverTheReportsArrive) {
  const std::string click = "click 1 at 6";  // a text row of the lower half
  const struct {
    const char* what;
    std::string input;
    std::vector<std::string> actions;
  } cases[] = {
      {"two clicks", click_at(6) + click_at(6), times(2, click)},
      {"three clicks", repeat(click_at(6), 3), times(3, click)},
      {"a click, PgDn, a click",
       click_at(6) + esc("[6~") + click_at(6),
       {click, "key 5100", click}},
      {"a click in the upper half, then one in the lower",
       click_at(2) + click_at(6),
       {"click 1 at 2", click}},
      {"a wheel step between typed keys",
       "a" + esc("[<65;5;5M") + "b",
       {"key 1E61", "Down", "Down", "Down", "key 3062"}},
      {"wheel, click, wheel", esc("[<65;5;5M") + click_at(6) + esc("[<64;5;5M"),
       join(join(times(3, "Down"), {click}), times(3, "Up"))},
      {"Esc beside a click", esc("") + click_at(6) + click_at(6), {"key 011B", click, click}},
      {"left, then right with it, both let go",
       press_at(0, 6) + press_at(2, 6) + release_at(0, 6) + release_at(2, 6),
       {click, "click 3 at 6"}},
      {"a click with a drag in it, then a click",
       press_at(0, 6) + esc("[<32;9;7M") + release_at(0, 6) + click_at(3),
       {click, "click 1 at 3"}},
      {"X10 clicks", repeat(esc("[M %'") + esc("[M#%'"), 2), times(2, click)},
      {"a click off the screen between two", click_at(6) + click_at(8) + click_at(6),
       times(2, click)},
      // Held from the start: repeats from tick 6 (329.6 ms) to tick 18
      // (988.6 ms), as a held button's rules have it.
      {"two clicks, then a press held", click_at(6) + click_at(6) + press_at(0, 6),
       times(3 + 13, click)},
  };
  for (const auto& t : cases) {
    for (const bool split : {false, true}) {
      SCOPED_TRACE(std::string(t.what) + (split ? ", a byte a read" : ", in one read"));
      kit::FakeTerminal term(8, 80);
      start_on(term);
      if (split) {
        for (const char byte : t.input) term.feed(std::string(1, byte));
      } else {
        term.feed(t.input);
      }
      EXPECT_EQ(list_actions(term, 1000000), t.actions);
    }
  }
  kit::reset_for_tests();
  kit::use_terminal(nullptr);
}

// A flood of clicks in one read keeps the latest, as many as the key queue
// holds; the older ones are dropped, so that a right click after them still
// counts, and a key typed after them is still read, last.
TEST(KitMouseTogether, AFloodOfClicksKeepsItsLatestAKeyQueueOfThem) {
  const struct {
    const char* what;
    std::string input;
    std::vector<std::string> actions;
  } cases[] = {
      {"300 clicks, a key", repeat(click_at(6), 300) + "x",
       join(times(kit::kKeyQueueSize, "click 1 at 6"), {"key 2D78"})},
      {"300 clicks, a right click, a key",
       repeat(click_at(6), 300) + press_at(2, 3) + release_at(2, 3) + "x",
       join(times(kit::kKeyQueueSize - 1, "click 1 at 6"), {"click 2 at 3", "key 2D78"})},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.what);
    kit::FakeTerminal term(8, 80);
    start_on(term);
    term.feed(t.input);
    EXPECT_EQ(list_actions(term, 1000000), t.actions);
  }
  kit::reset_for_tests();
  kit::use_terminal(nullptr);
}

// A tick wait paces the program; it does not hold back input the kit has
// taken in already: a second press, a key, an Esc waiting for its 25 ms.
// What is no input to read (a release, a motion report) leaves it whole.
TEST(KitMouseTogether, ATickWaitDoesNotHoldBackInputTakenIn) {
  const struct {
    const char* what;
    std::string input;
    bool waits;
  } cases[] = {
      {"a click alone", click_at(6), true},
      {"a click, then a motion report", click_at(6) + esc("[<35;9;7M"), true},
      {"a press held", press_at(0, 6), true},
      {"a click, then another", click_at(6) + click_at(6), false},
      {"a click, then a key", click_at(6) + "x", false},
      {"a click, then a wheel step", click_at(6) + esc("[<65;5;7M"), false},
      {"a click, then Esc", click_at(6) + "\x1b", false},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.what);
    kit::FakeTerminal term(8, 80);
    start_on(term);
    term.feed(t.input);
    ASSERT_EQ(kit::read_mouse().buttons, kit::kLeftButton);
    const std::int64_t slept = term.slept_us();
    kit::wait_ticks(3);
    const std::int64_t waited = term.slept_us() - slept;
    if (t.waits) {
      EXPECT_GE(waited, 2 * 54925);  // two to three tick periods
      EXPECT_LE(waited, 3 * 54926);
    } else {
      EXPECT_EQ(waited, 0);
    }
  }
  kit::reset_for_tests();
  kit::use_terminal(nullptr);
}

// ---- the pointer ---------------------------------------------------------------

TEST(KitPointer, CellUnderItShowsMaskedAndHidingRemovesIt) {
  const struct {
    const char* what;
    std::uint8_t ch;
    kit::Attr attr;
    std::uint16_t start_screen, start_cursor;  // set_pointer_masks()
    bool define;                               // define_text_pointer(kSoftwarePointer, ...)
    std::uint16_t screen, cursor;
    std::uint8_t shown_ch;
    kit::Attr shown_attr;
  } cases[] = {
      {"default start masks", 'x', 0x0F, 0xFFFF, 0x7700, false, 0, 0, 'x', 0x78},
      {"viewer's start masks", 'x', 0x0F, 0xF700, 0x7700, false, 0, 0, 0x00, 0x70},
      {"down arrow over bright white", ' ', 0x0F, 0xF700, 0x7700, true, 0xF700, 0x771F, 0x1F, 0x70},
      {"up arrow over blinking text", 'A', 0x9F, 0xF700, 0x7700, true, 0xF700, 0x771E, 0x1E, 0xE0},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.what);
    kit::FakeTerminal term(8, 80);
    kit::reset_for_tests();
    kit::set_pointer_masks(t.start_screen, t.start_cursor);
    kit::use_terminal(&term);
    kit::start();
    kit::print_at(3, 10, t.attr, std::string(1, char(t.ch)));
    term.feed(esc("[<35;11;4M"));
    kit::read_mouse();
    if (t.define) {
      kit::define_text_pointer(kit::kSoftwarePointer, t.screen, t.cursor);
    } else {
      kit::set_mouse_mode(kit::kPointerShownMode);
    }
    kit::wait_ticks(0);
    EXPECT_EQ(cell_text(term.cell(3, 10)), cell_text({t.shown_ch, t.shown_attr}));
    EXPECT_EQ(cell_text(term.cell(3, 11)), cell_text({' ', 0x07}));

    kit::hide_pointer();
    kit::wait_ticks(0);
    EXPECT_EQ(cell_text(term.cell(3, 10)), cell_text({t.ch, t.attr}));
  }
  kit::reset_for_tests();
  kit::use_terminal(nullptr);
}

TEST_F(KitMouse, PlacePointerMovesTheDrawnPointerUntilTheNextReport) {
  term.feed(esc("[<35;11;4M"));
  kit::read_mouse();
  kit::set_mouse_mode(kit::kPointerShownMode);
  kit::place_pointer(5, 40);
  show();
  EXPECT_EQ(term.cell(5, 40).attr, 0x70);
  EXPECT_EQ(term.cell(3, 10).attr, 0x07);
  EXPECT_EQ(reading_text(kit::read_mouse()), "row 3 column 10 buttons 0");

  term.feed(esc("[<35;3;2M"));
  kit::read_mouse();
  show();
  EXPECT_EQ(term.cell(1, 2).attr, 0x70);
  EXPECT_EQ(term.cell(5, 40).attr, 0x07);
}

// The terminal is wider and taller than the kit's 8 x 80 screen. While the
// mouse is out there the pointer is drawn nowhere, and readings keep the
// last cell on the screen; it shows again where the mouse comes back in.
TEST_F(KitMouse, PointerIsHiddenWhileTheMouseIsOffTheScreen) {
  kit::set_mouse_mode(kit::kPointerShownMode);
  const std::string plain = kit_test::attr_text(term);  // all 07: nothing drawn yet
  const struct {
    const char* what;
    std::string report;
    int row, column;  // -1: the pointer shows nowhere
    const char* reading;
  } cases[] = {
      {"on column 79", esc("[<35;80;4M"), 3, 79, "row 3 column 79 buttons 0"},
      {"out to column 110", esc("[<35;111;4M"), -1, -1, "row 3 column 79 buttons 0"},
      {"further out, below too", esc("[<35;100;20M"), -1, -1, "row 3 column 79 buttons 0"},
      {"a press out there", esc("[<0;100;20M"), -1, -1, "row 3 column 79 buttons 0"},
      {"back in at another cell", esc("[<35;71;6M"), 5, 70, "row 5 column 70 buttons 0"},
      {"below the screen", esc("[<35;71;9M"), -1, -1, "row 5 column 70 buttons 0"},
      {"back on the bottom row", esc("[<35;1;8M"), 7, 0, "row 7 column 0 buttons 0"},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.what);
    term.feed(t.report);
    EXPECT_EQ(reading_text(kit::read_mouse()), t.reading);
    show();
    std::string expected = plain;
    if (t.row >= 0) expected.replace(std::size_t(t.row) * 161 + std::size_t(t.column) * 2, 2, "70");
    EXPECT_EQ(kit_test::attr_text(term), expected);
  }
}

}  // namespace
