// Micro-benchmarks of the viewer's hot loops over one file through the
// 10240-byte window: fetch_line and skip_lines from the start to the end,
// scan_back_lines from the end to the start. Beside them, as the limit, the
// same bytes already in memory searched line by line with memchr and memrchr
// (what any line scan must at least do) and in one call each (the raw speed
// of the search). No screen is involved: these loops never touch it.
// Prints a Markdown table of bytes per second and the share of memchr's.
//
//   lookat_micro --file PATH [Google Benchmark options]
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "display/display.h"
#include "filewin/filewin.h"

namespace {

// ---- the file --------------------------------------------------------------

// The file under test, named on the command line; a global because Google
// Benchmark's functions take no arguments of their own.
std::string g_path;

// The same bytes in memory, read once, for the memchr baselines.
std::vector<std::uint8_t> g_bytes;

bool load_file_bytes() {
  std::FILE* f = std::fopen(g_path.c_str(), "rb");
  if (f == nullptr) return false;
  fseeko(f, 0, SEEK_END);
  const std::int64_t size = ftello(f);
  fseeko(f, 0, SEEK_SET);
  g_bytes.resize(static_cast<std::size_t>(size));
  const bool ok = std::fread(g_bytes.data(), 1, g_bytes.size(), f) == g_bytes.size();
  std::fclose(f);
  return ok;
}

// Open the file into the viewer's state as start-up does, window at the head.
void open_view() {
  view = ViewState{};
  view.file = std::fopen(g_path.c_str(), "rb");
  view.buffer = static_cast<std::uint8_t*>(std::malloc(WINDOW_SIZE));
  view.file_size = static_cast<std::int64_t>(g_bytes.size());
  view.rows = 25;
  load_head_block();
  detect_line_ends();
  view.cursor = 0;
  view.view_state = PAGE_TOP;
}

void close_view() {
  std::fclose(view.file);
  std::free(view.buffer);
  view = ViewState{};
}

void set_bytes(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(g_bytes.size()));
}

// ---- the viewer's loops ----------------------------------------------------

void BM_fetch_line(benchmark::State& state) {
  open_view();
  std::int64_t lines = 0;
  for (auto _ : state) {
    load_head_block();
    view.cursor = 0;
    while (!data_exhausted()) {
      benchmark::DoNotOptimize(fetch_line());
      ++lines;
    }
  }
  set_bytes(state);
  state.counters["lines"] = static_cast<double>(lines / state.iterations());
  close_view();
}

void BM_skip_lines(benchmark::State& state) {
  open_view();
  for (auto _ : state) {
    load_head_block();
    view.cursor = 0;
    while (!data_exhausted()) skip_lines(1000);
  }
  set_bytes(state);
  close_view();
}

void BM_scan_back_lines(benchmark::State& state) {
  open_view();
  for (auto _ : state) {
    load_tail_block_in_place();
    view.cursor = view.buffer_fill;
    view.view_state = PAGE_TOP;
    while (scan_back_lines(1000) != FILE_START) view.view_state = PAGE_TOP;
  }
  set_bytes(state);
  close_view();
}

// ---- the limit: memchr and memrchr over the same bytes ---------------------

void BM_memchr_line_by_line(benchmark::State& state) {
  const std::uint8_t* const begin = g_bytes.data();
  const std::uint8_t* const end = begin + g_bytes.size();
  for (auto _ : state) {
    std::int64_t lines = 0;
    for (const std::uint8_t* p = begin; p < end; ++lines) {
      const void* hit = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
      if (hit == nullptr) break;
      p = static_cast<const std::uint8_t*>(hit) + 1;
    }
    benchmark::DoNotOptimize(lines);
  }
  set_bytes(state);
}

void BM_memrchr_line_by_line(benchmark::State& state) {
  const std::uint8_t* const begin = g_bytes.data();
  for (auto _ : state) {
    std::int64_t lines = 0;
    std::size_t left = g_bytes.size();
    for (;; ++lines) {
      const void* hit = memrchr(begin, '\n', left);
      if (hit == nullptr) break;
      left = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - begin);
    }
    benchmark::DoNotOptimize(lines);
  }
  set_bytes(state);
}

// One call over every byte for a byte that is not there: the search alone.
void BM_memchr_one_call(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::memchr(g_bytes.data(), 0, g_bytes.size()));
  }
  set_bytes(state);
}

void BM_memrchr_one_call(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(memrchr(g_bytes.data(), 0, g_bytes.size()));
  }
  set_bytes(state);
}

BENCHMARK(BM_fetch_line)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_skip_lines)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_scan_back_lines)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_memchr_line_by_line)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_memrchr_line_by_line)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_memchr_one_call)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_memrchr_one_call)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- the report ------------------------------------------------------------

// Keeps each benchmark's bytes per second for the table, and shows Google
// Benchmark's own lines on standard error as the runs go.
class TableReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const auto it = run.counters.find("bytes_per_second");
      if (it != run.counters.end()) rates[run.run_name.function_name] = it->second;
    }
  }
  std::map<std::string, double> rates;
};

std::string format_rate(double bytes_per_second) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f GB/s", bytes_per_second / 1e9);
  return buf;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--file") == 0 && i + 1 < argc) {
      g_path = argv[++i];
    } else {
      rest.push_back(argv[i]);
    }
  }
  if (g_path.empty() || !load_file_bytes()) {
    std::fprintf(stderr, "usage: %s --file PATH [benchmark options]\n", argv[0]);
    return 2;
  }
  int rest_count = static_cast<int>(rest.size());
  benchmark::Initialize(&rest_count, rest.data());
  TableReporter reporter;
  reporter.SetOutputStream(&std::cerr);
  reporter.SetErrorStream(&std::cerr);
  benchmark::RunSpecifiedBenchmarks(&reporter);

  const auto rate = [&](const char* name) {
    const auto it = reporter.rates.find(name);
    return it == reporter.rates.end() ? -1.0 : it->second;
  };
  struct Row {
    const char* loop;
    const char* limit;
  };
  // Each loop beside the search it is held to.
  const Row rows[] = {
      {"BM_fetch_line", "BM_memchr_line_by_line"},
      {"BM_skip_lines", "BM_memchr_line_by_line"},
      {"BM_scan_back_lines", "BM_memrchr_line_by_line"},
  };
  std::printf("### Hot loops over the %.0f MB file through the window\n\n",
              static_cast<double>(g_bytes.size()) / (1 << 20));
  std::printf(
      "| loop | speed | limit | limit's speed | share | memchr/memrchr in one call | share |\n");
  std::printf("|---|--:|---|--:|--:|--:|--:|\n");
  for (const Row& row : rows) {
    const double mine = rate(row.loop);
    const double limit = rate(row.limit);
    const double raw =
        rate(std::strstr(row.limit, "memrchr") ? "BM_memrchr_one_call" : "BM_memchr_one_call");
    std::printf("| %s | %s | %s | %s | %.2f | %s | %.2f |\n", row.loop + 3,
                format_rate(mine).c_str(), row.limit + 3, format_rate(limit).c_str(), mine / limit,
                format_rate(raw).c_str(), mine / raw);
  }
  std::printf(
      "\nGoal, each loop at no less than a quarter of memchr's speed "
      "on the same bytes (line by line):");
  bool met = true;
  for (const Row& row : rows) met = met && rate(row.loop) >= rate(row.limit) / 4;
  std::printf(" %s.\n", met ? "met" : "missed");
  return 0;
}
