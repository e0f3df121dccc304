// Whatever the name points at: things that are not regular files are
// refused without a hang, a symlink to a file is viewed, a sparse file of
// several GiB is viewed at both ends, and no file is ever changed.
#include <fcntl.h>
#include <signal.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "filewin/filewin.h"
#include "viewer_harness.h"

namespace {

bool screen_has(const Viewer& v, const std::string& text) {
  return v.screen().find(text) != std::string::npos;
}

// The open-failure box for this name, waiting; with a key to dismiss it,
// status 1. (The box's wait cannot be resumed once the harness has seen the
// program idle, so the key comes before start-up the second time.)
bool boxed(const std::string& name) {
  Viewer v(25);
  v.start({name});
  return !v.ended() && screen_has(v, "Unable to Open the file") && screen_has(v, "'" + name + "'");
}

int status_after_a_key(const std::string& name) {
  Viewer v(25);
  v.term.feed("x");
  v.start({name});
  return v.ended() ? v.status() : -1;
}

void expect_refused(const std::string& name) {
  EXPECT_TRUE(boxed(name));
  EXPECT_EQ(status_after_a_key(name), 1);
}

// ---- names that are not regular files -------------------------------------------

TEST(OddNames, NotRegularFilesGetTheOpenFailureBox) {
  TempFile file("text\n");
  const std::string fifo = file.dir() + "/fifo";
  const std::string dangling = file.dir() + "/dangling";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(symlink((file.dir() + "/nowhere").c_str(), dangling.c_str()), 0);
  // A FIFO with no writer would block a plain open for ever; so would
  // reading /dev/zero to its end.
  for (const std::string& name :
       {file.dir(), fifo, std::string("/dev/zero"), std::string("/dev/null"), dangling}) {
    SCOPED_TRACE(name);
    expect_refused(name);
  }
  unlink(fifo.c_str());
  unlink(dangling.c_str());
}

// Run as root, which reads any file, the test drops to another user in a
// child process; the child's exit status carries the verdict.
TEST(OddNames, FileWithoutReadPermissionGetsTheOpenFailureBox) {
  TempFile file("secret\n");
  ASSERT_EQ(chmod(file.path().c_str(), 0), 0);
  if (geteuid() != 0) {
    expect_refused(file.path());
    return;
  }
  ASSERT_EQ(chmod(file.dir().c_str(), 0755), 0);  // only the file refuses
  const uid_t nobody = 65534;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (setgid(nobody) != 0 || setuid(nobody) != 0) _exit(77);
    if (access(file.path().c_str(), R_OK) == 0) _exit(78);  // still allowed
    _exit(boxed(file.path()) && status_after_a_key(file.path()) == 1 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77 || WEXITSTATUS(status) == 78) {
    GTEST_SKIP() << "cannot become a user without read access here";
  }
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the unreadable file was not refused";
}

TEST(OddNames, SymlinkToARegularFileIsViewed) {
  TempFile file("through a link\nsecond\n");
  const std::string link = file.dir() + "/link";
  ASSERT_EQ(symlink(file.path().c_str(), link.c_str()), 0);
  Viewer v(25);
  v.start({link});
  ASSERT_FALSE(v.ended());
  EXPECT_EQ(v.page()[0], shown_form("through a link"));
  EXPECT_EQ(v.page()[1], shown_form("second"));
  EXPECT_NE(v.term.row_text(0).find(link), std::string::npos);
  unlink(link.c_str());
}

// ---- a sparse file past 4 GiB ------------------------------------------------------

std::string numbered(const std::string& tag, int first, int count) {
  std::string text;
  for (int i = first; i < first + count; ++i) text += tag + " " + std::to_string(i) + "\n";
  return text;
}

// Text at the start and at the end of a 5 GiB file whose middle is a hole of
// NUL bytes. Only the ends are visited: paging through the hole would read
// gigabytes.
TEST(SparseFile, FiveGibViewedAtBothEnds) {
  constexpr std::int64_t kSize = std::int64_t{5} << 30;
  const std::string head = numbered("head", 0, 40);
  const std::string tail = numbered("tail", 0, 100);
  TempFile file(head);
  {
    const int fd = open(file.path().c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, kSize), 0);
    const off_t at = kSize - static_cast<off_t>(tail.size());
    ASSERT_EQ(pwrite(fd, tail.data(), tail.size(), at), static_cast<ssize_t>(tail.size()));
    close(fd);
  }
  const std::int64_t tail_start = kSize - static_cast<std::int64_t>(tail.size());
  auto offset_of_tail_line = [&](int i) {
    return tail_start + static_cast<std::int64_t>(numbered("tail", 0, i).size());
  };
  auto expect_page = [](const Viewer& v, const std::string& tag, int first) {
    const std::vector<std::string> page = v.page();
    for (int r = 0; r < 23; ++r) {
      EXPECT_EQ(page[static_cast<std::size_t>(r)],
                shown_form(tag + " " + std::to_string(first + r)))
          << "row " << r + 1;
    }
  };

  Viewer v(25);
  v.start({file.path()});
  ASSERT_FALSE(v.ended());
  expect_page(v, "head", 0);
  EXPECT_EQ(view.file_size, kSize);
  EXPECT_EQ(view.last_page_offset, offset_of_tail_line(77));  // the last 23 lines

  v.type(keys::END);
  expect_page(v, "tail", 77);
  EXPECT_EQ(view.buffer_end_offset, kSize);
  EXPECT_EQ(view.view_state, FILE_END);

  v.type(keys::UP);
  expect_page(v, "tail", 76);
  v.type(keys::PGUP);
  expect_page(v, "tail", 53);
  v.type(keys::PGUP);
  expect_page(v, "tail", 30);
  EXPECT_EQ(view.buffer_end_offset, kSize);  // all of it in the tail block
  EXPECT_EQ(view.buffer_end_offset - view.buffer_fill + view.cursor, offset_of_tail_line(53));

  v.type(keys::HOME);
  expect_page(v, "head", 0);
  EXPECT_EQ(view.view_state, FILE_START);
  EXPECT_EQ(view.buffer_end_offset, WINDOW_SIZE);
}

// ---- an ending signal in the middle of a long scan --------------------------------

struct LongScanCase {
  const char* name;
  std::string content;
  std::vector<std::string> keys;  // typed after start-up; none: start-up scans
};
void PrintTo(const LongScanCase& c, std::ostream* out) { *out << c.name; }

// A line of 2 MB of NUL bytes takes some 400 slides to pass over. A signal
// that arrives halfway ends the program at the very next slide, the terminal
// given back; one that arrives after the scan changes nothing.
class LongScan : public ::testing::TestWithParam<LongScanCase> {};

TEST_P(LongScan, AnEndingSignalEndsItAtTheNextSlide) {
  const LongScanCase& lc = GetParam();
  TempFile file(lc.content);
  auto run = [&](Viewer& v) {
    v.start({file.path()});
    for (const std::string& key : lc.keys) v.type(key);
  };
  int before_scan = 0;
  int after_scan = 0;
  std::string screen;
  {
    Viewer v(25);
    v.start({file.path()});
    if (!lc.keys.empty()) before_scan = v.term.signal_checks();
    for (const std::string& key : lc.keys) v.type(key);
    after_scan = v.term.signal_checks();
    ASSERT_FALSE(v.ended());
    screen = v.screen();
  }
  ASSERT_GT(after_scan - before_scan, 300) << "the scan is not long: " << before_scan;

  const int halfway = before_scan + (after_scan - before_scan) / 2;
  for (const int arrival : {before_scan, halfway, after_scan - 1, after_scan}) {
    SCOPED_TRACE("signal after " + std::to_string(arrival) + " checks");
    Viewer v(25);
    v.term.pending_signal = SIGTERM;
    v.term.signal_after_checks = arrival;
    run(v);
    if (arrival == after_scan) {
      EXPECT_FALSE(v.ended());
      EXPECT_EQ(v.screen(), screen);  // the scan found what it found without
      continue;
    }
    ASSERT_TRUE(v.ended());
    EXPECT_EQ(v.signal(), SIGTERM);
    EXPECT_TRUE(v.term.was_closed());
    EXPECT_EQ(v.term.signal_checks(), arrival + 1) << "went on after the signal";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Scans, LongScan,
    ::testing::Values(LongScanCase{"FirstPage", std::string(2 << 20, '\0') + "\nafter\n", {}},
                      LongScanCase{"PageDown",
                                   numbered("head", 0, 30) + std::string(2 << 20, '\0') + "\n" +
                                       numbered("tail", 0, 30),
                                   {keys::PGDN}},
                      LongScanCase{"LineUpFromTheEnd",
                                   numbered("head", 0, 30) + std::string(2 << 20, '\0') + "\n" +
                                       numbered("tail", 0, 2),
                                   {keys::END, keys::UP, keys::PGUP}}),
    [](const auto& tp) { return std::string(tp.param.name); });

// ---- the file is never changed -------------------------------------------------------

TEST(ReadOnly, SessionLeavesBytesAndTimesAsTheyWere) {
  std::string text;
  for (int i = 0; i < 3000; ++i)
    text += "row " + std::to_string(i) + "\t" + std::string(i % 90, 'x') + "\r\n";
  TempFile file(text);
  // Times in the past, so that a write during the session could not leave
  // them looking the same.
  const struct timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, file.path().c_str(), past, 0), 0);
  struct stat before = {};
  ASSERT_EQ(stat(file.path().c_str(), &before), 0);

  Viewer v(25);
  v.start({file.path(), "14", "1", "15"});
  ASSERT_FALSE(v.ended());
  for (const std::string& key :
       {keys::PGDN, keys::DOWN, keys::END, keys::UP, keys::PGUP, keys::HOME,
        std::string("\x1b[<0;10;20M\x1b[<0;10;20m"), std::string("\x1b[<65;10;5M"), keys::PGDN}) {
    v.type(key);
  }
  v.type(keys::ESC);
  ASSERT_TRUE(v.ended());
  EXPECT_EQ(v.status(), 0);

  struct stat after = {};
  ASSERT_EQ(stat(file.path().c_str(), &after), 0);
  EXPECT_EQ(after.st_size, before.st_size);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(after.st_ctim.tv_sec, before.st_ctim.tv_sec);
  EXPECT_EQ(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec);
  std::ifstream in(file.path(), std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  EXPECT_EQ(bytes.str(), text);
}

}  // namespace
