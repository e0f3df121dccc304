// The real binary in a real xterm: an X server of the test's own (Xvfb), an
// xterm on it, keys and mouse events sent through the X server as a person's
// devices send them (xdotool), and the screen read back through the xterm's
// own print action, text and colours of every cell.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "expected_screen.h"

namespace xterm {

using screens::Grid;

// Why the X tools cannot run here ("" when they can): the suite skips then.
std::string find_missing_tools();

// One cell as the xterm's print wrote it. Colours are palette indexes, -1
// for the terminal's default colour.
struct PrintedCell {
  std::string glyph = " ";
  int fg = -1;
  int bg = -1;
  bool bold = false;
  bool reverse = false;
};

// A screen as the print action writes it: one line per row, each cell's
// looks as SGR parameters before it (nothing before a plain cell), trailing
// blanks left out.
std::vector<std::vector<PrintedCell>> parse_print(const std::string& bytes,
                                                  int rows, int cols);

struct XtermOptions {
  int rows = 25;
  int cols = 80;
  std::string term = "xterm-256color";
  // The command runs as a job of an interactive shell (the test types it,
  // through run_command()), not under the wrapper as the xterm's program;
  // wait_status() then gives the status of the last command the shell ran.
  bool in_shell = false;
  // The xterm decodes UTF-8 (-u8) and everything runs under LANG=C.UTF-8;
  // false: an xterm of 8-bit characters (+u8), which takes bytes 0x80-0x9F
  // for C1 controls, under LANG=C.
  bool utf8 = true;
};

class XtermSession {
 public:
  // Starts Xvfb and the xterm, which runs command (the viewer's command
  // line) in dir under the suite's wrapper; returns once the xterm's window
  // is known and the pointer is over it.
  XtermSession(const std::vector<std::string>& command, const std::string& dir,
               const XtermOptions& options);
  ~XtermSession();
  XtermSession(const XtermSession&) = delete;
  XtermSession& operator=(const XtermSession&) = delete;

  // ---- devices -------------------------------------------------------------
  // xdotool with these arguments, on this session's display.
  void run_xdotool(const std::vector<std::string>& args);
  void key(const std::string& keysym);  // press and release one X keysym
  void type(const std::string& text);   // as typed, one key per character
  // The pointer to the centre of cell (row, col).
  void move_to(int row, int col);
  // Press at (row, col), release held_ms later, as one run of xdotool so
  // that the times between are the real ones.
  void click(int row, int col, int button, int held_ms);
  void wheel(int row, int col, int button);  // 4 up, 5 down: one step
  // The xterm's window resized to rows x cols cells.
  void resize(int rows, int cols);
  // The shell in_shell gave: type the command line and Return.
  void run_command();

  // ---- the screen ------------------------------------------------------------
  // The screen now, through the print action (rows x cols as the xterm is).
  std::vector<std::vector<PrintedCell>> print_screen();
  std::string screen_text();  // rows joined by '\n'
  // Print until the text is want or cap_ms pass; true if it came. The last
  // print is kept for last_text().
  bool wait_text(const std::string& want, int cap_ms = 10000);
  // Print until pred holds on the screen's text or cap_ms pass.
  bool wait_until(const std::function<bool(const std::string&)>& pred,
                  int cap_ms = 10000);
  const std::string& last_text() const { return last_text_; }
  const std::vector<std::vector<PrintedCell>>& last_cells() const {
    return last_cells_;
  }
  // The xterm's title as the window manager would show it.
  std::string window_title();

  // ---- the program ---------------------------------------------------------
  // Wait for the wrapped command to end (cap_ms); its exit status, -1 if it
  // has not ended.
  int wait_status(int cap_ms = 10000);
  // Every byte the terminal sent after the command ended, up to now.
  std::string read_after();
  // Wait until what the terminal sent after the end holds pred (cap_ms).
  bool wait_after(const std::function<bool(const std::string&)>& pred,
                  int cap_ms = 5000);

  int rows() const { return rows_; }
  int cols() const { return cols_; }
  int cell_width() const { return cell_w_; }
  int cell_height() const { return cell_h_; }

  // The title the xterm starts with, which nothing the viewer shows may
  // change.
  static constexpr const char* kTitle = "lookat-under-test";

 private:
  void start_server();
  void start_xterm(const std::vector<std::string>& command,
                   const XtermOptions& options);
  void find_window();
  std::vector<std::string> make_env() const;

  std::string dir_;      // the viewer's files, the wrapper's and printer's
  std::string control_;  // the wrapper's and the printer's files
  std::string lang_;     // LANG of the server, the xterm and the viewer
  std::string display_;  // ":N"
  pid_t server_ = -1;
  pid_t xterm_ = -1;
  std::string window_;   // the xterm's window id
  int rows_ = 0;
  int cols_ = 0;
  int origin_x_ = 0;  // the text area's top left, in root coordinates
  int origin_y_ = 0;
  int cell_w_ = 0;
  int cell_h_ = 0;
  std::string last_text_;
  std::vector<std::vector<PrintedCell>> last_cells_;
};

// Maps of a printed screen, one character a cell, for whole-screen
// comparisons of looks: the foreground (hex digit, '.' a blank cell, '*' the
// default colour), the background (hex digit, '*' default) and the
// attributes ('b' bold, 'r' reverse, 'B' both, '.' none; blanks '.').
Grid map_fg(const std::vector<std::vector<PrintedCell>>& cells);
Grid map_bg(const std::vector<std::vector<PrintedCell>>& cells);
Grid map_attrs(const std::vector<std::vector<PrintedCell>>& cells);
std::string join_rows(const std::vector<std::vector<PrintedCell>>& cells);

}  // namespace xterm
