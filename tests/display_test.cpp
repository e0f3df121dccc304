// The page painter: lines of the window turned into 78-column rows, and the
// one-line scrolls, on the real program through the fake terminal.
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "display/display.h"
#include "filewin/filewin.h"
#include "viewer_harness.h"

namespace {

std::string row_of(const std::string& text) {
  std::string row = text;
  row.resize(LINE_WIDTH, ' ');
  return row;
}

// ---- fetch_line and expand_tabs ---------------------------------------------

// The whole file sits in the window, so no file is needed: nothing slides.
class DisplayFetchLine : public ::testing::Test {
 protected:
  void SetUp() override {
    view = ViewState{};
    view.buffer = static_cast<std::uint8_t*>(std::malloc(WINDOW_SIZE));
  }
  void TearDown() override {
    std::free(view.buffer);
    view = ViewState{};
  }
  void hold(const std::string& bytes, int crlf) {
    std::memcpy(view.buffer, bytes.data(), bytes.size());
    view.buffer_fill = static_cast<int>(bytes.size());
    view.buffer_end_offset = view.file_size = static_cast<std::int64_t>(bytes.size());
    view.crlf = crlf;
    view.cursor = 0;
  }
};

TEST_F(DisplayFetchLine, LinesBecomeRowsOf78ColumnsWithTabStopsEvery4) {
  const std::string a76(76, 'a');
  struct Case {
    const char* name;
    std::string bytes;
    int crlf;
    std::vector<std::string> rows;  // successive fetch_line results
    int cursor;                     // afterwards
  };
  const Case cases[] = {
      {"tab at column 0", "\tX\n", 0, {row_of("    X")}, 3},
      {"tab at column 3", "abc\tX\n", 0, {row_of("abc X")}, 6},
      {"tab at column 4", "abcd\tX\n", 0, {row_of("abcd    X")}, 7},
      {"two tabs", "\t\tX\n", 0, {row_of("        X")}, 4},
      {"tab at column 76", a76 + "\tX\n", 0, {a76 + "  "}, 79},
      {"78-byte line with a tab",
       "\t" + std::string(77, 'b') + "\n",
       0,
       {"    " + std::string(74, 'b')},
       79},
      {"78-byte line", std::string(78, 'c') + "\n", 0, {std::string(78, 'c')}, 79},
      {"200-byte line, then the next line",
       std::string(200, 'd') + "\nnext\n",
       0,
       {std::string(78, 'd'), row_of("next")},
       206},
      {"empty line", "\nx\n", 0, {row_of(""), row_of("x")}, 3},
      {"CR shown in LF mode", "a\rb\r\n", 0, {row_of("a\rb\r")}, 5},
      {"CR hidden in CR LF mode", "ab\r\ncd\r\n", 1, {row_of("ab"), row_of("cd")}, 8},
      {"empty CR LF lines", "\r\n\r\nx\r\n", 1, {row_of(""), row_of(""), row_of("x")}, 7},
      {"a bare LF in CR LF mode loses the last character",
       "abc\ndef\r\n",
       1,
       {row_of("ab"), row_of("def")},
       9},
      {"a bare-LF empty line joins the next in CR LF mode",
       "ab\r\n\ncd\r\n",
       1,
       {row_of("ab"), row_of("\ncd")},
       9},
      {"last line without line end", "xyz", 0, {row_of("xyz")}, 4},
      {"past the end of the data: blank rows", "a\n", 0, {row_of("a"), row_of(""), row_of("")}, 4},
      {"past the end of the data in CR LF mode", "a\r\n", 1, {row_of("a"), row_of("")}, 5},
      {"NUL is passed on as a byte",
       std::string("a\0b\n", 4),
       0,
       {row_of(std::string("a\0b", 3))},
       4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hold(c.bytes, c.crlf);
    std::vector<std::string> rows;
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
      const char* shown = fetch_line();
      EXPECT_EQ(shown, shown_line);
      EXPECT_EQ(shown_line[LINE_WIDTH], 0);
      EXPECT_EQ(raw_line[LINE_WIDTH], 0);
      rows.emplace_back(shown, LINE_WIDTH);
    }
    EXPECT_EQ(rows, c.rows);
    EXPECT_EQ(view.cursor, c.cursor);
  }
}

// Only the window's data is read, never the bytes past buffer_fill, which no
// load has written: here they cannot be read at all (a page the process may
// not touch follows the data), and each line near the data's end is taken
// whole, the last one without a line end too.
TEST(DisplayFetchLineAtTheDataEnd, NothingPastTheDataIsRead) {
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const std::size_t mapped = (WINDOW_SIZE / page + 1) * page;
  void* map = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(map, MAP_FAILED);
  ASSERT_EQ(mprotect(static_cast<char*>(map) + page, mapped - page, PROT_NONE), 0);
  struct Case {
    const char* name;
    std::string tail;  // the data's last bytes; the rest before it are lines of 'p'
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {"a short last line", "ab\n", {row_of("ab")}},
      {"a short last line without a line end", "xyz", {row_of("xyz")}},
      {"a full last line", std::string(78, 'q') + "\n", {std::string(78, 'q')}},
      {"two lines in the last 80 bytes", "one\ntwo\n", {row_of("one"), row_of("two")}},
      {"a tab in the last line", "\tz\n", {row_of("    z")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t filler = page - c.tail.size();
    std::string bytes;
    while (bytes.size() + 10 < filler) bytes += "ppppppppp\n";
    bytes += std::string(filler - bytes.size() - 1, 'p') + "\n" + c.tail;
    ASSERT_EQ(bytes.size(), page);
    view = ViewState{};
    view.buffer = static_cast<std::uint8_t*>(map);
    std::memcpy(view.buffer, bytes.data(), bytes.size());
    view.buffer_fill = static_cast<int>(bytes.size());
    view.buffer_end_offset = view.file_size = static_cast<std::int64_t>(bytes.size());
    view.cursor = static_cast<int>(filler);
    std::vector<std::string> rows;
    for (std::size_t i = 0; i < c.rows.size(); ++i) rows.emplace_back(fetch_line(), LINE_WIDTH);
    EXPECT_EQ(rows, c.rows);
  }
  view = ViewState{};
  munmap(map, mapped);
}

// ---- the painter and the scrolls on the screen -------------------------------

// Lines "line 00" .. : LF ended.
std::vector<std::string> numbered_lines(int n) {
  std::vector<std::string> lines;
  for (int i = 0; i < n; ++i)
    lines.push_back("line " + std::string(i < 10 ? "0" : "") + std::to_string(i));
  return lines;
}

std::string joined(const std::vector<std::string>& lines, const std::string& eol = "\n") {
  std::string s;
  for (const std::string& l : lines) s += l + eol;
  return s;
}

std::vector<std::string> page_at(const std::vector<std::string>& lines, int top, int page_lines) {
  std::vector<std::string> rows;
  for (int i = top; i < top + page_lines; ++i) {
    rows.push_back(shown_form(i < static_cast<int>(lines.size()) ? lines[std::size_t(i)] : ""));
  }
  return rows;
}

// The row is written whole: after the NUL come blanks, not what the row
// showed before.
TEST(DisplayScreen, NulInALineIsABlankCellAndTheRowIsWrittenWhole) {
  std::vector<std::string> lines(23, std::string(78, 'A'));
  lines.push_back(std::string("ab\0cd", 5));
  for (int i = 0; i < 30; ++i) lines.push_back("more");
  TempFile file(joined(lines));
  Viewer v(25);
  v.start({file.path()});
  v.type(keys::PGDN);
  EXPECT_EQ(v.term.row_text(1), "│ab cd" + std::string(73, ' ') + "│");
  EXPECT_EQ(v.term.row_text(2), "│more" + std::string(74, ' ') + "│");
}

// Each step: a key and the top line the page then starts with; a move adds
// exactly one scroll, a refused one adds none and leaves the page as it was.
struct Step {
  const char* what;
  std::string key;
  int top;
  int scrolls;
};

void run_steps(const std::vector<std::string>& lines, int rows, const std::vector<Step>& steps) {
  TempFile file(joined(lines));
  Viewer v(rows);
  v.start({file.path()});
  ASSERT_EQ(v.page(), page_at(lines, 0, rows - 2));
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    const std::size_t scrolls = v.term.scrolls().size();
    v.type(s.key);
    EXPECT_EQ(v.page(), page_at(lines, s.top, rows - 2));
    EXPECT_EQ(v.term.scrolls().size() - scrolls, std::size_t(s.scrolls));
  }
}

TEST(DisplayScroll, UpAndDownStopAtTheFilesEnds) {
  // 40 lines on a page of 23: the last page starts at line 17.
  run_steps(numbered_lines(40), 25,
            {
                {"Up on the first page", keys::UP, 0, 0},
                {"Down", keys::DOWN, 1, 1},
                {"Up to the first line", keys::UP, 0, 1},
                {"Up again, at the file's start", keys::UP, 0, 0},
                {"Page up at the file's start", keys::PGUP, 0, 0},
                {"Down", keys::DOWN, 1, 1},
                {"Down", keys::DOWN, 2, 1},
                {"End", keys::END, 17, 0},
                {"Down with the last line on the bottom row", keys::DOWN, 17, 0},
                {"Down again", keys::DOWN, 17, 0},
                {"Up", keys::UP, 16, 1},
                {"Down back to the last line", keys::DOWN, 17, 1},
                {"Down at the end once more", keys::DOWN, 17, 0},
            });
}

// Keys typed ahead of the screen (a burst, a held key) are all handled
// before the screen is brought up to date: one frame for the lot, their
// scrolls one scroll, or none when they add up to a page or cancel out.
TEST(DisplayScroll, KeysTypedAheadComeOutAsOneFrame) {
  const std::vector<std::string> lines = numbered_lines(300);
  TempFile file(joined(lines));
  Viewer v(25);
  v.start({file.path()});
  struct Burst {
    const char* what;
    std::string keys;
    int top;
    std::size_t frames;
    std::vector<int> scrolls;  // counts of the scroll ops it sends
  };
  std::string ten_downs, thirty_downs, downs_then_ups;
  for (int i = 0; i < 10; ++i) ten_downs += keys::DOWN;
  for (int i = 0; i < 30; ++i) thirty_downs += keys::DOWN;
  for (int i = 0; i < 3; ++i) downs_then_ups += keys::DOWN;
  for (int i = 0; i < 5; ++i) downs_then_ups += keys::UP;
  const Burst bursts[] = {
      {"ten Downs", ten_downs, 10, 1, {10}},
      {"thirty Downs: more than a page", thirty_downs, 40, 1, {}},
      {"Down then Up: nothing changed", keys::DOWN + keys::UP, 40, 0, {}},
      {"three Downs, five Ups", downs_then_ups, 38, 1, {3, -5}},
      {"Page down, Page up: back where it was", keys::PGDN + keys::PGUP, 38, 0, {}},
  };
  for (const Burst& b : bursts) {
    SCOPED_TRACE(b.what);
    const std::size_t frames = v.term.frames().size();
    const std::size_t scrolls = v.term.scrolls().size();
    v.type(b.keys);
    EXPECT_EQ(v.page(), page_at(lines, b.top, 23));
    EXPECT_EQ(v.term.frames().size() - frames, b.frames);
    std::vector<int> counts;
    for (std::size_t i = scrolls; i < v.term.scrolls().size(); ++i) {
      counts.push_back(v.term.scrolls()[i].count);
    }
    EXPECT_EQ(counts, b.scrolls);
  }
}

TEST(DisplayScroll, DownReachingTheLastLineStopsThere) {
  // 25 lines on a page of 23: two Downs bring the last line to the bottom.
  run_steps(numbered_lines(25), 25,
            {
                {"Down", keys::DOWN, 1, 1},
                {"Down to the last line", keys::DOWN, 2, 1},
                {"Down at the end", keys::DOWN, 2, 0},
                {"Page down at the end", keys::PGDN, 2, 0},
                {"Up", keys::UP, 1, 1},
                {"Up to the first line", keys::UP, 0, 1},
                {"Up at the start", keys::UP, 0, 0},
            });
}

TEST(DisplayScroll, FileShorterThanAPageNeverMoves) {
  run_steps(numbered_lines(5), 25,
            {
                {"Down", keys::DOWN, 0, 0},
                {"Up", keys::UP, 0, 0},
                {"Page down", keys::PGDN, 0, 0},
                {"End", keys::END, 0, 0},
                {"Down after End", keys::DOWN, 0, 0},
            });
}

// A one-line move reaches the terminal as one scroll of the text area and one
// new row: the rest of the screen is the old screen moved by a row.
TEST(DisplayScroll, OneLineMoveIsAScrollPlusOneRow) {
  const int rows = 30;
  const int last = rows - 2;
  const std::vector<std::string> lines = numbered_lines(100);
  TempFile file(joined(lines));
  Viewer v(rows);
  v.start({file.path()});

  auto screen_rows = [&] {
    std::vector<std::string> out;
    for (int r = 0; r < rows; ++r) out.push_back(v.term.row_text(r));
    return out;
  };
  auto text_row = [](const std::string& shown) { return "│" + shown + "│"; };

  struct Move {
    const char* what;
    std::string key;
    int count;     // of the ScrollOp: 1 up, -1 down
    int new_row;   // the one row printed
    int new_line;  // the line it shows
  };
  const Move moves[] = {
      {"Down", keys::DOWN, 1, last, last},
      {"Down", keys::DOWN, 1, last, last + 1},
      {"Up", keys::UP, -1, 1, 1},
  };
  for (const Move& m : moves) {
    SCOPED_TRACE(m.what);
    std::vector<std::string> expected = screen_rows();
    if (m.count > 0) {
      for (int r = 1; r < last; ++r) expected[std::size_t(r)] = expected[std::size_t(r) + 1];
    } else {
      for (int r = last; r > 1; --r) expected[std::size_t(r)] = expected[std::size_t(r) - 1];
    }
    expected[std::size_t(m.new_row)] = text_row(shown_form(lines[std::size_t(m.new_line)]));
    const std::size_t before = v.term.scrolls().size();

    v.type(m.key);
    ASSERT_EQ(v.term.scrolls().size(), before + 1);
    const kit::ScrollOp& op = v.term.scrolls().back();
    EXPECT_EQ(op.top, 1);
    EXPECT_EQ(op.bottom, last);
    EXPECT_EQ(op.left, 1);
    EXPECT_EQ(op.right, 78);
    EXPECT_EQ(op.count, m.count);
    EXPECT_EQ(screen_rows(), expected);
  }
}

}  // namespace
