// The output follows the locale's character set, or where the locale named is
// not installed, what its name says. Under UTF-8 every byte of a file or a
// name shows as its code page 437 glyph; under any other locale (C, POSIX,
// Latin-1) a terminal may not decode UTF-8, and a byte from 0x80 to 0x9F
// would reach it as a C1 control (0x9B is CSI, the last byte of U+255B in
// UTF-8, which the file's own "2h" after it would finish as a sequence that
// locks the keyboard). There the viewer sends ASCII alone: the lines of
// frames and boxes through the terminal's line-drawing set where it has one
// (the emulator then shows them as line glyphs), else as '-', '|' and '+';
// every other glyph outside printable ASCII as '?'; one cell a byte.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "e2e_support.h"
#include "pty_harness.h"

namespace e2e {
namespace {

// ---- the cases ---------------------------------------------------------------

// How a locale shows a glyph outside ASCII.
enum class Shows {
  kUtf8,     // as the glyph itself
  kLineSet,  // in ASCII, lines through the terminal's line-drawing set
  kAscii,    // in ASCII alone: lines as '-', '|', '+'
};

struct LocaleCase {
  const char* name;
  const char* locale;
  bool utf8;
  // Named in LANG alone rather than LC_ALL, as ssh passes the client's on.
  bool as_lang = false;
};

// Names not installed where the tests run (only C, C.UTF-8 and POSIX need
// be): the name decides, as a terminal multiplexer reads it. Where one is
// installed its code set gives the same screen.
const LocaleCase kLocales[] = {
    {"C", "C", false},
    {"Posix", "POSIX", false},
    {"CUtf8", "C.UTF-8", true},
    {"UninstalledUtf8", "en_US.UTF-8", true, true},
    {"UninstalledUtf8InLcAll", "ja_JP.utf8", true},
    {"UninstalledLatin1", "de_DE.ISO-8859-1", false, true},
};

// A terminal type, whether its entry has a line-drawing set the viewer
// takes (ansi's draws lines with code page 437's own bytes, never sent;
// linux's is ignored by a console that decodes UTF-8, as it says with U8),
// and whether the emulator can follow more than the first screen: it wraps
// at the last column as xterm does, not as ansi says (automatic margins
// without the newline glitch), and ncurses' later moves that count on
// ansi's wrap land elsewhere.
struct TypeCase {
  TerminalType type;
  bool line_set;
  bool followed = true;
};

const TypeCase kTypes[] = {
    {kXterm, true},
    {{"vt220", false, false}, true},
    {{"linux", false, false}, false},
    {{"ansi", true, false}, false, false},
    {kXtermSetf, true},  // the line-drawing set as ncurses sends it
    {kXtermMono, true},  // its pen reset leaves the set as it was
};

void PrintTo(const LocaleCase& locale, std::ostream* out) {
  *out << (locale.as_lang ? "LANG=" : "LC_ALL=") << locale.locale;
}
void PrintTo(const TypeCase& type, std::ostream* out) { *out << "TERM=" << type.type.term; }

Shows find_shows(const LocaleCase& locale, const TypeCase& type) {
  if (locale.utf8) return Shows::kUtf8;
  return type.line_set ? Shows::kLineSet : Shows::kAscii;
}

// A text as written, and as each way of showing it has it.
struct Shown {
  std::string raw;
  std::string utf8;
  std::string line_set;
  std::string ascii;
  const std::string& as(Shows shows) const {
    return shows == Shows::kUtf8 ? utf8 : shows == Shows::kLineSet ? line_set : ascii;
  }
};

std::string make_controls() {
  std::string controls;
  for (int b = 1; b < 32; ++b) {
    if (b != '\t' && b != '\n') controls += static_cast<char>(b);
  }
  return controls;
}

std::string make_drawing() {
  std::string drawing;
  for (int b = 169; b <= 223; ++b) drawing += static_cast<char>(b);
  return drawing;
}

const char kCountedBytes[] = "\x9b\x9d\x9c\x90\x85";

// Lines whose glyphs end in a C1 byte in UTF-8, each followed by what would
// make a sequence of it; every line and box glyph; the C0 controls; five C1
// bytes of the file's own, as many as the readable-text test lets through.
std::vector<Shown> make_hostile_lines() {
  return {
      {"\xbe"
       "2h",
       "╛2h", "┘2h", "+2h"},
      {"\xbc"
       "0;pwned\x07",
       "╝0;pwned•", "┘0;pwned?", "+0;pwned?"},
      {"\xbf"
       "q\xc3\xbd"
       "\xcd"
       "\xa9",
       "┐q├╜═⌐", "┐q├┘─?", "+q++-?"},
      {make_drawing(), "⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀",
       "??????????│┤┤┤┐┐┤│┐┘┘┘┐└┴┬├─┼├├└┌┴┬├─┼┴┴┬┬└└┌┌┼┼┘┌?????",
       "??????????|++++++|+++++++++-++++++++-+++++++++++++?????"},
      {"a" + make_controls() + "z", "a☺☻♥♦♣♠•◘♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼z",
       "a" + std::string(29, '?') + "z", "a" + std::string(29, '?') + "z"},
      {kCountedBytes, "¢¥£Éà", "?????", "?????"},
      {"\x1b[?5h plain", "←[?5h plain", "?[?5h plain", "?[?5h plain"},
      {"plain ASCII ~!@#$%^&*()_+{}|:\"<>?", "plain ASCII ~!@#$%^&*()_+{}|:\"<>?",
       "plain ASCII ~!@#$%^&*()_+{}|:\"<>?", "plain ASCII ~!@#$%^&*()_+{}|:\"<>?"},
  };
}

// A name that reverses the screen of a VT220 after CSI.
const Shown kHostileName{"name\xbe?5h.txt", "name╛?5h.txt", "name┘?5h.txt", "name+?5h.txt"};

// ---- expected screens ----------------------------------------------------------

// A screen drawn with line glyphs (frames, tees) as it shows in ASCII alone.
Grid draw_in_ascii(const Grid& lines) {
  Grid out(lines.rows(), lines.cols());
  for (int r = 0; r < lines.rows(); ++r) {
    for (int c = 0; c < lines.cols(); ++c) {
      const std::string& g = lines.at(r, c);
      const bool corner = g == "┌" || g == "┐" || g == "└" || g == "┘" || g == "┤" || g == "├";
      out.put(r, c, g == "─" ? "-" : g == "│" ? "|" : corner ? "+" : g);
    }
  }
  return out;
}

Grid draw_as(Shows shows, const Grid& screen) {
  return shows == Shows::kAscii ? draw_in_ascii(screen) : screen;
}

// The main screen with the hostile name as its title: drawn for a plain
// name of as many bytes (one cell each), the title's glyphs then put over it.
Grid draw_screen_named_hostile(Shows shows, const std::vector<std::string>& lines) {
  const std::string stand_in(kHostileName.raw.size(), 'n');
  Grid screen = draw_main_screen(25, 80, stand_in, lines);
  screen.put(0, find_title_column(stand_in), "┤ " + kHostileName.as(shows) + " ├");
  return draw_as(shows, screen);
}

// The first byte from 0x80 on that went out, with the bytes around it; ""
// when every byte was ASCII.
std::string find_high_byte(const std::string& output) {
  for (std::size_t i = 0; i < output.size(); ++i) {
    const auto b = static_cast<unsigned char>(output[i]);
    if (b < 0x80) continue;
    const std::size_t from = i < 8 ? 0 : i - 8;
    std::string around;
    for (std::size_t k = from; k < output.size() && k < i + 8; ++k) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "%02x ", static_cast<unsigned char>(output[k]));
      around += hex;
    }
    return "byte " + std::to_string(i) + " of " + std::to_string(output.size()) + ": " + around;
  }
  return "";
}

// Under a locale that is not UTF-8 not one byte from 0x80 on went out (the
// terminals here have none in their own strings either).
void expect_ascii_only(const PtySession& s, const LocaleCase& locale) {
  if (locale.utf8) return;
  EXPECT_EQ(find_high_byte(s.output()), "") << "a byte above 0x7F went out";
}

// The terminal is the shell's again. On a terminal without an alternate
// screen the viewer's screen is left cleared, in its own blanks (light grey
// on black): there the state alone, the reverse video a name could set
// among it. The emulator is out of the line-drawing set: the shell's text
// after the viewer shows as the letters it is.
void expect_shell_again(PtySession& s) {
  if (look_up_offers(s.term()).has("smcup")) {
    expect_given_back(s);
  } else {
    EXPECT_TRUE(s.cursor_visible()) << "cursor left hidden";
    EXPECT_EQ(s.mouse_mode(), VTERM_PROP_MOUSE_NONE) << "mouse reports left on";
    EXPECT_EQ(s.modes_now(), s.modes_at_start());
    EXPECT_EQ(s.ask("\x1b[?5$p"), "\x1b[?5;2$y") << "reverse video left on";
  }
  s.inject("\x1b[1;1Hqxlk");
  EXPECT_EQ(s.row_text(0).substr(0, 4), "qxlk") << "the line-drawing set left on";
}

// Esc reaches the viewer, which ends, the terminal the shell's.
void quit_and_expect_shell(PtySession& s) {
  s.press(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(s.wait_exit()) << s.screen_text();
  EXPECT_EQ(s.exit_status(), 0);
  expect_shell_again(s);
}

class Charset : public ::testing::TestWithParam<std::tuple<LocaleCase, TypeCase>> {
 protected:
  const LocaleCase& locale() const { return std::get<0>(GetParam()); }
  const TypeCase& type() const { return std::get<1>(GetParam()); }
  Shows shows() const { return find_shows(locale(), type()); }
  SpawnOptions make_spawn_options(const TempDir& dir) const {
    SpawnOptions opt = make_options(25, 80, dir, type().type);
    if (locale().as_lang) {
      opt.locale.clear();
      opt.extra_env.push_back(std::string("LANG=") + locale().locale);
    } else {
      opt.locale = locale().locale;
    }
    return opt;
  }
};

// ---- the tests -----------------------------------------------------------------

// A file of hostile bytes under a hostile name: the framed page shows, one
// cell a byte, and the name in the title, also as lines scroll in and pages
// are drawn over others; under C nothing but ASCII went out; Esc still
// quits and the terminal is the shell's.
TEST_P(Charset, HostileFileAndNameShowAsTheLocaleHasThem) {
  std::vector<std::string> raw;
  std::vector<std::string> shown;
  // The second time without the five bytes the readable-text test counts:
  // ten would refuse the file.
  const auto add_hostile_lines = [&] {
    for (const Shown& line : make_hostile_lines()) {
      if (!raw.empty() && line.raw == kCountedBytes) continue;
      raw.push_back(line.raw);
      shown.push_back(line.as(shows()));
    }
  };
  add_hostile_lines();
  for (const std::string& line : make_numbered_lines(30)) {
    raw.push_back(line);
    shown.push_back(line);
  }
  add_hostile_lines();
  TempDir dir;
  dir.write(kHostileName.raw, join_lines(raw));
  PtySession s(make_args({kHostileName.raw}), make_spawn_options(dir));
  settle_first_screen(s);

  const int last_page = static_cast<int>(shown.size()) - 23;
  const struct {
    VTermKey key;
    int first_line;
  } steps[] = {
      {VTERM_KEY_NONE, 0}, {VTERM_KEY_DOWN, 1},        {VTERM_KEY_DOWN, 2},
      {VTERM_KEY_UP, 1},   {VTERM_KEY_END, last_page}, {VTERM_KEY_UP, last_page - 1},
      {VTERM_KEY_HOME, 0},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE("line " + std::to_string(step.first_line) + " on top");
    if (step.key != VTERM_KEY_NONE) s.press(step.key);
    if (step.key != VTERM_KEY_NONE && !type().followed) {
      EXPECT_TRUE(s.settle(100, 10000, true)) << "nothing drawn";
      continue;
    }
    expect_screen(s, draw_screen_named_hostile(shows(), take_page(shown, step.first_line, 25)));
  }
  expect_taken_over(s);
  expect_ascii_only(s, locale());
  EXPECT_EQ(s.bells(), 0);
  quit_and_expect_shell(s);
  expect_ascii_only(s, locale());
}

// A hostile name that is not there, quoted in the open-failure box.
TEST_P(Charset, HostileNameShowsInTheErrorBoxAsTheLocaleHasIt) {
  TempDir dir;
  PtySession s(make_args({kHostileName.raw}), make_spawn_options(dir));
  ASSERT_TRUE(s.wait_until([&] { return s.bells() > 0; })) << "no bell";
  ASSERT_TRUE(s.settle());

  const ErrorBoxTexts texts{"┤  ERROR  ├", "Unable to Open the file",
                            "'" + kHostileName.as(shows()) + "'", "┤ Press any key to Return ├"};
  expect_screen(s, draw_as(shows(), draw_error_box(25, 80, texts)));
  expect_ascii_only(s, locale());
  EXPECT_EQ(s.title_changes(), 0) << "title \"" << s.title() << "\"";

  s.send("x");
  ASSERT_TRUE(s.wait_exit());
  EXPECT_EQ(s.exit_status(), 1);
  expect_shell_again(s);
  expect_ascii_only(s, locale());
}

// Under C, an ending signal while the terminal has stopped reading, with
// pages of line glyphs on their way: whatever of them got out, the terminal
// is given back out of the line-drawing set.
TEST(CharsetEnding, SignalWhileBlockedLeavesTheLineSet) {
  TempDir dir;
  std::string text;
  for (int i = 0; i < 20000; ++i) {
    text += "line " + std::to_string(i) + " " + std::string(30, '\xc4') + " " +
            std::string(30, 'a' + i % 26) + "\n";
  }
  dir.write("lines.txt", text);
  // xterm-mono: its pen reset does not leave the set.
  SpawnOptions opt = make_options(60, 120, dir, kXtermMono);
  opt.locale = "C";
  PtySession s(make_args({"lines.txt"}), opt);
  block_then_signal(s, SignalCase{"Term", SIGTERM, nullptr});
  expect_given_back(s);
  expect_shell_again(s);
  expect_ascii_only(s, kLocales[0]);
}

std::vector<std::tuple<LocaleCase, TypeCase>> list_cases() {
  std::vector<std::tuple<LocaleCase, TypeCase>> cases;
  for (const LocaleCase& locale : kLocales) {
    for (const TypeCase& type : kTypes) cases.emplace_back(locale, type);
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Locales, Charset, ::testing::ValuesIn(list_cases()), [](const auto& tp) {
  return std::string(std::get<0>(tp.param).name) + "On" +
         format_type_name(std::get<1>(tp.param).type);
});

}  // namespace
}  // namespace e2e
