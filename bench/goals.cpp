// The goals: lookat's figures held against their limits and against less's,
// each goal judged in one place, printed as a table of goal, measure, limit
// and whether it is met, with the figures behind them listed under it.
#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "bench.h"

namespace bench {
namespace {

// The one place a goal is judged.
bool is_met(const Goal& g) {
  if (g.measure < 0) return false;
  return g.below ? g.measure < g.limit : g.measure <= g.limit;
}

// A measure and its unit, or "failed" alone when it was not measured.
std::string show_measure(const std::string& number, double x, const char* unit) {
  return x < 0 ? "failed" : number + unit;
}

// ---- the measures -----------------------------------------------------------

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
        misses.push_back(row + ": " + fig.name + " " + format_ratio(mine.median, theirs.median) +
                         "x" + (overlaps ? " (within the spread of less's runs)" : ""));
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
    jumps.push_back(std::string(run.files[fi].label) + ": " + format_number(end_ms) + " / " +
                    format_number(up_ms) + " ms");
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

// The most bytes of lookat's first line down, which the table does not
// count (the session's one setting of the scrolling region is in it).
double measure_first_downs(const Run& run) {
  double most = -1;
  for (std::size_t fi = 0; fi < run.files.size(); ++fi) {
    most = std::max(most, collect_session(run.sessions[fi][0], &Session::first_down_bytes).high);
  }
  return most;
}

// lookat's own memory over the files, and beside less's.
struct Memory {
  double smallest = -1;
  double largest = -1;
  double worst_ratio = 0;  // own memory, lookat / less, the largest; negative if unmeasured
};

// The files where lookat's own memory is above less's go to *misses. The
// peak counts the pages of the shared libraries, which every program that
// maps them shares, and which of their pages were touched depends on the
// code a session ran: what a viewer costs, and what must not grow with the
// file, is the memory that is its own.
Memory measure_memory(const Run& run, std::vector<std::string>& misses) {
  Memory m;
  std::vector<double> medians;
  for (std::size_t fi = 0; fi < run.files.size(); ++fi) {
    const double mine = collect_session(run.sessions[fi][0], &Session::own_kb).median;
    const double theirs = collect_session(run.sessions[fi][1], &Session::own_kb).median;
    medians.push_back(mine);
    if (mine < 0 || theirs <= 0) {
      m.worst_ratio = -1;
    } else if (m.worst_ratio >= 0) {
      m.worst_ratio = std::max(m.worst_ratio, mine / theirs);
    }
    if (mine < 0 || theirs < 0 || mine > theirs) misses.push_back(run.files[fi].label);
  }
  const auto range = std::minmax_element(medians.begin(), medians.end());
  m.smallest = *range.first;
  m.largest = *range.second;
  return m;
}

}  // namespace

// ---- the goals --------------------------------------------------------------

// The goals, each with its measure and its limit.
Goals evaluate_goals(const Run& run) {
  Goals g;
  g.row_misses = find_row_misses(run);
  const double rows_above = static_cast<double>(g.row_misses.size());
  const double jump = measure_worst_jump(run, g.jumps);
  const double line =
      std::max(measure_most_bytes(run, {kDown, kUpAfterEnd}, kDown2000), measure_first_downs(run));
  const double page = measure_most_bytes(run, {kPgDn, kPgUp}, kPgDn500);
  const Memory memory = measure_memory(run, g.memory_misses);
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
      {"Own memory independent of the file's size",
       memory.smallest > 0 ? memory.largest / memory.smallest : -1, 1.05, false,
       format_number(memory.smallest) + " to " + format_number(memory.largest) + " KB",
       "medians within 5%"},
      {"Own memory (RssAnon) at or below less's on the same file", memory.worst_ratio, 1, false,
       show_measure("at most " + format_ratio(memory.worst_ratio, 1), memory.worst_ratio,
                    "x less's"),
       "1x"},
      {"Idle CPU", share, 0.5, true, shown_share, "under 0.5%"},
      {"Idle without wake-ups, as less",
       idle.wakeups < 0 ? -1 : std::max(idle.wakeups, state_wakeups), 0, false,
       format_number(idle.wakeups) + " in " + std::to_string(run.idle_seconds) + " s, less " +
           format_number(run.idle[1].wakeups) + "; at most " + format_number(state_wakeups) +
           " in the states after use",
       "none"},
  };
  return g;
}

namespace {

void print_list(const char* heading, const std::vector<std::string>& items) {
  if (items.empty()) return;
  std::printf("\n%s\n\n", heading);
  for (const std::string& item : items) std::printf("- %s\n", item.c_str());
}

}  // namespace

void print_goals(const Goals& g) {
  std::printf("\n### Where the goals stand\n\n");
  std::printf("| goal | measure | limit | met |\n|---|---|---|---|\n");
  for (const Goal& goal : g.table) {
    std::printf("| %s | %s | %s | %s |\n", goal.label.c_str(), goal.shown_measure.c_str(),
                goal.shown_limit.c_str(), is_met(goal) ? "met" : "missed");
  }
  print_list("Rows where lookat is above less:", g.row_misses);
  print_list("Jump to end / the line up after it, lookat's medians:", g.jumps);
  print_list("Files where lookat's own memory is above less's:", g.memory_misses);
}

}  // namespace bench
