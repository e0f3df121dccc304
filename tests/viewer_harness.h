// Drives the whole viewer in process through the fake terminal: start it with
// a command line, type keys, read the screen and the exit status.
#pragma once

#include <string>
#include <vector>

#include "kit/fake/fake_terminal.h"

// Key sequences as an xterm sends them.
namespace keys {
inline const std::string ESC = "\x1b";
inline const std::string HOME = "\x1b[H";
inline const std::string END = "\x1b[F";
inline const std::string UP = "\x1b[A";
inline const std::string DOWN = "\x1b[B";
inline const std::string PGUP = "\x1b[5~";
inline const std::string PGDN = "\x1b[6~";
}  // namespace keys

// A file in a fresh temporary directory, removed with the fixture.
class TempFile {
 public:
  explicit TempFile(const std::string& content, const std::string& name = "file.txt");
  ~TempFile();
  const std::string& path() const { return path_; }
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
  std::string path_;
};

class Viewer {
 public:
  explicit Viewer(int rows = 25, int columns = 80);
  ~Viewer();

  // Runs start-up with these arguments after the program name, until the
  // program waits for input or ends.
  void start(const std::vector<std::string>& args);
  // Types bytes and runs the main loop until the program waits or ends.
  void type(const std::string& bytes);
  // Runs the main loop again with nothing new typed (e.g. after mouse input).
  void run();

  bool ended() const { return ended_; }
  int status() const { return status_; }
  // The signal the program ended by (FakeTerminal::pending_signal), 0 when
  // it ended otherwise or runs.
  int signal() const { return signal_; }

  // The text area as bytes: rows 1 .. rows - 2, columns 1 .. 78.
  std::vector<std::string> page() const;
  std::string screen() const { return term.screen_text(); }

  kit::FakeTerminal term;

 private:
  void run_guarded(void (*body)(void*), void* arg);
  bool ended_ = false;
  int status_ = -1;
  int signal_ = 0;
};

// A viewer started on a file of its own, for tests that begin on a screen.
struct StartedViewer {
  TempFile file;
  Viewer v;
  explicit StartedViewer(const std::string& content, int rows = 25) : file(content), v(rows) {
    v.start({file.path()});
  }
};

// Lines "line 0" .. "line n-1", each followed by end.
std::string numbered_lines(int n, const std::string& end = "\n");

// The lines a page should show, computed straight from the file's bytes:
// each line's first 78 bytes with tabs expanded to stops of 4, as 78 bytes.
std::string shown_form(const std::string& line);
std::vector<std::string> file_lines(const std::string& content, bool crlf);
