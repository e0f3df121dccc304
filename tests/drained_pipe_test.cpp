// The pipe that catches ncurses' output under a file-size limit, in process:
// what is written comes back whole and in order however large, capture after
// capture on the one thread; a write end left open does not hold take(); a
// thread that cannot start and memory that runs out are answered as the
// renderer expects.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <new>
#include <string>

#include "kit/backend/drained_pipe.h"

namespace {

using kit::DrainedPipe;

// Bytes that show where they were cut or reordered.
std::string make_bytes(std::size_t size, char salt) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(salt + i % 61);
  return bytes;
}

void write_all(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    ASSERT_GT(n, 0) << errno;
    done += static_cast<std::size_t>(n);
  }
}

// ---- what comes through ------------------------------------------------------

// Writes larger than the pipe holds are drained while they are made (the
// writer would wait for ever otherwise), and every capture gets its own
// bytes, from the same pipe and thread.
TEST(DrainedPipe, CatchesEveryWriteWholeCaptureAfterCapture) {
  const std::size_t sizes[] = {0, 1, 4096, 65536, 65537, 3 << 20, 17};
  DrainedPipe pipe;
  int first_end = -1;
  for (std::size_t i = 0; i < std::size(sizes); ++i) {
    SCOPED_TRACE(sizes[i]);
    const int write_end = pipe.open();
    ASSERT_GE(write_end, 0);
    if (i == 0) first_end = write_end;
    EXPECT_EQ(write_end, first_end);  // one pipe for every capture
    EXPECT_TRUE(pipe.is_open());
    const std::string bytes = make_bytes(sizes[i], static_cast<char>('!' + i));
    // In pieces, as stdio writes them.
    for (std::size_t at = 0; at < bytes.size(); at += 5000)
      write_all(write_end, bytes.substr(at, 5000));
    std::string out = "kept:";
    EXPECT_TRUE(pipe.take(&out));
    EXPECT_FALSE(pipe.is_open());
    EXPECT_EQ(out, "kept:" + bytes);
  }
}

// The write end stays open between captures (it is the pipe's own, and a
// copy of it may be left on fd 1 or elsewhere): take() answers all the same.
TEST(DrainedPipe, TakeDoesNotWaitForTheWriteEndToClose) {
  DrainedPipe pipe;
  const int write_end = pipe.open();
  ASSERT_GE(write_end, 0);
  const int leaked = dup(write_end);
  write_all(leaked, "through a copy");
  std::string out;
  EXPECT_TRUE(pipe.take(&out));
  EXPECT_EQ(out, "through a copy");
  ::close(leaked);
}

// ---- failures ------------------------------------------------------------------

// A thread that cannot start: no capture (ncurses then writes to the
// terminal itself this once), and the next open() tries again.
int g_refusals = 0;
int refuse_to_start(pthread_t* thread, const pthread_attr_t* attr, void* (*run)(void*), void* arg) {
  if (g_refusals > 0) {
    --g_refusals;
    return EAGAIN;
  }
  return pthread_create(thread, attr, run, arg);
}

TEST(DrainedPipe, AThreadThatCannotStartCapturesNothingUntilOneCan) {
  g_refusals = 2;
  DrainedPipe pipe(DrainedPipe::Seams{refuse_to_start, DrainedPipe::kSystemSeams.keep});
  EXPECT_EQ(pipe.open(), -1);
  EXPECT_FALSE(pipe.is_open());
  std::string out = "untouched";
  EXPECT_TRUE(pipe.take(&out));
  EXPECT_EQ(out, "untouched");
  EXPECT_EQ(pipe.open(), -1);
  const int write_end = pipe.open();
  ASSERT_GE(write_end, 0);
  write_all(write_end, "at last");
  EXPECT_TRUE(pipe.take(&out));
  EXPECT_EQ(out, "untouchedat last");
}

// Memory that runs out after `budget` bytes kept, in the thread's keeping or
// in take()'s: what was kept comes back, take() says that some was lost, the
// writer is never held (the pipe is read all the same), and the next
// capture is whole again.
std::size_t g_budget = 0;
void keep_within_budget(std::string* into, const char* bytes, std::size_t count) {
  if (count > g_budget) throw std::bad_alloc();
  g_budget -= count;
  into->append(bytes, count);
}

TEST(DrainedPipe, MemoryThatRunsOutLosesTheRestAndSaysSo) {
  struct Case {
    std::size_t written;
    std::size_t budget;
    bool kept;
  };
  const Case cases[] = {
      {0, 0, true},            // nothing to keep
      {100, 0, false},         // nothing kept at all
      {1 << 20, 4096, false},  // far more than the pipe holds, most lost
      {1000, 1 << 30, true},   // enough
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.written << " " << c.budget);
    DrainedPipe pipe(DrainedPipe::Seams{pthread_create, keep_within_budget});
    g_budget = c.budget;
    const int write_end = pipe.open();
    ASSERT_GE(write_end, 0);
    const std::string bytes = make_bytes(c.written, 'a');
    write_all(write_end, bytes);
    std::string out;
    EXPECT_EQ(pipe.take(&out), c.kept);
    // What was kept is a prefix of what was written, and within the budget
    // (every byte is kept twice: by the drain, then by take()).
    EXPECT_EQ(bytes.compare(0, out.size(), out), 0);
    EXPECT_LE(out.size(), c.budget);
    if (c.kept) {
      EXPECT_EQ(out, bytes);
    }
    // The next capture, with memory again.
    g_budget = 1 << 30;
    ASSERT_EQ(pipe.open(), write_end);
    write_all(write_end, "whole");
    out.clear();
    EXPECT_TRUE(pipe.take(&out));
    EXPECT_EQ(out, "whole");
  }
}

}  // namespace
