// The harness itself: a session that cannot be set up gives back what it
// took, so that a test that meets a full descriptor table does not leave the
// rest of the suite with fewer.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <stdexcept>
#include <string>

#include "e2e_support.h"
#include "pty_harness.h"

namespace e2e {
namespace {

int count_open_descriptors() {
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  int n = 0;
  while (readdir(dir) != nullptr) ++n;
  closedir(dir);
  return n - 3;  // ".", ".." and the directory's own descriptor
}

// Each limit lets the set-up take a few more descriptors before one is
// refused: the emulator, the pty opened to learn its modes, the pipes, the
// pty of the program. Whichever step fails, nothing stays open.
TEST(Harness, ASessionThatCannotStartGivesBackWhatItTook) {
  TempDir dir;
  dir.write("a.txt", "a\n");
  struct rlimit before = {};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
  const int open_now = count_open_descriptors();
  ASSERT_GT(open_now, 0);
  int refused = 0;
  for (int spare = 0; spare <= 8; ++spare) {
    // The lowest free descriptor is the count of those open while they are
    // numbered from 0 without gaps: a limit of that plus spare leaves spare.
    struct rlimit tight = before;
    tight.rlim_cur = static_cast<rlim_t>(open_now + spare);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    bool threw = false;
    try {
      SpawnOptions options = make_options(25, 80, dir);
      options.stdout_pipe = true;
      PtySession s(make_args({"a.txt"}), options);
    } catch (const std::runtime_error&) {
      threw = true;
    }
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &before), 0);
    if (threw) ++refused;
    EXPECT_EQ(count_open_descriptors(), open_now) << "with " << spare << " descriptors to spare";
  }
  EXPECT_GT(refused, 0) << "no limit made the set-up fail";
}

}  // namespace
}  // namespace e2e
