// The real binary under what ends or interrupts it: signals, a vanished
// terminal, resizes, the ending key and what the shell reads after it,
// suspension and continuing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "e2e_support.h"
#include "pty_harness.h"

namespace e2e {
namespace {

// ---- signals, hang-ups, resizes, suspension
// ----------------------------------

class Signals : public ::testing::TestWithParam<std::tuple<SignalCase, TerminalType>> {};

// An ending signal while viewing (any whose default ends the process, the
// real-time ones too): the terminal is given back first, then the program
// dies of that very signal, so its parent sees what happened.
TEST_P(Signals, RestoreTheTerminalThenDieOfTheSignal) {
  const SignalCase& sc = std::get<0>(GetParam());
  TempDir dir;
  dir.write("notes.txt", join_lines(make_numbered_lines(60)));
  PtySession s(make_args({"notes.txt"}), make_options(25, 80, dir, std::get<1>(GetParam())));
  settle_first_screen(s);
#ifdef LOOKAT_SANITIZED
  // The sanitizer reports a crash itself and ends with its own status.
  if (sc.signo == SIGSEGV) GTEST_SKIP() << "the sanitizer's own crash handler";
#endif
  send_signal(s, sc);
  ASSERT_TRUE(s.wait_exit());
  EXPECT_EQ(s.term_signal(), sc.signo);
  expect_given_back(s);
}

INSTANTIATE_TEST_SUITE_P(
    Ending, Signals,
    ::testing::Combine(
        ::testing::Values(
            SignalCase{"Term", SIGTERM, nullptr}, SignalCase{"Hup", SIGHUP, nullptr},
            SignalCase{"Int", SIGINT, nullptr}, SignalCase{"CtrlC", SIGINT, "\x03"},
            SignalCase{"CtrlBackslash", SIGQUIT, "\x1c"}, SignalCase{"Usr1", SIGUSR1, nullptr},
            SignalCase{"Usr2", SIGUSR2, nullptr}, SignalCase{"Alrm", SIGALRM, nullptr},
            SignalCase{"Xcpu", SIGXCPU, nullptr}, SignalCase{"Vtalrm", SIGVTALRM, nullptr},
            SignalCase{"Prof", SIGPROF, nullptr}, SignalCase{"Pwr", SIGPWR, nullptr},
            SignalCase{"Stkflt", SIGSTKFLT, nullptr}, SignalCase{"Io", SIGIO, nullptr},
            SignalCase{"Pipe", SIGPIPE, nullptr}, SignalCase{"Xfsz", SIGXFSZ, nullptr},
            SignalCase{"Sys", SIGSYS, nullptr}, SignalCase{"Trap", SIGTRAP, nullptr},
            SignalCase{"Rtmin", SIGRTMIN, nullptr}, SignalCase{"RtminPlus5", SIGRTMIN + 5, nullptr},
            SignalCase{"Rtmax", SIGRTMAX, nullptr},
            // A crash, sent from outside: the last resort gives
            // the terminal back the same.
            SignalCase{"Segv", SIGSEGV, nullptr}),
        ::testing::ValuesIn(list_terminal_types())),
    name_case_on_type<SignalCase>);

// A 20 GiB sparse file is one line of NUL bytes, seconds of scanning before
// the first page shows. Ctrl-C or a kill a second into it ends the program
// within a second, by that signal, the terminal given back.
TEST(SignalsInAScan, EndItAtOnce) {
  TempDir dir;
  const std::string path = dir.write("hole.bin", "");
  ASSERT_EQ(truncate(path.c_str(), std::int64_t{20} << 30), 0);
  for (const SignalCase& sc :
       {SignalCase{"CtrlC", SIGINT, "\x03"}, SignalCase{"Term", SIGTERM, nullptr}}) {
    SCOPED_TRACE(sc.name);
    PtySession s(make_args({"hole.bin"}), make_options(25, 80, dir));
    s.wait_until([] { return false; }, 1000);
    ASSERT_FALSE(s.exited());
    ASSERT_TRUE(s.alt_screen());
    const std::int64_t sent_us = PtySession::now_us();
    send_signal(s, sc);
    ASSERT_TRUE(s.wait_exit(10000));
    EXPECT_LT(PtySession::now_us() - sent_us, 1000000) << "ended late";
    EXPECT_EQ(s.term_signal(), sc.signo);
    expect_given_back(s);
  }
}

// The terminal stops reading (a stalled link, a suspended emulator) while
// the program has screens to draw: its output fills the terminal's buffer
// and the write waits. An ending signal must still end it within a second,
// by that signal, with no output taken in meanwhile; once the terminal reads
// again it shows the shell's screen and has the shell's modes.
class SignalsWhileBlocked : public ::testing::TestWithParam<SignalCase> {};

TEST_P(SignalsWhileBlocked, EndTheProgramAtOnce) {
  TempDir dir;
  make_long_file(dir);
  PtySession s(make_args({"long.txt"}), make_options(60, 120, dir));
  block_then_signal(s, GetParam());
  expect_given_back(s);
}

// The same where ncurses draws (automatic margins without the newline
// glitch): its output is caught and sent by the kit, which the signal cuts
// short as well. Only the state is compared: the emulator wraps as xterm
// does, which is not what this terminal type says.
TEST_P(SignalsWhileBlocked, EndTheProgramAtOnceWhereNcursesDraws) {
  TempDir dir;
  make_long_file(dir);
  SpawnOptions opt = make_options(60, 120, dir);
  opt.term = "ansi";
  PtySession s(make_args({"long.txt"}), opt);
  block_then_signal(s, GetParam());
  EXPECT_EQ(s.modes_now(), s.modes_at_start());
  EXPECT_FALSE(s.alt_screen());
  EXPECT_TRUE(s.cursor_visible());
  EXPECT_EQ(s.mouse_mode(), VTERM_PROP_MOUSE_NONE);
}

INSTANTIATE_TEST_SUITE_P(Ending, SignalsWhileBlocked,
                         ::testing::ValuesIn(list_signals_while_blocked()),
                         [](const auto& tp) { return std::string(tp.param.name); });

// The terminal goes away under the program: it must end soon instead of
// spinning, also when SIGHUP was ignored when it started.
TEST(HangUp, TheProgramEndsWhenItsTerminalGoes) {
  TempDir dir;
  dir.write("notes.txt", join_lines(make_numbered_lines(60)));
  for (const bool hup_ignored : {false, true}) {
    SCOPED_TRACE(hup_ignored ? "SIGHUP ignored" : "SIGHUP default");
    std::vector<std::string> argv = make_args({"notes.txt"});
    if (hup_ignored) {
      argv.insert(argv.begin(), {"/bin/sh", "-c", "trap '' HUP; exec \"$@\"", "sh"});
    }
    PtySession s(argv, make_options(25, 80, dir));
    settle_first_screen(s);
    ASSERT_TRUE(s.alt_screen());
    s.hang_up();
    ASSERT_TRUE(s.wait_exit()) << "still running after its terminal went away";
  }
}

struct ResizeStep {
  int rows;
  int cols;
  bool cleared;  // the emulator loses what it showed (some clear on resize)
};

struct ResizeCase {
  const char* name;
  std::vector<ResizeStep> steps;
};
void PrintTo(const ResizeCase& c, std::ostream* out) { *out << c.name; }

class Resize : public ::testing::TestWithParam<std::tuple<ResizeCase, TerminalType>> {};

// After each resize the whole model is drawn again, clipped to the new size,
// also where the terminal lost what it showed; the kit's rows stay 25. A
// line down at each size changes cells the terminal cannot show; once it is
// large again they must be there, not what was there before.
TEST_P(Resize, RedrawsEverythingClipped) {
  const ResizeCase& rc = std::get<0>(GetParam());
  TempDir dir;
  const std::vector<std::string> lines = make_numbered_lines(60);
  dir.write("notes.txt", join_lines(lines));
  PtySession s(make_args({"notes.txt"}), make_options(25, 80, dir, std::get<1>(GetParam())));
  settle_first_screen(s);

  int first = 0;
  int kept_rows = 25;
  int kept_cols = 80;
  for (const ResizeStep& step : rc.steps) {
    kept_rows = std::min(kept_rows, step.rows);
    kept_cols = std::min(kept_cols, step.cols);
    SCOPED_TRACE(std::to_string(step.cols) + "x" + std::to_string(step.rows));
    if (step.cleared) s.inject("\x1b[H\x1b[2J");
    s.resize(step.rows, step.cols);
    expect_screen(s, clip_screen(draw_main_screen(25, 80, "notes.txt", take_page(lines, first, 25)),
                                 step.rows, step.cols));
    s.press(VTERM_KEY_DOWN);
    ++first;
    expect_screen(s, clip_screen(draw_main_screen(25, 80, "notes.txt", take_page(lines, first, 25)),
                                 step.rows, step.cols));
  }
  quit(s, kept_rows, kept_cols);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, Resize,
    ::testing::Combine(
        ::testing::Values(ResizeCase{"Larger", {{30, 100, true}}},
                          ResizeCase{"Shorter", {{20, 80, true}}},
                          ResizeCase{"Narrower", {{25, 60, true}}},
                          ResizeCase{"NarrowerAndBack", {{25, 60, true}, {25, 80, false}}},
                          ResizeCase{"ShorterAndBack", {{20, 80, true}, {25, 80, true}}},
                          ResizeCase{"NarrowerUncleared", {{25, 60, false}, {25, 80, false}}},
                          ResizeCase{"SmallThenLargeThenBack",
                                     {{12, 40, true}, {40, 120, false}, {25, 80, true}}}),
        ::testing::ValuesIn(list_terminal_types())),
    name_case_on_type<ResizeCase>);

// ---- what the shell reads next
// ---------------------------------------------------------

struct LeftoverCase {
  const char* name;
  const char* file;  // what to view; a missing file gives the error box
  int status;
  const char* key;           // the bytes that end the program; null: a right click
  int release_after_ms = 0;  // a right click's release written this much later
  // > 0: a mouse motion's report written this much after the key, as a
  // terminal that sends it late does, before it has read that reporting is off
  int motion_after_ms = 0;
};
void PrintTo(const LeftoverCase& c, std::ostream* out) { *out << c.name; }

class Leftovers : public ::testing::TestWithParam<std::tuple<LeftoverCase, TerminalType>> {};

// The key or click that ends the program is taken whole: none of its bytes
// is left for the shell, which here reads what is left (as od shows it)
// for 0.3 s after the program has gone.
TEST_P(Leftovers, TheEndingKeyIsTakenWhole) {
  const LeftoverCase& lc = std::get<0>(GetParam());
  TempDir dir;
  dir.write("notes.txt", join_lines(make_numbered_lines(60)));
  const std::vector<std::string> argv = {
      "/bin/sh", "-c",
      "\"$0\" \"$1\"; echo \"status $?\"; stty -icanon min 0 time 3; "
      "od -An -c; echo end",
      find_lookat_binary(), lc.file};
  SpawnOptions opt = make_options(25, 80, dir, std::get<1>(GetParam()));
  opt.prefill.clear();
  PtySession s(argv, opt);
  if (lc.status == 1) {
    settle_box_after_bell(s);
    if (HasFatalFailure()) return;
  } else {
    settle_first_screen(s);
  }
  if (lc.key != nullptr) {
    s.send(lc.key);
    if (lc.motion_after_ms > 0) {
      // Nothing read meanwhile: the emulator still has reporting on, and the
      // status request the viewer sends as it ends is answered only after
      // the report.
      usleep(static_cast<useconds_t>(lc.motion_after_ms) * 1000);
      s.mouse_move(12, 40);
    }
  } else {
    s.mouse_move(10, 30);
    s.mouse_button(3, true);
    if (lc.release_after_ms > 0) usleep(static_cast<useconds_t>(lc.release_after_ms) * 1000);
    s.mouse_button(3, false);
  }
  ASSERT_TRUE(s.wait_exit());
  Grid expected(25, 80);
  expected.put(0, 0, "status " + std::to_string(lc.status));
  expected.put(1, 0, "end");
  expect_screen(s, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Exits, Leftovers,
    ::testing::Combine(
        ::testing::Values(LeftoverCase{"Esc", "notes.txt", 0, "\x1b"},
                          // A hand still on the mouse: its report comes after
                          // the Esc has been told from a sequence (VTE's do).
                          LeftoverCase{"EscThenMotion", "notes.txt", 0, "\x1b", 0, 40},
                          LeftoverCase{"RightClick", "notes.txt", 0, nullptr},
                          // The release of the click that ends the program, sent
                          // after the viewer has read its press (a slow link, a
                          // loaded machine): the click is still taken whole.
                          LeftoverCase{"RightClickReleasedLater", "notes.txt", 0, nullptr, 15},
                          LeftoverCase{"BoxLetter", "missing.txt", 1, "x"},
                          LeftoverCase{"BoxEnter", "missing.txt", 1, "\r"},
                          LeftoverCase{"BoxEsc", "missing.txt", 1, "\x1b"},
                          LeftoverCase{"BoxUp", "missing.txt", 1, "\x1b[A"},
                          LeftoverCase{"BoxKeypadDown", "missing.txt", 1, "\x1bOr"},
                          LeftoverCase{"BoxPageDown", "missing.txt", 1, "\x1b[6~"},
                          LeftoverCase{"BoxF1", "missing.txt", 1, "\x1bOP"}),
        ::testing::ValuesIn(list_terminal_types())),
    name_case_on_type<LeftoverCase>);

// The state letter of /proc/<pid>/stat: 'T' while stopped.
char read_process_state(pid_t pid) {
  FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
  if (f == nullptr) return '?';
  char text[512] = {};
  const std::size_t n = std::fread(text, 1, sizeof text - 1, f);
  std::fclose(f);
  text[n] = '\0';
  const char* rest = std::strrchr(text, ')');
  return rest != nullptr && rest[1] == ' ' ? rest[2] : '?';
}

// The one process whose parent is pid (the viewer under its shell); 0 when
// there is none or more.
pid_t find_only_child(pid_t pid) {
  const std::string path =
      "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children";
  FILE* f = std::fopen(path.c_str(), "r");
  if (f == nullptr) return 0;
  long first = 0;
  long second = 0;
  const int found = std::fscanf(f, "%ld %ld", &first, &second);
  std::fclose(f);
  return found == 1 ? static_cast<pid_t>(first) : 0;
}

// The viewer on notes.txt as the job of a job-control shell (as a user runs
// it), which runs `then` once the job has ended or stopped.
PtySession start_under_job_control(const std::string& then, const TempDir& dir,
                                   const TerminalType& type) {
  const std::vector<std::string> argv = {
      "/bin/bash",         "--norc", "--noprofile", "-m", "-c", "\"$0\" notes.txt; " + then,
      find_lookat_binary()};
  SpawnOptions opt = make_options(25, 80, dir, type);
  opt.prefill.clear();
  opt.stderr_on_terminal = true;
  return PtySession(argv, opt);
}

// Mouse reporting turned on: what every taking over of the terminal sends.
const std::string kMouseReportsOn = "\x1b[?1003h";

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Ctrl-Z under a job-control shell: the terminal is given back while the
// program is stopped, and taken over and redrawn when the shell resumes it.
class Suspend : public ::testing::TestWithParam<TerminalType> {};

TEST_P(Suspend, CtrlZGivesTheTerminalBackAndFgRedraws) {
  TempDir dir;
  const std::vector<std::string> lines = make_numbered_lines(60);
  dir.write("notes.txt", join_lines(lines));
  // The shell stops at `read` once the job is stopped; a line from us runs
  // `fg`, which resumes it in the foreground.
  PtySession s = start_under_job_control("echo stopped; read line; fg", dir, GetParam());
  settle_first_screen(s);
  const Grid screen = draw_main_screen(25, 80, "notes.txt", take_page(lines, 0, 25));
  expect_screen(s, screen);

  s.send("\x1a");
  ASSERT_TRUE(s.wait_until([&] { return s.screen_text().find("stopped") != std::string::npos; }))
      << s.screen_text();
  ASSERT_TRUE(s.settle());
  expect_terminal_restored(s);

  const std::size_t before_fg = s.bytes_received();
  s.send("\r");
  ASSERT_TRUE(s.wait_until([&] { return s.mouse_mode() == VTERM_PROP_MOUSE_MOVE; }));
  ASSERT_TRUE(s.settle());
  expect_screen(s, screen);
  expect_taken_over(s);
  // Taken over and drawn once: the continue that fg sends is the one the
  // take-over answered.
  EXPECT_EQ(count_of(s.output().substr(before_fg), kMouseReportsOn), 1u)
      << "taken over more than once after fg";
  s.press(VTERM_KEY_DOWN);
  ASSERT_TRUE(s.settle(100, 10000, true));
  expect_screen(s, draw_main_screen(25, 80, "notes.txt", take_page(lines, 1, 25)));
  // The shell's own lines stay on its screen, so only the state is compared.
  s.press(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(s.wait_exit()) << s.screen_text();
  EXPECT_EQ(s.exit_status(), 0);
  expect_terminal_restored(s);
}

// A job whose other processes stop at once on Ctrl-Z (a script around the
// viewer, a pipeline) counts as stopped for its shell at once, and an fg may
// continue the viewer before it has given the terminal back and stopped
// itself. It then goes on, and does not stop to wait for a second fg that
// nobody will give. Here the viewer is held in its output (the terminal
// reads nothing) while the Ctrl-Z reaches it and the continue follows.
TEST_P(Suspend, AContinueBeforeTheStopIsNotWaitedFor) {
  TempDir dir;
  // Lines of 78 letters that differ in every column from one page to the
  // next, so that every page is drawn whole.
  std::vector<std::string> lines;
  for (int i = 0; i < 10000; ++i) {
    std::string line;
    for (int c = 0; c < 78; ++c) line += static_cast<char>('a' + (i * 7 + c * 3) % 26);
    lines.push_back(line);
  }
  dir.write("notes.txt", join_lines(lines));
  PtySession s = start_under_job_control("echo ended $?", dir, GetParam());
  settle_first_screen(s);
  const pid_t viewer = find_only_child(s.pid());
  ASSERT_GT(viewer, 0);

  // More pages than the terminal holds unread, a key at a time so that each
  // is drawn: the viewer waits in its output, with keys still to do, until
  // the test reads again.
  fill_terminal_output(s);
  for (int i = 0; i < 40; ++i) {
    s.send("\x1b[6~");
    usleep(15000);
  }
  const std::int64_t give_up_us = PtySession::now_us() + 10000000;
  ASSERT_EQ(kill(viewer, SIGTSTP), 0);
  // Delivered, not only pending: a continue drops a stop still pending.
  while (is_signal_pending(viewer, SIGTSTP) && PtySession::now_us() < give_up_us) usleep(1000);
  ASSERT_FALSE(is_signal_pending(viewer, SIGTSTP));
  ASSERT_EQ(kill(viewer, SIGCONT), 0);

  ASSERT_TRUE(s.settle(500));
  EXPECT_NE(read_process_state(viewer), 'T') << "stopped after it was continued";
  ASSERT_TRUE(s.wait_until([&] { return s.mouse_mode() == VTERM_PROP_MOUSE_MOVE; }))
      << s.screen_text();
  s.press(VTERM_KEY_HOME);
  ASSERT_TRUE(s.settle());
  expect_screen(s, draw_main_screen(25, 80, "notes.txt", take_page(lines, 0, 25)));
  s.press(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(s.wait_exit()) << s.screen_text();
  EXPECT_NE(s.screen_text().find("ended 0"), std::string::npos) << s.screen_text();
}

// The index of the first line the text area shows ("Line 012 ..." is 11),
// -1 when it shows none.
int find_first_line_shown(const PtySession& s) {
  const std::string row = s.row_text(1);
  const std::size_t at = row.find("Line ");
  return at == std::string::npos ? -1 : std::atoi(row.c_str() + at + 5) - 1;
}

// A button held down when Ctrl-Z comes is let go while the viewer is
// stopped, with mouse reporting off, so its release never arrives. After fg
// the view stays where it was, and moves only on new input: a click is one
// line again.
TEST_P(Suspend, AButtonHeldThroughCtrlZIsUpAfterFg) {
  TempDir dir;
  const std::vector<std::string> lines = make_numbered_lines(2000);
  dir.write("notes.txt", join_lines(lines));
  PtySession s = start_under_job_control("echo stopped; read line; fg", dir, GetParam());
  settle_first_screen(s);
  s.mouse_move(20, 40);  // a text row in the lower half: down a line a click
  s.mouse_button(1, true);
  ASSERT_TRUE(s.wait_until([&] { return find_first_line_shown(s) >= 3; }))
      << "the held button does not scroll:\n"
      << s.screen_text();
  s.send("\x1a");
  ASSERT_TRUE(s.wait_until([&] { return s.screen_text().find("stopped") != std::string::npos; }))
      << s.screen_text();
  s.mouse_button(1, false);  // reported to nobody: reporting is off
  ASSERT_EQ(s.mouse_mode(), VTERM_PROP_MOUSE_NONE);

  s.send("\r");
  ASSERT_TRUE(s.wait_until([&] { return s.mouse_mode() == VTERM_PROP_MOUSE_MOVE; }));
  ASSERT_TRUE(s.settle(600)) << "the view goes on moving after fg:\n" << s.screen_text();
  const int first = find_first_line_shown(s);
  Grid screen = draw_main_screen(25, 80, "notes.txt", take_page(lines, first, 25));
  screen.put(20, 40, "▼");
  expect_screen(s, screen);

  s.mouse_button(1, true);
  s.mouse_button(1, false);
  Grid moved = draw_main_screen(25, 80, "notes.txt", take_page(lines, first + 1, 25));
  moved.put(20, 40, "▼");
  expect_screen(s, moved);
  ASSERT_TRUE(s.settle(600)) << "a click after fg moves on:\n" << s.screen_text();
  expect_screen(s, moved);
  s.press(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(s.wait_exit()) << s.screen_text();
  EXPECT_EQ(s.exit_status(), 0);
}

INSTANTIATE_TEST_SUITE_P(Terminals, Suspend, ::testing::ValuesIn(list_terminal_types()), name_type);

class Continued : public ::testing::TestWithParam<TerminalType> {};

// Stopped by someone else (SIGSTOP, not Ctrl-Z) the program cannot give the
// terminal back; meanwhile the terminal is cleared and its modes reset (as
// `clear` and `reset` would). Continued, it takes the terminal over again
// and draws the whole screen, keys and the mouse working as before.
TEST_P(Continued, TakesTheTerminalOverAgainAndRedraws) {
  TempDir dir;
  const std::vector<std::string> lines = make_numbered_lines(60);
  dir.write("notes.txt", join_lines(lines));
  PtySession s(make_args({"notes.txt"}), make_options(25, 80, dir, GetParam()));
  settle_first_screen(s);
  s.kill_child(SIGSTOP);
  ASSERT_TRUE(s.wait_until([&] { return read_process_state(s.pid()) == 'T'; }));
  s.inject("\x1b[H\x1b[2J\x1b[?1003l\x1b[?1006l\x1b[?1l\x1b>");
  ASSERT_EQ(s.mouse_mode(), VTERM_PROP_MOUSE_NONE);
  s.kill_child(SIGCONT);
  ASSERT_TRUE(s.wait_until([&] { return s.mouse_mode() == VTERM_PROP_MOUSE_MOVE; }));
  ASSERT_TRUE(s.settle());
  const Grid screen = draw_main_screen(25, 80, "notes.txt", take_page(lines, 0, 25));
  expect_screen(s, screen);
  expect_looks(s, draw_main_screen_fg(screen, "notes.txt", '1', 'a', 'f'), Grid(25, 80, "0"));
  expect_taken_over(s);
  s.mouse_move(20, 60);
  s.mouse_button(1, true);
  s.mouse_button(1, false);
  ASSERT_TRUE(s.settle(200, 10000, true));
  Grid moved = draw_main_screen(25, 80, "notes.txt", take_page(lines, 1, 25));
  moved.put(20, 60, "▼");
  expect_screen(s, moved);
  quit(s);
}

INSTANTIATE_TEST_SUITE_P(Terminals, Continued, ::testing::ValuesIn(list_terminal_types()),
                         name_type);

}  // namespace
}  // namespace e2e
