// The viewer process as the kernel sees it: its CPU time, scheduler state,
// context switches and memory (its peak and its own) read from /proc, and the wait for a
// viewer to have answered a key.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "bench.h"

namespace bench {

// ---- reading /proc ----------------------------------------------------------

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
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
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

namespace {

// The process's scheduler state letter: 'S' while it waits for input.
char read_state(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  std::ifstream in(path);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t close = text.rfind(')');
  return close == std::string::npos || close + 2 >= text.size() ? '?' : text[close + 2];
}

}  // namespace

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

namespace {

// A "Name:  N kB" line of /proc/PID/status, in KB; -1 where it is missing.
long read_status_kb(pid_t pid, const char* field) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(pid));
  std::ifstream in(path);
  const std::string name = std::string(field) + ":";
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(name, 0) == 0) return std::atol(line.c_str() + name.size());
  }
  return -1;
}

}  // namespace

// VmHWM: the most resident memory the process has had since its exec,
// shared libraries' pages included.
long read_peak_kb(pid_t pid) { return read_status_kb(pid, "VmHWM"); }

// RssAnon: the resident memory that is the process's own (heap, stack, the
// data it wrote), not pages of files it maps and shares with others.
long read_own_kb(pid_t pid) { return read_status_kb(pid, "RssAnon"); }

// ---- waiting for an answer --------------------------------------------------

// Wait until the viewer has answered: no output for the quiet period, and
// over that stretch it sat waiting for input and used under a fifth of the
// time in CPU (a viewer counting lines writes nothing for seconds). Sets
// *cpu_ns to the CPU time the process had kRestMs after its last output (or,
// with no output at all, at the first rest).
bool wait_settled(PtySession& s, int timeout_ms, bool expect_output, std::int64_t* cpu_ns) {
  const std::int64_t deadline = PtySession::now_us() + std::int64_t{timeout_ms} * 1000;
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

}  // namespace bench
