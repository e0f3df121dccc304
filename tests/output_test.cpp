// The output to a terminal that does not read, in process: a full pipe is
// the stalled terminal. A write waits for room or for an ending signal,
// whichever comes, and once the terminal is being given up nothing waits.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <string>
#include <thread>

#include "kit/backend/output.h"

namespace {

// ---- a stalled terminal ----------------------------------------------------

// A pipe of one page, filled: nothing more goes in until its read end is
// read. The write end is non-blocking as the output's own description of a
// terminal is, or blocking as fd 1 is.
struct FullPipe {
  int read_end = -1;
  int write_end = -1;
  std::size_t held = 0;  // bytes put in to fill it

  explicit FullPipe(bool blocking) {
    int fds[2];
    if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) return;
    read_end = fds[0];
    write_end = fds[1];
    fcntl(write_end, F_SETPIPE_SZ, 4096);
    const std::string block(4096, 'f');
    for (;;) {
      const ssize_t n = ::write(write_end, block.data(), block.size());
      if (n <= 0) break;
      held += static_cast<std::size_t>(n);
    }
    if (blocking) fcntl(write_end, F_SETFL, fcntl(write_end, F_GETFL) & ~O_NONBLOCK);
  }
  ~FullPipe() {
    if (read_end >= 0) ::close(read_end);
  }
  FullPipe(const FullPipe&) = delete;
  FullPipe& operator=(const FullPipe&) = delete;

  // Everything in it now, read without waiting.
  std::string read_all() const {
    fcntl(read_end, F_SETFL, fcntl(read_end, F_GETFL) | O_NONBLOCK);
    std::string all;
    char chunk[4096];
    ssize_t n;
    while ((n = ::read(read_end, chunk, sizeof chunk)) > 0) all.append(chunk, n);
    return all;
  }
};

// A pipe standing for the signal machinery's wake-up end: readable once an
// ending signal has come.
struct WakePipe {
  int fds[2] = {-1, -1};
  WakePipe() { EXPECT_EQ(pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0); }
  ~WakePipe() {
    ::close(fds[0]);
    ::close(fds[1]);
  }
  WakePipe(const WakePipe&) = delete;
  WakePipe& operator=(const WakePipe&) = delete;
  void wake() const { EXPECT_EQ(::write(fds[1], "\x0f", 1), 1); }
};

// ---- the ending signal as the output sees it ---------------------------------

// The ending signal the test says has come (0: none), and the wake-up end it
// makes readable when it comes; the ending throws it, standing for the real
// terminal's, which does not return.
std::atomic<int> g_pending{0};
const WakePipe* g_wake = nullptr;
// How many times the output has asked; the signal comes right after the
// answer to look g_arrive_after_look (0: never), which still says "none":
// it is then past that look, and where that look was the last before a wait,
// only the wake-up end can tell the output of it.
std::atomic<int> g_looks{0};
int g_arrive_after_look = 0;

struct Ended {
  int signo;
};

int read_pending() {
  const int now = g_pending.load();
  if (++g_looks == g_arrive_after_look) {
    g_pending = SIGTERM;
    g_wake->wake();
  }
  return now;
}

void end_by_throwing(void*, int signo) { throw Ended{signo}; }

class OutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_ending();
    g_wake = &wake_;
    pipe_action_ = signal(SIGPIPE, SIG_IGN);  // a gone terminal answers EPIPE
  }
  void TearDown() override {
    g_wake = nullptr;
    signal(SIGPIPE, pipe_action_);
  }
  // No signal has come, none is to come.
  static void reset_ending() {
    g_pending = 0;
    g_looks = 0;
    g_arrive_after_look = 0;
  }
  kit::OutputEnding ending() const {
    return kit::OutputEnding{end_by_throwing, nullptr, wake_.fds[0], read_pending};
  }
  WakePipe wake_;
  sighandler_t pipe_action_ = SIG_DFL;
};

// ---- waiting for room ----------------------------------------------------------

// Each writes through a terminal that takes nothing until a reader empties
// it: every byte arrives, in order, after any number of waits.
TEST_F(OutputTest, EveryByteArrivesOnceTheTerminalReadsAgain) {
  const std::size_t sizes[] = {1, 4095, 4096, 4097, 1 << 20};
  for (const std::size_t size : sizes) {
    SCOPED_TRACE(size);
    FullPipe pipe(false);
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + i % 26);
    std::string read;
    std::thread reader([&] {
      fcntl(pipe.read_end, F_SETFL, fcntl(pipe.read_end, F_GETFL) & ~O_NONBLOCK);
      char chunk[4096];
      ssize_t n;
      while ((n = ::read(pipe.read_end, chunk, sizeof chunk)) > 0) read.append(chunk, n);
    });
    {
      kit::TerminalOutput output;
      output.open(pipe.write_end, ending());
      output.write(bytes.data(), bytes.size());
    }  // closed: the reader's last read answers 0
    reader.join();
    EXPECT_EQ(read, std::string(pipe.held, 'f') + bytes);
  }
}

// An ending signal ends the wait, whenever it comes: before the write,
// just after either of the output's looks for one before it waits (before
// the write and after the write that did not fit: after the second only the
// wake-up end tells of it, and a wait on the terminal alone would last for
// ever), or from another thread while the output waits.
TEST_F(OutputTest, AnEndingSignalEndsTheWaitForAStalledTerminal) {
  struct Case {
    int before;      // the signal that came before the write, or 0
    int after_look;  // the look it comes just after, or 0
    bool threaded;   // it comes from another thread (SIGINT)
    int ended_by;
  };
  const Case cases[] = {
      {SIGHUP, 0, false, SIGHUP},
      {0, 1, false, SIGTERM},
      {0, 2, false, SIGTERM},
      {0, 0, true, SIGINT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.before << " " << c.after_look << " " << c.threaded);
    reset_ending();
    FullPipe pipe(false);
    kit::TerminalOutput output;
    output.open(pipe.write_end, ending());
    if (c.before != 0) {
      g_pending = c.before;
      wake_.wake();
    }
    g_arrive_after_look = c.after_look;
    std::thread signaller;
    if (c.threaded) {
      signaller = std::thread([this] {
        g_pending = SIGINT;
        wake_.wake();
      });
    }
    int ended_by = 0;
    try {
      output.write("\x1b[H", 3);
    } catch (const Ended& ended) {
      ended_by = ended.signo;
    }
    if (signaller.joinable()) signaller.join();
    EXPECT_EQ(ended_by, c.ended_by);
    EXPECT_EQ(pipe.read_all(), std::string(pipe.held, 'f'));
    // The wake-up end is the test's to empty.
    char drop[16];
    while (::read(wake_.fds[0], drop, sizeof drop) > 0) {
    }
  }
}

// A terminal gone (no reader) is not waited for.
TEST_F(OutputTest, AGoneTerminalIsNotWaitedFor) {
  FullPipe pipe(false);
  ::close(pipe.read_end);
  pipe.read_end = -1;
  kit::TerminalOutput output;
  output.open(pipe.write_end, ending());
  output.write("x", 1);
  EXPECT_EQ(g_pending.load(), 0);
}

// ---- giving up -------------------------------------------------------------------

// Giving up, nothing waits: what fits goes, the rest is dropped, and the
// ending is not asked for again (it is under way).
TEST_F(OutputTest, GivingUpWritesOnlyWhatFits) {
  struct Case {
    std::size_t room;   // bytes read out of the full pipe before the write
    std::size_t count;  // bytes written
  };
  // A pipe takes bytes again only once its page is read whole, and a write
  // of up to PIPE_BUF bytes goes whole or not at all; more than that goes as
  // far as it fits.
  struct Expected {
    Case c;
    std::size_t arrives;
  };
  const Expected cases[] = {{{0, 10}, 0}, {{0, 8192}, 0}, {{4096, 100}, 100}, {{4096, 8192}, 4096}};
  for (const Expected& e : cases) {
    const Case& c = e.c;
    SCOPED_TRACE(testing::Message() << c.room << " " << c.count);
    FullPipe pipe(false);
    std::string taken(c.room, '\0');
    if (c.room > 0) {
      ASSERT_EQ(::read(pipe.read_end, taken.data(), c.room), ssize_t(c.room));
    }
    g_pending = SIGTERM;  // the ending that gives the terminal up
    kit::TerminalOutput output;
    output.open(pipe.write_end, ending());
    output.give_up_waiting();
    const std::string bytes(c.count, 'g');
    output.write(bytes.data(), bytes.size());
    const std::string left(pipe.held - c.room, 'f');
    EXPECT_EQ(pipe.read_all(), left + bytes.substr(0, e.arrives));
  }
}

// On a blocking descriptor (fd 1, where the terminal cannot be opened again)
// a give-back write that does not fit waits until a signal cuts it short;
// then it is made once more at most, not again for every signal that comes.
extern "C" void note_nothing(int) {}

TEST_F(OutputTest, GivingUpOnABlockingTerminalTriesTwiceAtMost) {
  struct sigaction quiet = {};
  struct sigaction before = {};
  quiet.sa_handler = note_nothing;
  sigemptyset(&quiet.sa_mask);
  quiet.sa_flags = 0;  // as the ending signals have it: no write restarted
  sigaction(SIGUSR2, &quiet, &before);
  FullPipe pipe(true);
  kit::TerminalOutput output;
  output.open(pipe.write_end, ending());
  output.give_up_waiting();
  std::atomic<bool> done{false};
  const pthread_t writer = pthread_self();
  // Signals keep coming until the write is over: a write retried after
  // each would never end.
  std::thread interrupter([&] {
    while (!done) {
      pthread_kill(writer, SIGUSR2);
      usleep(1000);
    }
  });
  output.write("\x1b[?1049l", 8);
  done = true;
  interrupter.join();
  sigaction(SIGUSR2, &before, nullptr);
  EXPECT_EQ(pipe.read_all(), std::string(pipe.held, 'f'));
}

}  // namespace
