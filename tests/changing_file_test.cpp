// Files that change while they are viewed: truncated, shrunk, grown or
// replaced between two keys. Every key is still answered, nothing is read
// outside the window, and every row shows bytes the reads delivered, in the
// order the file held them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "filewin/filewin.h"
#include "viewer_harness.h"

namespace {

// ---- the file: numbered lines of varied length -------------------------------

constexpr int kLines = 2000;  // about 80 KB: many windows

std::string numbered_line(int i) {
  std::string line = "line " + std::to_string(100000 + i) + " ";
  line += std::string(static_cast<std::size_t>((i * 7) % 41), static_cast<char>('a' + i % 26));
  return line;
}

std::string numbered_text(int first, int count) {
  std::string text;
  for (int i = first; i < first + count; ++i) text += numbered_line(i) + "\n";
  return text;
}

// The file offset where line i starts.
std::size_t offset_of_line(int i) { return numbered_text(0, i).size(); }

// ---- what may be on the screen ------------------------------------------------

std::string trimmed(const std::string& row) {
  const std::size_t end = row.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : row.substr(0, end + 1);
}

// Every row is blank or a piece of one line of the file as it was, and the
// whole lines on the page go down it in the file's order. Stale or foreign
// bytes in the window would show as a row that is no line, or as a line
// above one that comes before it. (Rows need not be neighbours: a file that
// shrank under a page leaves blank rows that hold no line end.)
void expect_rows_from_file(const std::vector<std::string>& page, int line_count) {
  std::map<std::string, int> line_at;
  std::string all;
  for (int i = 0; i < line_count; ++i) {
    line_at[numbered_line(i)] = i;
    all += numbered_line(i) + "\n";
  }
  int above = -1;  // the last whole line shown above this row
  for (std::size_t r = 0; r < page.size(); ++r) {
    const std::string text = trimmed(page[r]);
    if (text.empty()) continue;
    const auto whole = line_at.find(text);
    if (whole == line_at.end()) {
      EXPECT_EQ(text.find('\n'), std::string::npos) << "row " << r + 1;
      EXPECT_NE(all.find(text), std::string::npos) << "row " << r + 1 << ": " << text;
      continue;
    }
    EXPECT_GT(whole->second, above) << "row " << r + 1;
    above = whole->second;
  }
}

// ---- changes ----------------------------------------------------------------

void truncate_to(const std::string& path, std::size_t size) {
  ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(size)), 0);
}

void append(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::app);
  out << text;
}

// A new file written beside the old and renamed over it, as editors and log
// rotation do: the viewer goes on reading the file it opened.
void replace_by_rename(const std::string& path) {
  const std::string fresh = path + ".new";
  {
    std::ofstream out(fresh, std::ios::binary);
    for (int i = 0; i < 500; ++i) out << "replacement " << i << "\n";
  }
  ASSERT_EQ(std::rename(fresh.c_str(), path.c_str()), 0);
}

struct Change {
  const char* what;
  void (*apply)(const std::string& path);
};

const Change kChanges[] = {
    {"truncated to zero", [](const std::string& p) { truncate_to(p, 0); }},
    {"shrunk below the window", [](const std::string& p) { truncate_to(p, offset_of_line(40)); }},
    {"shrunk to the middle",
     [](const std::string& p) { truncate_to(p, offset_of_line(kLines / 2)); }},
    {"shrunk inside the last window",
     [](const std::string& p) { truncate_to(p, offset_of_line(kLines - 100)); }},
    {"grown", [](const std::string& p) { append(p, numbered_text(kLines, 3000)); }},
    {"replaced by a rename", replace_by_rename},
};

// Where the view stands when the file changes.
struct Start {
  const char* what;
  std::vector<std::string> keys;
};

const Start kStarts[] = {
    {"first page", {}},
    {"in the middle", std::vector<std::string>(40, keys::PGDN)},
    {"a window before the end", std::vector<std::string>(75, keys::PGDN)},
    {"last page", {keys::END}},
};

// After the change, every kind of move, several times over, so that the
// window slides back and forward and reloads from the changed file.
std::vector<std::string> moves_after() {
  std::vector<std::string> moves{keys::UP};
  moves.insert(moves.end(), 12, keys::PGUP);  // back past the window's start
  for (const std::string& key :
       {keys::DOWN, keys::PGDN, keys::END, keys::UP, keys::PGUP, keys::HOME, keys::PGDN, keys::PGDN,
        keys::DOWN, keys::END, keys::DOWN, keys::PGDN, keys::HOME, keys::UP, keys::PGUP}) {
    moves.push_back(key);
  }
  return moves;
}

// ---- the tests ------------------------------------------------------------------

TEST(ChangingFile, EveryKeyAnsweredAndEveryRowFromTheFile) {
  for (const Change& change : kChanges) {
    for (const Start& start : kStarts) {
      SCOPED_TRACE(std::string(change.what) + ", " + start.what);
      // The grown file's new lines continue the numbering.
      const int known_lines = kLines + 3000;
      TempFile file(numbered_text(0, kLines));
      Viewer v(25);
      v.start({file.path()});
      ASSERT_FALSE(v.ended());
      for (const std::string& key : start.keys) v.type(key);
      change.apply(file.path());
      const std::vector<std::string> moves = moves_after();
      for (std::size_t k = 0; k < moves.size(); ++k) {
        SCOPED_TRACE("move " + std::to_string(k));
        v.type(moves[k]);
        ASSERT_FALSE(v.ended());
        ASSERT_TRUE(v.term.script_empty());  // the key was taken and carried out
        EXPECT_GE(view.buffer_fill, 0);
        EXPECT_LE(view.buffer_fill, WINDOW_SIZE);
        expect_rows_from_file(v.page(), known_lines);
      }
      v.type(keys::ESC);
      EXPECT_TRUE(v.ended());
      EXPECT_EQ(v.status(), 0);
      std::remove((file.path() + ".new").c_str());
    }
  }
}

// A file cut short ahead of the view, within its last window: paging on
// shows every line up to the new end, in order, and then stops there.
TEST(ChangingFile, CutAheadOfTheViewPagesOnToTheNewEnd) {
  TempFile file(numbered_text(0, kLines));
  Viewer v(25);
  v.start({file.path()});
  for (int i = 0; i < 75; ++i) v.type(keys::PGDN);
  const int last = kLines - 100;
  truncate_to(file.path(), offset_of_line(last));
  for (int i = 0; i < 10; ++i) {
    v.type(keys::PGDN);
    expect_rows_from_file(v.page(), kLines);
  }
  for (int i = 0; i < 30; ++i) v.type(keys::DOWN);
  const std::vector<std::string> page = v.page();
  expect_rows_from_file(page, kLines);
  std::size_t bottom = page.size();
  while (bottom > 0 && trimmed(page[bottom - 1]).empty()) --bottom;
  ASSERT_GT(bottom, 0u);
  EXPECT_EQ(trimmed(page[bottom - 1]), numbered_line(last - 1));
}

// A small file cut short under the window: the window's bytes run out, the
// reload finds none past them, and the cursor stays where the data ends
// instead of pointing at bytes that are gone.
TEST(ChangingFile, CutUnderTheWindowLeavesTheCursorAtTheDataEnd) {
  const int lines = 400;  // between one and two windows
  TempFile file(numbered_text(0, lines));
  Viewer v(25);
  v.start({file.path()});
  truncate_to(file.path(), offset_of_line(50));
  for (int i = 0; i < 20; ++i) {
    SCOPED_TRACE(i);
    v.type(keys::PGDN);
    ASSERT_FALSE(v.ended());
    // Past the data only by the blank rows of one page, 1 byte each.
    EXPECT_LE(view.cursor, view.buffer_fill + 23);
    expect_rows_from_file(v.page(), lines);
  }
  v.type(keys::HOME);
  EXPECT_EQ(v.page()[0], shown_form(numbered_line(0)));
}

// A file emptied while the first page is shown and then paged: the rows the
// first page showed stay until something is painted over them, and what is
// painted from an empty read is blank.
TEST(ChangingFile, EmptiedFileRepaintsBlank) {
  TempFile file(numbered_text(0, kLines));
  Viewer v(25);
  v.start({file.path()});
  truncate_to(file.path(), 0);
  v.type(keys::END);
  for (const std::string& row : v.page()) EXPECT_EQ(trimmed(row), "");
  v.type(keys::HOME);
  for (const std::string& row : v.page()) EXPECT_EQ(trimmed(row), "");
  EXPECT_EQ(view.buffer_fill, 0);
}

}  // namespace
