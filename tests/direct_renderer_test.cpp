// The direct renderer's choices, in process: a screen the terminal shows, a
// screen wanted, the strings of a terminal entry, and the bytes the renderer
// sends for the change, as one table. Each rule of the renderer (line glyphs
// from the line-drawing set, repeats, erases, gaps written over, moves, the
// side columns after the rows, scrolls) has rows where it fires and rows
// where it must not.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "byte_text.h"
#include "kit/backend/direct_renderer.h"

namespace {

using byte_text::escape_bytes;
using byte_text::repeat;

using kit::Cell;

// ---- the terminal entries ---------------------------------------------------

// What an xterm-256color entry gives the renderer: ANSI forms, bce, rep, the
// line-drawing set switched by ESC ( 0 and ESC ( B, the cursor hidden.
kit::TerminalStrings xterm_strings() {
  kit::TerminalStrings s;
  s.cup = "\x1b[%i%p1%d;%p2%dH";
  s.csr = "\x1b[%i%p1%d;%p2%dr";
  s.ech = "\x1b[%p1%dX";
  s.hpa = "\x1b[%i%p1%dG";
  s.ind = "\n";
  s.ri = "\x1bM";
  s.cr = "\r";
  s.down = "\n";
  s.sgr0 = "\x1b(B\x1b[m";
  s.bold = "\x1b[1m";
  s.blink = "\x1b[5m";
  s.reverse = "\x1b[7m";
  for (int c = 0; c < 8; ++c) {
    s.setaf[c] = "\x1b[3" + std::to_string(c) + "m";
    s.setaf[c + 8] = "\x1b[9" + std::to_string(c) + "m";
    s.setab[c] = "\x1b[4" + std::to_string(c) + "m";
  }
  s.op = "\x1b[39;49m";
  s.clear = "\x1b[H\x1b[2J";
  s.civis = "\x1b[?25l";
  s.bce = true;
  s.ansi_rep = true;
  s.ansi_cup = s.ansi_hpa = s.ansi_ech = s.ansi_csr = true;
  return s;
}

kit::LineDrawing vt100_lines() {
  kit::LineDrawing set;
  for (int i = 0; i < kit::kLineGlyphCount; ++i) set.bytes[i] = kit::kLineGlyphs[i].letter;
  set.smacs = "\x1b(0";
  set.rmacs = "\x1b(B";
  return set;
}

// The entries of the table: xterm's, and xterm's with one thing taken away
// or changed, each a case where some rule must not fire.
enum class Entry {
  kXterm,         // all of the above
  kNoBce,         // erases take the default background: no ECH, no known blanks
  kNoRep,         // no rep: runs go out glyph by glyph
  kNoAcsc,        // no line-drawing set at all
  kUtf8Lines,     // U8#1: lines as UTF-8 though the set is there
  kShiftedSet,    // the set by SO and SI after enacs (xterm-mono, vt220's kind)
  kXtermInC,      // xterm's under a locale that is not UTF-8: lines always in the set
  kNoAcscInC,     // no set under such a locale: lines as ASCII
  kEightColours,  // 8 colours (TERM=xterm, linux): the bright ones as bold
  kNoColours,     // no colours and no bce (vt220's kind): one background, the default
  kNoCivis,       // no way to hide the cursor (vt100, xterm-mono)
};

struct Terminal {
  kit::TerminalStrings strings;
  kit::LineDrawing lines;
  bool utf8 = true;  // the locale's character set
  int palette = 16;
};

Terminal make_terminal(Entry entry) {
  Terminal t{xterm_strings(), vt100_lines()};
  switch (entry) {
    case Entry::kXterm:
      break;
    case Entry::kXtermInC:
      t.utf8 = false;
      break;
    case Entry::kNoAcscInC:
      t.utf8 = false;
      t.lines = kit::LineDrawing{};
      break;
    case Entry::kNoBce:
      t.strings.bce = false;
      break;
    case Entry::kNoRep:
      t.strings.ansi_rep = false;
      break;
    case Entry::kNoAcsc:
      t.lines = kit::LineDrawing{};
      t.lines.smacs = "\x1b(0";
      t.lines.rmacs = "\x1b(B";
      break;
    case Entry::kUtf8Lines:
      t.lines.utf8_lines = true;
      break;
    case Entry::kEightColours:
      t.palette = 8;
      break;
    case Entry::kNoColours:
      t.palette = 0;
      t.strings.bce = false;
      break;
    case Entry::kNoCivis:
      t.strings.civis.clear();
      break;
    case Entry::kShiftedSet:
      t.lines.smacs = "\x0e";
      t.lines.rmacs = "\x0f";
      t.lines.enacs = "\x1b)0";
      t.strings.sgr0 = "\x1b[m";
      break;
  }
  return t;
}

// ---- the screens ------------------------------------------------------------

constexpr std::uint8_t kFrameAttr = 0x04;  // red on black
constexpr std::uint8_t kTextAttr = 0x0F;   // bright white on black

// CP437's single-line pieces, as the viewer's frame has them.
constexpr char kH = '\xC4', kV = '\xB3', kTL = '\xDA', kTR = '\xBF', kBL = '\xC0', kBR = '\xD9';

bool is_line_piece(char ch) {
  return ch == kH || ch == kV || ch == kTL || ch == kTR || ch == kBL || ch == kBR;
}

// Rows as text, padded with blanks to 80 columns: line pieces in the frame's
// colour, everything else in the text's, blanks in light grey when the whole
// screen is blank (the start-up screen).
std::vector<Cell> make_screen(const std::vector<std::string>& rows, bool plain = false) {
  std::vector<Cell> cells;
  for (const std::string& text : rows) {
    for (int c = 0; c < kit::kColumns; ++c) {
      const char ch = c < static_cast<int>(text.size()) ? text[c] : ' ';
      const std::uint8_t attr = plain               ? kit::kPlainAttr
                                : is_line_piece(ch) ? kFrameAttr
                                                    : kTextAttr;
      cells.push_back(Cell{static_cast<std::uint8_t>(ch), attr});
    }
  }
  return cells;
}

std::vector<Cell> blank_screen(int rows) {
  return make_screen(std::vector<std::string>(static_cast<std::size_t>(rows)), true);
}

// A frame row: the left side, text, blanks, the right side.
std::string framed(const std::string& text) {
  return kV + text + std::string(78 - text.size(), ' ') + kV;
}

std::string border(char left, char right) { return left + std::string(78, kH) + right; }

// ---- the renderer under test -------------------------------------------------

class StringSink : public kit::ByteSink {
 public:
  void write(const char* bytes, std::size_t count) override { text.append(bytes, count); }
  std::string text;
};

struct Change {
  const char* name;
  Entry entry;
  std::vector<Cell> before;  // what the terminal shows (sent first, from nothing known)
  std::vector<Cell> wanted;
  std::vector<kit::ScrollOp> scrolls;  // the scrolls from before to wanted
  std::string bytes;                   // what the change sends
};

// The bytes the renderer sends to turn `before` into `wanted`, once the
// terminal is known to show `before`.
std::string send_change(const Change& change) {
  const Terminal terminal = make_terminal(change.entry);
  StringSink sink;
  struct termios modes = {};
  const kit::GlyphBytes glyphs(terminal.utf8, terminal.lines);
  kit::DirectRenderer renderer(terminal.strings, terminal.palette, glyphs, modes, sink);
  const int rows = static_cast<int>(change.before.size()) / kit::kColumns;
  renderer.record().reset(rows, rows, kit::kColumns);
  kit::Frame first;
  first.rows = rows;
  first.cells = change.before.data();
  renderer.present(first);
  sink.text.clear();
  kit::Frame next;
  next.rows = rows;
  next.cells = change.wanted.data();
  next.scrolls = change.scrolls;
  renderer.present(next);
  return sink.text;
}

std::vector<Change> make_changes();

class DirectRendererChoices : public ::testing::Test {
 protected:
  void SetUp() override { unsetenv("NCURSES_NO_UTF8_ACS"); }
};

TEST_F(DirectRendererChoices, EachChangeSendsTheExpectedBytes) {
  for (const Change& change : make_changes()) {
    EXPECT_EQ(escape_bytes(send_change(change)), escape_bytes(change.bytes)) << change.name;
  }
}

// ---- the table ----------------------------------------------------------------

std::vector<Change> make_changes() {
  const std::vector<Cell> blank3 = blank_screen(3);
  const auto bottom = make_screen({"", "", border(kBL, kBR)});
  // The viewer's kind of screen: a frame round three text rows.
  const auto frame = make_screen(
      {border(kTL, kTR), framed("one"), framed("two two"), framed("three"), border(kBL, kBR)});
  const auto scrolled = make_screen(
      {border(kTL, kTR), framed("two two"), framed("three"), framed("four"), border(kBL, kBR)});
  const kit::ScrollOp up_one{1, 3, 1, 78, 1};
  const auto indented = make_screen(
      {border(kTL, kTR), framed("one"), framed("    two"), framed("three"), border(kBL, kBR)});
  const auto gap_before = make_screen({"", "ab     cd", ""});
  const auto gap_after = make_screen({"", "ab" + std::string(4, kV) + " Xd", ""});
  // Six rows of text: as UTF-8 the sides gain less a row, and need more rows.
  std::vector<std::string> tall_rows = {border(kTL, kTR)};
  std::string tall_rows_bytes;
  std::string tall_sides_bytes = "\x1b[2H";
  for (int r = 1; r <= 6; ++r) {
    tall_rows.push_back(framed("row " + std::to_string(r)));
    tall_rows_bytes +=
        "\n\x1b[2G" + std::string(r == 1 ? "\x1b[97m" : "") + "row " + std::to_string(r);
    tall_sides_bytes += std::string(r == 1 ? "" : "\r\n") + "│\x1b[80G│";
  }
  tall_rows.push_back(border(kBL, kBR));
  const auto tall = make_screen(tall_rows);
  // The frame's rows in the text's colour: no pen changes to spare.
  std::vector<Cell> one_pen = frame;
  for (Cell& cell : one_pen) cell.attr = kTextAttr;
  const auto text = make_screen({"alpha bravo charlie delta", "", ""});
  const auto shorter = make_screen({"alpha", "", ""});
  const auto two_words = make_screen({"alpHa brAvo charlie delta", "", ""});
  const auto two_rows = make_screen({"alpha", "bravo", ""});
  // Blanks in black on light grey: without colours, reverse video.
  auto reverse_blanks = make_screen({std::string(25, ' '), "", ""});
  for (int c = 0; c < 25; ++c) reverse_blanks[c].attr = 0x70;
  // Text in light grey on black: its blanks are the blank screen's own.
  auto plain_text = make_screen({"alpha", "", ""}, true);
  const auto pieces = [](const std::string& middle) {
    return make_screen({"", "ab" + middle + "cd", ""});
  };
  const std::string kRed = "\x1b[31m";
  const std::string kWhite = "\x1b[97m";
  const std::string kSetIn = "\x1b(0";
  const std::string kSetOut = "\x1b(B";
  const std::string utf8_top = "┌" + repeat("─", 78) + "┐";
  const std::string utf8_bottom = "└" + repeat("─", 78) + "┘";
  return {
      // ---- line glyphs: the set, repeats, and where neither may be used ----
      {"a border row from the line-drawing set, its run as one repeat",
       Entry::kXterm,
       blank3,
       bottom,
       {},
       "\x1b[3H" + kRed + kSetIn + "mq\x1b[77b\x1b[80Gj" + kSetOut},
      {"without rep the run goes out byte by byte, still in the set",
       Entry::kNoRep,
       blank3,
       bottom,
       {},
       "\x1b[3H" + kRed + kSetIn + "m" + std::string(78, 'q') + "j" + kSetOut},
      {"U8#1: the same row as UTF-8 glyphs, never repeated",
       Entry::kUtf8Lines,
       blank3,
       bottom,
       {},
       "\x1b[3H" + kRed + utf8_bottom},
      {"no acsc: UTF-8 glyphs", Entry::kNoAcsc, blank3, bottom, {}, "\x1b[3H" + kRed + utf8_bottom},
      {"the set by SO and SI, enabled once",
       Entry::kShiftedSet,
       blank3,
       bottom,
       {},
       "\x1b[3H" + kRed + "\x1b)0\x0emq\x1b[77b\x1b[80Gj\x0f"},
      {"a lone glyph stays UTF-8: the switches cost more",
       Entry::kXterm,
       blank3,
       pieces(std::string(1, kV)),
       {},
       "\n" + kWhite + "ab" + kRed + "│" + kWhite + "cd"},
      {"three glyphs stay UTF-8: the switches cost as much",
       Entry::kXterm,
       blank3,
       pieces(std::string(3, kV)),
       {},
       "\n" + kWhite + "ab" + kRed + "│││" + kWhite + "cd"},
      {"four glyphs go through the set",
       Entry::kXterm,
       blank3,
       pieces(std::string(4, kV)),
       {},
       "\n" + kWhite + "ab" + kRed + kSetIn + "xxxx" + kWhite + kSetOut + "cd"},
      {"not UTF-8: a lone glyph goes through the set all the same",
       Entry::kXtermInC,
       blank3,
       pieces(std::string(1, kV)),
       {},
       "\n" + kWhite + "ab" + kRed + kSetIn + "x" + kWhite + kSetOut + "cd"},
      {"not UTF-8: a border row in the set, repeated",
       Entry::kXtermInC,
       blank3,
       bottom,
       {},
       "\x1b[3H" + kRed + kSetIn + "mq\x1b[77b\x1b[80Gj" + kSetOut},
      {"not UTF-8 and no set: lines as ASCII, repeated",
       Entry::kNoAcscInC,
       blank3,
       bottom,
       {},
       "\x1b[3H" + kRed + "+-\x1b[77b\x1b[80G+"},
      // ---- the side columns ----
      {"a frame's sides after its rows, in one pen, from the set",
       Entry::kXterm,
       blank_screen(5),
       frame,
       {},
       kRed + kSetIn + "lq\x1b[77b\x1b[80Gk" + "\n\x1b[2G" + kWhite + kSetOut + "one" +
           "\n\x1b[2Gtwo two\n\x1b[2Gthree\r\n" + kRed + kSetIn + "mq\x1b[77b\x1b[80Gj" +
           "\x1b[2Hx\x1b[80Gx\r\nx\x1b[80Gx\r\nx\x1b[80Gx" + kSetOut},
      {"the sides after the rows as UTF-8 where lines must be UTF-8",
       Entry::kUtf8Lines,
       blank_screen(8),
       tall,
       {},
       kRed + utf8_top + tall_rows_bytes + "\r\n" + kRed + utf8_bottom + tall_sides_bytes},
      {"three rows gain too little as UTF-8: row by row",
       Entry::kUtf8Lines,
       blank_screen(5),
       frame,
       {},
       kRed + utf8_top + "\r\n│" + kWhite + "one\x1b[80G" + kRed + "│\r\n│" + kWhite +
           "two two\x1b[80G" + kRed + "│\r\n│" + kWhite + "three\x1b[80G" + kRed + "│\r\n" +
           utf8_bottom},
      {"sides in the text's pen go row by row",
       Entry::kXterm,
       blank_screen(5),
       one_pen,
       {},
       kWhite + kSetIn + "lq\x1b[77b\x1b[80Gk\r\nx" + kSetOut +
           "one\x1b[80G│\r\n│two two\x1b[80G│\r\n│three\x1b[80G│\r\n" + kSetIn +
           "mq\x1b[77b\x1b[80Gj" + kSetOut},
      {"a row whose text starts after blanks leaves its sides too",
       Entry::kXterm,
       blank_screen(5),
       indented,
       {},
       kRed + kSetIn + "lq\x1b[77b\x1b[80Gk" + "\n\x1b[2G" + kWhite + kSetOut + "one" +
           "\n\x1b[6Gtwo\n\x1b[2Gthree\r\n" + kRed + kSetIn + "mq\x1b[77b\x1b[80Gj" +
           "\x1b[2Hx\x1b[80Gx\r\nx\x1b[80Gx\r\nx\x1b[80Gx" + kSetOut},
      // ---- scrolls ----
      {"a scrolled-in row's blank tail is not erased again (bce)",
       Entry::kXterm,
       frame,
       scrolled,
       {up_one},
       "\x1b[2;4r\x1b[4H\n│" + kWhite + "four\x1b[80G" + kRed + "│"},
      {"8 colours: the blank tail needs no writing though the text's pen is bold",
       Entry::kEightColours,
       frame,
       scrolled,
       {up_one},
       "\x1b[2;4r\x1b[4H\n│\x1b(B\x1b[m\x1b[1m\x1b[37m\x1b[40mfour\x1b[80G\x1b(B\x1b[m\x1b[31m\x1b["
       "40m│"},
      {"no colours and no bce: a scrolled-in row still comes in blank",
       Entry::kNoColours,
       frame,
       scrolled,
       {up_one},
       "\x1b[2;4r\x1b[4H\n│\x1b(B\x1b[m\x1b[1mfour\x1b[80G\x1b(B\x1b[m│"},
      {"without bce the scrolled-in row is written whole",
       Entry::kNoBce,
       frame,
       scrolled,
       {up_one},
       "\x1b[2;4r\x1b[4H\n│" + kWhite + "four \x1b[73b\x1b[80G" + kRed + "│"},
      // ---- a screen left blank ----
      {"a screen left blank all over goes as one clear",
       Entry::kXterm,
       frame,
       blank_screen(5),
       {},
       "\x1b[H\x1b[2J"},
      {"without bce no clear: the rows are written",
       Entry::kNoBce,
       two_rows,
       blank3,
       {},
       "\x1b[1H     \r\n     "},
      {"one row to blank is written, not cleared",
       Entry::kXterm,
       plain_text,
       blank3,
       {},
       "\x1b[1H     "},
      // ---- erases, gaps ----
      {"a long run of blanks is erased", Entry::kXterm, text, shorter, {}, "\x1b[1;7H\x1b[19X"},
      // ---- the cursor where it cannot be hidden ----
      {"without civis each frame starts from the top left cell and returns to it",
       Entry::kNoCivis,
       text,
       shorter,
       {},
       "\x1b[7G\x1b[19X\r"},
      {"without civis, from the top left cell the gaps are written over",
       Entry::kNoCivis,
       text,
       two_words,
       {},
       "alpHa brA\r"},
      {"no colours: blanks are erased without bce, in a plain pen though the text is bold",
       Entry::kNoColours,
       text,
       shorter,
       {},
       "\x1b[1;7H\x1b[19X"},
      {"no colours: reverse blanks are written, an erase would leave them plain",
       Entry::kNoColours,
       text,
       reverse_blanks,
       {},
       "\x1b[1H\x1b(B\x1b[m\x1b[7m \x1b[24b"},
      {"without bce the blanks are written, repeated only as far as wrong ones go",
       Entry::kNoBce,
       text,
       shorter,
       {},
       "\x1b[1;7H \x1b[18b"},
      {"a short gap after line glyphs is written over once the set is left",
       Entry::kXterm,
       gap_before,
       gap_after,
       {},
       "\x1b[2;3H" + kRed + kSetIn + "xxxx" + kSetOut + " " + kWhite + "X"},
      {"not UTF-8: a gap that shows line glyphs is jumped, not written as their letters",
       Entry::kXtermInC,
       make_screen({"", "ab" + std::string(4, kV) + "cd", ""}),
       make_screen({"", "aB" + std::string(4, kV) + "Cd", ""}),
       {},
       "\x1b[2;2HB\x1b[7GC"},
      {"after a repeat short of the last column the next cell needs no move",
       Entry::kXterm,
       blank3,
       make_screen({"", std::string(30, '-') + "x", ""}),
       {},
       "\n" + kWhite + "-\x1b[29bx"},
      {"a short gap of right cells is written over, not jumped",
       Entry::kXterm,
       text,
       two_words,
       {},
       "\x1b[1;4HHa brA"},
  };
}

}  // namespace
