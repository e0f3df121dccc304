// The end-to-end benchmark's shared types: the test files, the viewers and
// the script of operations they follow, what a session and an idle stretch
// measure, and the run the report is made of; then what each of the
// benchmark's files offers the others.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pty_harness.h"

namespace bench {

using e2e::PtySession;

// ---- timing of an answer ----------------------------------------------------

// No output for this long, with the viewer waiting for input, and the
// screen has settled.
inline constexpr int kQuietMs = 100;
// CPU time is read this long after the last byte of an answer: the work is
// done by then, and a viewer's own idle wake-ups during the rest of the
// quiet period are not put down to the key.
inline constexpr int kRestMs = 5;

// ---- the files --------------------------------------------------------------

struct TestFile {
  const char* label;
  const char* name;
  std::int64_t size;
  bool crlf;
  std::string first_line;  // as a viewer shows it: no line end
  std::string last_line;
};

// ---- the viewers and their script -------------------------------------------

// A key: the emulator's encoding of a VTerm key in the modes the viewer set,
// or literal bytes.
struct Key {
  VTermKey vterm = VTERM_KEY_NONE;
  const char* literal = nullptr;
};

struct Viewer {
  const char* label;
  std::string binary;
  Key down, up, page_down, page_up, end, home, quit;
  // Lines down before the measured one, so that it brings the same line
  // into view in every viewer: lookat's page is a line shorter than less's.
  int downs_before = 0;
};

enum OpId { kFirst, kDown, kPgDn, kEnd, kUpAfterEnd, kPgUp, kHome, kPgDn500, kDown2000, kOpCount };

// Each viewer's key for an operation.
using ViewerKey = Key Viewer::*;

struct Op {
  const char* label;
  ViewerKey key;
  int repeat;
};

// The operations in the order each session performs them. Global: the one
// script every viewer follows and the tables list.
extern const Op kOps[kOpCount];

// ---- what is measured -------------------------------------------------------

struct Sample {
  double ms = -1;
  double bytes = -1;
  double cpu_ms = -1;
};

// A figure of one sample.
using SampleField = double Sample::*;

struct Session {
  Sample ops[kOpCount];
  double peak_kb = -1;           // VmHWM at the end, shared libraries' pages counted
  double own_kb = -1;            // RssAnon at the end: the viewer's own pages
  double first_down_bytes = -1;  // the first of the downs before the measured one
  bool end_seen = true;          // the file's last line showed after the jump
  bool start_seen = true;        // the file's first line showed after Home
};

// A figure of a whole session.
using SessionField = double Session::*;

// CPU time over a stretch with nothing typed, in ms, the wake-ups (context
// switches) and the bytes written.
struct Idle {
  double cpu_ms = -1;
  double wakeups = -1;
  double bytes = -1;
};

// lookat idle in the states a user leaves it in, all at once over one
// stretch: the wake-ups and CPU of each.
struct IdleState {
  const char* label;
  bool box;  // the error box (a file that is not readable text)
  void (*act)(PtySession&);
};

// The states, in the order the table lists them. Global: the measurement
// and the report walk the same list (the report by the index of its
// measure, so it needs no count).
extern const IdleState kIdleStates[];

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

// ---- statistics -------------------------------------------------------------

struct Stats {
  double median = -1;
  double low = -1;
  double high = -1;
};

// The figures of an operation, in the order its row shows them.
struct Figure {
  const char* name;
  SampleField field;
  bool varies;  // times and CPU vary from run to run on a shared machine
};

// Global: the table and the goal that holds them against less's walk the
// same list.
inline const Figure kFigures[] = {
    {"time", &Sample::ms, true},
    {"bytes", &Sample::bytes, false},
    {"CPU", &Sample::cpu_ms, true},
};

// ---- the goals --------------------------------------------------------------

struct Goal {
  std::string label;
  double measure;  // negative when it could not be measured: never met
  double limit;
  bool below;  // the measure must stay under the limit, not reach it
  std::string shown_measure;
  std::string shown_limit;
};

// The goals and, beneath the table, the figures that are too many for a cell.
struct Goals {
  std::vector<Goal> table;
  std::vector<std::string> row_misses;     // a row's figure above less's
  std::vector<std::string> jumps;          // per file: end / up after it
  std::vector<std::string> memory_misses;  // files where less's own memory was less
};

// ---- test_files.cpp ---------------------------------------------------------

bool make_file(const std::string& path, std::int64_t size, bool crlf);
void read_end_lines(const std::string& path, TestFile& f);

// ---- viewer_process.cpp -----------------------------------------------------

std::int64_t read_cpu_ns(pid_t pid);
long read_context_switches(pid_t pid);
long read_peak_kb(pid_t pid);
long read_own_kb(pid_t pid);
bool wait_settled(PtySession& s, int timeout_ms, bool expect_output, std::int64_t* cpu_ns);

// ---- sessions.cpp -----------------------------------------------------------

void run_sessions(const std::vector<Viewer>& viewers, const std::string& dir, Run& run);
void run_idle(const std::vector<Viewer>& viewers, const std::string& dir, Run& run);

// ---- report.cpp -------------------------------------------------------------

std::string format_number(double x);
std::string format_ratio(double a, double b);
Stats collect(const std::vector<Session>& runs, int op, SampleField field);
// A figure of a viewer's sessions on a file over the runs: its memory, or
// the bytes of its first line down.
Stats collect_session(const std::vector<Session>& runs, SessionField field);
double share_of_core(const Idle& idle, int seconds);

void print_operations_table(const Run& run);
void print_memory_table(const Run& run);
void print_idle_table(const std::vector<Viewer>& viewers, const Run& run);
void print_idle_states_table(const Run& run);
void print_reading_notes(const Run& run);
std::vector<std::string> find_faults(const std::vector<Viewer>& viewers, const Run& run);
void print_faults(const std::vector<std::string>& faults);

// ---- goals.cpp --------------------------------------------------------------

Goals evaluate_goals(const Run& run);
void print_goals(const Goals& g);

}  // namespace bench
