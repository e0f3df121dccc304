// The lookat binary while nothing happens: it sleeps, in the viewer and in
// the error box, whatever was done before; what has a time of its own keeps
// it; and the mouse acts only on the viewer's own screen.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "e2e_support.h"
#include "pty_harness.h"

namespace e2e {
namespace {

// ---- what the process did --------------------------------------------------

// Its context switches so far, voluntary and not: each wake-up costs one.
long read_context_switches(pid_t pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/status";
  FILE* f = std::fopen(path.c_str(), "r");
  if (f == nullptr) return -1;
  long total = 0;
  char line[256];
  while (std::fgets(line, sizeof line, f) != nullptr) {
    long n = 0;
    if (std::sscanf(line, "voluntary_ctxt_switches: %ld", &n) == 1 ||
        std::sscanf(line, "nonvoluntary_ctxt_switches: %ld", &n) == 1) {
      total += n;
    }
  }
  std::fclose(f);
  return total;
}

// Its CPU time so far (user and system), in milliseconds.
long read_cpu_ms(pid_t pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/stat";
  FILE* f = std::fopen(path.c_str(), "r");
  if (f == nullptr) return -1;
  char text[1024] = {};
  const std::size_t n = std::fread(text, 1, sizeof text - 1, f);
  std::fclose(f);
  text[n] = '\0';
  // The fields after the command name, which may hold blanks, in brackets.
  const char* rest = std::strrchr(text, ')');
  if (rest == nullptr) return -1;
  unsigned long utime = 0;
  unsigned long stime = 0;
  if (std::sscanf(rest + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime,
                  &stime) != 2) {
    return -1;
  }
  return static_cast<long>((utime + stime) * 1000 / sysconf(_SC_CLK_TCK));
}

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// A wake-up or two is the test's own noise (a pty read, the scheduler); a
// viewer that polls on a clock wakes up 18 times a second. A busy wait need
// not switch at all on an idle machine, so the CPU is counted too: a few
// clock ticks of it at most, against the whole span for a busy wait.
constexpr int kIdleSpanMs = 1500;
constexpr long kMostSwitches = 2;
constexpr long kMostIdleCpuMs = 30;

struct IdleSpan {
  long switches;
  long cpu_ms;
};

IdleSpan measure_idle_span(PtySession& s, int ms) {
  const long switches = read_context_switches(s.pid());
  const long cpu = read_cpu_ms(s.pid());
  sleep_ms(ms);
  return {read_context_switches(s.pid()) - switches, read_cpu_ms(s.pid()) - cpu};
}

// The 0-based index of the file line on row 1 ("│Line 024 ..." is 23).
int find_first_line(const PtySession& s) {
  const std::string row = s.row_text(1);
  const std::size_t at = row.find("Line ");
  return at == std::string::npos ? -1 : std::atoi(row.c_str() + at + 5) - 1;
}

// A file that is not readable text: the error box.
const char kBinary[] = "\x80\x81\x82\x83\x84\x85 text\n";

// The box that file shows.
const ErrorBoxTexts kNotReadable{"┤  ERROR  ├", "Cannot View this file.",
                                 "It is Not a readable ASCII file.", "┤ Press any key to Return ├"};

// The box at 80x25 once its bell has rung and it has been drawn.
void settle_error_box(PtySession& s) {
  ASSERT_TRUE(s.wait_until([&] { return s.bells() > 0; })) << "no bell";
  ASSERT_TRUE(s.settle(100, 10000, true)) << "no box after the bell";
  expect_screen(s, draw_error_box(25, 80, kNotReadable));
}

// A key ends the box: status 1, the terminal as it was.
void dismiss_error_box(PtySession& s) {
  s.send("x");
  ASSERT_TRUE(s.wait_exit());
  EXPECT_EQ(s.exit_status(), 1);
  expect_given_back(s);
}

void click(PtySession& s, int row, int col, int button) {
  s.mouse_move(row, col);
  s.mouse_button(button, true);
  if (button < 4) s.mouse_button(button, false);  // a wheel step has no release
}

// ---- idle: no wake-ups -----------------------------------------------------

struct IdleCase {
  const char* name;
  bool box;                  // the error box instead of the viewer
  void (*act)(PtySession&);  // what the user did before going idle
};
void PrintTo(const IdleCase& c, std::ostream* out) { *out << c.name; }

class Idle : public ::testing::TestWithParam<IdleCase> {};

// However the viewer or the box got where it is, once the screen is at rest
// the process sleeps until the next input.
TEST_P(Idle, SleepsWithoutWakeUps) {
  const IdleCase& ic = GetParam();
  TempDir dir;
  dir.write("notes.txt", join_lines(make_numbered_lines(300)));
  dir.write("binary.dat", kBinary);
  PtySession s(make_args({ic.box ? "binary.dat" : "notes.txt"}), make_options(25, 80, dir));
  if (ic.box) {
    settle_error_box(s);
  } else {
    settle_first_screen(s);
  }
  ic.act(s);
  ASSERT_TRUE(s.settle(200));

  const IdleSpan idle = measure_idle_span(s, kIdleSpanMs);
  EXPECT_LE(idle.switches, kMostSwitches) << "wake-ups";
  EXPECT_LE(idle.cpu_ms, kMostIdleCpuMs) << "a busy wait";
  EXPECT_FALSE(s.exited());
  if (ic.box) {
    dismiss_error_box(s);
  } else {
    quit(s, 25, 80);
  }
}

INSTANTIATE_TEST_SUITE_P(
    States, Idle,
    ::testing::Values(
        IdleCase{"FirstScreen", false, [](PtySession&) {}},
        IdleCase{"AfterKeys", false,
                 [](PtySession& s) {
                   s.press(VTERM_KEY_DOWN);
                   s.press(VTERM_KEY_PAGEDOWN);
                   s.press(VTERM_KEY_UP);
                 }},
        IdleCase{"AfterAClick", false, [](PtySession& s) { click(s, 20, 60, 1); }},
        IdleCase{"AfterABorderClick", false, [](PtySession& s) { click(s, 24, 60, 1); }},
        IdleCase{"AfterAWheelStep", false, [](PtySession& s) { click(s, 10, 60, 5); }},
        IdleCase{"AfterPointerMotion", false,
                 [](PtySession& s) {
                   s.mouse_move(5, 10);
                   s.mouse_move(15, 30);
                   s.mouse_move(20, 60);
                 }},
        IdleCase{"AfterAResize", false, [](PtySession& s) { s.resize(30, 100); }},
        IdleCase{"ErrorBox", true, [](PtySession&) {}},
        IdleCase{"ErrorBoxAfterAClick", true, [](PtySession& s) { click(s, 11, 40, 1); }}),
    [](const auto& tp) { return std::string(tp.param.name); });

// ---- a terminal that does not read -------------------------------------------

// Pages back and forth, none of the viewer's output read: 200 screens of
// some 2 KB, several times what the terminal holds unread (the 4 KB its
// reader sees, some 64 KB more in the system's buffers), so that the
// viewer's output waits for the terminal from some page on.
void stall_output(PtySession& s) {
  for (int i = 0; i < 200; ++i) {
    s.send((i / 10) % 2 == 0 ? "\x1b[6~" : "\x1b[5~");
    sleep_ms(2);
  }
  sleep_ms(100);
}

// The terminal stops reading while keys keep coming: the viewer waits for
// room with no clock of its own (a wait in slices wakes it 20 times a
// second), and an ending signal still ends it at once.
TEST(StalledTerminal, TheViewerSleepsWhileKeysComeIn) {
  TempDir dir;
  make_long_file(dir);
  PtySession s(make_args({"long.txt"}), make_options(25, 80, dir));
  settle_first_screen(s);
  stall_output(s);
  const long switches = read_context_switches(s.pid());
  const long cpu = read_cpu_ms(s.pid());
  for (int waited = 0; waited < kIdleSpanMs; waited += 100) {
    s.send("\x1b[6~");
    sleep_ms(100);
  }
  EXPECT_LE(read_context_switches(s.pid()) - switches, kMostSwitches) << "wake-ups";
  EXPECT_LE(read_cpu_ms(s.pid()) - cpu, kMostIdleCpuMs) << "a busy wait";
  EXPECT_FALSE(s.exited());
  block_then_signal(s, SignalCase{"Term", SIGTERM, nullptr});
  expect_given_back(s);
}

// ---- the error box and the mouse -------------------------------------------

struct BoxMouseCase {
  const char* name;
  void (*act)(PtySession&);
};
void PrintTo(const BoxMouseCase& c, std::ostream* out) { *out << c.name; }

class ErrorBoxMouse : public ::testing::TestWithParam<BoxMouseCase> {};

// The box waits for a key: no mouse action ends it or wakes it into a busy
// wait; a key still ends it with status 1.
TEST_P(ErrorBoxMouse, LeavesTheBoxUpAndAsleep) {
  TempDir dir;
  dir.write("binary.dat", kBinary);
  PtySession s(make_args({"binary.dat"}), make_options(25, 80, dir));
  settle_error_box(s);

  GetParam().act(s);
  s.wait_until([] { return false; }, 1000);  // a second, taking in output
  EXPECT_FALSE(s.exited()) << "status " << s.exit_status();
  expect_screen(s, draw_error_box(25, 80, kNotReadable));

  EXPECT_LE(measure_idle_span(s, 1000).cpu_ms, kMostIdleCpuMs) << "a busy wait";
  dismiss_error_box(s);
}

INSTANTIATE_TEST_SUITE_P(
    Actions, ErrorBoxMouse,
    ::testing::Values(BoxMouseCase{"LeftClick", [](PtySession& s) { click(s, 11, 40, 1); }},
                      BoxMouseCase{"LeftHeld",
                                   [](PtySession& s) {
                                     s.mouse_move(11, 40);
                                     s.mouse_button(1, true);
                                   }},
                      BoxMouseCase{"RightClick", [](PtySession& s) { click(s, 12, 30, 3); }},
                      BoxMouseCase{"WheelUp", [](PtySession& s) { click(s, 11, 40, 4); }},
                      BoxMouseCase{"WheelDown", [](PtySession& s) { click(s, 11, 40, 5); }},
                      BoxMouseCase{"Motion",
                                   [](PtySession& s) {
                                     s.mouse_move(3, 3);
                                     s.mouse_move(11, 40);
                                     s.mouse_move(20, 70);
                                   }}),
    [](const auto& tp) { return std::string(tp.param.name); });

// ---- clicks off the viewer's screen ----------------------------------------

// The terminal grows from 80x25 to 100x40, the viewer's screen stays 80x25:
// a button below it or right of column 79 does nothing (no scroll, no page,
// no quit), and the pointer is not drawn while the mouse is out there; on
// the bottom border a click still pages.
TEST(OffScreen, ClicksBelowOrRightOfTheViewerDoNothing) {
  TempDir dir;
  const std::vector<std::string> lines = make_numbered_lines(100);
  dir.write("notes.txt", join_lines(lines));
  PtySession s(make_args({"notes.txt"}), make_options(25, 80, dir));
  settle_first_screen(s);
  s.mouse_move(20, 60);
  s.resize(40, 100);
  Grid screen = draw_main_screen(25, 80, "notes.txt", take_page(lines, 0, 25));
  screen.put(20, 60, "▼");
  expect_screen(s, clip_screen(screen, 40, 100));

  const Grid plain = draw_main_screen(25, 80, "notes.txt", take_page(lines, 0, 25));
  const struct {
    const char* what;
    int row, col, button;
  } clicks[] = {
      {"left below the frame", 35, 60, 1},          {"left right of column 79", 10, 90, 1},
      {"left beside the bottom border", 24, 90, 1}, {"left beside the top border", 0, 85, 1},
      {"right below the frame", 35, 60, 3},         {"wheel down below the frame", 30, 40, 5},
      {"wheel up right of the frame", 5, 95, 4},
  };
  for (const auto& c : clicks) {
    SCOPED_TRACE(c.what);
    click(s, c.row, c.col, c.button);
    ASSERT_TRUE(s.settle(200));
    EXPECT_FALSE(s.exited());
    EXPECT_EQ(s.screen_text(), clip_screen(plain, 40, 100).text());
  }

  click(s, 24, 60, 1);
  Grid paged = draw_main_screen(25, 80, "notes.txt", take_page(lines, 23, 25));
  paged.put(24, 60, "▼");
  expect_screen(s, clip_screen(paged, 40, 100));
  quit(s, 25, 80);
}

// ---- what keeps its time ---------------------------------------------------

// A held button scrolls a line a tick (18.2 a second) until it is let go,
// then nothing moves.
TEST(Timing, HeldButtonScrollsAtTheTickRateAndStopsAtRelease) {
  TempDir dir;
  dir.write("notes.txt", join_lines(make_numbered_lines(300)));
  PtySession s(make_args({"notes.txt"}), make_options(25, 80, dir));
  settle_first_screen(s);
  s.mouse_move(20, 60);
  const std::int64_t pressed = PtySession::now_us();
  s.mouse_button(1, true);
  s.wait_until([] { return false; }, 1000);
  s.mouse_button(1, false);
  const double held_s = static_cast<double>(PtySession::now_us() - pressed) / 1e6;
  ASSERT_TRUE(s.settle(200));
  const int scrolled = find_first_line(s);
  EXPECT_GE(scrolled, static_cast<int>(held_s * 18.2 * 0.5)) << "held " << held_s << " s";
  EXPECT_LE(scrolled, static_cast<int>(held_s * 18.2 * 1.5) + 1) << "held " << held_s << " s";

  s.wait_until([] { return false; }, 500);
  EXPECT_EQ(find_first_line(s), scrolled) << "still scrolling after the release";
  quit(s);
}

// A page painted by a click on the bottom border is followed by a pause of
// two to three ticks: a key typed meanwhile is carried out after it.
TEST(Timing, BottomBorderClickPausesAfterItsPage) {
  TempDir dir;
  dir.write("notes.txt", join_lines(make_numbered_lines(100)));
  PtySession s(make_args({"notes.txt"}), make_options(25, 80, dir));
  settle_first_screen(s);
  click(s, 24, 60, 1);
  ASSERT_TRUE(s.wait_until([&] { return find_first_line(s) == 23; }));
  const std::int64_t paged = PtySession::now_us();
  s.press(VTERM_KEY_DOWN);
  ASSERT_TRUE(s.wait_until([&] { return find_first_line(s) == 24; }));
  // Two ticks are 110 ms; seeing the page late can only shorten what we see.
  EXPECT_GE(PtySession::now_us() - paged, 50000);
  quit(s);
}

// A lone Esc is the Esc key 25 ms after it came, so it quits at once; the
// idle wait does not hold it back.
TEST(Timing, LoneEscQuitsWithinItsQuarterOfATick) {
  TempDir dir;
  dir.write("notes.txt", join_lines(make_numbered_lines(100)));
  PtySession s(make_args({"notes.txt"}), make_options(25, 80, dir));
  settle_first_screen(s);
  const std::int64_t sent = PtySession::now_us();
  s.send("\x1b");
  ASSERT_TRUE(s.wait_exit());
  const std::int64_t took = PtySession::now_us() - sent;
  EXPECT_GE(took, 25000);
  EXPECT_LT(took, 500000);
  EXPECT_EQ(s.exit_status(), 0);
  expect_given_back(s);
}

}  // namespace
}  // namespace e2e
