// What the real-terminal suites share: a directory of files to view, the
// viewer's pages drawn by hand, and a session that waits for them.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "expected_screen.h"
#include "numbered_lines.h"
#include "temp_dir.h"
#include "session.h"

namespace terminals {

using screens::draw_error_box;
using screens::draw_main_screen;
using screens::ErrorBoxTexts;
using screens::find_title_column;

using testfiles::join_lines;
using testfiles::TempDir;

// The numbered lines with four digits: "Line 0001 ...".
std::vector<std::string> make_numbered_lines(int count);

// Skips the test, saying why, where the X tools are missing.
#define SKIP_WITHOUT_X_TOOLS()                                      \
  do {                                                              \
    const std::string missing_ = ::terminals::find_missing_tools(); \
    if (!missing_.empty()) GTEST_SKIP() << missing_;                \
  } while (0)

// The viewer on a file of numbered lines in the terminal under test, 80x25.
class Viewing {
 public:
  Viewing(int line_count, const TerminalOptions& options = TerminalOptions{},
          const std::string& name = "notes.txt");
  TerminalSession& session() { return *session_; }
  const std::string& name() const { return name_; }
  const TempDir& dir() const { return dir_; }
  // The page from line first (0-based) on, at the viewer's 25 rows, in a
  // terminal of the session's size now; the pointer's arrow at (row, col)
  // where row >= 0.
  Grid page(int first, int pointer_row = -1, int pointer_col = -1) const;
  // Wait for that page; false, with the difference as a failure, if it
  // never comes.
  bool wait_page(int first, int pointer_row = -1, int pointer_col = -1);
  // The line shown on row 1 now (0-based), -1 when row 1 is none of them.
  int find_first_line();

 private:
  TempDir dir_;
  std::string name_;
  std::vector<std::string> lines_;
  std::unique_ptr<TerminalSession> session_;
};

// Wait for the screen, failing with the difference if it never comes.
bool expect_screen(TerminalSession& s, const Grid& want);

// The shell's screen the wrapper leaves before the viewer starts, at the
// terminal's size.
Grid draw_shell_screen(int rows, int cols);

}  // namespace terminals
