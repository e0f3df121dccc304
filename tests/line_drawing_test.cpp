// The terminal's line-drawing set as the terminfo room reads it: the byte
// each line glyph is drawn with, the switches into the set and out of it,
// and which bytes of an entry's acsc are never taken. Real entries of the
// system's terminfo, and entries of the test's own compiled with tic.
#include <gtest/gtest.h>

#include <curses.h>
#include <term.h>

#include <cstdlib>
#include <string>

#include "kit/backend/terminfo.h"
#include "temp_dir.h"

namespace {

using kit::kLineGlyphCount;
using kit::kLineGlyphs;
using kit::LineDrawing;

// The bytes of the set as text, one per glyph of kLineGlyphs in its order,
// '.' where there is none: "qxlkmjtuwvn" for a VT100.
std::string list_bytes(const LineDrawing& set) {
  std::string out;
  for (int i = 0; i < kLineGlyphCount; ++i) out += set.bytes[i] != '\0' ? set.bytes[i] : '.';
  return out;
}

// The set of an entry, looked up where TERMINFO points (unset: the system's).
LineDrawing read_set_of(const char* term) {
  kit::TerminfoEntry entry;
  EXPECT_TRUE(entry.load(term)) << term;
  return kit::read_line_drawing();
}

TEST(LineDrawing, SystemEntriesGiveTheirBytesSwitchesAndUtf8Wish) {
  const struct {
    const char* term;
    const char* bytes;
    const char* smacs;  // padding taken out (vt220 has $<2>)
    const char* rmacs;
    const char* enacs;
    bool utf8_lines;
  } cases[] = {
      {"xterm-256color", "qxlkmjtuwvn", "\x1b(0", "\x1b(B", "", false},
      {"vt220", "qxlkmjtuwvn", "\x1b(0", "\x1b(B", "\x1b)0", false},
      {"linux", "qxlkmjtuwvn", "\x0e", "\x0f", "\x1b)0", true},
      {"screen", "qxlkmjtuwvn", "\x0e", "\x0f", "\x1b(B\x1b)0", true},
      // ansi's acsc draws the lines with code page 437's own bytes, none
      // of them ASCII.
      {"ansi", "...........", "\x1b[11m", "\x1b[10m", "", false},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.term);
    const LineDrawing set = read_set_of(t.term);
    EXPECT_EQ(list_bytes(set), t.bytes);
    EXPECT_EQ(set.smacs, t.smacs);
    EXPECT_EQ(set.rmacs, t.rmacs);
    EXPECT_EQ(set.enacs, t.enacs);
    EXPECT_EQ(set.utf8_lines, t.utf8_lines);
    EXPECT_TRUE(set.has_switches());
  }
}

TEST(LineDrawing, GlyphsFindTheirBytesAndNothingElseDoes) {
  const LineDrawing set = read_set_of("xterm-256color");
  const struct {
    char32_t glyph;
    char byte;
  } cases[] = {
      {U'\u2500', 'q'},
      {U'\u2502', 'x'},
      {U'\u250C', 'l'},
      {U'\u2510', 'k'},
      {U'\u2514', 'm'},
      {U'\u2518', 'j'},
      {U'\u251C', 't'},
      {U'\u2524', 'u'},
      {U'\u252C', 'w'},
      {U'\u2534', 'v'},
      {U'\u253C', 'n'},
      // Not line glyphs of the set: a double line, a shade, ASCII.
      {U'\u2550', '\0'},
      {U'\u2592', '\0'},
      {U'q', '\0'},
      {U'-', '\0'},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(static_cast<unsigned>(t.glyph));
    EXPECT_EQ(set.find_byte(t.glyph), t.byte);
  }
}

// Entries of the test's own, compiled into a directory that TERMINFO points
// at for as long as the fixture lives.
class OwnEntries : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* before = std::getenv("TERMINFO");
    had_terminfo_ = before != nullptr;
    if (had_terminfo_) saved_terminfo_ = before;
  }
  void TearDown() override {
    if (had_terminfo_) {
      setenv("TERMINFO", saved_terminfo_.c_str(), 1);
    } else {
      unsetenv("TERMINFO");
    }
  }
  // Compiles the source (terminfo's text form) and points TERMINFO at it.
  void compile(const std::string& source) {
    const std::string file = dir_.write("entries.ti", source);
    const std::string command =
        std::string(LOOKAT_TIC_BINARY) + " -x -o " + dir_.path() + " " + file + " 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << source;
    setenv("TERMINFO", dir_.path().c_str(), 1);
  }

 private:
  testfiles::TempDir dir_;
  bool had_terminfo_ = false;
  std::string saved_terminfo_;
};

TEST_F(OwnEntries, ControlBytesAndBytesAboveAsciiAreNeverTaken) {
  // q by ESC, x by CSI, l by DEL, k by NEL, m by a Latin-1 letter, j by
  // '+'; t given twice, the later one counting; an odd byte at the end.
  compile(
      "lineset-hostile|line-drawing set with bytes that must not be taken,\n"
      "\tcup=\\E[%i%p1%d;%p2%dH, smacs=\\E(0, rmacs=\\E(B,\n"
      "\tacsc=q\\Ex\\233l\\177k\\205m\\304j+t-t|u,\n");
  const LineDrawing set = read_set_of("lineset-hostile");
  EXPECT_EQ(list_bytes(set), ".....+|....");
  EXPECT_TRUE(set.has_switches());
  EXPECT_EQ(set.find_byte(U'\u2518'), '+');
  EXPECT_EQ(set.find_byte(U'\u2500'), '\0');
  EXPECT_EQ(set.find_byte(U'\u2524'), '\0');
  EXPECT_FALSE(set.utf8_lines);
}

TEST_F(OwnEntries, ASetWithoutBothSwitchesDrawsNothing) {
  compile(
      "lineset-no-rmacs|line-drawing set that cannot be left,\n"
      "\tcup=\\E[%i%p1%d;%p2%dH, smacs=\\E(0, acsc=qqxx,\n"
      "lineset-no-smacs|line-drawing set that cannot be entered,\n"
      "\tcup=\\E[%i%p1%d;%p2%dH, rmacs=\\E(B, acsc=qqxx,\n"
      "lineset-none|no line-drawing set at all,\n"
      "\tcup=\\E[%i%p1%d;%p2%dH,\n");
  for (const char* term : {"lineset-no-rmacs", "lineset-no-smacs", "lineset-none"}) {
    SCOPED_TRACE(term);
    const LineDrawing set = read_set_of(term);
    EXPECT_FALSE(set.has_switches());
    EXPECT_EQ(set.find_byte(U'\u2500'), '\0');
    EXPECT_EQ(set.find_byte(U'\u2502'), '\0');
  }
  // The bytes themselves are still what acsc says.
  EXPECT_EQ(list_bytes(read_set_of("lineset-no-rmacs")), "qx.........");
  EXPECT_EQ(list_bytes(read_set_of("lineset-none")), "...........");
}

// Padding goes by one rule whichever renderer draws: the strings the kit
// sends itself (read_string) are those left in the entry ncurses draws with
// (drop_padding_of_ncurses_entry). Padding is the terminal library's own
// form, a delay and then * and / in any order; "$<" before anything else is
// text, which tputs() too sends as it stands.
TEST_F(OwnEntries, PaddingIsTakenOutByOneRuleForBothRenderers) {
  compile(
      "padding-forms|strings with padding and with what only looks like it,\n"
      "\tcup=\\E[%i%p1%d;%p2%dH,\n"
      "\tcnorm=\\E[?25h$<5>, civis=\\E[?25l$<2.5*/>, sgr0=\\E[m$<.5>,\n"
      "\tsmso=\\E[7m$<x>, rmso=\\E[27m$<>, smul=$<3/>\\E[4m$<1*,\n"
      "\trmul=\\E[24m$<10/*>$, bold=\\E[1m$$<7>,\n");
  const struct {
    const char* name;
    const char* sent;
  } cases[] = {
      {"cnorm", "\x1b[?25h"},  {"civis", "\x1b[?25l"},  {"sgr0", "\x1b[m"},
      {"smso", "\x1b[7m$<x>"}, {"rmso", "\x1b[27m$<>"}, {"smul", "\x1b[4m$<1*"},
      {"rmul", "\x1b[24m$"},   {"bold", "\x1b[1m$"},
  };
  kit::TerminfoEntry entry;
  ASSERT_TRUE(entry.load("padding-forms"));
  std::string read[std::size(cases)];
  for (std::size_t i = 0; i < std::size(cases); ++i) read[i] = kit::read_string(cases[i].name);
  kit::drop_padding_of_ncurses_entry();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(read[i], cases[i].sent);
    const char* in_entry = tigetstr(const_cast<char*>(cases[i].name));
    ASSERT_NE(in_entry, nullptr);
    ASSERT_NE(in_entry, reinterpret_cast<char*>(-1));
    EXPECT_EQ(std::string(in_entry), cases[i].sent);
  }
}

}  // namespace
