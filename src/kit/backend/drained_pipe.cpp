// A pipe emptied by a thread of its own while it is written to.
#include "kit/backend/drained_pipe.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <new>

namespace kit {

namespace {

// Enough for the thread's one loop and a chunk of what it reads, with room
// for the sanitizers' own use.
constexpr std::size_t kThreadStack = 256 * 1024;

}  // namespace

DrainedPipe::~DrainedPipe() {
  if (!running_) return;
  std::string dropped;
  take(&dropped);
}

int DrainedPipe::open() {
  if (running_) return -1;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  read_end_ = fds[0];
  caught_.clear();
  complete_ = true;
  // Signals stay with the thread that handles them: the new one blocks all.
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  pthread_attr_t attr;
  bool started = pthread_attr_init(&attr) == 0;
  if (started) {
    pthread_attr_setstacksize(&attr, kThreadStack);
    started = pthread_create(&thread_, &attr, drain, this) == 0;
    pthread_attr_destroy(&attr);
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (!started) {
    ::close(fds[0]);
    ::close(fds[1]);
    read_end_ = -1;
    return -1;
  }
  running_ = true;
  return fds[1];
}

bool DrainedPipe::take(std::string* out) {
  if (!running_) return true;
  pthread_join(thread_, nullptr);
  running_ = false;
  ::close(read_end_);
  read_end_ = -1;
  bool kept = complete_;
  try {
    out->append(caught_);
  } catch (const std::bad_alloc&) {
    kept = false;
  }
  caught_.clear();
  return kept;
}

// Reads until every write end is closed. What finds no memory is read all
// the same, so that the writer never waits, and dropped.
void* DrainedPipe::drain(void* self) {
  DrainedPipe& pipe = *static_cast<DrainedPipe*>(self);
  char chunk[4096];
  for (;;) {
    const ssize_t n = ::read(pipe.read_end_, chunk, sizeof chunk);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (!pipe.complete_) continue;
    try {
      pipe.caught_.append(chunk, static_cast<std::size_t>(n));
    } catch (const std::bad_alloc&) {
      pipe.complete_ = false;
    }
  }
  return nullptr;
}

}  // namespace kit
