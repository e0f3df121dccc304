// The report: the runs summed up as medians and ranges, printed as Markdown
// tables of the operations, the memory and the idle stretches, with the
// notes that keep them from being misread; and the faults, where a viewer
// did not get through a session.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "bench.h"

namespace bench {

// ---- statistics and cells ---------------------------------------------------

namespace {

// Takes its vector by value because it drops entries and sorts in place. A negative entry is a
// figure that was not measured, so it is left out and the rest still count. Zero is a real figure,
// such as no bytes written, and stays. With nothing left the result keeps its -1 defaults, which
// the formatters and the goals read as a failure.
Stats summarize(std::vector<double> v) {
  v.erase(std::remove_if(v.begin(), v.end(), [](double x) { return x < 0; }), v.end());
  Stats st;
  if (v.empty()) return st;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  // An odd count has a middle run, an even one takes the mean of the middle two: 5 runs use index
  // 2, 4 runs the mean of indices 1 and 2. The early return above rules out n = 0, where n / 2 - 1
  // would wrap round.
  st.median = n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  st.low = v.front();
  st.high = v.back();
  return st;
}

// Median, and the range of the runs when they differ.
std::string format_spread(const Stats& st) {
  if (st.median < 0) return "failed";
  std::string s = format_number(st.median);
  // Runs of 1.2, 1.5 and 3 ms give "1.50 (1.20-3)". A single run, or runs that all agree, print
  // the median alone.
  if (st.high > st.low) {
    s += " (" + format_number(st.low) + "-" + format_number(st.high) + ")";
  }
  return s;
}

}  // namespace

std::string format_number(double x) {
  char buf[32];
  // This test has to come first: -1 is a whole number and would otherwise be printed as "-1" by
  // the next branch.
  if (x < 0) return "failed";
  // Whole numbers lose their decimals at any size, so byte counts read as counts. Otherwise the
  // precision shrinks as the value grows: 1.234 gives "1.23", 12.34 gives "12.3" and 150.4 gives
  // "150".
  if (x >= 100 || x == std::floor(x)) {
    std::snprintf(buf, sizeof buf, "%.0f", x);
  } else if (x >= 10) {
    std::snprintf(buf, sizeof buf, "%.1f", x);
  } else {
    std::snprintf(buf, sizeof buf, "%.2f", x);
  }
  return buf;
}

std::string format_ratio(double a, double b) {
  if (a < 0 || b < 0) return "-";
  // Zero against zero counts as equal, which happens when neither viewer wrote anything for an
  // operation; the test also keeps the division below from a zero divisor. The goals pass b = 1 to
  // print a ratio they have already worked out.
  if (b == 0) return a == 0 ? "1.00" : "inf";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", a / b);
  return buf;
}

// The member pointer picks the figure, so one function serves time, bytes and CPU. op indexes
// Session::ops directly and must lie below kOpCount.
Stats collect(const std::vector<Session>& runs, int op, SampleField field) {
  std::vector<double> v;
  for (const Session& r : runs) v.push_back(r.ops[op].*field);
  return summarize(v);
}

Stats collect_session(const std::vector<Session>& runs, SessionField field) {
  std::vector<double> v;
  for (const Session& s : runs) v.push_back(s.*field);
  return summarize(v);
}

// A percentage: cpu_ms / (seconds * 1000) * 100, shortened. 50 ms over 10 s is 50 / 100 = 0.5, the
// limit of the idle goal. An unmeasured cpu_ms stays negative here, so that goal is not met.
// seconds must not be 0; the option reader keeps it at 1 or more.
double share_of_core(const Idle& idle, int seconds) { return idle.cpu_ms / (seconds * 10.0); }

// ---- the tables -------------------------------------------------------------

void print_operations_table(const Run& run) {
  std::printf("### lookat and less at 80x25, TERM=xterm-256color\n\n");
  // The two waits come from the constants in bench.h, but the key names are plain text and have to
  // be kept in step with make_viewers by hand.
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
      // Each figure fills three cells, so the order of kFigures has to match the header above:
      // time, bytes, CPU.
      for (const Figure& fig : kFigures) {
        const Stats a = collect(mine, id, fig.field);
        const Stats b = collect(theirs, id, fig.field);
        // The ratio is taken between the two medians, not run by run, so it can be checked against
        // the cells beside it.
        std::printf(" | %s | %s | %s", format_spread(a).c_str(), format_spread(b).c_str(),
                    format_ratio(a.median, b.median).c_str());
      }
      std::printf(" |\n");
    }
  }
}

void print_memory_table(const Run& run) {
  std::printf(
      "\n### Memory (KB, at the end of a session; median and range of the "
      "runs)\n\n"
      "Peak: VmHWM, the most resident memory, shared libraries' pages "
      "counted. Own: RssAnon, the pages that are the viewer's alone "
      "(heap, stack, data written); the shared libraries' pages are "
      "shared with every other program that maps them.\n\n");
  std::printf(
      "| file | lookat peak | less peak | ratio | lookat own | less own | ratio |\n"
      "|---|--:|--:|--:|--:|--:|--:|\n");
  for (std::size_t fi = 0; fi < run.files.size(); ++fi) {
    std::printf("| %s", run.files[fi].label);
    // The order here must match the header's columns, peak before own.
    for (SessionField field : {&Session::peak_kb, &Session::own_kb}) {
      const Stats mine = collect_session(run.sessions[fi][0], field);
      const Stats theirs = collect_session(run.sessions[fi][1], field);
      std::printf(" | %s | %s | %s", format_spread(mine).c_str(), format_spread(theirs).c_str(),
                  format_ratio(mine.median, theirs.median).c_str());
    }
    std::printf(" |\n");
  }
}

void print_idle_table(const std::vector<Viewer>& viewers, const Run& run) {
  std::printf("\n### Idle: %d s with nothing typed, on the %s file\n\n", run.idle_seconds,
              run.idle_file->label);
  std::printf(
      "| viewer | CPU ms | share of one core | wake-ups | bytes written |\n"
      "|---|--:|--:|--:|--:|\n");
  for (std::size_t vi = 0; vi < viewers.size(); ++vi) {
    // run.idle is matched to the viewers by position, so it needs an entry for each of them in the
    // same order.
    const Idle& idle = run.idle[vi];
    std::printf("| %s | %s | %.3f%% | %s | %s |\n", viewers[vi].label,
                format_number(idle.cpu_ms).c_str(), share_of_core(idle, run.idle_seconds),
                format_number(idle.wakeups).c_str(), format_number(idle.bytes).c_str());
  }
}

void print_idle_states_table(const Run& run) {
  std::printf(
      "\n### lookat idle: %d s with nothing typed, after what the user did last\n\n"
      "| state | CPU ms | wake-ups |\n|---|--:|--:|\n",
      run.idle_seconds);
  for (std::size_t i = 0; i < run.idle_states.size(); ++i) {
    std::printf("| %s | %s | %s |\n", kIdleStates[i].label,
                format_number(run.idle_states[i].cpu_ms).c_str(),
                format_number(run.idle_states[i].wakeups).c_str());
  }
}

// What differs by design, so the tables are not misread.
void print_reading_notes(const Run& run) {
  std::string first_downs;
  for (std::size_t fi = 0; fi < run.files.size(); ++fi) {
    // The median, while the one-line goal takes the highest run of the same field, so the two
    // figures can differ.
    const double bytes = collect_session(run.sessions[fi][0], &Session::first_down_bytes).median;
    first_downs += std::string(fi == 0 ? "" : ", ") + format_number(bytes) + " bytes on " +
                   run.files[fi].label;
  }
  // Only the first-down figures are filled in. The line counts, byte sizes and key behaviour are
  // fixed text, to be revised by hand when the terminal size, the viewers' keys or downs_before
  // change.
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
      "- lookat's page is 23 lines, less's 24: so that the single line down "
      "brings the same line (25) into view in both, lookat is given one line "
      "down before it, not counted in the table. That first line down after "
      "the start brings line 24 and sets lookat's scrolling region, once a "
      "session: it wrote %s (medians; it counts in the goal of one line "
      "below).\n"
      "- On the 1 KB file less's page down shows only the lines that are left "
      "and its later keys at the end answer with a bell and its prompt; "
      "lookat shows its last page and then writes nothing.\n"
      "- less with its defaults counts the lines of the file on the way to its "
      "end (\"Calculating line numbers\"), hence its time there.\n",
      first_downs.c_str());
}

// ---- checks that the viewers really moved -----------------------------------

// One line per viewer and file where a run did not finish or did not get to
// the end or back to the start.
std::vector<std::string> find_faults(const std::vector<Viewer>& viewers, const Run& run) {
  std::vector<std::string> faults;
  for (std::size_t fi = 0; fi < run.files.size(); ++fi) {
    for (std::size_t vi = 0; vi < viewers.size(); ++vi) {
      for (const Session& s : run.sessions[fi][vi]) {
        // end_seen and start_seen start out true, so a session that broke off before setting them
        // would pass on those alone. peak_kb starts at -1 and is taken at the end, which makes a
        // negative value the sign of an unfinished run.
        if (s.end_seen && s.start_seen && s.peak_kb >= 0) continue;
        // The causes are tried in the order a session meets them, with an unfinished run first,
        // since its other flags say little.
        faults.push_back(std::string(viewers[vi].label) + " on " + run.files[fi].label +
                         (s.peak_kb < 0 ? ": a run did not finish"
                          : !s.end_seen
                              ? ": the last line did not show after the jump to the end"
                              : ": the first line did not show after the jump to the start"));
        // The first bad run speaks for its viewer and file, so five failed runs give one line, not
        // five.
        break;
      }
    }
  }
  return faults;
}

void print_faults(const std::vector<std::string>& faults) {
  // main turns the same list into the exit status, so no heading here goes with an exit of 0.
  if (faults.empty()) return;
  std::printf("\n**Faults:**\n\n");
  for (const std::string& f : faults) std::printf("- %s\n", f.c_str());
}

}  // namespace bench
