// The end-to-end benchmark: lookat and GNU less side by side, each the real
// program under the same pseudo-terminal (80x25, TERM=xterm-256color, read
// back through libvterm), on the same generated files, driven through the
// same operations. For every operation: the time from the key written to the
// screen settled (the quiet period that shows it has settled is not counted),
// the bytes written to the terminal and the CPU time the viewer used; then
// each viewer's peak memory per file and its CPU use and wake-ups while
// idle, and lookat's idle wake-ups after each kind of use. Prints
// Markdown: the tables, then where each goal stands.
//
//   lookat_bench --data DIR [--runs N] [--binary PATH] [--less PATH]
//                [--files small,medium,large,crlf] [--idle-seconds S]
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pty_harness.h"

namespace {

using e2e::PtySession;

// ---- the files -------------------------------------------------------------

// Lines of 1 to 12 random words from a fixed seed, so every file of the same
// line ending starts with the same lines and a run is the same everywhere.
class WordStream {
 public:
  void next_line(std::string& line, const char* ending) {
    // Words of the trade, 1 to 8 letters: lines of everyday lengths. Static:
    // one table for every stream.
    static const char* const kWords[] = {
        "the",    "of",     "and",      "viewer",  "window", "line",  "page",
        "file",   "screen", "terminal", "byte",    "scroll", "a",     "to",
        "in",     "is",     "offset",   "buffer",  "cursor", "frame", "title",
        "colour", "key",    "mouse",    "end",     "start",  "slide", "half",
        "block",  "tail",   "head",     "readable"};
    line.clear();
    const int words = 1 + static_cast<int>(next() % 12);
    for (int w = 0; w < words; ++w) {
      if (w > 0) line += ' ';
      line += kWords[next() % (sizeof kWords / sizeof kWords[0])];
    }
    line += ending;
  }

 private:
  std::uint64_t next() {  // xorshift64*: fast and the same everywhere
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return state_ * 0x2545F4914F6CDD1DULL;
  }
  std::uint64_t state_ = 0x9E3779B97F4A7C15ULL;
};

struct TestFile {
  const char* label;
  const char* name;
  std::int64_t size;
  bool crlf;
  std::string first_line;  // as a viewer shows it: no line end
  std::string last_line;
};

// Make the file unless one of that size is already there; written under a
// temporary name first so an interrupted run leaves no short file behind.
// The last line is cut to fit and still ends in the file's line end.
bool make_file(const std::string& path, std::int64_t size, bool crlf) {
  struct stat st {};
  if (stat(path.c_str(), &st) == 0 && st.st_size == size) return true;
  std::fprintf(stderr, "making %s (%lld bytes)...\n", path.c_str(),
               static_cast<long long>(size));
  const std::string temp = path + ".part";
  std::FILE* out = std::fopen(temp.c_str(), "wb");
  if (out == nullptr) return false;
  const char* ending = crlf ? "\r\n" : "\n";
  const std::size_t ending_size = crlf ? 2 : 1;
  WordStream words;
  std::string buffer;
  std::string line;
  std::int64_t written = 0;
  while (written < size) {
    words.next_line(line, ending);
    const std::int64_t left = size - written;
    if (static_cast<std::int64_t>(line.size()) > left) {
      line.resize(static_cast<std::size_t>(left));
      if (line.size() >= ending_size) {
        line.replace(line.size() - ending_size, ending_size, ending);
      } else {
        line.back() = '\n';
      }
    }
    buffer += line;
    written += static_cast<std::int64_t>(line.size());
    if (buffer.size() >= (std::size_t{4} << 20) || written == size) {
      if (std::fwrite(buffer.data(), 1, buffer.size(), out) != buffer.size()) {
        std::fclose(out);
        return false;
      }
      buffer.clear();
    }
  }
  if (std::fclose(out) != 0) return false;
  return std::rename(temp.c_str(), path.c_str()) == 0;
}

std::string strip_line_end(std::string line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
    line.pop_back();
  }
  return line;
}

// The first and last lines, to check that Home and End really got there.
void read_end_lines(const std::string& path, TestFile& f) {
  std::ifstream in(path, std::ios::binary);
  std::string first;
  std::getline(in, first);
  f.first_line = strip_line_end(first);
  const std::int64_t tail = std::min<std::int64_t>(f.size, 4096);
  in.clear();
  in.seekg(f.size - tail);
  std::string block(static_cast<std::size_t>(tail), '\0');
  in.read(block.data(), tail);
  block = strip_line_end(block);
  const std::size_t cut = block.rfind('\n');
  f.last_line = cut == std::string::npos ? block : block.substr(cut + 1);
  f.last_line = strip_line_end(f.last_line);
}

// ---- the viewer process ----------------------------------------------------

// CPU time the process has used so far, in nanoseconds: the scheduler's own
// count where the kernel keeps it, clock ticks otherwise.
std::int64_t read_cpu_ns(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/schedstat", static_cast<int>(pid));
  if (std::FILE* f = std::fopen(path, "r")) {
    unsigned long long ns = 0;
    const int got = std::fscanf(f, "%llu", &ns);
    std::fclose(f);
    if (got == 1) return static_cast<std::int64_t>(ns);
  }
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  std::ifstream in(path);
  std::string text((std::istreambuf_iterator<char>(in)),
                   std::istreambuf_iterator<char>());
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(text.substr(close + 2));
  std::string skip;
  for (int i = 0; i < 11; ++i) fields >> skip;  // state .. cmajflt
  long long utime = 0;
  long long stime = 0;
  fields >> utime >> stime;
  return (utime + stime) * (1000000000LL / sysconf(_SC_CLK_TCK));
}

// The process's scheduler state letter: 'S' while it waits for input.
char read_state(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  std::ifstream in(path);
  std::string text((std::istreambuf_iterator<char>(in)),
                   std::istreambuf_iterator<char>());
  const std::size_t close = text.rfind(')');
  return close == std::string::npos || close + 2 >= text.size()
             ? '?'
             : text[close + 2];
}

// The process's context switches so far, voluntary and not: every wake-up
// of a sleeping viewer is one.
long read_context_switches(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(pid));
  std::ifstream in(path);
  std::string line;
  long total = 0;
  while (std::getline(in, line)) {
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) total += std::atol(line.c_str() + 24);
    if (line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) total += std::atol(line.c_str() + 27);
  }
  return total;
}

// VmHWM: the most resident memory the process has had since its exec.
long read_peak_kb(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(pid));
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

constexpr int kQuietMs = 100;
// CPU time is read this long after the last byte of an answer: the work is
// done by then, and a viewer's own idle wake-ups during the rest of the
// quiet period are not put down to the key.
constexpr int kRestMs = 5;

// Wait until the viewer has answered: no output for the quiet period, and
// over that stretch it sat waiting for input and used under a fifth of the
// time in CPU (a viewer counting lines writes nothing for seconds). Sets
// *cpu_ns to the CPU time the process had kRestMs after its last output (or,
// with no output at all, at the first rest).
bool wait_settled(PtySession& s, int timeout_ms, bool expect_output,
                  std::int64_t* cpu_ns) {
  const std::int64_t deadline =
      PtySession::now_us() + std::int64_t{timeout_ms} * 1000;
  std::size_t seen = s.bytes_received();
  bool sampled = false;
  std::int64_t stretch_wall = PtySession::now_us();
  std::int64_t stretch_cpu = read_cpu_ns(s.pid());
  for (;;) {
    const std::int64_t left_ms = (deadline - PtySession::now_us()) / 1000;
    if (left_ms <= 0) return false;
    if (!s.settle(kRestMs, static_cast<int>(left_ms), expect_output)) {
      return false;
    }
    expect_output = false;
    if (s.exited()) return true;
    const std::int64_t now = PtySession::now_us();
    const std::int64_t cpu = read_cpu_ns(s.pid());
    if (s.bytes_received() != seen || !sampled) {
      seen = s.bytes_received();
      sampled = true;
      *cpu_ns = cpu;
      stretch_wall = now;
      stretch_cpu = cpu;
      continue;
    }
    if (now - stretch_wall < std::int64_t{kQuietMs} * 1000) continue;
    const bool busy = (cpu - stretch_cpu) * 5 > (now - stretch_wall) * 1000;
    if (!busy && read_state(s.pid()) == 'S') return true;
    // Still working without a word: the answer is not complete.
    stretch_wall = now;
    stretch_cpu = cpu;
    sampled = false;
  }
}

// ---- the viewers -----------------------------------------------------------

// A key: the emulator's encoding of a VTerm key in the modes the viewer set,
// or literal bytes.
struct Key {
  VTermKey vterm = VTERM_KEY_NONE;
  const char* literal = nullptr;
};

std::string encode_key(PtySession& s, const Key& k) {
  return k.literal != nullptr ? std::string(k.literal) : s.encode(k.vterm);
}

struct Viewer {
  const char* label;
  std::string binary;
  Key down, up, page_down, page_up, end, home, quit;
};

enum OpId { kFirst, kDown, kPgDn, kEnd, kUpAfterEnd, kPgUp, kHome, kPgDn500,
            kDown2000, kOpCount };

struct Op {
  const char* label;
  Key Viewer::*key;
  int repeat;
};

// The operations in the order each session performs them. Static: the one
// script every viewer follows.
const Op kOps[kOpCount] = {
    {"start to first screen", nullptr, 0},
    {"one line down", &Viewer::down, 1},
    {"one page down", &Viewer::page_down, 1},
    {"jump to end", &Viewer::end, 1},
    {"one line up after the end", &Viewer::up, 1},
    {"one page up", &Viewer::page_up, 1},
    {"jump to start", &Viewer::home, 1},
    {"500 page-downs in a row", &Viewer::page_down, 500},
    {"2000 line-downs in a row", &Viewer::down, 2000},
};

struct Sample {
  double ms = -1;
  double bytes = -1;
  double cpu_ms = -1;
};

struct Session {
  Sample ops[kOpCount];
  double peak_kb = -1;
  bool end_seen = true;    // the file's last line showed after the jump
  bool start_seen = true;  // the file's first line showed after Home
};

// Whether the screen shows the line (its start, as wide as any viewer shows).
bool screen_shows(const PtySession& s, const std::string& line) {
  const std::string probe = line.substr(0, 60);
  return s.screen_text().find(probe) != std::string::npos;
}

Session run_session(const Viewer& v, const std::string& dir,
                    const TestFile& f) {
  Session out;
  e2e::SpawnOptions opt;
  opt.rows = 25;
  opt.cols = 80;
  opt.cwd = dir;
  const std::int64_t start = PtySession::now_us();
  PtySession s({v.binary, f.name}, opt);
  std::int64_t cpu_ns = 0;
  if (!wait_settled(s, 60000, true, &cpu_ns)) return out;
  Sample& first = out.ops[kFirst];
  first.ms = static_cast<double>(s.last_output_us() - start) / 1000.0;
  first.bytes = static_cast<double>(s.bytes_received());
  first.cpu_ms = static_cast<double>(cpu_ns) / 1e6;

  for (int id = kFirst + 1; id < kOpCount; ++id) {
    const Op& op = kOps[id];
    std::string keys;
    const std::string one = encode_key(s, v.*op.key);
    for (int i = 0; i < op.repeat; ++i) keys += one;
    const std::size_t bytes0 = s.bytes_received();
    const std::int64_t cpu0 = read_cpu_ns(s.pid());
    const std::int64_t t0 = PtySession::now_us();
    s.send(keys);
    // Generous: less counts the lines of a large file on its way to the end.
    if (!wait_settled(s, 300000, false, &cpu_ns)) return out;
    Sample& m = out.ops[id];
    const std::size_t bytes = s.bytes_received() - bytes0;
    m.bytes = static_cast<double>(bytes);
    m.ms = bytes == 0 ? 0.0
                      : static_cast<double>(s.last_output_us() - t0) / 1000.0;
    m.cpu_ms = static_cast<double>(cpu_ns - cpu0) / 1e6;
    if (id == kEnd) out.end_seen = screen_shows(s, f.last_line);
    if (id == kHome) out.start_seen = screen_shows(s, f.first_line);
  }
  out.peak_kb = static_cast<double>(read_peak_kb(s.pid()));
  s.send(encode_key(s, v.quit));
  s.wait_exit(10000);
  return out;
}

// CPU time over a stretch with nothing typed, in ms, the wake-ups (context
// switches) and the bytes written.
struct Idle {
  double cpu_ms = -1;
  double wakeups = -1;
  double bytes = -1;
};

std::vector<Idle> measure_idle(const std::vector<Viewer>& viewers,
                               const std::string& dir, const TestFile& f,
                               int seconds) {
  // All viewers idle at once, so the stretch is waited for only once.
  std::vector<PtySession*> sessions;
  e2e::SpawnOptions opt;
  opt.cwd = dir;
  for (const Viewer& v : viewers) {
    sessions.push_back(new PtySession({v.binary, f.name}, opt));
    std::int64_t cpu_ns = 0;
    wait_settled(*sessions.back(), 60000, true, &cpu_ns);
  }
  std::vector<std::int64_t> cpu0;
  std::vector<long> switches0;
  std::vector<std::size_t> bytes0;
  for (PtySession* s : sessions) {
    cpu0.push_back(read_cpu_ns(s->pid()));
    switches0.push_back(read_context_switches(s->pid()));
    bytes0.push_back(s->bytes_received());
  }
  sleep(static_cast<unsigned>(seconds));
  std::vector<Idle> out;
  for (std::size_t i = 0; i < sessions.size(); ++i) {
    PtySession& s = *sessions[i];
    Idle idle;
    idle.cpu_ms = static_cast<double>(read_cpu_ns(s.pid()) - cpu0[i]) / 1e6;
    idle.wakeups = static_cast<double>(read_context_switches(s.pid()) - switches0[i]);
    s.settle(kQuietMs, 1000, false);
    idle.bytes = static_cast<double>(s.bytes_received() - bytes0[i]);
    out.push_back(idle);
    s.send(encode_key(s, viewers[i].quit));
    s.wait_exit(10000);
    delete sessions[i];
  }
  return out;
}

// lookat idle in the states a user leaves it in, all at once over one
// stretch: the wake-ups and CPU of each.
struct IdleState {
  const char* label;
  bool box;  // the error box (a file that is not readable text)
  void (*act)(PtySession&);
};

void click_at(PtySession& s, int row, int col) {
  s.mouse_move(row, col);
  s.mouse_button(1, true);
  s.mouse_button(1, false);
}

// The states, in the order the table lists them; a table, so that the
// measurement and the report walk the same list.
const IdleState kIdleStates[] = {
    {"on the first screen", false, [](PtySession&) {}},
    {"after keys", false,
     [](PtySession& s) {
       s.press(VTERM_KEY_DOWN);
       s.press(VTERM_KEY_PAGEDOWN);
     }},
    {"after a click", false, [](PtySession& s) { click_at(s, 20, 60); }},
    {"after pointer motion", false,
     [](PtySession& s) {
       s.mouse_move(5, 10);
       s.mouse_move(18, 50);
     }},
    {"after a resize", false, [](PtySession& s) { s.resize(30, 100); }},
    {"in the error box", true, [](PtySession&) {}},
    {"in the error box after a click on it", true,
     [](PtySession& s) { click_at(s, 11, 40); }},
};

std::vector<Idle> measure_idle_states(const Viewer& lookat, const std::string& dir,
                                      const TestFile& f, int seconds) {
  const std::string not_text = "not-text.bin";
  std::ofstream(dir + "/" + not_text, std::ios::binary) << "\x80\x81\x82\x83\x84\x85\n";
  std::vector<PtySession*> sessions;
  e2e::SpawnOptions opt;
  opt.cwd = dir;
  for (const IdleState& state : kIdleStates) {
    sessions.push_back(new PtySession({lookat.binary, state.box ? not_text : f.name}, opt));
    std::int64_t cpu_ns = 0;
    wait_settled(*sessions.back(), 60000, true, &cpu_ns);
    state.act(*sessions.back());
    sessions.back()->settle(kQuietMs, 10000, false);
  }
  std::vector<std::int64_t> cpu0;
  std::vector<long> switches0;
  for (PtySession* s : sessions) {
    cpu0.push_back(read_cpu_ns(s->pid()));
    switches0.push_back(read_context_switches(s->pid()));
  }
  sleep(static_cast<unsigned>(seconds));
  std::vector<Idle> out;
  for (std::size_t i = 0; i < sessions.size(); ++i) {
    PtySession& s = *sessions[i];
    Idle idle;
    idle.cpu_ms = static_cast<double>(read_cpu_ns(s.pid()) - cpu0[i]) / 1e6;
    idle.wakeups = static_cast<double>(read_context_switches(s.pid()) - switches0[i]);
    out.push_back(idle);
    s.send(kIdleStates[i].box ? "x" : encode_key(s, lookat.quit));
    s.wait_exit(10000);
    delete sessions[i];
  }
  return out;
}

// ---- statistics and cells --------------------------------------------------

struct Stats {
  double median = -1;
  double low = -1;
  double high = -1;
};

Stats summarize(std::vector<double> v) {
  v.erase(std::remove_if(v.begin(), v.end(), [](double x) { return x < 0; }),
          v.end());
  Stats st;
  if (v.empty()) return st;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  st.median = n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  st.low = v.front();
  st.high = v.back();
  return st;
}

std::string format_number(double x) {
  char buf[32];
  if (x < 0) return "failed";
  if (x >= 100 || x == std::floor(x)) {
    std::snprintf(buf, sizeof buf, "%.0f", x);
  } else if (x >= 10) {
    std::snprintf(buf, sizeof buf, "%.1f", x);
  } else {
    std::snprintf(buf, sizeof buf, "%.2f", x);
  }
  return buf;
}

// Median, and the range of the runs when they differ.
std::string format_spread(const Stats& st) {
  if (st.median < 0) return "failed";
  std::string s = format_number(st.median);
  if (st.high > st.low) {
    s += " (" + format_number(st.low) + "-" + format_number(st.high) + ")";
  }
  return s;
}

std::string format_ratio(double a, double b) {
  if (a < 0 || b < 0) return "-";
  if (b == 0) return a == 0 ? "1.00" : "inf";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", a / b);
  return buf;
}

Stats collect(const std::vector<Session>& runs, int op, double Sample::*field) {
  std::vector<double> v;
  for (const Session& r : runs) v.push_back(r.ops[op].*field);
  return summarize(v);
}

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

}  // namespace

// ---- the run -----------------------------------------------------------------

int main(int argc, char** argv) {
  std::string data;
  std::string binary = LOOKAT_BINARY;
  std::string less = find_in_path("less");
  std::string wanted_files = "small,medium,large,crlf";
  int runs = 5;
  int idle_seconds = 10;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string opt = argv[i];
    const char* value = argv[i + 1];
    if (opt == "--data") {
      data = value;
    } else if (opt == "--runs") {
      runs = std::max(1, std::atoi(value));
    } else if (opt == "--binary") {
      binary = value;
    } else if (opt == "--less") {
      less = value;
    } else if (opt == "--files") {
      wanted_files = value;
    } else if (opt == "--idle-seconds") {
      idle_seconds = std::max(1, std::atoi(value));
    }
  }
  if (data.empty() || less.empty()) {
    std::fprintf(stderr,
                 "usage: %s --data DIR [--runs N] [--binary PATH] [--less PATH]"
                 " [--files small,medium,large,crlf] [--idle-seconds S]\n"
                 "(less must be on PATH or given with --less)\n",
                 argv[0]);
    return 2;
  }
  mkdir(data.c_str(), 0755);

  // less with its defaults: none of the user's options, no input
  // preprocessor; its history goes nowhere so the run leaves no file behind.
  for (const char* name : {"LESS", "LESSOPEN", "LESSCLOSE", "LESSKEY",
                           "LESSKEYIN", "LESSSECURE", "LESSCHARSET"}) {
    unsetenv(name);
  }
  setenv("LESSHISTFILE", "-", 1);

  const std::vector<Viewer> viewers = {
      {"lookat", binary,
       {VTERM_KEY_DOWN}, {VTERM_KEY_UP}, {VTERM_KEY_PAGEDOWN},
       {VTERM_KEY_PAGEUP}, {VTERM_KEY_END}, {VTERM_KEY_HOME},
       {VTERM_KEY_ESCAPE}},
      // less's own keys: j, k, space, b, G, g, q.
      {"less", less,
       {VTERM_KEY_NONE, "j"}, {VTERM_KEY_NONE, "k"}, {VTERM_KEY_NONE, " "},
       {VTERM_KEY_NONE, "b"}, {VTERM_KEY_NONE, "G"}, {VTERM_KEY_NONE, "g"},
       {VTERM_KEY_NONE, "q"}},
  };

  std::vector<TestFile> files;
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
    if (("," + wanted_files + ",").find(std::string(",") + k.key + ",") ==
        std::string::npos) {
      continue;
    }
    TestFile f = k.file;
    const std::string path = data + "/" + f.name;
    if (!make_file(path, f.size, f.crlf)) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
    read_end_lines(path, f);
    files.push_back(f);
  }
  if (files.empty()) return 2;

  // Run by run, file by file, viewer by viewer: a slow spell of a shared
  // machine falls on all of them.
  std::vector<std::vector<std::vector<Session>>> results(
      files.size(), std::vector<std::vector<Session>>(viewers.size()));
  for (int r = 0; r < runs; ++r) {
    std::fprintf(stderr, "run %d of %d\n", r + 1, runs);
    for (std::size_t fi = 0; fi < files.size(); ++fi) {
      for (std::size_t vi = 0; vi < viewers.size(); ++vi) {
        results[fi][vi].push_back(run_session(viewers[vi], data, files[fi]));
      }
    }
  }
  const TestFile& idle_file = files.back();
  std::fprintf(stderr, "idle, %d s\n", idle_seconds);
  const std::vector<Idle> idle =
      measure_idle(viewers, data, idle_file, idle_seconds);
  std::fprintf(stderr, "lookat idle in its states, %d s\n", idle_seconds);
  const std::vector<Idle> idle_states =
      measure_idle_states(viewers[0], data, idle_file, idle_seconds);

  // ---- the operations table ----
  std::printf("### lookat and less at 80x25, TERM=xterm-256color\n\n");
  std::printf(
      "Median of %d runs, the range of the runs in brackets. Time: from the "
      "key written to the last byte of the answer (the %d ms quiet period "
      "that shows the screen settled is not counted). Bytes: written to the "
      "terminal. CPU: the viewer's own, from the key to %d ms after the "
      "last byte (its idle wake-ups in the rest of the quiet period are not "
      "put down to the key; the idle table has them). "
      "Ratio: lookat / less. lookat gets the keys Down, PgDn, End, Up, PgUp, "
      "Home; less gets its own j, space, G, k, b, g. A burst is written in one "
      "go, its time runs to the last answer.\n\n",
      runs, kQuietMs, kRestMs);
  std::printf(
      "| file | operation | lookat ms | less ms | ratio | lookat bytes | "
      "less bytes | ratio | lookat CPU ms | less CPU ms | ratio |\n");
  std::printf("|---|---|--:|--:|--:|--:|--:|--:|--:|--:|--:|\n");
  std::vector<std::string> misses;  // rows where lookat is above less
  for (std::size_t fi = 0; fi < files.size(); ++fi) {
    const auto& mine = results[fi][0];
    const auto& theirs = results[fi][1];
    for (int id = 0; id < kOpCount; ++id) {
      const Stats t0 = collect(mine, id, &Sample::ms);
      const Stats t1 = collect(theirs, id, &Sample::ms);
      const Stats b0 = collect(mine, id, &Sample::bytes);
      const Stats b1 = collect(theirs, id, &Sample::bytes);
      const Stats c0 = collect(mine, id, &Sample::cpu_ms);
      const Stats c1 = collect(theirs, id, &Sample::cpu_ms);
      std::printf("| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n",
                  files[fi].label, kOps[id].label, format_spread(t0).c_str(),
                  format_spread(t1).c_str(),
                  format_ratio(t0.median, t1.median).c_str(),
                  format_spread(b0).c_str(), format_spread(b1).c_str(),
                  format_ratio(b0.median, b1.median).c_str(),
                  format_spread(c0).c_str(), format_spread(c1).c_str(),
                  format_ratio(c0.median, c1.median).c_str());
      const std::string row = std::string(files[fi].label) + ", " + kOps[id].label;
      // Times and CPU vary from run to run on a shared machine: a miss whose
      // runs overlap less's says so, one clear of them does not.
      const auto spread_note = [](const Stats& mine_s, const Stats& theirs_s) {
        return mine_s.low <= theirs_s.high ? " (within the spread of less's runs)" : "";
      };
      if (t0.median > t1.median) {
        misses.push_back(row + ": time " + format_ratio(t0.median, t1.median) + "x" +
                         spread_note(t0, t1));
      }
      if (b0.median > b1.median) {
        misses.push_back(row + ": bytes " + format_ratio(b0.median, b1.median) + "x");
      }
      if (c0.median > c1.median) {
        misses.push_back(row + ": CPU " + format_ratio(c0.median, c1.median) + "x" +
                         spread_note(c0, c1));
      }
    }
  }

  // ---- memory and idle ----
  std::printf("\n### Peak memory (VmHWM, KB, at the end of a session; median "
              "and range of the runs)\n\n");
  std::printf("| file | lookat | less | ratio |\n|---|--:|--:|--:|\n");
  std::vector<double> my_peaks;
  std::vector<std::string> memory_misses;
  for (std::size_t fi = 0; fi < files.size(); ++fi) {
    Stats peak[2];
    for (std::size_t vi = 0; vi < 2; ++vi) {
      std::vector<double> v;
      for (const Session& s : results[fi][vi]) v.push_back(s.peak_kb);
      peak[vi] = summarize(v);
    }
    my_peaks.push_back(peak[0].median);
    if (peak[0].median >= peak[1].median) memory_misses.push_back(files[fi].label);
    std::printf("| %s | %s | %s | %s |\n", files[fi].label,
                format_spread(peak[0]).c_str(), format_spread(peak[1]).c_str(),
                format_ratio(peak[0].median, peak[1].median).c_str());
  }
  std::printf("\n### Idle: %d s with nothing typed, on the %s file\n\n",
              idle_seconds, idle_file.label);
  std::printf("| viewer | CPU ms | share of one core | wake-ups | bytes written |\n"
              "|---|--:|--:|--:|--:|\n");
  for (std::size_t vi = 0; vi < viewers.size(); ++vi) {
    std::printf("| %s | %s | %.3f%% | %s | %s |\n", viewers[vi].label,
                format_number(idle[vi].cpu_ms).c_str(),
                idle[vi].cpu_ms / (idle_seconds * 10.0),
                format_number(idle[vi].wakeups).c_str(),
                format_number(idle[vi].bytes).c_str());
  }

  std::printf("\n### lookat idle: %d s with nothing typed, after what the user did last\n\n"
              "| state | CPU ms | wake-ups |\n|---|--:|--:|\n",
              idle_seconds);
  double most_state_wakeups = 0;
  for (std::size_t i = 0; i < idle_states.size(); ++i) {
    std::printf("| %s | %s | %s |\n", kIdleStates[i].label,
                format_number(idle_states[i].cpu_ms).c_str(),
                format_number(idle_states[i].wakeups).c_str());
    most_state_wakeups = std::max(most_state_wakeups, idle_states[i].wakeups);
  }

  // ---- checks that the viewers really moved ----
  std::vector<std::string> faults;
  for (std::size_t fi = 0; fi < files.size(); ++fi) {
    for (std::size_t vi = 0; vi < viewers.size(); ++vi) {
      for (const Session& s : results[fi][vi]) {
        if (!s.end_seen || !s.start_seen || s.peak_kb < 0) {
          faults.push_back(std::string(viewers[vi].label) + " on " +
                           files[fi].label +
                           (s.peak_kb < 0 ? ": a run did not finish"
                            : !s.end_seen ? ": the last line did not show after the jump to the end"
                                          : ": the first line did not show after the jump to the start"));
          break;
        }
      }
    }
  }

  // ---- what differs by design ----
  std::printf(
      "\n### Reading the table\n\n"
      "- lookat shows the file in a frame: on its first screen some 200 "
      "border cells (3 bytes each in UTF-8; runs of one cell go out as the "
      "cell and a repeat count, but every row still needs its two sides and "
      "two colour changes, about 20 bytes), and every row that scrolls in "
      "needs its two border cells and two colour changes again where less "
      "writes a bare line at the foot of the screen.\n"
      "- Keys that come faster than the screen is drawn (the bursts) are all "
      "handled before lookat draws again: one frame for the burst, its scrolls "
      "one scroll, where less draws after every key.\n"
      "- lookat's page is 23 lines, less's 24: the single line down brings a "
      "different line into view in each (line 24 against line 25), so those "
      "byte counts are of different lines.\n"
      "- On the 1 KB file less's page down shows only the lines that are left "
      "and its later keys at the end answer with a bell and its prompt; "
      "lookat shows its last page and then writes nothing.\n"
      "- less with its defaults counts the lines of the file on the way to its "
      "end (\"Calculating line numbers\"), hence its time there.\n");

  // ---- the goals ----
  std::printf("\n### Where the goals stand\n\n");
  std::printf("- Every row at or below less's time, bytes and CPU: %s\n",
              misses.empty() ? "met" : "missed on these rows:");
  for (const std::string& m : misses) std::printf("  - %s\n", m.c_str());

  double worst_jump = -1;
  std::string jumps;
  for (std::size_t fi = 0; fi < files.size(); ++fi) {
    const double end_ms = collect(results[fi][0], kEnd, &Sample::ms).median;
    const double up_ms = collect(results[fi][0], kUpAfterEnd, &Sample::ms).median;
    worst_jump = std::max({worst_jump, end_ms, up_ms});
    jumps += std::string(jumps.empty() ? "" : "; ") + files[fi].label + " " +
             format_number(end_ms) + " / " + format_number(up_ms) + " ms";
  }
  std::printf("- Jump to end and the line up after it at most 5 ms, whatever "
              "the size: %s (%s)\n",
              worst_jump >= 0 && worst_jump <= 5 ? "met" : "missed",
              jumps.c_str());

  double worst_line = -1;
  double worst_page = -1;
  for (std::size_t fi = 0; fi < files.size(); ++fi) {
    for (int id : {kDown, kUpAfterEnd}) {
      worst_line = std::max(worst_line, collect(results[fi][0], id, &Sample::bytes).high);
    }
    for (int id : {kPgDn, kPgUp}) {
      worst_page = std::max(worst_page, collect(results[fi][0], id, &Sample::bytes).high);
    }
    worst_line = std::max(
        worst_line, collect(results[fi][0], kDown2000, &Sample::bytes).high / 2000);
    worst_page = std::max(
        worst_page, collect(results[fi][0], kPgDn500, &Sample::bytes).high / 500);
  }
  std::printf("- One line at most 150 bytes: %s (at most %s, bursts averaged)\n",
              worst_line <= 150 ? "met" : "missed", format_number(worst_line).c_str());
  std::printf("- One page at most 2.5 KB: %s (at most %s bytes)\n",
              worst_page <= 2560 ? "met" : "missed", format_number(worst_page).c_str());

  const auto peaks = std::minmax_element(my_peaks.begin(), my_peaks.end());
  const bool flat = *peaks.first > 0 && *peaks.second <= *peaks.first * 1.05;
  std::printf("- Peak memory independent of the file's size (medians within "
              "5%%): %s (%s to %s KB)\n",
              flat ? "met" : "missed", format_number(*peaks.first).c_str(),
              format_number(*peaks.second).c_str());
  std::printf("- Peak memory below less's on the same file: %s\n",
              memory_misses.empty() ? "met" : "missed");
  for (const std::string& m : memory_misses) std::printf("  - %s\n", m.c_str());
  const double idle_share = idle[0].cpu_ms / (idle_seconds * 10.0);
  std::printf("- Idle under 0.5%% of one core: %s (%.3f%%)\n",
              idle_share >= 0 && idle_share < 0.5 ? "met" : "missed", idle_share);
  std::printf("- Idle without wake-ups, as less: %s (%s in %d s, less %s; at most "
              "%s in the states after use)\n",
              idle[0].wakeups == 0 && most_state_wakeups == 0 ? "met" : "missed",
              format_number(idle[0].wakeups).c_str(), idle_seconds,
              format_number(idle[1].wakeups).c_str(),
              format_number(most_state_wakeups).c_str());
  if (!faults.empty()) {
    std::printf("\n**Faults:**\n\n");
    for (const std::string& f : faults) std::printf("- %s\n", f.c_str());
  }
  return faults.empty() ? 0 : 1;
}
