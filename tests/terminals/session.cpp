// Xvfb, the terminal under test on it, the devices through xdotool, the
// screen through the terminal's own way of reading it back.
#include "session.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "child_process.h"

// Runs a terminal program on a private X server, acts on it through xdotool and reads its screen
// back as cells. The session's constructor sets the order: server, pointer, environment, terminal,
// then window and geometry, since each step uses what the one before it left. Programs report back
// through files in the control directory, which are polled under a time cap. Screens arrive as SGR
// and glyph bytes, are parsed into PrintedCell rows, and are compared as joined text or as
// one-character maps.
extern char** environ;

namespace terminals {
namespace {

// ---- processes ---------------------------------------------------------------

// How long a poll waits before looking again: short against every cap, long
// enough not to keep a loaded machine busy.
constexpr auto kPollStep = std::chrono::milliseconds(10);

// The pointers borrow the strings of args, which must outlive the exec and not be changed
// meanwhile. The closing null is what execvp and environ need to find the end.
std::vector<char*> make_argv(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  return argv;
}

// Starts args[0] (looked up in PATH) with env; keep_fd stays open in the
// child (-1: none). Standard output to out_fd when not -1, else /dev/null.
pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env,
            int keep_fd = -1, int out_fd = -1, const std::string& cwd = "") {
  std::vector<char*> argv = make_argv(args);
  std::vector<char*> envp = make_argv(env);
  return child_process::start([&] {
    const int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, 0);
    dup2(out_fd >= 0 ? out_fd : null_fd, 1);
    dup2(null_fd, 2);
    // Any other descriptor is closed: a program that inherited the write end of a pipe would keep
    // its reader from ever seeing the end. out_fd can go too, as descriptor 1 already duplicates
    // it.
    for (int fd = 3; fd < 256; ++fd) {
      if (fd != keep_fd) close(fd);
    }
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) return;
    // Set before execvp, which takes PATH from environ: args[0] is looked up in the PATH of env,
    // and the program starts with env as its environment.
    environ = envp.data();
    execvp(argv[0], argv.data());
  });
}

// Runs args to the end; its standard output, and its status in *status.
std::string run_capture(const std::vector<std::string>& args, const std::vector<std::string>& env,
                        int* status = nullptr) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe");
  const pid_t pid = spawn(args, env, -1, fds[1]);
  // The parent's own write end must go first, or the read loop below would never reach end of
  // file.
  close(fds[1]);
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, n);
  close(fds[0]);
  int st = 0;
  // Waited for only after the output is drained: a child that writes more than the pipe holds
  // would block, and neither side would finish.
  waitpid(pid, &st, 0);
  // A status of -1 stands for a child that did not exit by itself, such as one killed by a signal.
  if (status != nullptr) *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return out;
}

void stop_process(pid_t pid) { child_process::end(pid, std::chrono::seconds(5)); }

// ---- screens as SGR and glyphs -------------------------------------------------

// One SGR's parameters; a colon (kitty's sub-parameters) counts as a
// semicolon.
void apply_sgr(const std::vector<int>& params, PrintedCell* pen) {
  // Parameters are applied left to right on top of what the pen already holds, so 0;1;34 resets,
  // then sets bold and colour 4. Codes not named here leave the pen alone.
  for (std::size_t i = 0; i < params.size(); ++i) {
    const int p = params[i];
    if (p == 0) {
      *pen = PrintedCell{};
    } else if (p == 1) {
      pen->bold = true;
    } else if (p == 22) {
      pen->bold = false;
    } else if (p == 7) {
      pen->reverse = true;
    } else if (p == 27) {
      pen->reverse = false;
    } else if (p >= 30 && p <= 37) {
      pen->fg = p - 30;
    } else if (p >= 40 && p <= 47) {
      pen->bg = p - 40;
    } else if (p >= 90 && p <= 97) {
      // The bright colours follow the eight plain ones in the palette: 94 becomes 94 - 90 + 8 =
      // 12.
      pen->fg = p - 90 + 8;
    } else if (p >= 100 && p <= 107) {
      pen->bg = p - 100 + 8;
    } else if ((p == 38 || p == 48) && i + 2 < params.size() && params[i + 1] == 5) {
      (p == 38 ? pen->fg : pen->bg) = params[i + 2];
      // Steps over the 5 and the index, so that in 38;5;7 the 7 is a colour and does not also turn
      // on reverse.
      i += 2;
    } else if (p == 39) {
      pen->fg = -1;
    } else if (p == 49) {
      pen->bg = -1;
    }
  }
}

}  // namespace

namespace {

// A cell of the line-drawing set as its glyph: xterm's print writes such
// cells as the letters that name them, between SO and SI.
std::string name_line(char letter) {
  static const char kLetters[] = "jklmnqtuvwx";
  static const char* const kLines[] = {"┘", "┐", "┌", "└", "┼", "─", "├", "┤", "┴", "┬", "│"};
  const char* at = std::strchr(kLetters, letter);
  // strchr also finds the string's closing null, one past the last entry of kLines, hence the test
  // for '\0'. The letter q is at index 5 and gives "─"; a letter outside the set stands for
  // itself.
  return at != nullptr && letter != '\0' ? kLines[at - kLetters] : std::string(1, letter);
}

}  // namespace

// Begins with a full grid of default blanks, so trailing blanks the terminal left out are there
// all the same and each row has cols cells. Row and column keep counting beyond the grid, but
// cells there are dropped.
CellRows parse_sgr_screen(const std::string& bytes, int rows, int cols, bool pen_per_cell) {
  CellRows screen(static_cast<std::size_t>(rows),
                  std::vector<PrintedCell>(static_cast<std::size_t>(cols)));
  PrintedCell pen;
  int row = 0;
  int col = 0;
  bool line_set = false;  // between SO and SI
  for (std::size_t i = 0; i < bytes.size();) {
    const unsigned char b = static_cast<unsigned char>(bytes[i]);
    if (b == 0x0e || b == 0x0f) {
      line_set = b == 0x0e;
      ++i;
    } else if (b == 0x1b && i + 1 < bytes.size() && bytes[i + 1] == '#') {
      i += 3;  // the line's width (single), nothing of a cell
    } else if (b == 0x1b && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      std::vector<int> params;
      int value = 0;
      std::size_t j = i + 2;
      for (; j < bytes.size() && bytes[j] != 'm'; ++j) {
        if (bytes[j] == ';' || bytes[j] == ':') {
          params.push_back(value);
          value = 0;
        } else {
          value = value * 10 + (bytes[j] - '0');
        }
      }
      // The last parameter has no separator after it, so it is added here. An SGR without
      // parameters thus gives a single 0, which resets the pen.
      params.push_back(value);
      apply_sgr(params, &pen);
      i = j + 1;
    } else if (b == '\r' || b == '\f') {
      ++i;
    } else if (b == '\n') {
      ++row;
      col = 0;
      ++i;
    } else {
      // The first byte tells the length of a UTF-8 character: "─" begins with 0xE2 and takes three
      // bytes. Whatever its length, a character fills one column.
      const std::size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
      if (row < rows && col < cols) {
        PrintedCell cell = pen;
        cell.glyph = line_set ? name_line(bytes[i]) : bytes.substr(i, len);
        screen[row][col] = cell;
      }
      // Where looks are written before each cell that has any, a cell without an SGR is plain and
      // must not inherit its neighbour's looks.
      if (pen_per_cell) pen = PrintedCell{};
      ++col;
      i += len;
    }
  }
  return screen;
}

// Rows keep their full width, blanks included, and no newline follows the last one. Text given to
// wait_text() must be padded the same way, as it is compared whole.
std::string join_rows(const CellRows& cells) {
  std::string out;
  for (std::size_t r = 0; r < cells.size(); ++r) {
    if (r > 0) out += '\n';
    for (const PrintedCell& c : cells[r]) out += c.glyph;
  }
  return out;
}

namespace {

// The width comes from the first row, so the rows must be equally long, as parse_sgr_screen()
// makes them. No rows give an empty grid.
Grid map_cells(const CellRows& cells, const std::function<std::string(const PrintedCell&)>& show) {
  const int rows = static_cast<int>(cells.size());
  Grid g(rows, rows > 0 ? static_cast<int>(cells[0].size()) : 0, ".");
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < static_cast<int>(cells[r].size()); ++c) {
      g.put(r, c, show(cells[r][c]));
    }
  }
  return g;
}

// One character a cell keeps the map aligned with the screen: -1 gives '*', 12 gives 'c'. Only the
// low four bits of an index are shown.
std::string show_colour(int colour) {
  if (colour < 0) return "*";
  return std::string(1, "0123456789abcdef"[colour & 15]);
}

}  // namespace

// A blank has no ink, so its foreground cannot be seen and is left out of the comparison. map_bg()
// keeps blanks, because their background does show.
Grid map_fg(const CellRows& cells) {
  return map_cells(cells, [](const PrintedCell& c) {
    return c.glyph == " " ? std::string(".") : show_colour(c.fg);
  });
}

Grid map_bg(const CellRows& cells) {
  return map_cells(cells, [](const PrintedCell& c) { return show_colour(c.bg); });
}

Grid map_attrs(const CellRows& cells) {
  return map_cells(cells, [](const PrintedCell& c) {
    // Bold changes nothing visible on a blank, but reverse does, so a reversed blank still counts
    // as 'r' or 'B'.
    if (c.glyph == " " && !c.reverse) return std::string(".");
    if (c.bold && c.reverse) return std::string("B");
    if (c.bold) return std::string("b");
    if (c.reverse) return std::string("r");
    return std::string(".");
  });
}

// ---- shared by the terminals -------------------------------------------------

bool read_file(const std::string& path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  *out = ss.str();
  return true;
}

// The predicate is tried before the clock is looked at, so it runs at least once even with a cap
// of 0, and once more after the last sleep. A slow predicate can carry the wait past the cap.
bool poll_until(const std::function<bool()>& pred, int cap_ms) {
  const auto cap = Clock::now() + std::chrono::milliseconds(cap_ms);
  while (true) {
    if (pred()) return true;
    if (Clock::now() >= cap) return false;
    std::this_thread::sleep_for(kPollStep);
  }
}

bool has_program(const char* name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  std::string d;
  while (std::getline(dirs, d, ':')) {
    if (access((d + "/" + name).c_str(), X_OK) == 0) return true;
  }
  return false;
}

int find_number(const std::string& text, const std::string& label) {
  const std::size_t at = text.find(label);
  if (at == std::string::npos) return -1;
  return std::atoi(text.c_str() + at + label.size());
}

// The divisions drop any pixels left over: 484 pixels over 80 columns give cells of 6. If xwininfo
// reports no size, -1 over the columns comes to 0, which find_window() rejects.
Terminal::TextArea measure_cell_window(TerminalSession& s, const std::string& window) {
  const std::string info = s.run_here({"xwininfo", "-id", window});
  Terminal::TextArea area;
  area.x = find_number(info, "Absolute upper-left X:");
  area.y = find_number(info, "Absolute upper-left Y:");
  area.cell_w = find_number(info, "Width:") / s.cols();
  area.cell_h = find_number(info, "Height:") / s.rows();
  return area;
}

std::string scripts_dir() { return LOOKAT_TERMINAL_SCRIPTS; }

std::string find_missing_program(const char* name) {
  if (has_program(name)) return "";
  return std::string(name) + " is not installed (scripts/install-deps.sh installs it)";
}

// Names the first thing missing only. The shared X tools come first, then whatever the terminal
// under test needs for itself.
std::string find_missing_tools() {
  for (const char* tool : {"Xvfb", "xdotool", "xwininfo"}) {
    const std::string missing = find_missing_program(tool);
    if (!missing.empty()) return missing;
  }
  return make_terminal(terminal_under_test())->find_missing();
}

// ---- the session -------------------------------------------------------------

TerminalSession::TerminalSession(const std::vector<std::string>& command, const std::string& dir,
                                 const TerminalOptions& options)
    : terminal_(make_terminal(terminal_under_test())),
      dir_(dir),
      control_(dir + "/.terminal"),
      lang_(options.utf8 ? "C.UTF-8" : "C"),
      rows_(options.rows),
      cols_(options.cols) {
  mkdir(control_.c_str(), 0700);
  start_server();
  // There is no window manager: keys go to the window under the pointer.
  // It is put where the window's top left cell will be before the terminal
  // starts, so that the viewer gets no report of it: a pointer first shown
  // on the top row keeps the start-up's blank shape.
  run_xdotool({"mousemove", "5", "8"});

  std::vector<std::string> env = make_env();
  std::vector<std::string> argv;
  if (options.in_shell) {
    // Without its startup files the shell cannot replace the prompt and PROMPT_COMMAND set below,
    // on which the screen comparisons and the control files depend.
    argv = {"/bin/bash", "--norc", "--noprofile", "-i"};
    env.push_back("PS1=$ ");
    // The command is the shell's own job, as when a user types it: under
    // the wrapper the shell would see the job stopped as soon as the
    // wrapper is, before the viewer has stopped itself.
    std::string line;
    // The shell splits $VIEW at blanks when it expands it and does not interpret quotes in it, so
    // each word of the command must itself be free of blanks.
    for (const std::string& w : command) line += (line.empty() ? "" : " ") + w;
    env.push_back("VIEW=" + line);
    // What the wrapper would have left: the window, and at each prompt the
    // status of the command before it.
    env.push_back("PROMPT_COMMAND=s=$?; echo $WINDOWID > " + control_ + "/window; echo $s > " +
                  control_ + "/status.tmp; mv " + control_ + "/status.tmp " + control_ + "/status");
  } else {
    const std::string term = options.term.empty() ? terminal_->own_term() : options.term;
    argv = {"/bin/sh", scripts_dir() + "/run_viewer.sh", control_, term, "capture"};
    argv.insert(argv.end(), command.begin(), command.end());
  }
  terminal_->start(*this, argv, env);
  find_window();
}

TerminalSession::~TerminalSession() {
  // Newest first, and the server after all of them, so that no program loses its display before it
  // is told to end.
  for (auto p = started_.rbegin(); p != started_.rend(); ++p) stop_process(*p);
  stop_process(server_);
}

std::vector<std::string> TerminalSession::make_env() const {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string v = *e;
    // Left out, not just added to, since a lookup could find the earlier entry of two. An
    // inherited LC_ variable would override LANG, and an old WINDOWID could be taken for this
    // terminal's window.
    if (v.rfind("DISPLAY=", 0) == 0 || v.rfind("LANG=", 0) == 0 || v.rfind("LC_", 0) == 0 ||
        v.rfind("XAUTHORITY=", 0) == 0 || v.rfind("WAYLAND_DISPLAY=", 0) == 0 ||
        v.rfind("WINDOWID=", 0) == 0) {
      continue;
    }
    env.push_back(v);
  }
  env.push_back("DISPLAY=" + display_);
  env.push_back("LANG=" + lang_);
  return env;
}

pid_t TerminalSession::spawn_here(const std::vector<std::string>& args,
                                  const std::vector<std::string>& env) {
  const pid_t pid = spawn(args, env, -1, -1, dir_);
  started_.push_back(pid);
  return pid;
}

std::string TerminalSession::run_here(const std::vector<std::string>& args) {
  return run_capture(args, make_env());
}

void TerminalSession::start_server() {
  // Xvfb picks a free display itself and says which on the pipe, so suites
  // running side by side never meet. GLX: kitty draws with OpenGL.
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe");
  // The descriptor keeps its number in the child, so the number in the arguments is valid there.
  // With -noreset the server does not start over when its last client leaves, as the first xdotool
  // does before the terminal is up.
  server_ = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1600x1200x24",
                   "+extension", "GLX", "-nolisten", "tcp", "-noreset"},
                  make_env(), fds[1]);
  // With this copy closed, a server that dies early ends the read below with an empty number
  // instead of leaving it waiting forever.
  close(fds[1]);
  std::string number;
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (number.empty()) throw std::runtime_error("Xvfb gave no display");
  display_ = ":" + number;
}

void TerminalSession::find_window() {
  std::string id;
  const std::string file = control_ + "/window";
  // The shell creates the file before echo fills it, so its existence is not enough: the wait goes
  // on until it holds a positive number.
  if (!poll_until([&] { return read_file(file, &id) && std::atol(id.c_str()) > 0; }, 20000)) {
    throw std::runtime_error("the terminal never started its command");
  }
  window_ = std::to_string(std::atol(id.c_str()));
  area_ = terminal_->find_text_area(*this);
  if (area_.cell_w <= 0 || area_.cell_h <= 0) throw std::runtime_error("no geometry");
  // What a resize must add to the cells to give the window that holds them.
  const std::string info = run_here({"xwininfo", "-id", window_});
  // With 80 columns of 6 pixels in a window 484 wide, 4 are left over; resize() to 100 columns
  // then asks for 604.
  frame_w_ = find_number(info, "Width:") - cols_ * area_.cell_w;
  frame_h_ = find_number(info, "Height:") - rows_ * area_.cell_h;
}

void TerminalSession::run_xdotool(const std::vector<std::string>& args) {
  std::vector<std::string> full = {"xdotool"};
  full.insert(full.end(), args.begin(), args.end());
  int status = 0;
  run_capture(full, make_env(), &status);
  if (status != 0) throw std::runtime_error("xdotool failed");
}

void TerminalSession::key(const std::string& keysym) { run_xdotool({"key", keysym}); }

void TerminalSession::type(const std::string& text) {
  run_xdotool({"type", "--delay", "20", text});
}

namespace {

std::string format_seconds(int ms) {
  char buf[32];
  // The padding to three digits matters: 1050 ms must read 1.050, as 1.50 would be a longer wait.
  std::snprintf(buf, sizeof buf, "%d.%03d", ms / 1000, ms % 1000);
  return buf;
}

}  // namespace

// Given as x then y, the order mousemove takes, though the cell is named row first. With the area
// at x 10 and cells 6 wide, column 3 gives 10 + 18 + 3 = 31.
std::vector<std::string> TerminalSession::cell_centre(int row, int col) const {
  return {std::to_string(area_.x + col * area_.cell_w + area_.cell_w / 2),
          std::to_string(area_.y + row * area_.cell_h + area_.cell_h / 2)};
}

void TerminalSession::move_to(int row, int col) {
  std::vector<std::string> args = {"mousemove"};
  for (const std::string& a : cell_centre(row, col)) args.push_back(a);
  run_xdotool(args);
}

void TerminalSession::click(int row, int col, int button, int held_ms) {
  const std::string b = std::to_string(button);
  std::vector<std::string> args = {"mousemove"};
  for (const std::string& a : cell_centre(row, col)) args.push_back(a);
  args.insert(args.end(), {"mousedown", b});
  if (held_ms > 0) args.insert(args.end(), {"sleep", format_seconds(held_ms)});
  args.insert(args.end(), {"mouseup", b});
  run_xdotool(args);
}

void TerminalSession::wheel(int row, int col, int button) {
  std::vector<std::string> args = {"mousemove"};
  for (const std::string& a : cell_centre(row, col)) args.push_back(a);
  args.insert(args.end(), {"click", std::to_string(button)});
  run_xdotool(args);
}

void TerminalSession::resize(int rows, int cols) {
  run_xdotool({"windowsize", window_, std::to_string(cols * area_.cell_w + frame_w_),
               std::to_string(rows * area_.cell_h + frame_h_)});
  // Recorded at once, without waiting for the terminal to redraw, so a caller should wait for the
  // screen it expects. The text area's origin and cell size are kept as first measured.
  rows_ = rows;
  cols_ = cols;
}

void TerminalSession::run_command() {
  type("$VIEW");
  key("Return");
}

// Each read replaces both the cells and the text, so after a wait that failed they hold the last
// screen the predicate saw.
CellRows TerminalSession::print_screen() {
  last_cells_ = terminal_->read_screen(*this);
  last_text_ = join_rows(last_cells_);
  return last_cells_;
}

std::string TerminalSession::screen_text() { return join_rows(print_screen()); }

bool TerminalSession::wait_until(const std::function<bool(const std::string&)>& pred, int cap_ms) {
  return poll_until([&] { return pred(screen_text()); }, cap_ms);
}

bool TerminalSession::wait_text(const std::string& want, int cap_ms) {
  return wait_until([&](const std::string& text) { return text == want; }, cap_ms);
}

std::string TerminalSession::window_title() {
  std::string name = run_here({"xdotool", "getwindowname", window_});
  while (!name.empty() && name.back() == '\n') name.pop_back();
  return name;
}

// The existence of the file is the signal. In a shell it is moved into place complete, so a reader
// never finds it half written, and it is there from the first prompt on.
int TerminalSession::wait_status(int cap_ms) {
  std::string text;
  const std::string file = control_ + "/status";
  if (!poll_until([&] { return read_file(file, &text); }, cap_ms)) return -1;
  return std::atoi(text.c_str());
}

std::string TerminalSession::read_after() {
  std::string bytes;
  // A file not there yet leaves bytes empty, so wait_after() can poll from the start. Its
  // predicate gets everything so far each time, not just what is new.
  read_file(control_ + "/after", &bytes);
  return bytes;
}

bool TerminalSession::wait_after(const std::function<bool(const std::string&)>& pred, int cap_ms) {
  return poll_until([&] { return pred(read_after()); }, cap_ms);
}

}  // namespace terminals
