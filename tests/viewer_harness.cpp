// The in-process harness: the viewer's real start-up and main loop on a
// FakeTerminal.
#include "viewer_harness.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "control/control.h"
#include "kit/kit.h"
#include "kit/terminal.h"

// ---- temporary files -------------------------------------------------------

TempFile::TempFile(const std::string& content, const std::string& name) {
  // mkdtemp writes the final name over the X's, so this must be a writable array.
  char tmpl[] = "/tmp/lookat-test-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) throw std::runtime_error("mkdtemp failed");
  dir_ = tmpl;
  path_ = dir_ + "/" + name;
  std::ofstream out(path_, std::ios::binary);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

TempFile::~TempFile() {
  std::remove(path_.c_str());
  // rmdir removes only an empty directory, hence the file goes first; anything else a test left in
  // there keeps the directory.
  rmdir(dir_.c_str());
}

// ---- the viewer ------------------------------------------------------------

Viewer::Viewer(int rows, int columns) : term(rows, columns) {
  reset_viewer_for_tests();
  kit::use_terminal(&term);
}

Viewer::~Viewer() {
  reset_viewer_for_tests();
  // Detach the terminal here: term is a member and is destroyed right after this body.
  kit::use_terminal(nullptr);
}

void Viewer::run_guarded(void (*body)(void*), void* arg) {
  // Once the program has ended, later start(), type() and run() calls do nothing, so the first
  // status or signal stays. Starved leaves ended_ false, and the next call enters the main loop
  // afresh.
  if (ended_) return;
  try {
    body(arg);
  } catch (const kit::FakeTerminal::Starved&) {
    // the program is waiting for input
  } catch (const kit::ProgramExit& e) {
    ended_ = true;
    status_ = e.status;
  } catch (const kit::FakeTerminal::EndedBySignal& e) {
    ended_ = true;
    signal_ = e.signo;
  }
}

void Viewer::start(const std::vector<std::string>& args) {
  std::vector<std::string> words{"lookat"};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers refer to the strings' own buffers, so words must not change or go out of scope
  // before lookat_main returns.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  struct Call {
    int argc;
    char** argv;
  } call{static_cast<int>(words.size()), argv.data()};
  run_guarded(
      [](void* p) {
        auto* c = static_cast<Call*>(p);
        lookat_main(c->argc, c->argv);
      },
      &call);
}

void Viewer::type(const std::string& bytes) {
  term.feed(bytes);
  run();
}

void Viewer::run() {
  run_guarded([](void*) { main_loop(); }, nullptr);
}

std::vector<std::string> Viewer::page() const {
  std::vector<std::string> rows;
  for (int r = 1; r <= term.rows() - 2; ++r) {
    std::string row;
    for (int c = 1; c <= 78; ++c) row += static_cast<char>(term.cell(r, c).ch);
    rows.push_back(row);
  }
  return rows;
}

// ---- the independent line model --------------------------------------------

std::string numbered_lines(int n, const std::string& end) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "line " + std::to_string(i) + end;
  return s;
}

std::string shown_form(const std::string& line) {
  // The cut to 78 bytes comes before tab expansion, so bytes past the 78th never show, and
  // expansion can only push more off the right edge.
  std::string raw = line.substr(0, 78);
  raw.resize(78, ' ');
  std::string out;
  for (char c : raw) {
    if (out.size() >= 78) break;
    if (c == '\t') {
      // A tab gives at least one space, then fills to the next multiple of 4: "a\tb" puts b at
      // column 4, and a tab at column 4 gives four spaces.
      do out += ' ';
      while (out.size() % 4 != 0 && out.size() < 78);
    } else {
      out += c;
    }
  }
  out.resize(78, ' ');
  return out;
}

std::vector<std::string> file_lines(const std::string& content, bool crlf) {
  const std::string end = crlf ? "\r\n" : "\n";
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < content.size()) {
    std::size_t next = content.find(end, at);
    // Only text after the last line end lands here: "a\nb" gives a and b, while "a\n" gives just
    // a, with no empty line after it. Empty content gives no lines.
    if (next == std::string::npos) {
      lines.push_back(content.substr(at));
      break;
    }
    lines.push_back(content.substr(at, next - at));
    at = next + end.size();
  }
  return lines;
}
