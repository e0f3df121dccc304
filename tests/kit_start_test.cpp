// Kit start-up and ending, when the model reaches the terminal, and the
// clock: refusals on standard error, the screen size, presents only of
// changes, tick waits and the beep.
#include <cstdint>
#include <functional>
#include <string>

#include "kit_fixture.h"

namespace {

using kit_test::esc;
using kit_test::row;
using kit_test::tick_at;

// ---- start-up and ending ---------------------------------------------------------

TEST(KitStart, RefusedTerminalsGetTheirMessageOnStderrAndTheirStatus) {
  // The first three cases leave the refusal empty, so their size alone turns them away: 79 columns
  // is one short of 80, and 7 rows one short of the 8 that the next test starts with. The last two
  // have an accepted size and are refused by the backend, whose message and status must come
  // through unchanged.
  const struct {
    int rows, columns;
    kit::Refusal refusal;  // what the backend itself answers
    const char* message;
    int status;
  } cases[] = {
      {25, 40, {}, "Unsupported 40-column video mode -- exiting!", 255},
      {25, 79, {}, "Unsupported 40-column video mode -- exiting!", 255},
      {7, 80, {}, "Unsupported screen size -- exiting!", 255},
      {25, 80, {255, "Unsupported terminal -- exiting!"}, "Unsupported terminal -- exiting!", 255},
      {25,
       80,
       {254, "Insufficient memory for program -- exiting!"},
       "Insufficient memory for program -- exiting!",
       254},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.message);
    kit::FakeTerminal term(t.rows, t.columns);
    term.refusal = t.refusal;
    kit::reset_for_tests();
    kit::use_terminal(&term);
    // No case expects -1, so a start() that returns without throwing fails the status check below.
    int status = -1;
    testing::internal::CaptureStderr();
    try {
      kit::start();
    } catch (const kit::ProgramExit& e) {
      status = e.status;
    }
    const std::string written = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, t.status);
    // Comparing the whole text also catches anything else written to standard error.
    EXPECT_EQ(written, std::string("\n") + t.message + "\a\n");
    EXPECT_FALSE(term.is_open());
    EXPECT_TRUE(term.frames().empty());
  }
  // The kit was given the address of a local terminal, so it is pointed away from it before the
  // next test.
  kit::reset_for_tests();
  kit::use_terminal(nullptr);
}

TEST(KitStart, ModelIsTheTerminalsRowsAtMost255By80BlankCells) {
  // 132 columns checks that the model stays 80 wide, and 300 rows that it stops at 255.
  const struct {
    int rows, columns, model_rows;
  } cases[] = {{8, 80, 8}, {25, 80, 25}, {50, 132, 50}, {300, 80, 255}};
  for (const auto& t : cases) {
    SCOPED_TRACE(std::to_string(t.rows) + " rows");
    kit::FakeTerminal term(t.rows, t.columns);
    kit::reset_for_tests();
    kit::use_terminal(&term);
    kit::start();
    EXPECT_TRUE(term.is_open());
    EXPECT_EQ(kit::screen_rows(), t.model_rows);
    const int last = t.model_rows - 1;
    // The first letter lands in column 79 and the second falls off the right edge, without
    // wrapping or scrolling.
    kit::print_at(last, 79, 0x1E, "zz");
    // On the 300-row terminal this is row 255, which the terminal has but the model does not, so
    // the text must be dropped there too.
    kit::print_at(last + 1, 0, 0x1E, "off the screen");
    kit::wait_ticks(0);
    ASSERT_EQ(term.frames().size(), 1u);
    EXPECT_EQ(term.screen().size(), std::size_t(t.model_rows) * 80);
    EXPECT_EQ(term.row_text(last), row(std::string(79, ' ') + "z"));
    for (int r = 0; r < last; ++r) ASSERT_EQ(term.row_text(r), row("")) << r;
    EXPECT_EQ(term.cell(0, 0).attr, 0x07);
  }
  kit::reset_for_tests();
  kit::use_terminal(nullptr);
}

TEST(KitStart, EndProgramGivesTheTerminalBackThenThrowsTheStatus) {
  kit::FakeTerminal term(25, 80);
  kit::reset_for_tests();
  kit::use_terminal(&term);
  kit::start();
  int status = -1;
  try {
    kit::end_program(3);
  } catch (const kit::ProgramExit& e) {
    status = e.status;
  }
  EXPECT_EQ(status, 3);
  // A terminal that was never opened would also report is_open() as false, so was_closed() is what
  // proves it was given back.
  EXPECT_TRUE(term.was_closed());
  EXPECT_FALSE(term.is_open());
  kit::reset_for_tests();
  kit::use_terminal(nullptr);
}

// ---- presenting ------------------------------------------------------------------

class KitPresent : public kit_test::KitFixture {};

TEST_F(KitPresent, NothingNewIsNeverPresented) {
  kit::wait_for_typed_key();
  kit::wait_for_input();
  kit::wait_ticks(1);
  kit::beep(2500, 2);
  kit::read_mouse();
  EXPECT_TRUE(term.frames().empty());

  kit::print_at(2, 3, 0x1E, "hi");
  EXPECT_TRUE(term.frames().empty());  // drawing alone presents nothing
  kit::wait_for_typed_key();
  ASSERT_EQ(term.frames().size(), 1u);
  EXPECT_EQ(term.row_text(2), row("   hi"));

  kit::wait_for_typed_key();
  // A present depends on how the cells compare with the last frame, not on whether anything was
  // printed, so the frame count stays at 1.
  kit::print_at(2, 3, 0x1E, "hi");  // the same cells again
  kit::wait_for_input();
  kit::print_at(2, 3, 0x1E, "ho");  // changed and changed back
  kit::print_at(2, 3, 0x1E, "hi");
  kit::wait_ticks(1);
  EXPECT_EQ(term.frames().size(), 1u);

  // The pointer counts once there is a mouse.
  term.feed(esc("[<35;1;1M"));
  kit::read_mouse();
  kit::set_mouse_mode(kit::kPointerShownMode);
  kit::wait_for_typed_key();
  EXPECT_EQ(term.frames().size(), 2u);
  kit::hide_pointer();
  kit::wait_for_typed_key();
  EXPECT_EQ(term.frames().size(), 3u);
  kit::hide_pointer();
  kit::wait_for_typed_key();
  EXPECT_EQ(term.frames().size(), 3u);
}

TEST_F(KitPresent, EveryWaitPresentsTheChangesFirst) {
  const struct {
    const char* what;
    std::function<void()> wait;
  } waits[] = {
      {"wait_for_typed_key", [] { kit::wait_for_typed_key(); }},
      {"wait_for_input", [] { kit::wait_for_input(); }},
      {"wait_ticks", [] { kit::wait_ticks(2); }},
      {"beep", [] { kit::beep(2500, 2); }},
  };
  std::size_t frames = 0;
  for (const auto& w : waits) {
    SCOPED_TRACE(w.what);
    // Padding the name to 20 columns blanks what a longer name left in the row, as when "beep"
    // follows "wait_ticks".
    kit::print_at(4, 0, 0x07, row(w.what).substr(0, 20) + "<");
    w.wait();
    EXPECT_EQ(term.frames().size(), ++frames);
    EXPECT_EQ(term.row_text(4).substr(0, 21), row(w.what).substr(0, 20) + "<");
  }
}

// ---- the clock and the bell ------------------------------------------------------

class KitClock : public kit_test::KitFixture {};

TEST_F(KitClock, WaitTicksReturnsAsTheTickCountHasChangedNTimes) {
  term.sleep_us(30000);  // inside tick 0
  // From tick 0 these waits end on ticks 1, 4 and 6. The first begins partway through a tick; the
  // other two begin at the very moment the count changed, and that change must not be counted
  // again.
  for (const int n : {1, 3, 2}) {
    SCOPED_TRACE(n);
    const std::int64_t from = tick_at(term.virtual_time_us());
    kit::wait_ticks(n);
    const std::int64_t now = term.virtual_time_us();
    EXPECT_EQ(tick_at(now), from + n);
    EXPECT_EQ(tick_at(now - 1), from + n - 1);  // and no later than that
  }
}

TEST_F(KitClock, BeepRingsTheBellThenWaitsItsTicks) {
  term.sleep_us(10000);
  const std::int64_t from = tick_at(term.virtual_time_us());
  kit::beep(2500, 2);
  EXPECT_EQ(term.bell_count(), 1);
  // The wait ends as wait_ticks does, in the first microsecond of the second new tick.
  EXPECT_EQ(tick_at(term.virtual_time_us()), from + 2);
  EXPECT_EQ(tick_at(term.virtual_time_us() - 1), from + 1);
}

}  // namespace
