// Start-up as a user meets it: the first screen, the colour arguments, the
// readable-text test, the error boxes and Quit.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "control/control.h"
#include "expected_screen.h"
#include "filewin/filewin.h"
#include "viewer_harness.h"

namespace {

// Runs the viewer inside the test process on an emulated terminal and compares its screen with
// grids drawn for the expected result. A typical test writes a temporary file, builds a Viewer,
// calls start() with the command-line arguments, then reads cells, exit status or the global view
// state. start() returns either with the viewer waiting for a key or after it has ended, which
// ended() tells apart. Keys fed to the terminal before start() are already waiting during
// start-up, while type() sends them afterwards.
const std::string kNotes = "first line\n\tindented by a tab\nthird line\n";

using screens::Grid;

std::string blank_screen(int rows) { return Grid(rows, 80).text(); }

// ---- the first screen -------------------------------------------------------

TEST(StartUp, FirstScreenFillsEveryRow) {
  for (int rows : {24, 25, 50}) {
    SCOPED_TRACE(rows);
    TempFile file(kNotes);
    Viewer v(rows);
    v.start({file.path()});
    ASSERT_FALSE(v.ended());
    // The leading tab of the second line is expected as four spaces.
    const Grid want = screens::draw_main_screen(
        rows, 80, file.path(), {"first line", "    indented by a tab", "third line"});
    EXPECT_EQ(v.screen(), want.text());
    EXPECT_EQ(view.view_state, FILE_START);
    EXPECT_EQ(view.cursor, 11);  // just past the first line
  }
}

TEST(StartUp, KeyTypedDuringStartUpIsCarriedOutFirst) {
  std::string text;
  for (int i = 0; i < 60; ++i) text += "line " + std::to_string(i) + "\n";
  TempFile file(text);
  Viewer v(25);
  v.term.feed("\x1b[6~");
  v.start({file.path()});
  v.run();
  EXPECT_EQ(v.page()[0], shown_form("line 23"));
}

TEST(StartUp, EmptyFileShowsEmptyTextAreaAndNeverMoves) {
  TempFile file("");
  Viewer v(25);
  v.start({file.path()});
  const std::string first = v.screen();
  EXPECT_EQ(first, screens::draw_main_screen(25, 80, file.path(), {}).text());
  for (const std::string& key :
       {keys::PGDN, keys::END, keys::DOWN, keys::UP, keys::PGUP, keys::HOME}) {
    v.type(key);
    EXPECT_EQ(v.screen(), first);
  }
  EXPECT_EQ(view.last_page_offset, 0);
}

// ---- colours ----------------------------------------------------------------

struct ColourCase {
  std::vector<std::string> colours;
  int text, frame, title;
};

TEST(StartUp, ColourArgumentsCountOnlyWhenExactlyThree) {
  // Only the low seven bits of a number count: 200 is 0xC8 and leaves 0x48, or 72, and -1 leaves
  // 127. Any count of arguments other than three gives the defaults 15, 4 and 10.
  const ColourCase cases[] = {
      {{}, 15, 4, 10},
      {{"14", "1", "15"}, 14, 1, 15},
      {{"0", "0", "0"}, 0, 0, 0},
      {{"-1", "200", "12abc"}, 127, 72, 12},
      {{"  +7", "x", "143"}, 7, 0, 15},  // blink bit dropped
      {{"14"}, 15, 4, 10},
      {{"14", "1"}, 15, 4, 10},
      {{"14", "1", "15", "2"}, 15, 4, 10},
  };
  for (const ColourCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.colours));
    TempFile file(kNotes);
    Viewer v(25);
    std::vector<std::string> args{file.path()};
    args.insert(args.end(), c.colours.begin(), c.colours.end());
    v.start(args);
    ASSERT_FALSE(v.ended());
    // The 4 covers the bracket and space on each side of the name. A 20-character path makes a
    // 24-column title, which starts at 40 - 12 = 28.
    const int title_col = 40 - static_cast<int>(file.path().size() + 4) / 2;
    EXPECT_EQ(v.term.cell(1, 1).attr, c.text);     // text row
    EXPECT_EQ(v.term.cell(20, 40).attr, c.text);   // empty text row: interior
    EXPECT_EQ(v.term.cell(0, 0).attr, c.frame);    // frame corner
    EXPECT_EQ(v.term.cell(10, 79).attr, c.frame);  // frame side
    EXPECT_EQ(v.term.cell(0, title_col).attr, c.title);
  }
}

TEST(StartUp, ParseColourReadsDecimalAsTyped) {
  // 99999999999 is one less than a multiple of 128, so its low seven bits are 127. The LL suffix
  // keeps the expected value in 64-bit arithmetic.
  const std::pair<const char*, int> cases[] = {
      {"15", 15}, {"-1", 127},  {"200", 72}, {"12abc", 12}, {"abc", 0},
      {"", 0},    {" \t 9", 9}, {"+3", 3},   {"-", 0},      {"99999999999", 99999999999LL & 0x7F},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(parse_colour(text), want) << text;
}

// ---- the readable-text test --------------------------------------------------

std::string with_suspects(int count, std::size_t at, std::size_t size) {
  std::string s;
  while (s.size() < size) s += "plain text line\n";
  // The loop adds 16 bytes at a time and can overshoot, so this cuts the text to the exact size.
  s.resize(size);
  // Suspects overwrite every third byte from at, so the last one, at + 3 * (count - 1), must lie
  // below size.
  for (int i = 0; i < count; ++i)
    s[at + static_cast<std::size_t>(i) * 3] = static_cast<char>(i % 2 ? 0x80 : 0xE5);
  return s;
}

// Five suspect bytes are tolerated and six are not, counted over the first 10240 bytes only. Six
// starting at 10240 - 18 end at 10237, still inside that window. The last case holds exactly six
// bytes, so it is refused only if every one of them counts as suspect.
TEST(StartUp, ReadableTextLimits) {
  struct Case {
    const char* what;
    std::string content;
    bool viewed;
  } cases[] = {
      {"five suspects", with_suspects(5, 100, 4000), true},
      {"six suspects", with_suspects(6, 100, 4000), false},
      {"six suspects at the end of the first window", with_suspects(6, 10240 - 18, 20000), false},
      {"suspects only after byte 10240", with_suspects(40, 10240, 20000), true},
      {"all NUL", std::string(3000, '\0'), true},
      {"line drawing and byte 255",
       std::string(500, '\xC4') + "\n" + std::string(500, '\xDB') + "\xFF\n", true},
      {"bytes 127-168 and 224-254", "\x7F\xA8\xE0\xFE\x90\x91", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFile file(c.content);
    Viewer v(25);
    v.start({file.path()});
    ASSERT_FALSE(v.ended());  // viewing, or showing the box
    // The two checks are opposites: a viewed file has its path in the title row and no refusal
    // message, a refused one the reverse.
    EXPECT_EQ(v.screen().find("It is Not a readable ASCII file.") == std::string::npos, c.viewed);
    EXPECT_EQ(v.term.row_text(0).find(file.path()) != std::string::npos, c.viewed);
  }
}

// ---- error boxes ---------------------------------------------------------------

// The box as a user sees it: the screen as it was (blank) with the framed box
// centred on rows (rows - 6) / 2 and columns 20 to 60.
Grid error_box(int rows, const std::string& title, const std::string& first,
               const std::string& second, const std::string& footer) {
  return screens::draw_error_box(rows, 80, {title, first, second, footer});
}

TEST(ErrorBox, MissingFileNameBoxInDefaultColours) {
  for (int rows : {24, 50}) {
    SCOPED_TRACE(rows);
    Viewer v(rows);
    v.start({});
    ASSERT_FALSE(v.ended());  // waiting for a key
    const int top = (rows - 6) / 2;
    EXPECT_EQ(v.screen(),
              error_box(rows, "┤  Missing Parameter  ├", "Missing File Name.",
                        "Format: LOOKAT <filename>", "┤ Press any key to Return to DOS ├")
                  .text());
    EXPECT_EQ(v.term.bell_count(), 1);
    EXPECT_EQ(v.term.cell(top, 20).attr, 4);       // frame
    EXPECT_EQ(v.term.cell(top + 1, 30).attr, 15);  // interior
    // Each text starts at 40 minus half its width, rounded down. The title is 23 columns wide with
    // its brackets, giving 40 - 11 = 29; the 34-column footer gives 23 and the 18-column first
    // line gives 31.
    EXPECT_EQ(v.term.cell(top, 29).attr, 10);      // title starts at column 29
    EXPECT_EQ(v.term.cell(top + 5, 23).attr, 10);  // footer starts at column 23
    EXPECT_EQ(v.term.cell(top + 2, 31).attr, 15);  // first line starts at column 31
    // The shadow: two columns right of the box and the row below it.
    for (int r = top + 1; r <= top + 5; ++r) {
      EXPECT_EQ(v.term.cell(r, 61).attr, 8);
      EXPECT_EQ(v.term.cell(r, 62).attr, 8);
    }
    for (int c = 22; c <= 62; ++c) EXPECT_EQ(v.term.cell(top + 6, c).attr, 8) << c;
    // The shadow is shifted two columns right and one row down, so these two cells just outside
    // its ends keep the blank screen's attribute.
    EXPECT_EQ(v.term.cell(top + 6, 21).attr, 7);
    EXPECT_EQ(v.term.cell(top, 61).attr, 7);
  }
}

TEST(ErrorBox, EachFailureShowsItsBoxAndEndsWithStatusOneOnAKey) {
  TempFile binary(std::string(100, '\x80'));
  TempFile fine(kNotes);
  struct Case {
    const char* what;
    std::vector<std::string> args;
    bool fail_allocation;
    std::string first, second;
  } cases[] = {
      {"missing file",
       {"/nonexistent/notes.txt"},
       false,
       "Unable to Open the file",
       "'/nonexistent/notes.txt'"},
      {"directory", {fine.dir()}, false, "Unable to Open the file", "'" + fine.dir() + "'"},
      {"no memory", {fine.path()}, true, "Not enough Memory", "To View the File."},
      {"not text",
       {binary.path()},
       false,
       "Cannot View this file.",
       "It is Not a readable ASCII file."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const int rows : {24, 50}) {  // the box waits for a key
      Viewer v(rows);
      // Replaced before start(), because the allocation whose failure raises the box happens
      // during that call.
      if (c.fail_allocation) allocate_window = [](std::size_t) -> void* { return nullptr; };
      v.start(c.args);
      ASSERT_FALSE(v.ended());
      EXPECT_EQ(
          v.screen(),
          error_box(rows, "┤  ERROR  ├", c.first, c.second, "┤ Press any key to Return ├").text());
      EXPECT_EQ(v.term.bell_count(), 1);
    }
    {
      Viewer v(25);
      if (c.fail_allocation) allocate_window = [](std::size_t) -> void* { return nullptr; };
      // With a key already waiting, start() passes through the box and runs to the end, so the
      // exit status and clean-up can be checked straight after it.
      v.term.feed("q");
      v.start(c.args);
      EXPECT_TRUE(v.ended());
      EXPECT_EQ(v.status(), 1);
      EXPECT_EQ(v.screen(), blank_screen(25));  // the screen as it was
      EXPECT_TRUE(v.term.was_closed());
      // Whatever start-up had acquired is released before it ends.
      EXPECT_EQ(view.buffer, nullptr);
      EXPECT_EQ(view.file, nullptr);
    }
  }
}

TEST(ErrorBox, KeyTypedBeforeTheBoxEndsItAtOnceAndIsDropped) {
  Viewer v(25);
  v.term.feed("xy");
  v.start({});
  EXPECT_TRUE(v.ended());
  EXPECT_EQ(v.status(), 1);
  EXPECT_EQ(v.screen(), blank_screen(25));
}

TEST(ErrorBox, LongNameStartsAtColumnZeroAndIsCutAtTheScreenEdge) {
  const std::string name = "/nonexistent/" + std::string(120, 'n');
  Viewer v(25);
  v.start({name});
  const std::string quoted = "'" + name + "'";
  // The quoted name is 135 characters, so centring would put it left of the screen and it starts
  // at column 0 instead. On 25 rows the box top is row 9, which puts the second text line on row
  // 12.
  EXPECT_EQ(v.term.row_text(12), quoted.substr(0, 80));
}

// ---- Quit -----------------------------------------------------------------------

TEST(Quit, EscPutsTheScreenBackAndEndsWithStatusZero) {
  TempFile file(kNotes);
  Viewer v(25);
  v.start({file.path()});
  // An SGR mouse report of movement with no button held. Its column 10 and row 20 count from 1,
  // hence cell (19, 9) below.
  v.type("\x1b[<35;10;20M");  // the pointer shows over the text
  ASSERT_EQ(v.term.cell(19, 9).ch, 0x1F);
  // Down comes first, so Esc leaves from a view that has already moved.
  v.type(keys::DOWN + keys::ESC);
  EXPECT_TRUE(v.ended());
  EXPECT_EQ(v.status(), 0);
  EXPECT_EQ(v.screen(), blank_screen(25));  // nor is the pointer left behind
  EXPECT_TRUE(v.term.was_closed());
  EXPECT_EQ(view.file, nullptr);
  EXPECT_EQ(view.buffer, nullptr);
}

}  // namespace
