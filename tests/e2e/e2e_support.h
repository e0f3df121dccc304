// What the end-to-end tests share besides the pty session: files to view and
// expected screens drawn by hand.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <map>
#include <ostream>
#include <tuple>
#include <set>
#include <string>
#include <vector>

#include "expected_screen.h"
#include "numbered_lines.h"
#include "pty_harness.h"
#include "temp_dir.h"

namespace e2e {

using testfiles::join_lines;
using testfiles::make_numbered_lines;
using testfiles::TempDir;

using screens::draw_error_box;
using screens::draw_main_screen;
using screens::ErrorBoxTexts;
using screens::find_box_top;
using screens::find_centred_column;
using screens::find_title_column;
using screens::Grid;
using screens::kMostRows;
using screens::split_glyphs;

// The colours the main screen should show, as PtySession::fg_map() writes
// them: blank cells '.', the frame, the title and the text in their digits.
Grid draw_main_screen_fg(const Grid& screen, const std::string& name, char frame, char title,
                         char text);

// Its colours as fg_map() writes them: red frame, bright green title and
// footer, bright white lines.
Grid draw_error_box_fg(const Grid& screen, const ErrorBoxTexts& texts);

// The lines shown from first (0-based) on, a page of rows - 2 of them (rows
// at most kMostRows).
std::vector<std::string> take_page(const std::vector<std::string>& lines, int first, int rows);

std::string find_lookat_binary();
std::string find_probe_binary();

// ---- terminal types ----------------------------------------------------------

// A terminal type the suites run under, and which renderer the viewer should
// choose for it: its own writer, or ncurses (a terminal it cannot drive
// itself).
struct TerminalType {
  const char* term;
  bool ncurses_paints;
  bool own_entry;  // compiled by the build, found through TERMINFO
};

// xterm-256color: drawn by the viewer, 16 colours.
extern const TerminalType kXterm;
// xterm-setf, the tests' own entry: xterm colouring through setf and setb,
// which the viewer leaves to ncurses.
extern const TerminalType kXtermSetf;
// xterm-setf-8: the same in 8 colours, for the suites about colours.
extern const TerminalType kXtermSetf8;
// xterm-mono: drawn by the viewer, no colours (brightness as bold,
// backgrounds as reverse video), no way to hide the cursor.
extern const TerminalType kXtermMono;
// The three, for suites that run under each.
const std::vector<TerminalType>& list_terminal_types();
// Its TERM as a test name's part: "xterm-256color" -> "Xterm256color".
std::string format_type_name(const TerminalType& type);
void PrintTo(const TerminalType& type, std::ostream* out);  // its TERM

// Test names for suites whose parameter is a terminal type, or a named case
// and a terminal type: "Xterm256color", "<case>On<Type>".
std::string name_type(const ::testing::TestParamInfo<TerminalType>& tp);
template <typename Case>
std::string name_case_on_type(const ::testing::TestParamInfo<std::tuple<Case, TerminalType>>& tp) {
  return std::string(std::get<0>(tp.param).name) + "On" + format_type_name(std::get<1>(tp.param));
}

// What a terminal type offers, as terminfo has it (string values in
// infocmp's escaped form, "\E[?1h").
struct TerminalOffers {
  std::map<std::string, std::string> strings;
  std::map<std::string, int> numbers;
  std::set<std::string> flags;
  bool has(const std::string& name) const {
    return strings.count(name) != 0 || flags.count(name) != 0;
  }
  std::string text(const std::string& name) const;  // "" when absent
  int number(const std::string& name) const;        // -1 when absent
  // The colours the viewer can use there: 16, 8 or 0.
  int count_palette() const;
};
// Looked up once per terminal type, the tests' own entries included.
const TerminalOffers& look_up_offers(const std::string& term);

// Whether ncurses paints the screen of the running viewer: only then does
// its output pass through a memory file of the viewer's own on the way to
// the terminal.
bool is_painted_by_ncurses(pid_t pid);

// ---- the viewer on a terminal ----------------------------------------------

// What the emulator shows before the viewer runs: the user's shell line. It
// must be back, cell for cell, whenever the program has ended.
extern const char kShellPrompt[];

// The link every session of this run goes through (relay.h), from
// LOOKAT_E2E_LINK ("<round trip ms>/<tick ms>"); without it, none: the
// same tables then play through a slow link when the variable says so.
LinkOptions find_run_link();

// What the run's link adds to the time from a key to the viewer's end: the
// key on its way there, the status request's round trip as it ends, and
// its last output on its way back, each of the four waiting for its tick.
// 0 without a link.
std::int64_t find_link_delay_us();

// A terminal of rows x cols showing the shell line, the program started in
// dir, through the run's link.
SpawnOptions make_options(int rows, int cols, const TempDir& dir);
// The same under a terminal type of the tests' choice.
SpawnOptions make_options(int rows, int cols, const TempDir& dir, const TerminalType& type);
// TERM, and TERMINFO where the type's entry is the tests' own.
void use_terminal_type(SpawnOptions& opt, const TerminalType& type);
Grid draw_shell_screen(int rows, int cols);
// The viewer's command line: the binary, then rest.
std::vector<std::string> make_args(std::vector<std::string> rest);
// The viewer on file under the shell's `ulimit <option> <value>` (such as
// "-v" and a size in KB).
std::vector<std::string> make_args_under_ulimit(const char* option, long value,
                                                const std::string& file);

// Part of a screen: rows 0..rows-1 and columns 0..cols-1 of full, blank
// where full has no cell (a terminal smaller than the viewer's model).
Grid clip_screen(const Grid& full, int rows, int cols);

// The screen as expected; on a slow machine the last of it may still be on
// its way, so wait for it (the failure then shows the difference).
void expect_screen(PtySession& s, const Grid& expected);

// The colours cells should show, as fg_map() and bg_map() write them on a
// terminal with 16 colours, held against what the session's terminal type
// makes of them: with 8 colours bright foregrounds in their dark colour and
// bold, without colours brightness as bold and any background but black as
// reverse video, the colours the terminal's own. Bold on a blank cell cannot
// be seen and is not compared where the terminal shows brightness as bold.
void expect_looks(PtySession& s, const Grid& fg, const Grid& bg);

// The first screen is there once the terminal is in the program's modes (a
// click before mouse reporting is on would never reach it) and the output
// has gone quiet.
void settle_first_screen(PtySession& s);

// An error box comes a tone's length after its bell: the bell, then the box
// drawn over what the bell rang over, and the output at rest. A link that
// delivers in ticks may bring the two in one read.
void settle_box_after_bell(PtySession& s);

// While the program runs: alternate screen, cursor hidden, every motion and
// button reported in SGR form, keys in application mode, raw tty modes, no
// title set. The alternate screen, the hidden cursor and the keys' modes
// only where the terminal type offers them.
void expect_taken_over(PtySession& s);

// The terminal is the shell's again: main screen in the default colours,
// cursor shown, no mouse reports, cursor keys and keypad in their normal
// modes, the emulator's modes, pen and scrolling region as a shell expects
// them, no title set, the tty modes the shell had.
//
// After a resize only the shell's cells that the terminal kept throughout
// (kept_rows x kept_cols; -1 all) are held to the default colours: the
// emulator fills cells a resize adds with the pen of that moment.
void expect_terminal_restored(PtySession& s, int kept_rows = -1, int kept_cols = -1);

// The program has gone and the terminal is as it was: restored, and the
// shell's screen back cell for cell.
void expect_given_back(PtySession& s, int kept_rows = -1, int kept_cols = -1);

// Esc, status 0, then expect_given_back.
void quit(PtySession& s, int kept_rows = -1, int kept_cols = -1);

// The emulator's DEC private modes as "name=set|reset" lines, asked for
// with DECRQM.
std::string ask_modes(PtySession& s);

// ---- signals -----------------------------------------------------------------

// A signal that ends or stops the viewer, sent with kill() or typed as the
// keys that raise it.
struct SignalCase {
  const char* name;
  int signo;
  const char* typed;  // sent as keys instead of kill() when not null
};
void PrintTo(const SignalCase& sc, std::ostream* out);  // its name
void send_signal(PtySession& s, const SignalCase& sc);
// Ending signals, sent and typed, for the suites where output waits.
const std::vector<SignalCase>& list_signals_while_blocked();

// 20000 lines of 77 characters, in long.txt: a page is a screen to draw.
std::string make_long_file(TempDir& dir);

// The terminal stops reading: pages one at a time, each a screen to draw,
// none of it read, until the terminal's buffer is full and well after; then
// the signal, which must end the viewer within a second, by that signal,
// with none of its output taken in meanwhile.
void block_then_signal(PtySession& s, const SignalCase& sc);

// Pages sent back and forth with none of the viewer's output read, until the
// terminal's buffer is full and well after: the viewer then waits in its
// output until the test reads again.
void fill_terminal_output(PtySession& s);

// Whether signo is sent to pid and not delivered yet (/proc's pending sets).
bool is_signal_pending(pid_t pid, int signo);

}  // namespace e2e
