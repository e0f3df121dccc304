// The end-to-end benchmark: lookat and GNU less side by side, each the real
// program under the same pseudo-terminal (80x25, TERM=xterm-256color, read
// back through libvterm), on the same generated files, driven through the
// same operations. For every operation: the time from the key written to the
// screen settled (the quiet period that shows it has settled is not counted),
// the bytes written to the terminal and the CPU time the viewer used; then
// each viewer's peak memory per file and its CPU use and wake-ups while
// idle, and lookat's idle wake-ups after each kind of use. Prints
// Markdown: the tables, then the goals as a table of goal, measure, limit and
// whether it is met, with the figures behind them listed under it. Exits 1
// when a file cannot be made or a viewer did not get through a session, 2
// on a usage error or when no known file is asked for.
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
#include <initializer_list>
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


// ---- the options -------------------------------------------------------------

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
  for (const char* name : {"LESS", "LESSOPEN", "LESSCLOSE", "LESSKEY",
                           "LESSKEYIN", "LESSSECURE", "LESSCHARSET"}) {
    unsetenv(name);
  }
  setenv("LESSHISTFILE", "-", 1);
}

// lookat first: the tables and the goals take viewer 0 for lookat, 1 for less.
std::vector<Viewer> make_viewers(const Options& o) {
  return {
      {"lookat", o.binary,
       {VTERM_KEY_DOWN}, {VTERM_KEY_UP}, {VTERM_KEY_PAGEDOWN},
       {VTERM_KEY_PAGEUP}, {VTERM_KEY_END}, {VTERM_KEY_HOME},
       {VTERM_KEY_ESCAPE}},
      // less's own keys: j, k, space, b, G, g, q.
      {"less", o.less,
       {VTERM_KEY_NONE, "j"}, {VTERM_KEY_NONE, "k"}, {VTERM_KEY_NONE, " "},
       {VTERM_KEY_NONE, "b"}, {VTERM_KEY_NONE, "G"}, {VTERM_KEY_NONE, "g"},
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
    if (("," + o.files + ",").find(std::string(",") + k.key + ",") ==
        std::string::npos) {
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

// ---- the measurements --------------------------------------------------------

// Everything the report is made of.
struct Run {
  int runs = 0;
  int idle_seconds = 0;
  std::vector<TestFile> files;
  // [file][viewer]: the sessions of every run.
  std::vector<std::vector<std::vector<Session>>> sessions;
  const TestFile* idle_file = nullptr;  // the file the idle stretches show
  std::vector<Idle> idle;               // one per viewer
  std::vector<Idle> idle_states;        // lookat's, one per kIdleStates row
};

// Run by run, file by file, viewer by viewer: a slow spell of a shared
// machine falls on all of them.
void run_sessions(const std::vector<Viewer>& viewers, const std::string& dir,
                  Run& run) {
  run.sessions.assign(run.files.size(),
                      std::vector<std::vector<Session>>(viewers.size()));
  for (int r = 0; r < run.runs; ++r) {
    std::fprintf(stderr, "run %d of %d\n", r + 1, run.runs);
    for (std::size_t fi = 0; fi < run.files.size(); ++fi) {
      for (std::size_t vi = 0; vi < viewers.size(); ++vi) {
        run.sessions[fi][vi].push_back(run_session(viewers[vi], dir, run.files[fi]));
      }
    }
  }
}

// The idle stretches, on the last file asked for.
void run_idle(const std::vector<Viewer>& viewers, const std::string& dir, Run& run) {
  run.idle_file = &run.files.back();
  std::fprintf(stderr, "idle, %d s\n", run.idle_seconds);
  run.idle = measure_idle(viewers, dir, *run.idle_file, run.idle_seconds);
  std::fprintf(stderr, "lookat idle in its states, %d s\n", run.idle_seconds);
  run.idle_states =
      measure_idle_states(viewers[0], dir, *run.idle_file, run.idle_seconds);
}

// A viewer's peak memory on a file over the runs.
Stats collect_peak(const std::vector<Session>& runs) {
  std::vector<double> v;
  for (const Session& s : runs) v.push_back(s.peak_kb);
  return summarize(v);
}

double share_of_core(const Idle& idle, int seconds) {
  return idle.cpu_ms / (seconds * 10.0);
}

// ---- the tables --------------------------------------------------------------

// The figures of an operation, in the order its row shows them. Static: the
// table and the goal that holds them against less's walk the same list.
struct Figure {
  const char* name;
  double Sample::*field;
  bool varies;  // times and CPU vary from run to run on a shared machine
};
const Figure kFigures[] = {
    {"time", &Sample::ms, true},
    {"bytes", &Sample::bytes, false},
    {"CPU", &Sample::cpu_ms, true},
};

void print_operations_table(const Run& run) {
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
      run.runs, kQuietMs, kRestMs);
  std::printf(
      "| file | operation | lookat ms | less ms | ratio | lookat bytes | "
      "less bytes | ratio | lookat CPU ms | less CPU ms | ratio |\n");
  std::printf("|---|---|--:|--:|--:|--:|--:|--:|--:|--:|--:|\n");
  for (std::size_t fi = 0; fi < run.files.size(); ++fi) {
    const auto& mine = run.sessions[fi][0];
    const auto& theirs = run.sessions[fi][1];
    for (int id = 0; id < kOpCount; ++id) {
      std::printf("| %s | %s", run.files[fi].label, kOps[id].label);
      for (const Figure& fig : kFigures) {
        const Stats a = collect(mine, id, fig.field);
        const Stats b = collect(theirs, id, fig.field);
        std::printf(" | %s | %s | %s", format_spread(a).c_str(),
                    format_spread(b).c_str(),
                    format_ratio(a.median, b.median).c_str());
      }
      std::printf(" |\n");
    }
  }
}

void print_memory_table(const Run& run) {
  std::printf("\n### Peak memory (VmHWM, KB, at the end of a session; median "
              "and range of the runs)\n\n");
  std::printf("| file | lookat | less | ratio |\n|---|--:|--:|--:|\n");
  for (std::size_t fi = 0; fi < run.files.size(); ++fi) {
    const Stats mine = collect_peak(run.sessions[fi][0]);
    const Stats theirs = collect_peak(run.sessions[fi][1]);
    std::printf("| %s | %s | %s | %s |\n", run.files[fi].label,
                format_spread(mine).c_str(), format_spread(theirs).c_str(),
                format_ratio(mine.median, theirs.median).c_str());
  }
}

void print_idle_table(const std::vector<Viewer>& viewers, const Run& run) {
  std::printf("\n### Idle: %d s with nothing typed, on the %s file\n\n",
              run.idle_seconds, run.idle_file->label);
  std::printf("| viewer | CPU ms | share of one core | wake-ups | bytes written |\n"
              "|---|--:|--:|--:|--:|\n");
  for (std::size_t vi = 0; vi < viewers.size(); ++vi) {
    const Idle& idle = run.idle[vi];
    std::printf("| %s | %s | %.3f%% | %s | %s |\n", viewers[vi].label,
                format_number(idle.cpu_ms).c_str(),
                share_of_core(idle, run.idle_seconds),
                format_number(idle.wakeups).c_str(),
                format_number(idle.bytes).c_str());
  }
}

void print_idle_states_table(const Run& run) {
  std::printf("\n### lookat idle: %d s with nothing typed, after what the user did last\n\n"
              "| state | CPU ms | wake-ups |\n|---|--:|--:|\n",
              run.idle_seconds);
  for (std::size_t i = 0; i < run.idle_states.size(); ++i) {
    std::printf("| %s | %s | %s |\n", kIdleStates[i].label,
                format_number(run.idle_states[i].cpu_ms).c_str(),
                format_number(run.idle_states[i].wakeups).c_str());
  }
}

// What differs by design, so the tables are not misread.
void print_reading_notes() {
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
}

// ---- the goals ---------------------------------------------------------------

struct Goal {
  std::string label;
  double measure;  // negative when it could not be measured: never met
  double limit;
  bool below;      // the measure must stay under the limit, not reach it
  std::string shown_measure;
  std::string shown_limit;
};

// The one place a goal is judged.
bool is_met(const Goal& g) {
  if (g.measure < 0) return false;
  return g.below ? g.measure < g.limit : g.measure <= g.limit;
}

// A measure and its unit, or "failed" alone when it was not measured.
std::string show_measure(const std::string& number, double x, const char* unit) {
  return x < 0 ? "failed" : number + unit;
}

// The goals and, beneath the table, the figures that are too many for a cell.
struct Goals {
  std::vector<Goal> table;
  std::vector<std::string> row_misses;     // a row's figure above less's
  std::vector<std::string> jumps;          // per file: end / up after it
  std::vector<std::string> memory_misses;  // files where less used less
};

// Every figure of the operations table where lookat's median is above less's.
std::vector<std::string> find_row_misses(const Run& run) {
  std::vector<std::string> misses;
  for (std::size_t fi = 0; fi < run.files.size(); ++fi) {
    for (int id = 0; id < kOpCount; ++id) {
      const std::string row = std::string(run.files[fi].label) + ", " + kOps[id].label;
      for (const Figure& fig : kFigures) {
        const Stats mine = collect(run.sessions[fi][0], id, fig.field);
        const Stats theirs = collect(run.sessions[fi][1], id, fig.field);
        if (mine.median <= theirs.median) continue;
        // Times and CPU vary from run to run on a shared machine: a miss whose
        // runs overlap less's says so, one clear of them does not.
        const bool overlaps = fig.varies && mine.low <= theirs.high;
        misses.push_back(row + ": " + fig.name + " " +
                         format_ratio(mine.median, theirs.median) + "x" +
                         (overlaps ? " (within the spread of less's runs)" : ""));
      }
    }
  }
  return misses;
}

// lookat's slowest median over the jump to the end and the line up after it;
// each file's pair of medians goes to *jumps.
double measure_worst_jump(const Run& run, std::vector<std::string>& jumps) {
  double worst = -1;
  for (std::size_t fi = 0; fi < run.files.size(); ++fi) {
    const double end_ms = collect(run.sessions[fi][0], kEnd, &Sample::ms).median;
    const double up_ms = collect(run.sessions[fi][0], kUpAfterEnd, &Sample::ms).median;
    worst = std::max({worst, end_ms, up_ms});
    jumps.push_back(std::string(run.files[fi].label) + ": " + format_number(end_ms) +
                    " / " + format_number(up_ms) + " ms");
  }
  return worst;
}

// The most bytes lookat wrote for one step: the single keys as they are, the
// burst averaged over its keys.
double measure_most_bytes(const Run& run, std::initializer_list<int> singles, int burst) {
  double most = -1;
  for (std::size_t fi = 0; fi < run.files.size(); ++fi) {
    const std::vector<Session>& mine = run.sessions[fi][0];
    for (int id : singles) most = std::max(most, collect(mine, id, &Sample::bytes).high);
    most = std::max(most, collect(mine, burst, &Sample::bytes).high / kOps[burst].repeat);
  }
  return most;
}

// lookat's peak memory over the files, and beside less's.
struct Peaks {
  double smallest = -1;
  double largest = -1;
  double worst_ratio = 0;  // lookat / less, the largest; negative if unmeasured
};

// The files where lookat's peak is not below less's go to *misses.
Peaks measure_peaks(const Run& run, std::vector<std::string>& misses) {
  Peaks p;
  std::vector<double> medians;
  for (std::size_t fi = 0; fi < run.files.size(); ++fi) {
    const double mine = collect_peak(run.sessions[fi][0]).median;
    const double theirs = collect_peak(run.sessions[fi][1]).median;
    medians.push_back(mine);
    if (mine < 0 || theirs <= 0) {
      p.worst_ratio = -1;
    } else if (p.worst_ratio >= 0) {
      p.worst_ratio = std::max(p.worst_ratio, mine / theirs);
    }
    if (mine < 0 || theirs < 0 || mine >= theirs) misses.push_back(run.files[fi].label);
  }
  const auto range = std::minmax_element(medians.begin(), medians.end());
  p.smallest = *range.first;
  p.largest = *range.second;
  return p;
}

// The goals, each with its measure and its limit.
Goals evaluate_goals(const Run& run) {
  Goals g;
  g.row_misses = find_row_misses(run);
  const double rows_above = static_cast<double>(g.row_misses.size());
  const double jump = measure_worst_jump(run, g.jumps);
  const double line = measure_most_bytes(run, {kDown, kUpAfterEnd}, kDown2000);
  const double page = measure_most_bytes(run, {kPgDn, kPgUp}, kPgDn500);
  const Peaks peaks = measure_peaks(run, g.memory_misses);
  const Idle& idle = run.idle[0];
  const double share = share_of_core(idle, run.idle_seconds);
  double state_wakeups = 0;
  for (const Idle& state : run.idle_states) {
    state_wakeups = std::max(state_wakeups, state.wakeups);
  }
  char shown_share[32];
  std::snprintf(shown_share, sizeof shown_share, "%.3f%% of one core", share);

  g.table = {
      {"Every row at or below less's time, bytes and CPU", rows_above, 0, false,
       format_number(rows_above) + " figures above less's", "none above"},
      {"Jump to end and the line up after it, whatever the size", jump, 5, false,
       show_measure(format_number(jump), jump, " ms"), "5 ms"},
      {"One line, bursts averaged", line, 150, false,
       show_measure(format_number(line), line, " bytes"), "150 bytes"},
      {"One page, bursts averaged", page, 2560, false,
       show_measure(format_number(page), page, " bytes"), "2.5 KB"},
      {"Peak memory independent of the file's size",
       peaks.smallest > 0 ? peaks.largest / peaks.smallest : -1, 1.05, false,
       format_number(peaks.smallest) + " to " + format_number(peaks.largest) + " KB",
       "medians within 5%"},
      {"Peak memory below less's on the same file", peaks.worst_ratio, 1, true,
       show_measure("at most " + format_ratio(peaks.worst_ratio, 1), peaks.worst_ratio,
                    "x less's"),
       "below 1x"},
      {"Idle CPU", share, 0.5, true, shown_share, "under 0.5%"},
      {"Idle without wake-ups, as less",
       idle.wakeups < 0 ? -1 : std::max(idle.wakeups, state_wakeups), 0, false,
       format_number(idle.wakeups) + " in " + std::to_string(run.idle_seconds) +
           " s, less " + format_number(run.idle[1].wakeups) + "; at most " +
           format_number(state_wakeups) + " in the states after use",
       "none"},
  };
  return g;
}

void print_list(const char* heading, const std::vector<std::string>& items) {
  if (items.empty()) return;
  std::printf("\n%s\n\n", heading);
  for (const std::string& item : items) std::printf("- %s\n", item.c_str());
}

void print_goals(const Goals& g) {
  std::printf("\n### Where the goals stand\n\n");
  std::printf("| goal | measure | limit | met |\n|---|---|---|---|\n");
  for (const Goal& goal : g.table) {
    std::printf("| %s | %s | %s | %s |\n", goal.label.c_str(),
                goal.shown_measure.c_str(), goal.shown_limit.c_str(),
                is_met(goal) ? "met" : "missed");
  }
  print_list("Rows where lookat is above less:", g.row_misses);
  print_list("Jump to end / the line up after it, lookat's medians:", g.jumps);
  print_list("Files where lookat's peak memory is not below less's:",
             g.memory_misses);
}

// ---- checks that the viewers really moved ------------------------------------

// One line per viewer and file where a run did not finish or did not get to
// the end or back to the start.
std::vector<std::string> find_faults(const std::vector<Viewer>& viewers,
                                     const Run& run) {
  std::vector<std::string> faults;
  for (std::size_t fi = 0; fi < run.files.size(); ++fi) {
    for (std::size_t vi = 0; vi < viewers.size(); ++vi) {
      for (const Session& s : run.sessions[fi][vi]) {
        if (s.end_seen && s.start_seen && s.peak_kb >= 0) continue;
        faults.push_back(std::string(viewers[vi].label) + " on " + run.files[fi].label +
                         (s.peak_kb < 0 ? ": a run did not finish"
                          : !s.end_seen ? ": the last line did not show after the jump to the end"
                                        : ": the first line did not show after the jump to the start"));
        break;
      }
    }
  }
  return faults;
}

void print_faults(const std::vector<std::string>& faults) {
  if (faults.empty()) return;
  std::printf("\n**Faults:**\n\n");
  for (const std::string& f : faults) std::printf("- %s\n", f.c_str());
}

}  // namespace

// ---- the run -----------------------------------------------------------------

int main(int argc, char** argv) {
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
  print_reading_notes();
  print_goals(evaluate_goals(run));

  const std::vector<std::string> faults = find_faults(viewers, run);
  print_faults(faults);
  return faults.empty() ? 0 : 1;
}
