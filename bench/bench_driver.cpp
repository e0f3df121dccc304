// The end-to-end benchmark: lookat on a 1 KB and a 1 GB file, under a pty at
// 80x25, as a user would meet it. One table: the time to the first screen,
// to End and to an Up right after it (from the key written to the screen
// settled; the quiet period that shows the screen has settled is not
// counted), the bytes one Down and one PgDn write to the terminal, and the
// program's peak memory. The two columns should agree within noise: the
// viewer holds a 10240-byte window, whatever the file's size.
//
//   lookat_bench --data DIR [--runs N] [--binary PATH]
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pty_harness.h"

namespace {

using e2e::PtySession;

// ---- the files -------------------------------------------------------------

constexpr std::int64_t kSmallSize = 1024;
constexpr std::int64_t kLargeSize = std::int64_t{1} << 30;

// Lines of 1 to 12 random words, LF-terminated, from a fixed seed: the 1 KB
// file is the 1 GB file's first kilobyte, so both first pages are the same
// and their Down and PgDn bytes can be compared.
class WordStream {
 public:
  void next_line(std::string& line) {
    // Words of the trade, 1 to 8 letters: lines of everyday lengths.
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
    line += '\n';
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

// Make the file unless one of that size is already there; written under a
// temporary name first so an interrupted run leaves no short file behind.
bool make_file(const std::string& path, std::int64_t size) {
  struct stat st {};
  if (stat(path.c_str(), &st) == 0 && st.st_size == size) return true;
  std::fprintf(stderr, "making %s (%lld bytes)...\n", path.c_str(),
               static_cast<long long>(size));
  const std::string temp = path + ".part";
  std::FILE* out = std::fopen(temp.c_str(), "wb");
  if (out == nullptr) return false;
  WordStream words;
  std::string buffer;
  std::string line;
  std::int64_t written = 0;
  while (written < size) {
    words.next_line(line);
    const std::int64_t left = size - written;
    if (static_cast<std::int64_t>(line.size()) > left) {
      line.resize(static_cast<std::size_t>(left));  // the last line, cut
      line.back() = '\n';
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

// ---- one run ---------------------------------------------------------------

struct Run {
  double first_ms = -1;
  double end_ms = -1;
  double up_ms = -1;
  double down_bytes = -1;
  double pgdn_bytes = -1;
  double peak_kb = -1;
};

// Press a key and wait for the screen to settle: the time from the key to
// the last byte of the answer (-1 when none came), and the bytes.
double time_key(PtySession& s, VTermKey key, double* bytes) {
  const std::size_t before = s.bytes_received();
  const std::int64_t start = PtySession::now_us();
  s.press(key);
  if (!s.settle(100, 10000, true)) return -1;
  if (bytes != nullptr)
    *bytes = static_cast<double>(s.bytes_received() - before);
  return static_cast<double>(s.last_output_us() - start) / 1000.0;
}

Run run_once(const std::string& binary, const std::string& dir,
             const std::string& name) {
  Run r;
  e2e::SpawnOptions opt;
  opt.rows = 25;
  opt.cols = 80;
  opt.cwd = dir;
  const std::int64_t start = PtySession::now_us();
  PtySession s({binary, name}, opt);
  if (!s.settle(100, 20000, true)) return r;
  r.first_ms = static_cast<double>(s.last_output_us() - start) / 1000.0;
  r.end_ms = time_key(s, VTERM_KEY_END, nullptr);
  r.up_ms = time_key(s, VTERM_KEY_UP, nullptr);
  time_key(s, VTERM_KEY_HOME, nullptr);
  time_key(s, VTERM_KEY_DOWN, &r.down_bytes);
  time_key(s, VTERM_KEY_PAGEDOWN, &r.pgdn_bytes);
  s.press(VTERM_KEY_ESCAPE);
  if (s.wait_exit(10000) && s.exit_status() == 0) {
    r.peak_kb = static_cast<double>(s.max_rss_kb());
  }
  return r;
}

// ---- the table -------------------------------------------------------------

double take_median(std::vector<double> v) {
  v.erase(std::remove(v.begin(), v.end(), -1.0), v.end());
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string format_cell(double value, const char* format) {
  if (value < 0) return "failed";
  char buf[32];
  std::snprintf(buf, sizeof buf, format, value);
  return buf;
}

}  // namespace

int main(int argc, char** argv) {
  std::string data;
  std::string binary = LOOKAT_BINARY;
  int runs = 5;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--data") == 0) {
      data = argv[i + 1];
    } else if (std::strcmp(argv[i], "--runs") == 0) {
      runs = std::max(1, std::atoi(argv[i + 1]));
    } else if (std::strcmp(argv[i], "--binary") == 0) {
      binary = argv[i + 1];
    }
  }
  if (data.empty()) {
    std::fprintf(stderr, "usage: %s --data DIR [--runs N] [--binary PATH]\n",
                 argv[0]);
    return 2;
  }
  mkdir(data.c_str(), 0755);

  struct Subject {
    const char* label;
    const char* name;
    std::int64_t size;
    std::vector<Run> runs;
  };
  std::vector<Subject> subjects = {{"1 KB", "small.txt", kSmallSize, {}},
                                   {"1 GB", "large.txt", kLargeSize, {}}};
  for (Subject& sub : subjects) {
    if (!make_file(data + "/" + sub.name, sub.size)) {
      std::fprintf(stderr, "cannot write %s/%s\n", data.c_str(), sub.name);
      return 1;
    }
  }
  // Alternate the files run by run, so that a slow spell of a shared machine
  // falls on both.
  for (int i = 0; i < runs; ++i) {
    for (Subject& sub : subjects) {
      sub.runs.push_back(run_once(binary, data, sub.name));
    }
  }

  struct Row {
    const char* label;
    double Run::*field;
    const char* format;
  };
  const Row rows[] = {
      {"first screen (ms)", &Run::first_ms, "%.1f"},
      {"End (ms)", &Run::end_ms, "%.1f"},
      {"Up after End (ms)", &Run::up_ms, "%.1f"},
      {"Down (bytes written)", &Run::down_bytes, "%.0f"},
      {"PgDn (bytes written)", &Run::pgdn_bytes, "%.0f"},
      {"peak memory (KB)", &Run::peak_kb, "%.0f"},
  };
  std::printf("lookat at 80x25, median of %d runs\n\n", runs);
  std::printf("%-22s %12s %12s\n", "", subjects[0].label, subjects[1].label);
  for (const Row& row : rows) {
    std::printf("%-22s", row.label);
    for (const Subject& sub : subjects) {
      std::vector<double> values;
      for (const Run& r : sub.runs) values.push_back(r.*row.field);
      std::printf(" %12s",
                  format_cell(take_median(values), row.format).c_str());
    }
    std::printf("\n");
  }
  return 0;
}
