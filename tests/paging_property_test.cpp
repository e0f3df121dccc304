// Paging and scrolling through random files, checked at every key against the
// lines worked out from the whole file at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "viewer_harness.h"

namespace {

// ---- random files ------------------------------------------------------------

// splitmix64: the same files on every platform and library.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : s_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
  int between(int lo, int hi) { return lo + below(hi - lo + 1); }
  bool percent(int p) { return below(100) < p; }

 private:
  std::uint64_t s_;
};

// The tallest screen's page: the first and the last this many lines stay
// short, so that the first and the last page are well under the window's
// 10240 bytes on every screen height and the scans that stop at the window's
// edge give exact answers.
constexpr int kEdgeLines = 48;
constexpr int kShortMax = 150;
constexpr int kLongMin = 5121;
constexpr int kLongMax = 14000;
constexpr int kMostLongLines = 4;

// Text bytes: tabs, control and line-drawing bytes among printable ones; no
// CR, LF or NUL, and none of the bytes the readable-text test counts.
char text_byte(Rng& r) {
  static const char kControls[] = {1, 2, 7, 8, 11, 12, 14, 27, 31};
  const int k = r.below(100);
  if (k < 6) return '\t';
  if (k < 8) return kControls[r.below(sizeof kControls)];
  if (k < 11) return static_cast<char>(r.percent(90) ? r.between(169, 223) : 255);
  return static_cast<char>(r.between(32, 126));
}

int short_length(Rng& r) {
  const int k = r.below(100);
  if (k < 15) return 0;
  if (k < 70) return r.between(1, 60);
  if (k < 90) return r.between(61, 120);
  return r.between(121, kShortMax);
}

struct FileCase {
  std::uint64_t seed;
  std::int64_t size;  // exact
  bool crlf;
  bool long_lines;   // a few lines over 5120 bytes in the middle
  bool split_pairs;  // CR LF pairs split by every window end paging meets
};

struct Generated {
  std::string content;
  std::vector<std::int64_t> split_crs;  // offsets of CRs put on a window's last byte
};

Generated generate(const FileCase& c) {
  Rng r(c.seed);
  const std::string eol = c.crlf ? "\r\n" : "\n";
  const std::int64_t e = static_cast<std::int64_t>(eol.size());
  // Windows end at 10240 + 5120 k while paging on from the head, and at the
  // file's end - 5120 k after sliding back from the tail.
  std::vector<std::int64_t> splits;
  if (c.split_pairs) {
    for (std::int64_t end = 10240; end < c.size; end += 5120) splits.push_back(end - 1);
    for (std::int64_t end = c.size - 5120; end > 10240; end -= 5120) splits.push_back(end - 1);
    std::sort(splits.begin(), splits.end());
  }
  const std::int64_t tail_reserve = kEdgeLines * (kShortMax + e);
  std::string out;
  std::vector<std::int64_t> split_crs;
  int lines = 0;
  int long_lines = 0;
  std::size_t next_split = 0;
  auto text = [&](std::int64_t n) {
    for (std::int64_t i = 0; i < n; ++i) out += text_byte(r);
  };
  while (static_cast<std::int64_t>(out.size()) < c.size) {
    const std::int64_t pos = static_cast<std::int64_t>(out.size());
    const std::int64_t remaining = c.size - pos;
    if (remaining <= kShortMax + e) {
      // The last line takes what is left, with or without a line end.
      const bool with_eol = remaining >= e && r.percent(70);
      text(with_eol ? remaining - e : remaining);
      if (with_eol) out += eol;
      break;
    }
    std::int64_t len = short_length(r);
    if (c.long_lines && long_lines < kMostLongLines && lines >= kEdgeLines && r.percent(1) &&
        remaining > kLongMax + e + tail_reserve) {
      len = r.between(kLongMin, kLongMax);
      ++long_lines;
    }
    while (next_split < splits.size() && splits[next_split] < pos) ++next_split;
    if (next_split < splits.size() && splits[next_split] <= pos + len) {
      len = splits[next_split] - pos;  // this line's CR lands on the split
      split_crs.push_back(splits[next_split]);
      ++next_split;
    }
    text(len);
    out += eol;
    ++lines;
  }
  return {out, split_crs};
}

std::string describe(const FileCase& c, int rows) {
  return "seed " + std::to_string(c.seed) + ", " + std::to_string(c.size) + " bytes, " +
         (c.crlf ? "CR LF" : "LF") + (c.long_lines ? ", long lines" : "") +
         (c.split_pairs ? ", split CR LF pairs" : "") + ", " + std::to_string(rows) + " rows";
}

// ---- the model -------------------------------------------------------------

enum class Key { PgDn, PgUp, Home, End, Down, Up };

const char* key_name(Key k) {
  switch (k) {
    case Key::PgDn:
      return "PgDn";
    case Key::PgUp:
      return "PgUp";
    case Key::Home:
      return "Home";
    case Key::End:
      return "End";
    case Key::Down:
      return "Down";
    case Key::Up:
      return "Up";
  }
  return "?";
}

const std::string& key_bytes(Key k) {
  switch (k) {
    case Key::PgDn:
      return keys::PGDN;
    case Key::PgUp:
      return keys::PGUP;
    case Key::Home:
      return keys::HOME;
    case Key::End:
      return keys::END;
    case Key::Down:
      return keys::DOWN;
    case Key::Up:
      return keys::UP;
  }
  return keys::ESC;
}

// Where the page starts, as line numbers of the whole file, and where the
// viewer's cursor stands relative to it: on the line after the top line
// (start, top) or on the line after the page (bottom, end).
class Model {
 public:
  enum State { kStart, kTop, kBottom, kEnd };

  Model(int lines, int page) : lines_(lines), page_(page) {}

  int top() const { return top_; }
  bool operator==(const Model& o) const { return top_ == o.top_ && state_ == o.state_; }

  void press(Key k) {
    switch (k) {
      case Key::PgDn:
        if (one_page() || nothing_below_cursor()) return;
        if (top_ + page_ >= last_top()) {
          go_last();
        } else {
          top_ += page_;
          state_ = kBottom;
        }
        return;
      case Key::PgUp:
        if (state_ == kStart) return;
        if (top_ - page_ <= 0) {
          go_first();
        } else {
          top_ -= page_;
          state_ = kBottom;
        }
        return;
      case Key::Home:
        if (state_ != kStart) go_first();
        return;
      case Key::End:
        if (!one_page() && !nothing_below_cursor()) go_last();
        return;
      case Key::Down:
        if (one_page() || state_ == kEnd) return;
        if (top_ + page_ >= lines_) {
          state_ = kEnd;
          return;
        }
        ++top_;
        state_ = kBottom;
        return;
      case Key::Up:
        if (state_ == kStart) return;
        --top_;
        state_ = top_ == 0 ? kStart : kTop;
        return;
    }
  }

  std::vector<std::string> page(const std::vector<std::string>& lines) const {
    std::vector<std::string> rows;
    for (int i = top_; i < top_ + page_; ++i) {
      rows.push_back(shown_form(i < lines_ ? lines[std::size_t(i)] : ""));
    }
    return rows;
  }

 private:
  bool one_page() const { return lines_ <= page_; }
  int last_top() const { return lines_ - page_; }
  bool nothing_below_cursor() const {
    switch (state_) {
      case kStart:
      case kTop:
        return top_ + 1 >= lines_;
      case kBottom:
        return top_ + page_ >= lines_;
      case kEnd:
        return true;
    }
    return true;
  }
  void go_first() {
    top_ = 0;
    state_ = kStart;
  }
  void go_last() {
    top_ = last_top();
    state_ = kEnd;
  }

  int lines_;
  int page_;
  int top_ = 0;
  State state_ = kStart;
};

// ---- one file on one screen ----------------------------------------------------

std::string joined(const std::vector<std::string>& rows) {
  std::string s;
  for (const std::string& row : rows) s += row + "\n";
  return s;
}

class PagingRun {
 public:
  PagingRun(const std::string& content, bool crlf, int rows, std::string label)
      : file_(content),
        viewer_(rows),
        lines_(file_lines(content, crlf)),
        model_(static_cast<int>(lines_.size()), rows - 2),
        label_(std::move(label)) {
    viewer_.term.keep_frames = false;
    viewer_.start({file_.path()});
  }

  // The page shows what the model says; false (and a failure) when not.
  bool agrees(const std::string& after) {
    if (viewer_.ended()) {
      ADD_FAILURE() << label_ << ": the viewer ended after " << after;
      return false;
    }
    const std::string shown = joined(viewer_.page());
    const std::string expected = joined(model_.page(lines_));
    EXPECT_EQ(shown, expected) << label_ << ", after " << after << " (page from line "
                               << model_.top() << " of " << lines_.size() << ")";
    return shown == expected;
  }

  bool press(Key k, const std::string& where) {
    viewer_.type(key_bytes(k));
    model_.press(k);
    return agrees(std::string(key_name(k)) + " " + where);
  }

  // Presses the key until the model stops moving, then once more: that one
  // must change nothing either.
  bool sweep(Key k, const std::string& where) {
    for (int step = 1;; ++step) {
      const Model before = model_;
      if (!press(k, where + " #" + std::to_string(step))) return false;
      if (model_ == before) return true;
    }
  }

  bool repeat(Key k, int times, const std::string& where) {
    for (int i = 1; i <= times; ++i) {
      if (!press(k, where + " #" + std::to_string(i))) return false;
    }
    return true;
  }

  bool random_walk(std::uint64_t seed, int steps) {
    Rng r(seed);
    for (int i = 1; i <= steps; ++i) {
      const int k = r.below(100);
      const Key key = k < 30   ? Key::Down
                      : k < 60 ? Key::Up
                      : k < 75 ? Key::PgDn
                      : k < 90 ? Key::PgUp
                      : k < 95 ? Key::Home
                               : Key::End;
      if (!press(key, "in the random walk, step " + std::to_string(i))) return false;
    }
    return true;
  }

  const Model& model() const { return model_; }
  int line_count() const { return static_cast<int>(lines_.size()); }

 private:
  TempFile file_;
  Viewer viewer_;
  std::vector<std::string> lines_;
  Model model_;
  std::string label_;
};

// Forward page by page to the end and back to the start, Home and End, a few
// hundred lines down and up from either end, and a random mix of all six.
void check_paging(const std::string& content, bool crlf, int rows, const std::string& label,
                  std::uint64_t walk_seed) {
  PagingRun run(content, crlf, rows, label);
  const int page = rows - 2;
  const int last_top = std::max(0, run.line_count() - page);
  if (!run.agrees("start-up")) return;

  if (!run.sweep(Key::PgDn, "paging forward")) return;
  EXPECT_EQ(run.model().top(), last_top) << label;
  if (!run.sweep(Key::PgUp, "paging back")) return;
  EXPECT_EQ(run.model().top(), 0) << label;

  if (!run.press(Key::End, "from the first page")) return;
  if (!run.press(Key::Home, "from the last page")) return;
  if (!run.press(Key::Home, "on the first page")) return;

  if (!run.repeat(Key::Down, 150, "from the first page")) return;
  if (!run.repeat(Key::Up, 150, "back to the first page")) return;
  if (!run.press(Key::End, "after scrolling")) return;
  if (!run.repeat(Key::Up, 150, "from the last page")) return;
  if (!run.repeat(Key::Down, 150, "back to the last page")) return;

  run.random_walk(walk_seed, 200);
}

const int kHeights[] = {24, 25, 43, 50};

TEST(PagingProperty, RandomFilesShowEveryLineInOrderAndScrollByLines) {
  const FileCase cases[] = {
      {1, 0, false, false, false},    {2, 700, false, false, false},
      {3, 3000, true, false, false},  {4, 10239, false, false, false},
      {5, 10240, true, false, false}, {6, 10241, false, false, false},
      {7, 12345, true, false, true},  {8, 15359, false, false, false},
      {9, 15360, true, false, true},  {10, 15361, false, false, false},
      {11, 20480, true, false, true}, {12, 51200, false, true, false},
      {13, 51201, true, true, true},  {14, 123456, false, true, false},
      {15, 250000, true, true, true}, {16, 307200, false, true, false},
  };
  for (const FileCase& c : cases) {
    const Generated file = generate(c);
    ASSERT_EQ(static_cast<std::int64_t>(file.content.size()), c.size) << "seed " << c.seed;
    if (c.split_pairs) {
      ASSERT_FALSE(file.split_crs.empty()) << "seed " << c.seed;
      for (const std::int64_t cr : file.split_crs) {
        ASSERT_EQ(file.content.substr(std::size_t(cr), 2), "\r\n")
            << "seed " << c.seed << ", offset " << cr;
      }
    }
    for (const int rows : kHeights) {
      check_paging(file.content, c.crlf, rows, describe(c, rows),
                   c.seed * 100 + std::uint64_t(rows));
      if (HasFailure()) return;
    }
  }
}

// ---- files built to sit on the window's edges ------------------------------

// `count` lines of text whose bytes, with their line ends, add up to `total`.
std::string lines_totalling(int count, int total, const std::string& eol, std::uint64_t seed) {
  Rng r(seed);
  const int each = total / count;
  std::string out;
  for (int i = 0; i < count; ++i) {
    const int bytes = i + 1 < count ? each : total - each * (count - 1);
    for (int j = 0; j < bytes - static_cast<int>(eol.size()); ++j) out += text_byte(r);
    out += eol;
  }
  return out;
}

// On a 25-row screen the first page is 23 lines ending exactly at byte 10240:
// the file goes on and can be paged to its end. On 43 and 50 rows the first
// page is longer than the window, so painting it slides the window on.
TEST(PagingEdges, FirstPageEndingAtOrBeyondTheWindowsEnd) {
  for (const bool crlf : {false, true}) {
    const std::string eol = crlf ? "\r\n" : "\n";
    FileCase tail{crlf ? 101u : 100u, 30000, crlf, false, false};
    const std::string content = lines_totalling(23, 10240, eol, tail.seed) + generate(tail).content;
    for (const int rows : kHeights) {
      const std::string label = std::string("first page of 23 lines ending at byte 10240, ") +
                                (crlf ? "CR LF, " : "LF, ") + std::to_string(rows) + " rows";
      check_paging(content, crlf, rows, label, tail.seed + std::uint64_t(rows));
      if (HasFailure()) return;
    }
  }
}

}  // namespace
