// The end-to-end benchmark: lookat and GNU less side by side, each the real
// program under the same pseudo-terminal (80x25, TERM=xterm-256color, read
// back through libvterm), on the same generated files, driven through the
// same operations. For every operation: the time from the key written to the
// screen settled (the quiet period that shows it has settled is not counted),
// the bytes written to the terminal and the CPU time the viewer used; then
// each viewer's memory per file (its peak and its own) and its CPU use and
// wake-ups while idle, and lookat's idle wake-ups after each kind of use. Prints
// Markdown: the tables, then the goals as a table of goal, measure, limit and
// whether it is met, with the figures behind them listed under it. Exits 1
// when a file cannot be made or a viewer did not get through a session, 2
// on a usage error or when no known file is asked for.
//
//   lookat_bench --data DIR [--runs N] [--binary PATH] [--less PATH]
//                [--files small,medium,large,crlf] [--idle-seconds S]
//
// This file reads the options and runs the outline; the sessions, the
// report and the goals each have a file of their own (bench.h lists them).
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench.h"

namespace bench {
namespace {

std::string find_in_path(const char* name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  std::size_t from = 0;
  while (from <= dirs.size()) {
    const std::size_t to = std::min(dirs.find(':', from), dirs.size());
    const std::string candidate = dirs.substr(from, to - from) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    from = to + 1;
  }
  return "";
}

// ---- the options ------------------------------------------------------------

struct Options {
  std::string data;
  std::string binary = LOOKAT_BINARY;
  std::string less = find_in_path("less");
  std::string files = "small,medium,large,crlf";
  int runs = 5;
  int idle_seconds = 10;
};

// Options come as name and value; a name it does not know is passed over.
Options read_options(int argc, char** argv) {
  Options o;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string opt = argv[i];
    const char* value = argv[i + 1];
    if (opt == "--data") {
      o.data = value;
    } else if (opt == "--runs") {
      o.runs = std::max(1, std::atoi(value));
    } else if (opt == "--binary") {
      o.binary = value;
    } else if (opt == "--less") {
      o.less = value;
    } else if (opt == "--files") {
      o.files = value;
    } else if (opt == "--idle-seconds") {
      o.idle_seconds = std::max(1, std::atoi(value));
    }
  }
  return o;
}

void print_usage(const char* program) {
  std::fprintf(stderr,
               "usage: %s --data DIR [--runs N] [--binary PATH] [--less PATH]"
               " [--files small,medium,large,crlf] [--idle-seconds S]\n"
               "(less must be on PATH or given with --less)\n",
               program);
}

// less with its defaults: none of the user's options, no input
// preprocessor; its history goes nowhere so the run leaves no file behind.
void clear_less_environment() {
  for (const char* name :
       {"LESS", "LESSOPEN", "LESSCLOSE", "LESSKEY", "LESSKEYIN", "LESSSECURE", "LESSCHARSET"}) {
    unsetenv(name);
  }
  setenv("LESSHISTFILE", "-", 1);
}

// lookat first: the tables and the goals take viewer 0 for lookat, 1 for less.
std::vector<Viewer> make_viewers(const Options& o) {
  return {
      {"lookat",
       o.binary,
       {VTERM_KEY_DOWN},
       {VTERM_KEY_UP},
       {VTERM_KEY_PAGEDOWN},
       {VTERM_KEY_PAGEUP},
       {VTERM_KEY_END},
       {VTERM_KEY_HOME},
       {VTERM_KEY_ESCAPE},
       1},
      // less's own keys: j, k, space, b, G, g, q.
      {"less",
       o.less,
       {VTERM_KEY_NONE, "j"},
       {VTERM_KEY_NONE, "k"},
       {VTERM_KEY_NONE, " "},
       {VTERM_KEY_NONE, "b"},
       {VTERM_KEY_NONE, "G"},
       {VTERM_KEY_NONE, "g"},
       {VTERM_KEY_NONE, "q"}},
  };
}

// The files --files names, in this order, made where missing. False when one
// cannot be written.
bool prepare_files(const Options& o, std::vector<TestFile>& files) {
  struct Known {
    const char* key;
    TestFile file;
  };
  const Known known[] = {
      {"small", {"1 KB", "small.txt", 1024, false, "", ""}},
      {"medium", {"100 MB", "medium.txt", std::int64_t{100} << 20, false, "", ""}},
      {"large", {"1 GB", "large.txt", std::int64_t{1} << 30, false, "", ""}},
      {"crlf", {"1 GB CR LF", "large-crlf.txt", std::int64_t{1} << 30, true, "", ""}},
  };
  for (const Known& k : known) {
    if (("," + o.files + ",").find(std::string(",") + k.key + ",") == std::string::npos) {
      continue;
    }
    TestFile f = k.file;
    const std::string path = o.data + "/" + f.name;
    if (!make_file(path, f.size, f.crlf)) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return false;
    }
    read_end_lines(path, f);
    files.push_back(f);
  }
  return true;
}

}  // namespace
}  // namespace bench

// ---- the run ----------------------------------------------------------------

int main(int argc, char** argv) {
  using namespace bench;
  const Options options = read_options(argc, argv);
  if (options.data.empty() || options.less.empty()) {
    print_usage(argv[0]);
    return 2;
  }
  mkdir(options.data.c_str(), 0755);
  clear_less_environment();
  const std::vector<Viewer> viewers = make_viewers(options);

  Run run;
  run.runs = options.runs;
  run.idle_seconds = options.idle_seconds;
  if (!prepare_files(options, run.files)) return 1;
  if (run.files.empty()) return 2;

  run_sessions(viewers, options.data, run);
  run_idle(viewers, options.data, run);

  print_operations_table(run);
  print_memory_table(run);
  print_idle_table(viewers, run);
  print_idle_states_table(run);
  print_reading_notes(run);
  print_goals(evaluate_goals(run));

  const std::vector<std::string> faults = find_faults(viewers, run);
  print_faults(faults);
  return faults.empty() ? 0 : 1;
}
