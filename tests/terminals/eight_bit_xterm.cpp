// An xterm of 8-bit characters (+u8) under LANG=C, as a terminal that does
// not decode UTF-8: it takes bytes 0x80-0x9F for C1 controls (0x9B is CSI),
// so the viewer sends it ASCII alone, its frames through the xterm's
// line-drawing set. A file whose glyphs end in such bytes, with the bytes
// that would finish a sequence after them, shows framed, and leaves the
// keyboard, the modes and the screen to the shell.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support.h"

namespace terminals {
namespace {

TerminalOptions make_eight_bit_options(const char* term) {
  TerminalOptions options;
  options.term = term;
  options.utf8 = false;
  return options;
}

// CSI 2 h, set as UTF-8 would send U+255B and "2h", locks xterm's keyboard:
// Esc would then never reach the viewer. OSC 0 sets the title; DCS opens a
// string that swallows what follows.
const std::vector<std::string> kRaw = {
    "\xbe"
    "2h",
    "\xbc"
    "0;pwned\x07",
    "\xbf"
    "$q\xc3\xbd",
    "\xcd\xcd double", "plain text"};
const std::vector<std::string> kShown = {"┘2h", "┘0;pwned?", "┐$q├┘", "── double", "plain text"};

struct TypeCase {
  const char* term;
  bool alternate;  // it has an alternate screen; without one the viewer
                   // leaves the screen cleared
};

void PrintTo(const TypeCase& c, std::ostream* os) { *os << c.term; }

// The shell's screen back, or the cleared one; a key typed then reaches the
// shell: the keyboard is not locked.
void expect_shell_again(TerminalSession& s, const TypeCase& type) {
  const Grid shell = type.alternate ? draw_shell_screen(s.rows(), s.cols()) : Grid(25, 80);
  EXPECT_TRUE(expect_screen(s, shell));
  EXPECT_EQ(s.window_title(), TerminalSession::kTitle);
  s.key("x");
  EXPECT_TRUE(s.wait_after([](const std::string& b) { return b.find('x') != std::string::npos; }))
      << "the key never reached the shell";
  EXPECT_EQ(s.read_after(), "x");
}

class EightBitXterm : public ::testing::TestWithParam<TypeCase> {};

TEST_P(EightBitXterm, ShowsAHostileFileFramedAndEscStillEndsIt) {
  SKIP_WITHOUT_X_TOOLS();
  TempDir dir;
  dir.write("hostile.txt", join_lines(kRaw));
  TerminalSession s({LOOKAT_BINARY, "hostile.txt"}, dir.path(),
                    make_eight_bit_options(GetParam().term));
  ASSERT_TRUE(expect_screen(s, draw_main_screen(25, 80, "hostile.txt", kShown)));
  EXPECT_EQ(s.window_title(), TerminalSession::kTitle);
  s.key("Escape");
  ASSERT_EQ(s.wait_status(), 0) << "Esc never reached the viewer";
  expect_shell_again(s, GetParam());
}

// The name in the title, CSI ? 5 h (reverse video) after its glyph.
TEST_P(EightBitXterm, ShowsAHostileNameInTheTitle) {
  SKIP_WITHOUT_X_TOOLS();
  const std::string name = "name\xbe?5h.txt";
  const std::vector<std::string> lines = make_numbered_lines(30);
  TempDir dir;
  dir.write(name, join_lines(lines));
  TerminalSession s({LOOKAT_BINARY, name}, dir.path(), make_eight_bit_options(GetParam().term));
  const std::vector<std::string> page(lines.begin(), lines.begin() + 23);
  Grid screen = draw_main_screen(25, 80, name, page);
  for (int c = 1; c < 79; ++c) screen.put(0, c, "─");
  screen.put(0, find_title_column(name), "┤ name┘?5h.txt ├");
  ASSERT_TRUE(expect_screen(s, screen));
  EXPECT_EQ(map_attrs(s.last_cells()).text().find('r'), std::string::npos) << "reverse video";
  s.key("Escape");
  ASSERT_EQ(s.wait_status(), 0);
  expect_shell_again(s, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Terminals, EightBitXterm,
                         ::testing::Values(TypeCase{"xterm-256color", true},
                                           TypeCase{"vt220", false}),
                         [](const auto& tp) {
                           std::string n;
                           for (const char* p = tp.param.term; *p != '\0'; ++p) {
                             if (*p != '-') n += *p;
                           }
                           return n;
                         });

}  // namespace
}  // namespace terminals
