// The file window driven directly on small files: loads, slides in both
// directions, the line-end mode and the line scans forward and back.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "byte_text.h"
#include "filewin/filewin.h"

namespace {

// Printable bytes with no short period and no LF, so that a window holding
// the wrong stretch of the file can never compare equal to the right one.
std::string text_bytes(std::size_t n, std::uint32_t seed = 1) {
  std::string s(n, ' ');
  std::uint32_t x = seed * 2654435761u;
  for (char& c : s) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>('!' + (x >> 16) % 94);
  }
  return s;
}

using byte_text::repeat;

class FileWindowFixture : public ::testing::Test {
 protected:
  void TearDown() override { close_file(); }

  // Opens `content` as the viewed file, as start-up would, with a fresh state.
  void open_file(const std::string& content, int crlf = 0, int rows = 25) {
    close_file();
    content_ = content;
    char tmpl[] = "/tmp/lookat-filewin-XXXXXX";
    const int fd = mkstemp(tmpl);
    ASSERT_GE(fd, 0);
    path_ = tmpl;
    ASSERT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    ::close(fd);
    view = ViewState{};
    view.file = std::fopen(path_.c_str(), "rb");
    ASSERT_NE(view.file, nullptr);
    view.buffer = static_cast<std::uint8_t*>(std::malloc(WINDOW_SIZE));
    ASSERT_NE(view.buffer, nullptr);
    view.file_size = static_cast<std::int64_t>(content.size());
    view.crlf = crlf;
    view.rows = rows;
    view.view_state = PAGE_TOP;
  }

  void close_file() {
    if (view.file != nullptr) std::fclose(view.file);
    std::free(view.buffer);
    view = ViewState{};
    if (!path_.empty()) std::remove(path_.c_str());
    path_.clear();
  }

  // The last block loaded as Last page leaves it.
  void load_last_window() { load_tail_block_in_place(); }

  std::int64_t window_start() const { return view.buffer_end_offset - view.buffer_fill; }
  std::int64_t cursor_offset() const { return window_start() + view.cursor; }

  // The window holds exactly the file's bytes from window_start() on.
  ::testing::AssertionResult window_matches_file() const {
    const std::int64_t start = window_start();
    if (start < 0 || view.buffer_end_offset > view.file_size) {
      return ::testing::AssertionFailure()
             << "window [" << start << ", " << view.buffer_end_offset
             << ") lies outside the file of " << view.file_size << " bytes";
    }
    for (int i = 0; i < view.buffer_fill; ++i) {
      if (static_cast<char>(view.buffer[i]) != content_[static_cast<std::size_t>(start + i)]) {
        return ::testing::AssertionFailure()
               << "window [" << start << ", " << view.buffer_end_offset
               << ") differs from the file at index " << i;
      }
    }
    return ::testing::AssertionSuccess();
  }

  std::string content_;
  std::string path_;
};

class FileWindowLoad : public FileWindowFixture {};
class FileWindowSlide : public FileWindowFixture {};
class FileWindowLineEnds : public FileWindowFixture {};
class FileWindowSkipLines : public FileWindowFixture {};
class FileWindowScanBack : public FileWindowFixture {};
class FileWindowDataExhausted : public FileWindowFixture {};

// ---- loads -----------------------------------------------------------------

TEST_F(FileWindowLoad, HeadAndTailBlocksHoldTheFilesFirstAndLastBytes) {
  for (const std::int64_t size : {0, 1, 5120, 10239, 10240, 10241, 15359, 15360, 15361, 40000}) {
    SCOPED_TRACE("file of " + std::to_string(size) + " bytes");
    open_file(text_bytes(static_cast<std::size_t>(size), static_cast<std::uint32_t>(size)));
    const int expected_fill = static_cast<int>(std::min<std::int64_t>(size, WINDOW_SIZE));

    load_head_block();
    EXPECT_EQ(view.buffer_fill, expected_fill);
    EXPECT_EQ(view.buffer_end_offset, expected_fill);
    EXPECT_TRUE(window_matches_file());

    // The tail load leaves buffer_end_offset to its caller.
    view.buffer_end_offset = 77;
    load_tail_block();
    EXPECT_EQ(view.buffer_fill, expected_fill);
    EXPECT_EQ(view.buffer_end_offset, 77);
    view.buffer_end_offset = size;
    EXPECT_TRUE(window_matches_file());
  }
}

// Pseudo-files state a size that reading them does not give: /proc ones 0,
// /sys ones 4096. Start-up's sizing (a stated 0 read through, the tail load,
// its short read trusted) must end on the size the reads give, and no load
// then delivers a byte past it; a true or merely too small stated size
// (a file that grew) is kept as it is.
TEST_F(FileWindowLoad, StatedSizeThatLiesGivesWayToWhatTheReadsGive) {
  struct Case {
    const char* what;
    std::int64_t actual;
    std::int64_t stated;
    std::int64_t expected;
  };
  const Case cases[] = {
      {"empty, stated 0", 0, 0, 0},
      {"stated 0, less than a window", 3000, 0, 3000},
      {"stated 0, many windows", 40000, 0, 40000},
      {"stated a /sys page, less there", 1245, 4096, 1245},
      {"stated a window, one line there", 100, 10240, 100},
      {"stated too large, the end inside the tail block", 20000, 30000, 20000},
      {"stated too large, the tail block past the end", 20000, 50000, 20000},
      {"stated true", 15000, 15000, 15000},
      {"stated too small: the file grew, reads stop at the size", 3000, 1000, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    open_file(text_bytes(static_cast<std::size_t>(c.actual), static_cast<std::uint32_t>(c.actual)));
    view.file_size = c.stated;
    if (view.file_size == 0) view.file_size = measure_by_reading();
    load_tail_block();
    fit_size_to_tail_block();
    EXPECT_EQ(view.file_size, c.expected);

    const int expected_fill = static_cast<int>(std::min<std::int64_t>(c.expected, WINDOW_SIZE));
    EXPECT_EQ(view.buffer_fill, expected_fill) << "tail block";
    view.buffer_end_offset = tail_block_end();
    EXPECT_EQ(view.buffer_end_offset, c.expected);
    EXPECT_TRUE(window_matches_file());

    load_head_block();
    EXPECT_EQ(view.buffer_fill, expected_fill) << "head block";
    EXPECT_TRUE(window_matches_file());
    // Forward to the end by slides (a few halves for these sizes): the last
    // one stops at the size.
    for (int slide = 0; slide < 16 && view.buffer_end_offset < view.file_size; ++slide) {
      view.cursor = view.buffer_fill;
      slide_window(SLIDE_FORWARD);
    }
    EXPECT_EQ(view.buffer_end_offset, c.expected);
    EXPECT_TRUE(window_matches_file());
  }
}

// Offsets past 4 GiB: a sparse file of 5 GiB of zeros ending in 20000 bytes
// of text, read at its end and slid over by whole offsets.
TEST_F(FileWindowLoad, OffsetsPastFourGibibytesReachTheRightBytes) {
  const std::string tail = text_bytes(20000, 5);
  const std::int64_t size = (std::int64_t{5} << 30) + static_cast<std::int64_t>(tail.size());
  open_file("");
  ASSERT_EQ(truncate(path_.c_str(), size - static_cast<std::int64_t>(tail.size())), 0);
  std::FILE* out = std::fopen(path_.c_str(), "ab");
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(std::fwrite(tail.data(), 1, tail.size(), out), tail.size());
  std::fclose(out);
  view.file_size = size;
  auto window = [] { return std::string(reinterpret_cast<const char*>(view.buffer), WINDOW_SIZE); };

  load_last_window();
  ASSERT_EQ(view.buffer_fill, WINDOW_SIZE);
  EXPECT_EQ(window(), tail.substr(tail.size() - WINDOW_SIZE));

  view.cursor = 0;
  slide_window(SLIDE_BACK);
  EXPECT_EQ(view.buffer_end_offset, size - HALF_SIZE);
  EXPECT_EQ(view.cursor, HALF_SIZE);
  EXPECT_EQ(window(), tail.substr(tail.size() - WINDOW_SIZE - HALF_SIZE, WINDOW_SIZE));

  view.cursor = view.buffer_fill;
  slide_window(SLIDE_FORWARD);
  EXPECT_EQ(view.buffer_end_offset, size);
  EXPECT_EQ(cursor_offset(), size - HALF_SIZE);
  EXPECT_EQ(window(), tail.substr(tail.size() - WINDOW_SIZE));
}

// ---- slides ----------------------------------------------------------------

// Forward from the head block with the cursor on the first byte past the
// window (where data_exhausted slides), back from the last block with the
// cursor on index 0 (where scan_back_lines slides); then all the way to the
// other end. Every slide keeps the cursor on the same file byte.
TEST_F(FileWindowSlide, BothDirectionsKeepCursorOnTheSameFileByte) {
  struct Case {
    std::int64_t size;
    std::int64_t forward_end;  // after the first forward slide from the head
    int forward_cursor;
    std::int64_t back_end;  // after the first back slide from the last block
    int back_cursor;
  };
  const Case cases[] = {
      // 10240 + n, n < 5120: forward reloads the tail, back the head.
      {10241, 10241, 10239, 10240, 1},
      {12000, 12000, 10240 - 1760, 10240, 1760},
      {15359, 15359, 5121, 10240, 5119},
      // A whole half follows the head block.
      {15360, 15360, 5120, 10240, 5120},
      {15361, 15360, 5120, 10241, 5120},
      // More than 15360: back from the end holds the 10240 bytes that end
      // 5120 before the file's end.
      {40000, 15360, 5120, 40000 - 5120, 5120},
      {51200, 15360, 5120, 51200 - 5120, 5120},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("file of " + std::to_string(c.size) + " bytes");
    open_file(text_bytes(static_cast<std::size_t>(c.size), static_cast<std::uint32_t>(c.size)));

    load_head_block();
    view.cursor = view.buffer_fill;
    slide_window(SLIDE_FORWARD);
    EXPECT_EQ(view.buffer_end_offset, c.forward_end);
    EXPECT_EQ(view.cursor, c.forward_cursor);
    EXPECT_EQ(cursor_offset(), WINDOW_SIZE);
    EXPECT_EQ(view.buffer_fill, WINDOW_SIZE);
    EXPECT_TRUE(window_matches_file());

    load_last_window();
    view.cursor = 0;
    const std::int64_t first_byte = window_start();
    slide_window(SLIDE_BACK);
    EXPECT_EQ(view.buffer_end_offset, c.back_end);
    EXPECT_EQ(view.cursor, c.back_cursor);
    EXPECT_EQ(cursor_offset(), first_byte);
    EXPECT_EQ(view.buffer_fill, WINDOW_SIZE);
    EXPECT_TRUE(window_matches_file());

    // The whole way through and back.
    load_head_block();
    int slides = 0;
    while (view.buffer_end_offset < view.file_size && slides < 100) {
      view.cursor = view.buffer_fill;
      const std::int64_t before = cursor_offset();
      slide_window(SLIDE_FORWARD);
      ++slides;
      ASSERT_EQ(cursor_offset(), before) << "forward slide " << slides;
      ASSERT_TRUE(window_matches_file()) << "forward slide " << slides;
    }
    EXPECT_EQ(view.buffer_end_offset, view.file_size);
    while (window_start() > 0 && slides < 200) {
      view.cursor = 0;
      const std::int64_t before = cursor_offset();
      slide_window(SLIDE_BACK);
      ++slides;
      ASSERT_EQ(cursor_offset(), before) << "back slide " << slides;
      ASSERT_TRUE(window_matches_file()) << "back slide " << slides;
    }
    EXPECT_EQ(window_start(), 0);
  }
}

// ---- line-end mode ---------------------------------------------------------

TEST_F(FileWindowLineEnds, ModeComesFromTheFirstLfAfterIndexZeroOfTheTailBlock) {
  struct Case {
    const char* name;
    std::string content;
    int crlf;
  };
  const Case cases[] = {
      {"LF lines", "ab\ncd\n", 0},
      {"CR LF lines", "ab\r\ncd\r\n", 1},
      {"an LF at index 0 is not looked at", "\nab\r\ncd\r\n", 1},
      {"CR LF as the file's first bytes", "\r\nab\r\n", 1},
      {"the first LF decides", "ab\ncd\r\n", 0},
      {"a CR not just before the LF", "a\rb\ncd\n", 0},
      {"no LF at all", "abc\r", 0},
      {"empty file", "", 0},
      {"CR LF head, LF tail", repeat("ab\r\n", 3000) + repeat("cd\n", 4000), 0},
      {"LF head, CR LF tail", repeat("ab\n", 4000) + repeat("cd\r\n", 3000), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open_file(c.content, 1 - c.crlf);
    load_tail_block();
    detect_line_ends();
    EXPECT_EQ(view.crlf, c.crlf);
  }
}

// A CR LF pair whose CR is the window's last byte and whose LF is the first
// byte past it is a line end like any other.
TEST_F(FileWindowLineEnds, CrLfPairSplitByTheWindowsEndIsALineEnd) {
  const std::string line_before = text_bytes(WINDOW_SIZE - 1);  // CR at 10239
  open_file(line_before + "\r\n" + "next\r\n" + repeat(text_bytes(70) + "\r\n", 200), 1);

  load_head_block();
  view.cursor = WINDOW_SIZE - 2;  // the byte before the CR is text
  EXPECT_EQ(at_line_end(), 0);
  EXPECT_EQ(view.buffer_end_offset, WINDOW_SIZE);

  view.cursor = WINDOW_SIZE - 1;
  EXPECT_EQ(at_line_end(), 1);
  EXPECT_EQ(cursor_offset(), WINDOW_SIZE - 1);
  EXPECT_TRUE(window_matches_file());

  load_head_block();
  view.cursor = 0;
  skip_lines(1);
  EXPECT_EQ(cursor_offset(), WINDOW_SIZE + 1);  // on "next"
  skip_lines(1);
  EXPECT_EQ(cursor_offset(), WINDOW_SIZE + 1 + 6);
  EXPECT_TRUE(window_matches_file());
}

// A CR as the file's very last byte has no LF after it: text, and nothing
// slides looking for one.
TEST_F(FileWindowLineEnds, CrAtTheEndOfTheFileIsText) {
  const std::string content = text_bytes(15000) + "\r";
  open_file(content, 1);
  load_last_window();
  view.cursor = view.buffer_fill - 1;
  EXPECT_EQ(at_line_end(), 0);
  EXPECT_EQ(view.buffer_end_offset, view.file_size);
  EXPECT_EQ(view.cursor, view.buffer_fill - 1);
}

// ---- the walk over a line --------------------------------------------------

// Each step answers where the run of text from the cursor stops, for the
// caller to move there; at the line end, or with no data left, it says so.
TEST_F(FileWindowSkipLines, WalkStepsToEachRunsEndThenSaysWhyItStops) {
  open_file("ab\ncd");
  load_head_block();
  view.cursor = 0;
  EXPECT_EQ(find_line_run_end(), 2);
  view.cursor = 2;
  EXPECT_EQ(find_line_run_end(), LINE_ENDED);
  view.cursor = 3;
  EXPECT_EQ(find_line_run_end(), 5) << "the last line runs to the data's end";
  view.cursor = 5;
  EXPECT_EQ(find_line_run_end(), DATA_ENDED);

  // In CR LF mode the run stops on the CR, where the cursor is at the end.
  open_file("ab\r\ncd\r\n", 1);
  load_head_block();
  view.cursor = 0;
  EXPECT_EQ(find_line_run_end(), 2);
  view.cursor = 2;
  EXPECT_EQ(find_line_run_end(), LINE_ENDED);

  // A run that reaches the window's end, with the file going on: the next
  // step slides the window and goes on from the same file byte.
  open_file(text_bytes(WINDOW_SIZE + 100) + "\nx\n");
  load_head_block();
  view.cursor = 0;
  EXPECT_EQ(find_line_run_end(), WINDOW_SIZE);
  view.cursor = WINDOW_SIZE;
  const int stop = find_line_run_end();
  EXPECT_EQ(cursor_offset(), WINDOW_SIZE);
  EXPECT_EQ(window_start() + stop, WINDOW_SIZE + 100) << "the LF's file offset";
  EXPECT_TRUE(window_matches_file());
}

// ---- skip_lines ------------------------------------------------------------

TEST_F(FileWindowSkipLines, MovesOverCountLineEndsOrToTheEndOfTheData) {
  struct Case {
    const char* name;
    std::string content;
    int crlf;
    int start;
    int count;
    int cursor;  // afterwards
  };
  const Case cases[] = {
      {"one LF line", "ab\ncd\nef\n", 0, 0, 1, 3},
      {"two LF lines", "ab\ncd\nef\n", 0, 0, 2, 6},
      {"from inside a line", "ab\ncd\nef\n", 0, 4, 1, 6},
      {"more lines than the file has", "ab\ncd\nef\n", 0, 0, 5, 9},
      {"a file beginning with LF", "\nab\n", 0, 0, 1, 1},
      {"empty LF lines", "\n\n\nx\n", 0, 0, 3, 3},
      {"last line without LF stops at the data's end", "ab\ncd", 0, 0, 2, 5},
      {"no LF at all", "abcdef", 0, 0, 1, 6},
      {"empty file", "", 0, 0, 1, 0},
      {"a lone CR is text in LF mode", "a\rb\nc\n", 0, 0, 1, 4},
      {"the CR of a pair is text in LF mode", "ab\r\ncd\n", 0, 0, 1, 4},
      {"one CR LF line", "ab\r\ncd\r\n", 1, 0, 1, 4},
      {"two CR LF lines", "ab\r\ncd\r\n", 1, 0, 2, 8},
      // Each pair of a run of empty lines counts once.
      {"one empty CR LF line", "\r\n\r\n\r\nx\r\n", 1, 0, 1, 2},
      {"two empty CR LF lines", "\r\n\r\n\r\nx\r\n", 1, 0, 2, 4},
      {"three empty CR LF lines", "\r\n\r\n\r\nx\r\n", 1, 0, 3, 6},
      {"empty lines then a line", "\r\n\r\n\r\nx\r\n", 1, 0, 4, 9},
      {"a lone CR is text in CR LF mode", "a\rb\r\nc\r\n", 1, 0, 1, 5},
      // A bare LF still ends a line; the byte before it goes with it.
      {"a bare LF in CR LF mode", "abc\ndef\r\n", 1, 0, 1, 4},
      {"CR LF last line without line end", "ab\r\ncd", 1, 0, 2, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open_file(c.content, c.crlf);
    load_head_block();
    view.cursor = c.start;
    skip_lines(c.count);
    EXPECT_EQ(view.cursor, c.cursor);
  }
}

TEST_F(FileWindowSkipLines, FileWithoutLfIsOneLineRunningToTheEndThroughSlides) {
  for (const int crlf : {0, 1}) {
    SCOPED_TRACE(crlf ? "CR LF mode" : "LF mode");
    open_file(text_bytes(40000), crlf);
    load_head_block();
    view.cursor = 0;
    skip_lines(1);
    EXPECT_EQ(cursor_offset(), 40000);
    EXPECT_EQ(view.cursor, view.buffer_fill);
    EXPECT_EQ(view.buffer_end_offset, 40000);
    EXPECT_TRUE(window_matches_file());
  }
}

// A line of 21000 bytes: skipping it slides once per 5120 bytes, no more, and
// scanning back over it slides back to the head with the cursor on the line
// above it.
TEST_F(FileWindowSkipLines, LineLongerThanAHalfSlidesOncePerHalf) {
  for (const int crlf : {0, 1}) {
    SCOPED_TRACE(crlf ? "CR LF mode" : "LF mode");
    const std::string eol = crlf ? "\r\n" : "\n";
    const std::string head = "zero" + eol + "first" + eol;
    const std::string long_line = text_bytes(21000);
    std::string content = head + long_line + eol + "after" + eol;
    for (int i = 0; i < 500; ++i) content += text_bytes(60, i) + eol;
    open_file(content, crlf);
    const std::int64_t after =
        static_cast<std::int64_t>(head.size() + long_line.size() + eol.size());

    load_head_block();
    view.cursor = 0;
    skip_lines(3);
    EXPECT_EQ(cursor_offset(), after);
    // The line end lies in the window that ends at 25600: three slides.
    EXPECT_EQ(view.buffer_end_offset, WINDOW_SIZE + 3 * HALF_SIZE);
    EXPECT_TRUE(window_matches_file());

    // The long line is the page's top line; the line above it is "first".
    view.view_state = PAGE_TOP;
    EXPECT_EQ(scan_back_lines(1), PAGE_TOP);
    EXPECT_EQ(cursor_offset(), static_cast<std::int64_t>(4 + eol.size()));
    EXPECT_EQ(window_start(), 0);
    EXPECT_TRUE(window_matches_file());
  }
}

// ---- scan_back_lines -------------------------------------------------------

TEST_F(FileWindowScanBack, CountsLineEndsByViewStateAndStopsAtTheFilesStart) {
  // Lines "0" .. "9", line k at 2k (LF) or 3k (CR LF); rows 5: a page of 3.
  const std::string lf_lines = "0\n1\n2\n3\n4\n5\n6\n7\n8\n9\n";
  const std::string crlf_lines = "0\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n";
  struct Case {
    const char* name;
    std::string content;
    int crlf;
    int state;
    int start;
    int count;
    int answer;
    int cursor;
  };
  const Case cases[] = {
      // Top line 5, cursor on line 6.
      {"PAGE_TOP, one line up", lf_lines, 0, PAGE_TOP, 12, 1, PAGE_TOP, 8},
      {"PAGE_TOP, four lines up", lf_lines, 0, PAGE_TOP, 12, 4, PAGE_TOP, 2},
      {"PAGE_TOP, up to the first line", lf_lines, 0, PAGE_TOP, 12, 5, FILE_START, 0},
      {"PAGE_TOP, past the first line", lf_lines, 0, PAGE_TOP, 12, 9, FILE_START, 0},
      // Page 5..7, cursor on line 8.
      {"PAGE_BOTTOM, one line up", lf_lines, 0, PAGE_BOTTOM, 16, 1, PAGE_TOP, 8},
      {"FILE_END, a page up", lf_lines, 0, FILE_END, 16, 3, PAGE_TOP, 4},
      {"FILE_START moves nothing", lf_lines, 0, FILE_START, 12, 1, FILE_START, 12},
      // Page 7..9 ending the file: the cursor at the end of the data.
      {"PAGE_BOTTOM from the end of the data", lf_lines, 0, PAGE_BOTTOM, 20, 1, PAGE_TOP, 12},
      // Page 8, 9 and a blank row: painting stepped one past the data.
      {"PAGE_BOTTOM after a short page", lf_lines, 0, PAGE_BOTTOM, 21, 1, PAGE_TOP, 14},
      {"CR LF PAGE_TOP", crlf_lines, 1, PAGE_TOP, 18, 1, PAGE_TOP, 12},
      {"CR LF PAGE_BOTTOM", crlf_lines, 1, PAGE_BOTTOM, 24, 2, PAGE_TOP, 9},
      {"CR LF to the first line", crlf_lines, 1, PAGE_TOP, 6, 1, FILE_START, 0},
      // The line above a last line without LF: its LF is the first found.
      {"last line without LF", "a\nb\nc", 0, PAGE_TOP, 5, 1, PAGE_TOP, 2},
      // Page a, b, "" ends with an empty line: its own LF is not counted,
      // and the line above the page is x.
      {"page ending in an empty LF line", "w\nx\na\nb\n\nc\n", 0, PAGE_BOTTOM, 9, 1, PAGE_TOP, 2},
      // Runs of empty CR LF lines: a at 0, "" at 3 and 5, b at 7; top line b.
      {"CR LF empty line above", "a\r\n\r\n\r\nb\r\n", 1, PAGE_TOP, 10, 1, PAGE_TOP, 5},
      {"CR LF two empty lines above", "a\r\n\r\n\r\nb\r\n", 1, PAGE_TOP, 10, 2, PAGE_TOP, 3},
      {"CR LF empty lines to the start", "a\r\n\r\n\r\nb\r\n", 1, PAGE_TOP, 10, 3, FILE_START, 0},
      {"no LF at all", "abcdef", 0, PAGE_BOTTOM, 6, 1, FILE_START, 0},
      {"a file beginning with LF", "\nab\ncd\n", 0, PAGE_TOP, 7, 1, PAGE_TOP, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open_file(c.content, c.crlf, 5);
    load_head_block();
    view.view_state = c.state;
    view.cursor = c.start;
    EXPECT_EQ(scan_back_lines(c.count), c.answer);
    EXPECT_EQ(view.cursor, c.cursor);
  }
}

TEST_F(FileWindowScanBack, FileWithoutLfRunsDownToTheStart) {
  open_file(text_bytes(40000));
  load_last_window();
  view.cursor = view.buffer_fill;
  view.view_state = PAGE_BOTTOM;
  EXPECT_EQ(scan_back_lines(1), FILE_START);
  EXPECT_EQ(view.cursor, 0);
  EXPECT_EQ(window_start(), 0);
  EXPECT_EQ(view.buffer_fill, WINDOW_SIZE);
  EXPECT_TRUE(window_matches_file());
}

// Start-up's scan: the tail block counts as the file's start, so a block
// without enough line ends stops the scan at its index 0, without sliding.
TEST_F(FileWindowScanBack, TailBlockTakenAsTheFilesStartNeverSlides) {
  const std::string content = repeat("line\n", 3000) + text_bytes(12000) + "\nend\n";
  open_file(content);
  load_tail_block();
  view.cursor = view.buffer_fill;
  view.buffer_end_offset = view.buffer_fill;
  EXPECT_EQ(scan_back_lines(22), FILE_START);
  EXPECT_EQ(view.cursor, 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(view.buffer), WINDOW_SIZE),
            content.substr(content.size() - WINDOW_SIZE));
}

// ---- data_exhausted and the first page -------------------------------------

TEST_F(FileWindowDataExhausted, OnePageTestAndTheEndOfTheData) {
  open_file("a\nb\n");
  load_head_block();
  view.cursor = 0;
  EXPECT_EQ(data_exhausted(), 0) << "before the first page is painted";
  view.cursor = 4;
  EXPECT_EQ(data_exhausted(), 1) << "at the end of the data";
  view.cursor = 6;  // painting the first page ran past the data
  record_first_page_end();
  view.cursor = 0;
  EXPECT_EQ(data_exhausted(), 1) << "the first page took in all the data";

  open_file(text_bytes(30000));
  load_head_block();
  view.cursor = 100;
  EXPECT_EQ(data_exhausted(), 0);
  EXPECT_EQ(view.buffer_end_offset, WINDOW_SIZE) << "nothing slides inside the data";

  // A first page that ends exactly at the window's end of a larger file has
  // not taken in all the data: the window slides on.
  view.cursor = WINDOW_SIZE;
  record_first_page_end();
  EXPECT_EQ(data_exhausted(), 0);
  EXPECT_EQ(view.buffer_end_offset, WINDOW_SIZE + HALF_SIZE);
  EXPECT_EQ(view.cursor, HALF_SIZE);
  EXPECT_TRUE(window_matches_file());

  load_last_window();
  view.cursor = view.buffer_fill;
  EXPECT_EQ(data_exhausted(), 1) << "at the end of the file";
}

// Painting the first page stopped at index 10240 of the head block, with the
// file going on: the last block, also 10240 bytes, must not pass for a page
// that took in the whole file.
TEST_F(FileWindowDataExhausted, FirstPageEndingAtTheWindowsEndIsNotTheWholeFile) {
  open_file(text_bytes(30000));
  load_head_block();
  view.cursor = WINDOW_SIZE;  // where painting the first page left it
  view.view_state = FILE_START;
  record_first_page_end();
  settle_on_first_line();

  load_last_window();
  view.cursor = 0;
  EXPECT_EQ(data_exhausted(), 0);
  view.cursor = view.buffer_fill;
  EXPECT_EQ(data_exhausted(), 1);
}

TEST_F(FileWindowDataExhausted, SettlingOnTheFirstLineReloadsASlidHeadBlock) {
  std::string content = "first line\n";
  for (int i = 0; i < 400; ++i) content += text_bytes(70, i) + "\n";
  open_file(content);

  load_head_block();
  view.cursor = 900;  // a first page inside the head block
  settle_on_first_line();
  EXPECT_EQ(view.cursor, 11);
  EXPECT_EQ(window_start(), 0);

  // Painting a first page longer than the window slid it on.
  view.cursor = WINDOW_SIZE;
  slide_window(SLIDE_FORWARD);
  view.cursor = 3000;
  record_first_page_end();
  settle_on_first_line();
  EXPECT_EQ(view.cursor, 11);
  EXPECT_EQ(window_start(), 0);
  EXPECT_EQ(view.buffer_end_offset, WINDOW_SIZE);
  EXPECT_TRUE(window_matches_file());
  EXPECT_EQ(data_exhausted(), 0);
}

// Three lines, 10513 bytes: painting the first page slid into the last block
// and ran past the data. That page is the whole file; nothing ever moves.
TEST_F(FileWindowDataExhausted, FirstPageTakingInALargerFileKeepsTheViewStill) {
  open_file("first line\n" + text_bytes(9500) + "\n" + text_bytes(1000, 2) + "\n");
  load_head_block();
  view.cursor = WINDOW_SIZE;
  slide_window(SLIDE_FORWARD);
  EXPECT_EQ(view.buffer_end_offset, view.file_size);
  view.cursor = view.buffer_fill + 20;  // 20 blank rows after the last line
  view.view_state = FILE_START;
  record_first_page_end();
  settle_on_first_line();
  EXPECT_EQ(data_exhausted(), 1);
  EXPECT_EQ(first_page_took_all(), 1);
}

}  // namespace
