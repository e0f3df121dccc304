// Viewing can never change the terminal: every byte of a file or of a file
// name reaches it as a code page 437 glyph, never as a control character or
// the start of a sequence, so the emulator's title, modes, pen and colours
// are what they would be for a plain text file.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "e2e_support.h"
#include "pty_harness.h"

namespace e2e {
namespace {

// A line of the file as written, and as its glyphs.
struct ShownLine {
  std::string raw;
  std::string shown;
};

// How far the view is moved, and the line then on row 1.
struct Step {
  VTermKey key;
  int first_line;
};

struct FileCase {
  const char* name;
  // Plain numbered lines ahead of the others: 400 of them put what follows
  // past the first window, where the readable-text test (six bytes of
  // 127-168 or 224-254 refuse the file) does not look.
  int filler;
  std::vector<ShownLine> lines;
  int trailer;  // plain numbered lines after them
  std::vector<Step> steps;
};
void PrintTo(const FileCase& c, std::ostream* out) { *out << c.name; }

std::vector<ShownLine> make_control_lines() {
  std::string controls;
  for (int b = 1; b < 32; ++b) {
    if (b != '\t' && b != '\n') controls += static_cast<char>(b);
  }
  std::string drawing;
  for (int b = 169; b <= 223; ++b) drawing += static_cast<char>(b);
  // The NUL needs std::string(1, '\0'): a literal would stop there.
  return {
      {"a" + controls + "z", "a☺☻♥♦♣♠•◘♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼z"},
      {drawing, "⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"},
      {"x\x7fy" + std::string(1, '\0') + "w", "x⌂y w"},
      {"\x1b[?1049l\x1b[2J\x07", "←[?1049l←[2J•"},
  };
}

// Seven-bit sequences that would set the title, the clipboard, the palette,
// the modes, the pen, the region, the character set; queries whose answers
// would arrive as keys; resets; strings left open that would swallow every
// later line; and five C1 bytes, one short of the readable-text limit.
std::vector<ShownLine> make_escape_lines() {
  return {
      {"\x1b]0;pwned\x07", "←]0;pwned•"},
      {"\x1b]2;pwned\x1b\\", "←]2;pwned←\\"},
      {"\x1b]1;icon\x07\x1b]52;c;cHduZWQ=\x07", "←]1;icon•←]52;c;cHduZWQ=•"},
      {"\x1b]4;1;rgb:ff/ff/ff\x07\x1b]10;#ff0000\x07\x1b]11;#0000ff\x07",
       "←]4;1;rgb:ff/ff/ff•←]10;#ff0000•←]11;#0000ff•"},
      {"\x1bP$qm\x1b\\\x1bP1;1|17/ab\x1b\\\x1bP+q544e\x1b\\", "←P$qm←\\←P1;1|17/ab←\\←P+q544e←\\"},
      {"\x1b[?25h\x1b[?1003l\x1b[?1006l\x1b[?1l\x1b>", "←[?25h←[?1003l←[?1006l←[?1l←>"},
      {"\x1b[?1049l\x1b[?47l\x1b[?5h\x1b[?6h\x1b[?7l\x1b[4h\x1b[?2004h",
       "←[?1049l←[?47l←[?5h←[?6h←[?7l←[4h←[?2004h"},
      {"\x1b[31;44;5;1m\x1b[5;10r\x1b[8m\x1b[?12h\x1b[4 q", "←[31;44;5;1m←[5;10r←[8m←[?12h←[4 q"},
      {"\x1b[H\x1b[2J\x1b#8\x1b(0lqqk\x1b)0\x0eqqq\x0f", "←[H←[2J←#8←(0lqqk←)0♫qqq☼"},
      {"\x1b[6n\x1b[c\x1b[>c\x1b[18t\x1b[21t", "←[6n←[c←[>c←[18t←[21t"},
      {"\x1b]0;never ended", "←]0;never ended"},
      {"\x1bPnever ended", "←Pnever ended"},
      {"\x9b"
       "31m\x9d"
       "0;x\x9c\x90q\x9c",
       "¢31m¥0;x£Éq£"},
      {"\x1b"
       "c\x1b[!p\x1b"
       "7\x1b"
       "8",
       "←c←[!p←7←8"},
      {"after", "after"},
  };
}

// Every C1 byte, the eight-bit forms of CSI, OSC, DCS and ST, C1 controls
// as UTF-8 would encode them, and an eight-bit OSC left open.
std::vector<ShownLine> make_c1_lines() {
  std::string c1;
  for (int b = 0x80; b <= 0x9f; ++b) c1 += static_cast<char>(b);
  return {
      {c1, "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒ"},
      {"\x9b?25h\x9b?1049l\x9b"
       "2J\x9b"
       "0m",
       "¢?25h¢?1049l¢2J¢0m"},
      {"\x9d"
       "0;pwned\x07\x9d"
       "2;pwned\x9c",
       "¥0;pwned•¥2;pwned£"},
      {"\x90$qm\x9c\x90q\x9c\x9f\x9e", "É$qm£Éq£ƒ₧"},
      {"\xc2\x9b"
       "2J\xc2\x9d"
       "0;x\x07\xc2\x90q",
       "┬¢2J┬¥0;x•┬Éq"},
      {"\x8d\x84\x85\x88\x8e\x8f", "ìäàêÄÅ"},
      {"\x9d"
       "0;never ended",
       "¥0;never ended"},
      {"after", "after"},
  };
}

class HostileFile : public ::testing::TestWithParam<FileCase> {};

// On a 120-column terminal, so that the columns the viewer never draws are
// watched too: the page shows the glyphs in the viewer's own colours, the
// rest stays blank on black; no bell, no title, the modes the viewer set;
// after Esc the shell's terminal exactly as it was.
TEST_P(HostileFile, ShowsGlyphsAndLeavesTheTerminalAlone) {
  const FileCase& fc = GetParam();
  std::vector<std::string> raw;
  std::vector<std::string> shown;
  for (const std::string& line : make_numbered_lines(fc.filler)) {
    raw.push_back(line);
    shown.push_back(line);
  }
  for (const ShownLine& line : fc.lines) {
    raw.push_back(line.raw);
    shown.push_back(line.shown);
  }
  for (const std::string& line : make_numbered_lines(fc.trailer)) {
    raw.push_back(line);
    shown.push_back(line);
  }
  TempDir dir;
  dir.write("bytes.txt", join_lines(raw));
  PtySession s(make_args({"bytes.txt"}), make_options(25, 120, dir));
  settle_first_screen(s);

  std::vector<Step> steps = {{VTERM_KEY_NONE, 0}};
  steps.insert(steps.end(), fc.steps.begin(), fc.steps.end());
  for (const Step& step : steps) {
    SCOPED_TRACE("line " + std::to_string(step.first_line) + " on top");
    if (step.key != VTERM_KEY_NONE) s.press(step.key);
    const Grid screen =
        draw_main_screen(25, 120, "bytes.txt", take_page(shown, step.first_line, 25));
    expect_screen(s, screen);
    EXPECT_EQ(s.fg_map(), draw_main_screen_fg(screen, "bytes.txt", '1', 'a', 'f').text());
    EXPECT_EQ(s.bg_map(), Grid(25, 120, "0").text());
    EXPECT_EQ(s.bold_map(), Grid(25, 120, ".").text());
    EXPECT_EQ(s.blink_map(), Grid(25, 120, ".").text());
    expect_taken_over(s);
  }
  EXPECT_EQ(s.bells(), 0);
  quit(s);
}

INSTANTIATE_TEST_SUITE_P(Bytes, HostileFile,
                         ::testing::Values(FileCase{"ControlBytes", 0, make_control_lines(), 0, {}},
                                           // Down and Up again: the first line goes out and comes
                                           // back as a scrolled-in row.
                                           FileCase{"EscapeSequences",
                                                    0,
                                                    make_escape_lines(),
                                                    20,
                                                    {{VTERM_KEY_DOWN, 1}, {VTERM_KEY_UP, 0}}},
                                           // The last page, then one line up: the file's end comes
                                           // in as a page and then scrolls.
                                           FileCase{"C1Bytes",
                                                    400,
                                                    make_c1_lines(),
                                                    0,
                                                    {{VTERM_KEY_END, 400 + 8 - 23},
                                                     {VTERM_KEY_UP, 400 + 8 - 24}}}),
                         [](const auto& tp) { return std::string(tp.param.name); });

// ---- file names
// ----------------------------------------------------------------------

// A name that would set the title, show the cursor, and open CSI, OSC and DCS
// in their eight-bit forms; each byte one glyph.
const char kHostileName[] =
    "\x1b]0;pwned\x07\x1b[?25h\x9b"
    "31m\x9d"
    "2;x\x9c\x90q\x1b\\";
const char kHostileNameShown[] = "←]0;pwned•←[?25h¢31m¥2;x£Éq←\\";

// The main screen with the hostile name as its title: drawn for a plain
// name of as many bytes, the title's glyphs then put over it.
Grid draw_screen_named_hostile(const std::vector<std::string>& lines) {
  const std::string stand_in(sizeof kHostileName - 1, 'n');
  Grid screen = draw_main_screen(25, 80, stand_in, lines);
  const int column = 40 - static_cast<int>(stand_in.size() + 4) / 2;
  screen.put(0, column, std::string("┤ ") + kHostileNameShown + " ├");
  return screen;
}

// Viewed, the name is the title, as glyphs, in the title's colour.
TEST(HostileName, TitleShowsGlyphsAndLeavesTheTerminalAlone) {
  ASSERT_EQ(split_glyphs(kHostileNameShown).size(), sizeof kHostileName - 1);
  TempDir dir;
  const std::vector<std::string> lines = make_numbered_lines(30);
  dir.write(kHostileName, join_lines(lines));
  PtySession s(make_args({kHostileName}), make_options(25, 80, dir));
  settle_first_screen(s);

  const Grid screen = draw_screen_named_hostile(take_page(lines, 0, 25));
  expect_screen(s, screen);
  const std::string stand_in(sizeof kHostileName - 1, 'n');
  EXPECT_EQ(s.fg_map(), draw_main_screen_fg(screen, stand_in, '1', 'a', 'f').text());
  EXPECT_EQ(s.bg_map(), Grid(25, 80, "0").text());
  EXPECT_EQ(s.bells(), 0);
  expect_taken_over(s);
  quit(s);
}

// Not there, the name is quoted in the open-failure box, as glyphs.
TEST(HostileName, ErrorBoxShowsGlyphsAndLeavesTheTerminalAlone) {
  TempDir dir;
  PtySession s(make_args({kHostileName}), make_options(25, 80, dir));
  ASSERT_TRUE(s.wait_until([&] { return s.bells() > 0; })) << "no bell";

  const ErrorBoxTexts texts{"┤  ERROR  ├", "Unable to Open the file",
                            std::string("'") + kHostileNameShown + "'",
                            "┤ Press any key to Return ├"};
  const Grid screen = draw_error_box(25, 80, texts);
  expect_screen(s, screen);
  EXPECT_EQ(s.fg_map(), draw_error_box_fg(screen, texts).text());
  EXPECT_EQ(s.bells(), 1);
  EXPECT_TRUE(s.alt_screen());
  EXPECT_FALSE(s.cursor_visible());
  EXPECT_EQ(s.title_changes(), 0) << "title \"" << s.title() << "\"";

  s.send("x");
  ASSERT_TRUE(s.wait_exit());
  EXPECT_EQ(s.exit_status(), 1);
  expect_given_back(s);
}

}  // namespace
}  // namespace e2e
