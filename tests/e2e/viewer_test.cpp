// The lookat binary on a pseudo-terminal: what a user sees and what the
// terminal is left with, from start-up to every way the program can end.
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

class FirstScreen
    : public ::testing::TestWithParam<std::tuple<Size, TerminalType>> {};

// Frame over columns 0-79 and every row (255 at most), title centred on the
// top border, the file from row 1; red frame, bright green title, bright
// white text, all on black; anything right of column 79 or below row 254
// blank. Drawn by the painter the terminal type calls for.
TEST_P(FirstScreen, ShowsTheFramedFileInItsColours) {
  const Size size = std::get<0>(GetParam());
  const TerminalType& type = std::get<1>(GetParam());
  TempDir dir;
  const std::vector<std::string> lines = make_numbered_lines(300);
  dir.write("notes.txt", join_lines(lines));
  PtySession s(make_args({"notes.txt"}),
               make_options(size.rows, size.cols, dir, type));
  settle_first_screen(s);
  EXPECT_EQ(is_painted_by_ncurses(s.pid()), type.ncurses_paints);

  const Grid screen = draw_main_screen(size.rows, size.cols, "notes.txt",
                                       take_page(lines, 0, size.rows));
  expect_screen(s, screen);
  expect_looks(s, draw_main_screen_fg(screen, "notes.txt", '1', 'a', 'f'),
               Grid(size.rows, size.cols, "0"));
  expect_taken_over(s);
  EXPECT_EQ(s.bells(), 0);
  quit(s);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, FirstScreen,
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

class Colours
    : public ::testing::TestWithParam<std::tuple<ColourCase, TerminalType>> {
};

TEST_P(Colours, CommandLineColoursReachTheTerminal) {
  const ColourCase& cc = std::get<0>(GetParam());
  TempDir dir;
  const std::vector<std::string> lines = make_numbered_lines(30);
  dir.write("notes.txt", join_lines(lines));
  std::vector<std::string> args = {"notes.txt"};
  args.insert(args.end(), cc.colours.begin(), cc.colours.end());
  PtySession s(make_args(args),
               make_options(25, 80, dir, std::get<1>(GetParam())));
  settle_first_screen(s);

  const Grid screen =
      draw_main_screen(25, 80, "notes.txt", take_page(lines, 0, 25));
  expect_screen(s, screen);
  Grid bg(25, 80, "0");
  bg.fill(1, 1, 23, 78, std::string(1, cc.text_bg));
  expect_looks(s,
               draw_main_screen_fg(screen, "notes.txt", cc.frame_fg,
                                   cc.title_fg, cc.text_fg),
               bg);
  quit(s);
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, Colours,
    ::testing::Combine(
        ::testing::Values(
            ColourCase{"YellowBlueWhite", {"14", "1", "15"}, 'b', '4', 'f', '0'},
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

class Keys
    : public ::testing::TestWithParam<std::tuple<KeyCase, TerminalType>> {};

// A 100-line file at 80x25 (23 lines a page; the last page starts at line
// index 77). Keys come as the emulator encodes them in the modes the program
// asked for, so the keypad arrives in application mode.
TEST_P(Keys, MoveTheViewAsExpected) {
  const KeyCase& kc = std::get<0>(GetParam());
  TempDir dir;
  const std::vector<std::string> lines = make_numbered_lines(100);
  dir.write("notes.txt", join_lines(lines));
  PtySession s(make_args({"notes.txt"}),
               make_options(25, 80, dir, std::get<1>(GetParam())));
  settle_first_screen(s);
  for (VTermKey key : kc.keys) {
    s.press(key);
    ASSERT_TRUE(s.settle(100, 10000, true)) << "no change after a key";
  }
  expect_screen(s, draw_main_screen(25, 80, "notes.txt",
                                    take_page(lines, kc.first_line, 25)));
  quit(s);
}

INSTANTIATE_TEST_SUITE_P(
    Moves, Keys,
    ::testing::Combine(::testing::Values(
        KeyCase{"Down", {VTERM_KEY_DOWN}, 1},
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
        KeyCase{
            "Keypad7AfterPageDown", {VTERM_KEY_PAGEDOWN, VTERM_KEY_KP_7}, 0}),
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
  for (const Step step : {Step{VTERM_KEY_DOWN, 1}, Step{VTERM_KEY_DOWN, 2},
                          Step{VTERM_KEY_UP, 1}}) {
    const int scrolls = s.scrolls();
    const std::size_t before = s.bytes_received();
    s.press(step.key);
    ASSERT_TRUE(s.settle(100, 10000, true));
    EXPECT_GT(s.scrolls(), scrolls) << "the emulator saw no scroll";
    EXPECT_LT(s.bytes_received() - before, page_bytes / 4)
        << "a one-line move wrote nearly a page";
    expect_screen(s, draw_main_screen(25, 80, "notes.txt",
                                      take_page(lines, step.first_line, 25)));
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
  for (const auto& [key, first] : {std::pair{VTERM_KEY_DOWN, 1},
                                   std::pair{VTERM_KEY_DOWN, 2},
                                   std::pair{VTERM_KEY_UP, 1}}) {
    SCOPED_TRACE("first line " + std::to_string(first));
    s.press(key);
    ASSERT_TRUE(s.settle());
    expect_screen(s, draw_main_screen(25, 80, "same.txt",
                                      take_page(lines, first, 25)));
  }
  quit(s);
}

INSTANTIATE_TEST_SUITE_P(Terminals, Scrolling,
                         ::testing::ValuesIn(list_terminal_types()), name_type);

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

class Pointer
    : public ::testing::TestWithParam<std::tuple<PointerCase, TerminalType>> {
};

TEST_P(Pointer, ShowsTheArrowOfItsHalf) {
  const PointerCase& pc = std::get<0>(GetParam());
  TempDir dir;
  const std::vector<std::string> lines = make_numbered_lines(60);
  dir.write("notes.txt", join_lines(lines));
  PtySession s(make_args({"notes.txt"}),
               make_options(25, 80, dir, std::get<1>(GetParam())));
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
    ::testing::Combine(
        ::testing::Values(PointerCase{5, "▲", 0, 7}, PointerCase{12, "▲", 0, 7},
                          PointerCase{13, "▼", 0, 7},
                          PointerCase{24, "▼", 6, 7}),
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

class Clicks
    : public ::testing::TestWithParam<std::tuple<ClickCase, TerminalType>> {};

// Clicks and wheel steps on a 100-line file at 80x25, reported in the SGR
// form the program asked for: left in the lower half a line down, in the
// upper half a line up, on the bottom border a page down, on the top border
// a page up; each wheel step three lines.
TEST_P(Clicks, MoveTheViewAsExpected) {
  const ClickCase& cc = std::get<0>(GetParam());
  TempDir dir;
  const std::vector<std::string> lines = make_numbered_lines(100);
  dir.write("notes.txt", join_lines(lines));
  PtySession s(make_args({"notes.txt"}),
               make_options(25, 80, dir, std::get<1>(GetParam())));
  settle_first_screen(s);
  for (const Click& click : cc.clicks) {
    s.mouse_move(click.row, 60);
    s.mouse_button(click.button, true);
    // A wheel step is one report in xterm, with no release.
    if (click.button < 4) s.mouse_button(click.button, false);
    ASSERT_TRUE(s.settle(200, 10000, true));
  }
  const int row = cc.clicks.back().row;
  Grid screen = draw_main_screen(25, 80, "notes.txt",
                                 take_page(lines, cc.first_line, 25));
  screen.put(row, 60, row > 12 ? "▼" : "▲");
  expect_screen(s, screen);
  quit(s);
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, Clicks,
    ::testing::Combine(::testing::Values(
        ClickCase{"LeftInLowerHalf", {{20, 1}}, 1},
        ClickCase{"LeftTwiceInLowerHalf", {{20, 1}, {18, 1}}, 2},
        ClickCase{"LeftInUpperHalfAfterTwoDown", {{20, 1}, {20, 1}, {5, 1}}, 1},
        ClickCase{"LeftOnBottomBorder", {{24, 1}}, 23},
        ClickCase{
            "LeftOnTopBorderAfterPageDown", {{24, 1}, {24, 1}, {0, 1}}, 23},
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

INSTANTIATE_TEST_SUITE_P(Terminals, RightButton,
                         ::testing::ValuesIn(list_terminal_types()), name_type);

// ---- error boxes
// -------------------------------------------------------------

struct BoxCase {
  const char* name;
  std::vector<std::string> args;
  const char* first;
  const char* second;
  const char* title;
  const char* footer;
};

class ErrorBox
    : public ::testing::TestWithParam<std::tuple<BoxCase, int, TerminalType>> {};

// A bell first, over the still blank screen; then the box with its texts;
// any key ends the program with status 1 and the terminal given back.
TEST_P(ErrorBox, BellThenBoxThenStatusOne) {
  const BoxCase& bc = std::get<0>(GetParam());
  const int rows = std::get<1>(GetParam());
  TempDir dir;
  dir.write("binary.dat", std::string(6, '\x80') + "text\n");
  mkdir((dir.path() + "/adir").c_str(), 0755);
  PtySession s(make_args(bc.args),
               make_options(rows, 80, dir, std::get<2>(GetParam())));
  // The box comes a tone's length after the bell: wait for the bell, then
  // for what follows it.
  ASSERT_TRUE(s.wait_until([&] { return s.bells() > 0; })) << "no bell";
  ASSERT_TRUE(s.settle(100, 10000, true)) << "no box after the bell";

  const ErrorBoxTexts texts{bc.title, bc.first, bc.second, bc.footer};
  const Grid screen = draw_error_box(rows, 80, texts);
  expect_screen(s, screen);
  expect_looks(s, draw_error_box_fg(screen, texts), Grid(rows, 80, "0"));

  ASSERT_EQ(s.bells(), 1);
  EXPECT_EQ(s.bell_screens()[0], Grid(rows, 80).text())
      << "the bell came after something was drawn";
  EXPECT_EQ(s.alt_screen(), look_up_offers(s.term()).has("smcup"));

  s.send("x");
  ASSERT_TRUE(s.wait_exit());
  EXPECT_EQ(s.exit_status(), 1);
  expect_given_back(s);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, ErrorBox,
    ::testing::Combine(
        ::testing::Values(BoxCase{"MissingFile",
                                  {"missing.txt"},
                                  "Unable to Open the file",
                                  "'missing.txt'",
                                  "┤  ERROR  ├",
                                  "┤ Press any key to Return ├"},
                          BoxCase{"Directory",
                                  {"adir"},
                                  "Unable to Open the file",
                                  "'adir'",
                                  "┤  ERROR  ├",
                                  "┤ Press any key to Return ├"},
                          BoxCase{"NotText",
                                  {"binary.dat"},
                                  "Cannot View this file.",
                                  "It is Not a readable ASCII file.",
                                  "┤  ERROR  ├",
                                  "┤ Press any key to Return ├"},
                          BoxCase{"NoName",
                                  {},
                                  "Missing File Name.",
                                  "Format: LOOKAT <filename>",
                                  "┤  Missing Parameter  ├",
                                  "┤ Press any key to Return to DOS ├"}),
        ::testing::Values(25, 50), ::testing::ValuesIn(list_terminal_types())),
    [](const auto& tp) {
      return std::string(std::get<0>(tp.param).name) + "At" +
             std::to_string(std::get<1>(tp.param)) + "On" +
             format_type_name(std::get<2>(tp.param));
    });

// ---- refusals
// ----------------------------------------------------------------

struct RefusalCase {
  const char* name;
  int rows;
  int cols;
  bool stdout_pipe;
  bool stdin_null;
  const char* term;
  const char* message;
};

class Refusals : public ::testing::TestWithParam<RefusalCase> {};

// The message alone on standard error, between a line break and a bell and a
// line break; nothing written to the terminal or to standard output.
TEST_P(Refusals, WriteOnlyTheMessageAndExit255) {
  const RefusalCase& rc = GetParam();
  TempDir dir;
  dir.write("notes.txt", join_lines(make_numbered_lines(10)));
  SpawnOptions opt = make_options(rc.rows, rc.cols, dir);
  opt.stdout_pipe = rc.stdout_pipe;
  opt.stdin_null = rc.stdin_null;
  opt.term = rc.term;
  PtySession s(make_args({"notes.txt"}), opt);
  ASSERT_TRUE(s.wait_exit());

  EXPECT_EQ(s.exit_status(), 255);
  EXPECT_EQ(s.stderr_text(), std::string("\n") + rc.message + "\a\n");
  EXPECT_EQ(s.stdout_text(), "");
  EXPECT_EQ(s.output(), "") << "the terminal was touched";
  EXPECT_EQ(s.modes_now(), s.modes_at_start());
  expect_screen(s, draw_shell_screen(rc.rows, rc.cols));
}

INSTANTIATE_TEST_SUITE_P(
    SetUps, Refusals,
    ::testing::Values(
        RefusalCase{"StdoutPipe", 25, 80, true, false, "xterm-256color",
                    "Unsupported terminal -- exiting!"},
        RefusalCase{"StdinNotTty", 25, 80, false, true, "xterm-256color",
                    "Unsupported terminal -- exiting!"},
        RefusalCase{"UnknownTerm", 25, 80, false, false, "no-such-terminal",
                    "Unsupported terminal -- exiting!"},
        RefusalCase{"NoTerm", 25, 80, false, false, "",
                    "Unsupported terminal -- exiting!"},
        RefusalCase{"FortyColumns", 25, 40, false, false, "xterm-256color",
                    "Unsupported 40-column video mode -- exiting!"},
        RefusalCase{"SeventyNineColumns", 25, 79, false, false,
                    "xterm-256color",
                    "Unsupported 40-column video mode -- exiting!"},
        RefusalCase{"SevenRows", 7, 80, false, false, "xterm-256color",
                    "Unsupported screen size -- exiting!"}),
    [](const auto& tp) { return std::string(tp.param.name); });

// Eight rows is the least a terminal may have: the frame and six text rows.
TEST(Refusals, EightRowsAreEnough) {
  TempDir dir;
  const std::vector<std::string> lines = make_numbered_lines(10);
  dir.write("notes.txt", join_lines(lines));
  PtySession s(make_args({"notes.txt"}), make_options(8, 80, dir));
  settle_first_screen(s);
  expect_screen(s,
                draw_main_screen(8, 80, "notes.txt", take_page(lines, 0, 8)));
  quit(s);
}

// ---- signals, hang-ups, resizes, suspension
// ----------------------------------

struct SignalCase {
  const char* name;
  int signo;
  const char* typed;  // sent as keys instead of kill() when not null
};

class Signals
    : public ::testing::TestWithParam<std::tuple<SignalCase, TerminalType>> {
};

// An ending signal while viewing: the terminal is given back first, then the
// program dies of that very signal, so its parent sees what happened.
TEST_P(Signals, RestoreTheTerminalThenDieOfTheSignal) {
  const SignalCase& sc = std::get<0>(GetParam());
  TempDir dir;
  dir.write("notes.txt", join_lines(make_numbered_lines(60)));
  PtySession s(make_args({"notes.txt"}),
               make_options(25, 80, dir, std::get<1>(GetParam())));
  settle_first_screen(s);
  if (sc.typed != nullptr) {
    s.send(sc.typed);
  } else {
    s.kill_child(sc.signo);
  }
  ASSERT_TRUE(s.wait_exit());
  EXPECT_EQ(s.term_signal(), sc.signo);
  expect_given_back(s);
}

INSTANTIATE_TEST_SUITE_P(
    Ending, Signals,
    ::testing::Combine(::testing::Values(SignalCase{"Term", SIGTERM, nullptr},
                      SignalCase{"Hup", SIGHUP, nullptr},
                      SignalCase{"Int", SIGINT, nullptr},
                      SignalCase{"CtrlC", SIGINT, "\x03"},
                      SignalCase{"CtrlBackslash", SIGQUIT, "\x1c"},
                      SignalCase{"Usr1", SIGUSR1, nullptr},
                      SignalCase{"Usr2", SIGUSR2, nullptr},
                      SignalCase{"Alrm", SIGALRM, nullptr},
                      SignalCase{"Xcpu", SIGXCPU, nullptr},
                      SignalCase{"Vtalrm", SIGVTALRM, nullptr},
                      SignalCase{"Prof", SIGPROF, nullptr}),
        ::testing::ValuesIn(list_terminal_types())),
    name_case_on_type<SignalCase>);

// A 20 GiB sparse file is one line of NUL bytes, seconds of scanning before
// the first page shows. Ctrl-C or a kill a second into it ends the program
// within a second, by that signal, the terminal given back.
TEST(SignalsInAScan, EndItAtOnce) {
  TempDir dir;
  const std::string path = dir.write("hole.bin", "");
  ASSERT_EQ(truncate(path.c_str(), std::int64_t{20} << 30), 0);
  for (const SignalCase& sc : {SignalCase{"CtrlC", SIGINT, "\x03"},
                               SignalCase{"Term", SIGTERM, nullptr}}) {
    SCOPED_TRACE(sc.name);
    PtySession s(make_args({"hole.bin"}), make_options(25, 80, dir));
    s.wait_until([] { return false; }, 1000);
    ASSERT_FALSE(s.exited());
    ASSERT_TRUE(s.alt_screen());
    const std::int64_t sent_us = PtySession::now_us();
    if (sc.typed != nullptr) {
      s.send(sc.typed);
    } else {
      s.kill_child(sc.signo);
    }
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

// Pages one at a time, each a screen to draw, none of it read, until the
// terminal's buffer is full and well after; then the signal.
void block_then_signal(PtySession& s, const SignalCase& sc) {
  // Taken over (not every terminal type has an alternate screen).
  ASSERT_TRUE(s.wait_until([&] { return s.mouse_mode() == VTERM_PROP_MOUSE_MOVE; }));
  ASSERT_TRUE(s.settle());
  const std::int64_t give_up_us = PtySession::now_us() + 10000000;
  int pages_after_full = 0;
  for (int i = 0; pages_after_full < 20 && PtySession::now_us() < give_up_us; ++i) {
    s.send((i / 10) % 2 == 0 ? "\x1b[6~" : "\x1b[5~");
    usleep(15000);
    if (s.unread_output() >= 4000) ++pages_after_full;
  }
  ASSERT_GE(s.unread_output(), 4000u) << "the output never filled up";
  const std::int64_t sent_us = PtySession::now_us();
  if (sc.typed != nullptr) {
    s.send(sc.typed);
  } else {
    s.kill_child(sc.signo);
  }
  ASSERT_TRUE(s.wait_exit_unread(3000)) << "not ended while its output waits";
  EXPECT_LT(PtySession::now_us() - sent_us, 1000000) << "ended late";
  EXPECT_EQ(s.term_signal(), sc.signo);
  ASSERT_TRUE(s.wait_exit());
}

std::string make_long_file(TempDir& dir) {
  std::string text;
  for (int i = 0; i < 20000; ++i) {
    text += "line " + std::to_string(i) + " " + std::string(70, 'a' + i % 26) + "\n";
  }
  return dir.write("long.txt", text);
}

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

INSTANTIATE_TEST_SUITE_P(
    Ending, SignalsWhileBlocked,
    ::testing::Values(SignalCase{"Term", SIGTERM, nullptr},
                      SignalCase{"Hup", SIGHUP, nullptr},
                      SignalCase{"Int", SIGINT, nullptr},
                      SignalCase{"CtrlC", SIGINT, "\x03"},
                      SignalCase{"Quit", SIGQUIT, nullptr},
                      SignalCase{"Usr1", SIGUSR1, nullptr},
                      SignalCase{"Alrm", SIGALRM, nullptr},
                      SignalCase{"Xcpu", SIGXCPU, nullptr}),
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
      argv.insert(argv.begin(),
                  {"/bin/sh", "-c", "trap '' HUP; exec \"$@\"", "sh"});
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

class Resize
    : public ::testing::TestWithParam<std::tuple<ResizeCase, TerminalType>> {
};

// After each resize the whole model is drawn again, clipped to the new size,
// also where the terminal lost what it showed; the kit's rows stay 25. A
// line down at each size changes cells the terminal cannot show; once it is
// large again they must be there, not what was there before.
TEST_P(Resize, RedrawsEverythingClipped) {
  const ResizeCase& rc = std::get<0>(GetParam());
  TempDir dir;
  const std::vector<std::string> lines = make_numbered_lines(60);
  dir.write("notes.txt", join_lines(lines));
  PtySession s(make_args({"notes.txt"}),
               make_options(25, 80, dir, std::get<1>(GetParam())));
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
    expect_screen(s, clip_screen(draw_main_screen(25, 80, "notes.txt",
                                                  take_page(lines, first, 25)),
                                 step.rows, step.cols));
    s.press(VTERM_KEY_DOWN);
    ++first;
    expect_screen(s, clip_screen(draw_main_screen(25, 80, "notes.txt",
                                                  take_page(lines, first, 25)),
                                 step.rows, step.cols));
  }
  quit(s, kept_rows, kept_cols);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, Resize,
    ::testing::Combine(::testing::Values(
        ResizeCase{"Larger", {{30, 100, true}}},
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
  const char* key;    // the bytes that end the program; null: a right click
};

class Leftovers
    : public ::testing::TestWithParam<std::tuple<LeftoverCase, TerminalType>> {
};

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
    ASSERT_TRUE(s.wait_until([&] { return s.bells() > 0; })) << "no bell";
    ASSERT_TRUE(s.settle(100, 10000, true)) << "no box after the bell";
  } else {
    settle_first_screen(s);
  }
  if (lc.key != nullptr) {
    s.send(lc.key);
  } else {
    s.mouse_move(10, 30);
    s.mouse_button(3, true);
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
    ::testing::Combine(::testing::Values(LeftoverCase{"Esc", "notes.txt", 0, "\x1b"},
                      LeftoverCase{"RightClick", "notes.txt", 0, nullptr},
                      LeftoverCase{"BoxLetter", "missing.txt", 1, "x"},
                      LeftoverCase{"BoxEnter", "missing.txt", 1, "\r"},
                      LeftoverCase{"BoxEsc", "missing.txt", 1, "\x1b"},
                      LeftoverCase{"BoxUp", "missing.txt", 1, "\x1b[A"},
                      LeftoverCase{"BoxKeypadDown", "missing.txt", 1, "\x1bOr"},
                      LeftoverCase{"BoxPageDown", "missing.txt", 1, "\x1b[6~"},
                      LeftoverCase{"BoxF1", "missing.txt", 1, "\x1bOP"}),
        ::testing::ValuesIn(list_terminal_types())),
    name_case_on_type<LeftoverCase>);

// Ctrl-Z under a job-control shell: the terminal is given back while the
// program is stopped, and taken over and redrawn when the shell resumes it.
class Suspend : public ::testing::TestWithParam<TerminalType> {};

TEST_P(Suspend, CtrlZGivesTheTerminalBackAndFgRedraws) {
  TempDir dir;
  const std::vector<std::string> lines = make_numbered_lines(60);
  dir.write("notes.txt", join_lines(lines));
  // The shell stops at `read` once the job is stopped; a line from us runs
  // `fg`, which resumes it in the foreground.
  const std::vector<std::string> argv = {
      "/bin/bash",
      "--norc",
      "--noprofile",
      "-m",
      "-c",
      "\"$0\" notes.txt; echo stopped; read line; fg",
      find_lookat_binary()};
  SpawnOptions opt = make_options(25, 80, dir, GetParam());
  opt.prefill.clear();
  opt.stderr_on_terminal = true;
  PtySession s(argv, opt);
  settle_first_screen(s);
  const Grid screen =
      draw_main_screen(25, 80, "notes.txt", take_page(lines, 0, 25));
  expect_screen(s, screen);

  s.send("\x1a");
  ASSERT_TRUE(s.wait_until([&] {
    return s.screen_text().find("stopped") != std::string::npos;
  })) << s.screen_text();
  ASSERT_TRUE(s.settle());
  expect_terminal_restored(s);

  s.send("\r");
  ASSERT_TRUE(s.wait_until(
      [&] { return s.mouse_mode() == VTERM_PROP_MOUSE_MOVE; }));
  ASSERT_TRUE(s.settle());
  expect_screen(s, screen);
  expect_taken_over(s);
  s.press(VTERM_KEY_DOWN);
  ASSERT_TRUE(s.settle(100, 10000, true));
  expect_screen(s,
                draw_main_screen(25, 80, "notes.txt", take_page(lines, 1, 25)));
  // The shell's own lines stay on its screen, so only the state is compared.
  s.press(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(s.wait_exit()) << s.screen_text();
  EXPECT_EQ(s.exit_status(), 0);
  expect_terminal_restored(s);
}

INSTANTIATE_TEST_SUITE_P(Terminals, Suspend,
                         ::testing::ValuesIn(list_terminal_types()), name_type);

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
  ASSERT_TRUE(s.wait_until(
      [&] { return s.mouse_mode() == VTERM_PROP_MOUSE_MOVE; }));
  ASSERT_TRUE(s.settle());
  const Grid screen =
      draw_main_screen(25, 80, "notes.txt", take_page(lines, 0, 25));
  expect_screen(s, screen);
  expect_looks(s, draw_main_screen_fg(screen, "notes.txt", '1', 'a', 'f'),
               Grid(25, 80, "0"));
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

INSTANTIATE_TEST_SUITE_P(Terminals, Continued,
                         ::testing::ValuesIn(list_terminal_types()), name_type);

}  // namespace
}  // namespace e2e
