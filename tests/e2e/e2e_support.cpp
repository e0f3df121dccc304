// Temporary files and hand-drawn expected screens for the end-to-end tests.
#include "e2e_support.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace e2e {

// ---- expected screens ------------------------------------------------------

Grid draw_main_screen_fg(const Grid& screen, const std::string& name, char frame, char title,
                         char text) {
  // Each cell starts as '.', the mark for nothing drawn; the loops write a digit only where the
  // screen holds a glyph, so blanks inside the frame stay '.' too.
  Grid g(screen.rows(), screen.cols(), ".");
  // On a terminal taller than kMostRows the frame stops short, so its bottom border is at rows - 1
  // and not on the grid's last row.
  const int rows = std::min(screen.rows(), kMostRows);
  const int title_left = find_title_column(name);
  // The title takes the name and four cells more. A name of 9 bytes starting at column 33 ends at
  // 33 + 9 + 3 = 45. The length is in bytes, so the name must hold one-byte characters only.
  const int title_right = title_left + static_cast<int>(name.size()) + 3;
  for (int r = 0; r < screen.rows(); ++r) {
    for (int c = 0; c < screen.cols(); ++c) {
      if (screen.at(r, c) == " ") continue;
      const bool border = r == 0 || r == rows - 1 || c == 0 || c == 79;
      char digit = text;
      if (border) digit = frame;
      // Tested last because the title lies in row 0, which counts as border as well; the title's
      // digit has to win there.
      if (r == 0 && c >= title_left && c <= title_right) digit = title;
      g.put(r, c, std::string(1, digit));
    }
  }
  return g;
}

// Reads the glyphs from the drawn screen and gives digits only to the box, six rows from top and
// columns 20 to 60. Whatever the screen shows outside it stays '.', so the result describes the
// box alone.
Grid draw_error_box_fg(const Grid& screen, const ErrorBoxTexts& texts) {
  const int top = find_box_top(screen.rows());
  Grid fg(screen.rows(), screen.cols(), ".");
  for (int r = top; r <= top + 5; ++r) {
    for (int c = 20; c <= 60; ++c) {
      if (screen.at(r, c) == " ") continue;
      const bool border = r == top || r == top + 5 || c == 20 || c == 60;
      fg.put(r, c, border ? "1" : "f");
    }
  }
  // Title and footer sit on the top and bottom borders, so this pass must follow the one above to
  // replace its border digits. Width is counted in glyphs, not bytes, so a multi-byte character
  // moves one column on.
  for (int r : {top, top + 5}) {
    const std::string& text = r == top ? texts.title : texts.footer;
    const int left = find_centred_column(text);
    for (int c = left; c < left + static_cast<int>(split_glyphs(text).size()); ++c) {
      if (screen.at(r, c) != " ") fg.put(r, c, "a");
    }
  }
  return fg;
}

std::vector<std::string> take_page(const std::vector<std::string>& lines, int first, int rows) {
  rows = std::min(rows, kMostRows);
  std::vector<std::string> page;
  for (int i = first; i < first + rows - 2 && i < static_cast<int>(lines.size()); ++i) {
    page.push_back(lines[i]);
  }
  return page;
}

std::string find_lookat_binary() { return LOOKAT_BINARY; }
std::string find_probe_binary() { return PROBE_BINARY; }

// ---- terminal types ----------------------------------------------------------

const TerminalType kXterm{"xterm-256color", false, false};
const TerminalType kXtermSetf{"xterm-setf", true, true};
const TerminalType kXtermSetf8{"xterm-setf-8", true, true};
const TerminalType kXtermMono{"xterm-mono", false, false};

// kXtermSetf8 is not in the list, so a test that wants it has to name it. The list is built on the
// first call and lives until the program ends, so the reference may be kept.
const std::vector<TerminalType>& list_terminal_types() {
  static const std::vector<TerminalType> types = {kXterm, kXtermSetf, kXtermMono};
  return types;
}

// Drops all but letters and digits and capitalises what follows a gap, because gtest rejects a
// dash in a parameter's name: "xterm-setf-8" becomes "XtermSetf8". Types that differ only in
// punctuation or in the case of a word's first letter would clash.
std::string format_type_name(const TerminalType& type) {
  std::string name;
  bool upper = true;
  for (const char* p = type.term; *p != '\0'; ++p) {
    // The cast matters because isalnum() is undefined for a negative char.
    if (std::isalnum(static_cast<unsigned char>(*p)) == 0) {
      upper = true;
      continue;
    }
    name += upper ? static_cast<char>(std::toupper(*p)) : *p;
    upper = false;
  }
  return name;
}

// Found by gtest through the namespace of TerminalType, so a failure message shows the terminal's
// name and not the bytes of the struct.
void PrintTo(const TerminalType& type, std::ostream* out) { *out << type.term; }

std::string name_type(const ::testing::TestParamInfo<TerminalType>& tp) {
  return format_type_name(tp.param);
}

// An absent capability reads as an empty string, so a search in the result finds nothing and the
// caller needs no separate test.
std::string TerminalOffers::text(const std::string& name) const {
  const auto it = strings.find(name);
  return it == strings.end() ? "" : it->second;
}

// -1 for an absent number lies below each threshold in count_palette(), so a type that leaves out
// colors or pairs gets no palette.
int TerminalOffers::number(const std::string& name) const {
  const auto it = numbers.find(name);
  return it == numbers.end() ? -1 : it->second;
}

// As the viewer counts them: colours only through a pair of strings that
// set them, 16 where every foreground has a pair on each background, 8
// where the dark ones have.
int TerminalOffers::count_palette() const {
  // The two strings must be of the same family: setaf together with setb is not enough, however
  // many colours the type claims.
  if (!(has("setaf") && has("setab")) && !(has("setf") && has("setb"))) {
    return 0;
  }
  const int colours = number("colors");
  const int pairs = number("pairs");
  // Both numbers have to reach the mark. 16 colours with 64 pairs miss 16 * 8 = 128 and fall
  // through to the next line, which gives 8.
  if (colours >= 16 && pairs >= 16 * 8) return 16;
  if (colours >= 8 && pairs >= 8 * 8) return 8;
  return 0;
}

namespace {

// infocmp's listing, one capability a line: "\tname=value,", "\tname#12,",
// "\tname,"; cancelled ones ("name@") are absent.
TerminalOffers read_offers(const std::string& term) {
  // Stays empty when infocmp cannot be started or does not know the type, since its error text is
  // thrown away. Such a type then looks like one that offers nothing.
  TerminalOffers offers;
  // TERMINFO is set for this command alone. Directory and type name stand inside single quotes for
  // the shell, so neither may contain one.
  const std::string command = std::string("TERMINFO='") + LOOKAT_TERMINFO_DIR +
                              "' '" INFOCMP_BINARY "' -1 -x '" + term + "' 2>/dev/null";
  FILE* listing = popen(command.c_str(), "r");
  if (listing == nullptr) return offers;
  char buf[4096];
  while (std::fgets(buf, sizeof buf, listing) != nullptr) {
    std::string line = buf;
    // The listing's heading and the line with the type's names do not start with a tab and are
    // skipped here.
    if (line.empty() || line[0] != '\t') continue;
    // Cuts off the tab, the final comma and the line break: in "\tcolors#8," the comma is at 9, so
    // 8 characters from 1 on give "colors#8". The last comma is the one wanted, as a string value
    // may hold commas itself.
    line = line.substr(1, line.find_last_of(',') - 1);
    const std::size_t eq = line.find('=');
    const std::size_t hash = line.find('#');
    // '=' is tested before '#' because a string's value may contain a '#'. The first '=' splits
    // the line, so "smkx=\E[?1h\E=" keeps the '=' that ends its value.
    if (eq != std::string::npos) {
      offers.strings[line.substr(0, eq)] = line.substr(eq + 1);
    } else if (hash != std::string::npos) {
      // Base 0 lets strtol() read hexadecimal as well: 0x100 becomes 256.
      offers.numbers[line.substr(0, hash)] =
          static_cast<int>(std::strtol(line.c_str() + hash + 1, nullptr, 0));
    } else if (line.back() != '@') {
      offers.flags.insert(line);
    }
  }
  pclose(listing);
  return offers;
}

}  // namespace

const TerminalOffers& look_up_offers(const std::string& term) {
  // infocmp runs once per terminal type, not once per check.
  static std::map<std::string, TerminalOffers> known;
  // A map's entries do not move when others are added, so a reference handed out earlier stays
  // valid. An empty result is remembered like any other.
  auto it = known.find(term);
  if (it == known.end()) it = known.emplace(term, read_offers(term)).first;
  return it->second;
}

// Looks through the process's open descriptors for a memfd of that name. A process that has ended
// gives false as well, through the ignored error, so ask while it is still running.
bool is_painted_by_ncurses(pid_t pid) {
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  std::error_code ignored;
  for (const auto& fd : std::filesystem::directory_iterator(fds, ignored)) {
    const std::string target = std::filesystem::read_symlink(fd.path(), ignored).string();
    if (target.find("memfd:lookat-output") != std::string::npos) return true;
  }
  return false;
}

// ---- the viewer on a terminal ----------------------------------------------

const char kShellPrompt[] = "user@host:~$ lookat notes.txt";

namespace {

// A session whose link carried an answer of the viewer's to the shell fails
// the test it ran in, whatever that test checks itself.
void fail_on_shell_leaks(const std::string& leaks) {
  // ADD_FAILURE() records the failure without leaving the function, so the session that calls this
  // goes on with its own work.
  ADD_FAILURE() << "what the viewer asked the terminal reached the shell:\n" << leaks;
}

// Installed before any test runs.
const bool g_shell_leaks_fail = (PtySession::set_shell_leak_report(fail_on_shell_leaks), true);

}  // namespace

// getenv() gives null when the variable is unset, so parse_link() has to accept null.
LinkOptions find_run_link() {
  // Read once: the whole run goes through the same link.
  static const LinkOptions link = parse_link(std::getenv("LOOKAT_E2E_LINK"));
  return link;
}

std::int64_t find_link_delay_us() {
  const LinkOptions link = find_run_link();
  if (!link.on()) return 0;
  // Two round trips and four ticks, turned from milliseconds into microseconds: 100 ms and 10 ms
  // give (200 + 40) * 1000 = 240000. The factors are widened first so that the product is not
  // computed in int.
  return (2 * std::int64_t{link.round_trip_ms} + 4 * std::int64_t{link.tick_ms}) * 1000;
}

// The directory becomes the viewer's working directory, so tests can pass bare file names; it must
// still exist when the session starts.
SpawnOptions make_options(int rows, int cols, const TempDir& dir) {
  SpawnOptions opt;
  opt.link = find_run_link();
  opt.asker = find_lookat_binary();
  opt.rows = rows;
  opt.cols = cols;
  opt.cwd = dir.path();
  // CR and LF leave the cursor at the start of the second row, as after a command typed in a
  // shell. draw_shell_screen() expects this same text, so the two must change together.
  opt.prefill = std::string(kShellPrompt) + "\r\n";
  return opt;
}

SpawnOptions make_options(int rows, int cols, const TempDir& dir, const TerminalType& type) {
  SpawnOptions opt = make_options(rows, cols, dir);
  use_terminal_type(opt, type);
  return opt;
}

void use_terminal_type(SpawnOptions& opt, const TerminalType& type) {
  opt.term = type.term;
  // Only a type with its own entry is looked up in the tests' directory; for the others the
  // environment stays as it is.
  if (type.own_entry) {
    opt.extra_env.push_back(std::string("TERMINFO=") + LOOKAT_TERMINFO_DIR);
  }
}

// The prompt in row 0 and nothing else: what must be left once the viewer has gone.
Grid draw_shell_screen(int rows, int cols) {
  Grid g(rows, cols);
  g.put(0, 0, kShellPrompt);
  return g;
}

// Takes the arguments by value so that the program's path can be put in front: {"--help"} becomes
// the path followed by "--help".
std::vector<std::string> make_args(std::vector<std::string> rest) {
  rest.insert(rest.begin(), find_lookat_binary());
  return rest;
}

// The shell sets the limit and then becomes the viewer through exec, so the limit carries over and
// process id and exit status are the viewer's. The second "sh" fills $0, which leaves program and
// file for "$@"; the quotes there keep a file name with spaces whole.
std::vector<std::string> make_args_under_ulimit(const char* option, long value,
                                                const std::string& file) {
  return {"/bin/sh",
          "-c",
          std::string("ulimit ") + option + " " + std::to_string(value) + "; exec \"$@\"",
          "sh",
          find_lookat_binary(),
          file};
}

// The result has the size asked for, even where that is larger than the full screen; cells beyond
// the source stay blank.
Grid clip_screen(const Grid& full, int rows, int cols) {
  Grid g(rows, cols);
  for (int r = 0; r < rows && r < full.rows(); ++r) {
    for (int c = 0; c < cols && c < full.cols(); ++c) g.put(r, c, full.at(r, c));
  }
  return g;
}

void expect_screen(PtySession& s, const Grid& expected) {
  // The result of the wait is not used: the comparison below decides, and on a mismatch it prints
  // both screens.
  s.wait_until([&] { return s.screen_text() == expected.text(); }, 10000);
  EXPECT_EQ(s.screen_text(), expected.text());
}

// Takes maps drawn for 16 colours and translates them to what the session's terminal type can
// show. It does not wait, so the screen must be at rest before the call.
void expect_looks(PtySession& s, const Grid& fg, const Grid& bg) {
  const int palette = look_up_offers(s.term()).count_palette();
  const std::string text = s.screen_text();
  const std::string fg_want = fg.text();
  const std::string bg_want = bg.text();
  // Glyph by glyph, so that a wide character's cell lines up with its digit.
  std::string blank;
  // One mark per glyph, with line breaks kept, so an index into this string fits the session's
  // maps as well.
  for (const std::string& g : split_glyphs(text)) {
    blank += g == "\n" ? '\n' : g == " " ? 'y' : 'n';
  }
  // Gives -1 for '.', so a cell without text is never taken for a bright colour.
  const auto digit_value = [](char d) {
    return d >= '0' && d <= '9' ? d - '0' : d >= 'a' && d <= 'f' ? d - 'a' + 10 : -1;
  };
  // Line breaks are passed over, so the rows stay aligned and to_char sees cells only.
  const auto map_each = [&](const std::string& want, auto to_char) {
    std::string out = want;
    for (std::size_t i = 0; i < out.size(); ++i) {
      if (out[i] != '\n') out[i] = to_char(i, want[i]);
    }
    return out;
  };
  // The session's bold map with blank cells as '.'.
  const std::string bold_shown =
      map_each(s.bold_map(), [&](std::size_t i, char b) { return blank[i] == 'y' ? '.' : b; });
  // With 16 colours the maps must match as drawn, and no cell, blank or not, may be bold.
  if (palette == 16) {
    EXPECT_EQ(s.fg_map(), fg_want);
    EXPECT_EQ(s.bg_map(), bg_want);
    EXPECT_EQ(s.bold_map(), Grid(s.rows(), s.cols(), ".").text());
  } else if (palette == 8) {
    // With 8 colours a bright one is shown as its dark partner in bold: 'b' is 11, so 11 & 7 = 3
    // and the cell must be bold. 'f' becomes a bold 7.
    EXPECT_EQ(s.fg_map(), map_each(fg_want, [&](std::size_t, char d) {
                const int v = digit_value(d);
                return v < 0 ? d : "01234567"[v & 7];
              }));
    // Backgrounds are compared without folding, so with 8 colours the expected ones must lie
    // between 0 and 7.
    EXPECT_EQ(s.bg_map(), bg_want);
    EXPECT_EQ(bold_shown, map_each(fg_want, [&](std::size_t, char d) {
                return digit_value(d) >= 8 ? 'B' : '.';
              }));
  } else {
    // Without a palette 'd' is the terminal's default colour and not the digit 13. Bright text
    // shows as bold, and a background other than '0' shows as reverse video.
    EXPECT_EQ(s.fg_map(),
              map_each(fg_want, [&](std::size_t, char d) { return d == '.' ? '.' : 'd'; }));
    EXPECT_EQ(s.bg_map(), Grid(s.rows(), s.cols(), "d").text());
    EXPECT_EQ(bold_shown, map_each(fg_want, [&](std::size_t, char d) {
                return digit_value(d) >= 8 ? 'B' : '.';
              }));
    EXPECT_EQ(s.reverse_map(),
              map_each(bg_want, [&](std::size_t, char d) { return d == '0' ? '.' : 'R'; }));
  }
}

// Call this before looking at a new session. A type without smcup has no alternate screen to wait
// for, so the condition follows what the type offers. A failed ASSERT leaves only this function;
// the caller has to check for it if it must stop.
void settle_first_screen(PtySession& s) {
  const bool alternate = look_up_offers(s.term()).has("smcup");
  ASSERT_TRUE(s.wait_until([&] {
    return s.alt_screen() == alternate && s.mouse_mode() == VTERM_PROP_MOUSE_MOVE;
  })) << "never took the terminal over";
  ASSERT_TRUE(s.settle()) << "the first screen never came to rest";
}

void settle_box_after_bell(PtySession& s) {
  ASSERT_TRUE(s.wait_until([&] { return s.bells() > 0; })) << "no bell";
  // The bell has to be waited for first, so that there is a screen to take with [0]. The wait
  // compares with the first bell's screen, so this suits a session's first bell only.
  ASSERT_TRUE(s.wait_until([&] { return s.screen_text() != s.bell_screens()[0]; }))
      << "no box after the bell";
  ASSERT_TRUE(s.settle()) << "the box never came to rest";
}

namespace {

// The DEC private modes a program may change and a user would notice: as a
// fresh terminal (and so the shell) has them, and as the viewer wants them.
struct DecMode {
  int number;
  const char* name;
  bool shell;   // set in the shell's terminal
  bool viewer;  // set while the viewer runs
};

// Expected and reported modes are both written in this table's order and compared as one text, so
// a new row is checked by both kinds of test at once. Values that depend on the terminal type are
// replaced in expect_taken_over().
const DecMode kDecModes[] = {
    {1, "application-cursor-keys", false, true},
    {5, "reverse-video", false, false},
    {6, "origin", false, false},
    {7, "autowrap", true, true},
    {25, "cursor-shown", true, false},
    {69, "left-right-margins", false, false},
    {1000, "mouse-clicks", false, false},  // 1003 stands for all three
    {1002, "mouse-drags", false, false},
    {1003, "mouse-motion", false, true},
    {1004, "focus-reports", false, false},
    {1005, "utf8-mouse", false, false},
    {1006, "sgr-mouse", false, true},
    {1015, "urxvt-mouse", false, false},
    {1047, "alternate-screen", false, true},
    {2004, "bracketed-paste", false, false},
};

std::string format_mode(const char* name, bool set) {
  return std::string(name) + (set ? "=set\n" : "=reset\n");
}

// DECRQSS: the emulator's setting for the control named by request ("m"
// the pen, "r" the scrolling region, " q" the cursor shape), as it would
// be sent to set it again.
std::string ask_setting(PtySession& s, const std::string& request) {
  // For "r" on 25 rows the reply between head and tail is "1;25r".
  const std::string reply = s.ask("\x1bP$q" + request + "\x1b\\");
  const std::string head = "\x1bP1$r";
  const std::string tail = "\x1b\\";
  // The length test keeps the subtraction below from wrapping round. A refusal has another head
  // and ends here too, with a text that no expected setting equals.
  if (reply.rfind(head, 0) != 0 || reply.size() < head.size() + tail.size()) {
    return "(no answer)";
  }
  return reply.substr(head.size(), reply.size() - head.size() - tail.size());
}

}  // namespace

std::string ask_modes(PtySession& s) {
  std::string out;
  for (const DecMode& m : kDecModes) {
    const std::string n = std::to_string(m.number);
    const std::string reply = s.ask("\x1b[?" + n + "$p");
    // In a mode report 1 means set and 2 means reset. Any other answer is written out under the
    // mode's name, so a failed comparison shows which mode it was.
    if (reply == "\x1b[?" + n + ";1$y") {
      out += format_mode(m.name, true);
    } else if (reply == "\x1b[?" + n + ";2$y") {
      out += format_mode(m.name, false);
    } else {
      out += std::string(m.name) + "=(no answer)\n";
    }
  }
  return out;
}

void expect_taken_over(PtySession& s) {
  // What the terminal type has to offer: an alternate screen, a way to hide
  // the cursor, keypad transmit that puts the cursor keys and the keypad in
  // their application modes.
  const TerminalOffers& offers = look_up_offers(s.term());
  const bool alternate = offers.has("smcup");
  const bool hidden = offers.has("civis");
  const std::string keypad = offers.text("smkx");
  // infocmp writes the escape character as a backslash and an E, so the search is for those two
  // characters and not for the byte 0x1b.
  const bool cursor_keys = keypad.find("\\E[?1h") != std::string::npos;
  const bool keypad_keys = keypad.find("\\E=") != std::string::npos;
  EXPECT_EQ(s.alt_screen(), alternate);
  EXPECT_EQ(s.cursor_visible(), !hidden);
  EXPECT_EQ(s.mouse_mode(), VTERM_PROP_MOUSE_MOVE);
  EXPECT_NE(s.output().find("\x1b[?1006h"), std::string::npos);
  // Key presses are encoded as the terminal would send them now: in application mode Up starts
  // with ESC O instead of ESC [.
  EXPECT_EQ(s.encode(VTERM_KEY_UP), cursor_keys ? "\x1bOA" : "\x1b[A");
  EXPECT_EQ(s.encode(VTERM_KEY_KP_2), keypad_keys ? "\x1bOr" : "2");
  std::string viewer_modes;
  for (const DecMode& m : kDecModes) {
    bool set = m.viewer;
    // These three depend on what the terminal type offers, so the table's value for the viewer is
    // overruled.
    if (m.number == 1) set = cursor_keys;
    if (m.number == 25) set = !hidden;
    if (m.number == 1047) set = alternate;
    viewer_modes += format_mode(m.name, set);
  }
  EXPECT_EQ(ask_modes(s), viewer_modes);
  EXPECT_EQ(s.title_changes(), 0) << "title \"" << s.title() << "\", icon \"" << s.icon_name()
                                  << "\"";
  const std::string modes = s.modes_now();
  // The space before isig keeps "-isig" from matching: signals from the keyboard must stay on,
  // while line editing, echo, CR translation and flow control are off.
  for (const char* flag : {"-icanon", "-echo", " isig", "-icrnl", "-ixon"}) {
    EXPECT_NE(modes.find(flag), std::string::npos) << flag << " in " << modes;
  }
}

void expect_terminal_restored(PtySession& s, int kept_rows, int kept_cols) {
  EXPECT_FALSE(s.alt_screen()) << "still on the alternate screen";
  EXPECT_TRUE(s.cursor_visible()) << "cursor left hidden";
  EXPECT_EQ(s.mouse_mode(), VTERM_PROP_MOUSE_NONE) << "mouse reports left on";
  const std::string& out = s.output();
  EXPECT_LT(out.rfind("\x1b[?1006h"), out.rfind("\x1b[?1006l")) << "SGR mouse reports left on";
  EXPECT_EQ(s.encode(VTERM_KEY_UP), "\x1b[A") << "application cursor keys left on";
  EXPECT_EQ(s.encode(VTERM_KEY_KP_2), "2") << "application keypad left on";
  std::string shell_modes;
  for (const DecMode& m : kDecModes) shell_modes += format_mode(m.name, m.shell);
  EXPECT_EQ(ask_modes(s), shell_modes);
  // A pen without attributes is reported with no numbers before the m.
  EXPECT_EQ(ask_setting(s, "m"), "m") << "pen left coloured";
  EXPECT_EQ(ask_setting(s, "r"), "1;" + std::to_string(s.rows()) + "r")
      << "scrolling region left narrowed";
  EXPECT_EQ(s.title_changes(), 0) << "title \"" << s.title() << "\", icon \"" << s.icon_name()
                                  << "\"";
  EXPECT_EQ(s.modes_now(), s.modes_at_start());
  // Every cell the shell's screen kept in the terminal's own colours: text
  // in the default foreground, nothing on a coloured background.
  const std::string bg = s.bg_map();
  const std::string fg = s.fg_map();
  std::string bg_expected;
  std::string fg_expected;
  int row = 0;
  int col = 0;
  // Counts line breaks too, because the colour maps contain them; col counts only the glyphs of
  // the current row.
  std::size_t at = 0;
  for (const std::string& g : split_glyphs(s.screen_text())) {
    if (g == "\n") {
      bg_expected += '\n';
      fg_expected += '\n';
      ++row;
      col = 0;
    } else {
      // A negative limit means the whole screen. Cells outside the limits are expected to be what
      // they are, so they cannot fail: with kept_rows 10, row 9 is checked and row 10 is not.
      const bool kept = (kept_rows < 0 || row < kept_rows) && (kept_cols < 0 || col < kept_cols);
      bg_expected += kept ? 'd' : bg[at];
      fg_expected += !kept ? fg[at] : g == " " ? '.' : 'd';
      ++col;
    }
    ++at;
  }
  EXPECT_EQ(bg, bg_expected) << "cells left with a coloured background";
  EXPECT_EQ(fg, fg_expected) << "text left in a colour";
}

// The limits apply to the colours only; the text is compared over the whole screen at its present
// size.
void expect_given_back(PtySession& s, int kept_rows, int kept_cols) {
  expect_terminal_restored(s, kept_rows, kept_cols);
  expect_screen(s, draw_shell_screen(s.rows(), s.cols()));
}

void quit(PtySession& s, int kept_rows, int kept_cols) {
  s.press(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(s.wait_exit()) << s.screen_text();
  EXPECT_EQ(s.exit_status(), 0);
  expect_given_back(s, kept_rows, kept_cols);
}

// ---- signals -----------------------------------------------------------------

void PrintTo(const SignalCase& sc, std::ostream* out) { *out << sc.name; }

// A typed key goes through the terminal, which turns it into the signal; without one the signal is
// sent to the process directly.
void send_signal(PtySession& s, const SignalCase& sc) {
  if (sc.typed != nullptr) {
    s.send(sc.typed);
  } else {
    s.kill_child(sc.signo);
  }
}

// signo is also the signal the viewer must be seen to die of, which is why the typed case names
// SIGINT beside its key.
const std::vector<SignalCase>& list_signals_while_blocked() {
  static const std::vector<SignalCase> cases = {
      {"Term", SIGTERM, nullptr},
      {"Hup", SIGHUP, nullptr},
      {"Int", SIGINT, nullptr},
      {"CtrlC", SIGINT, "\x03"},
      {"Quit", SIGQUIT, nullptr},
      {"Usr1", SIGUSR1, nullptr},
      {"Alrm", SIGALRM, nullptr},
      {"Xcpu", SIGXCPU, nullptr},
      {"Pwr", SIGPWR, nullptr},
#ifndef LOOKAT_SANITIZED
      // A crash: its last resort meets the full terminal too. The
      // sanitizers handle it themselves, with their own status.
      {"Segv", SIGSEGV, nullptr},
#endif
  };
  return cases;
}

std::string make_long_file(TempDir& dir) {
  std::string text;
  for (int i = 0; i < 20000; ++i) {
    text += "line " + std::to_string(i) + " " + std::string(70, 'a' + i % 26) + "\n";
  }
  return dir.write("long.txt", text);
}

void fill_terminal_output(PtySession& s) {
  // Taken over (not every terminal type has an alternate screen).
  ASSERT_TRUE(s.wait_until([&] { return s.mouse_mode() == VTERM_PROP_MOUSE_MOVE; }));
  ASSERT_TRUE(s.settle());
  // Ten seconds at most, so a viewer whose output never fills up fails the check at the end
  // instead of hanging the test.
  const std::int64_t give_up_us = PtySession::now_us() + 10000000;
  int pages_after_full = 0;
  for (int i = 0; pages_after_full < 20 && PtySession::now_us() < give_up_us; ++i) {
    // Ten times Page Down, then ten times Page Up, and so on. Nothing reads the output meanwhile,
    // so it piles up; 20 more turns after 4000 bytes are waiting give the viewer time to get stuck
    // in its writing.
    s.send((i / 10) % 2 == 0 ? "\x1b[6~" : "\x1b[5~");
    usleep(15000);
    if (s.unread_output() >= 4000) ++pages_after_full;
  }
  ASSERT_GE(s.unread_output(), 4000u) << "the output never filled up";
}

bool is_signal_pending(pid_t pid, int signo) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  // Signal 1 is the lowest bit of the mask, so SIGTERM, 15, is 1 << 14 = 0x4000.
  const unsigned long long bit = 1ULL << (signo - 1);
  std::string line;
  while (std::getline(status, line)) {
    // SigPnd holds what waits for the thread and ShdPnd what waits for the whole process; either
    // counts. Both labels are seven characters long, hence the substr(7) below, and the mask is in
    // hexadecimal.
    if (line.rfind("SigPnd:", 0) == 0 || line.rfind("ShdPnd:", 0) == 0) {
      if (std::stoull(line.substr(7), nullptr, 16) & bit) return true;
    }
  }
  return false;
}

void block_then_signal(PtySession& s, const SignalCase& sc) {
  fill_terminal_output(s);
  // A failed ASSERT in the helper returns only from the helper, so without this test the signal
  // would go to a viewer that is not blocked.
  if (::testing::Test::HasFatalFailure()) return;
  const std::int64_t sent_us = PtySession::now_us();
  send_signal(s, sc);
  // The output must stay unread until the viewer has ended, since reading would free its blocked
  // write. The wait allows 3 seconds to tell a late end, reported below, from none at all.
  ASSERT_TRUE(s.wait_exit_unread(3000)) << "not ended while its output waits";
  EXPECT_LT(PtySession::now_us() - sent_us, 1000000) << "ended late";
  EXPECT_EQ(s.term_signal(), sc.signo);
  ASSERT_TRUE(s.wait_exit());
}

}  // namespace e2e
