// A pipe emptied by a thread of its own while it is written to.
#include "kit/backend/drained_pipe.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <new>

namespace kit {

namespace {

// Enough for the thread's one loop and a chunk of what it reads, with room
// for the sanitizers' own use.
constexpr std::size_t kThreadStack = 256 * 1024;

void append_bytes(std::string* into, const char* bytes, std::size_t count) {
  into->append(bytes, count);
}

}  // namespace

const DrainedPipe::Seams DrainedPipe::kSystemSeams = {pthread_create, append_bytes};

DrainedPipe::~DrainedPipe() { stop(); }

// The pipe, the thread's stop pipe and the thread; nothing of them left when
// any fails.
bool DrainedPipe::start() {
  int data[2];
  if (pipe2(data, O_CLOEXEC) != 0) return false;
  int halt[2];
  if (pipe2(halt, O_CLOEXEC) != 0) {
    ::close(data[0]);
    ::close(data[1]);
    return false;
  }
  fcntl(data[0], F_SETFL, fcntl(data[0], F_GETFL) | O_NONBLOCK);
  read_end_ = data[0];
  write_end_ = data[1];
  stop_read_end_ = halt[0];
  stop_write_end_ = halt[1];
  // Signals stay with the thread that handles them: the new one blocks all.
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  pthread_attr_t attr;
  started_ = pthread_attr_init(&attr) == 0;
  if (started_) {
    pthread_attr_setstacksize(&attr, kThreadStack);
    started_ = seams_.start_thread(&thread_, &attr, drain, this) == 0;
    pthread_attr_destroy(&attr);
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (!started_) {
    for (const int fd : {read_end_, write_end_, stop_read_end_, stop_write_end_}) ::close(fd);
    read_end_ = write_end_ = stop_read_end_ = stop_write_end_ = -1;
  }
  return started_;
}

void DrainedPipe::stop() {
  if (!started_) return;
  ::close(stop_write_end_);
  pthread_join(thread_, nullptr);
  for (const int fd : {read_end_, write_end_, stop_read_end_}) ::close(fd);
  read_end_ = write_end_ = stop_read_end_ = stop_write_end_ = -1;
  started_ = false;
  capturing_ = false;
}

int DrainedPipe::open() {
  if (capturing_) return -1;
  if (!started_ && !start()) return -1;
  const std::lock_guard<std::mutex> hold(lock_);
  caught_.clear();
  complete_ = true;
  capturing_ = true;
  return write_end_;
}

// Every write to the pipe has returned by now (the writer is the caller), so
// what the thread has not read yet is all in the pipe: read here to its end.
bool DrainedPipe::take(std::string* out) {
  if (!capturing_) return true;
  capturing_ = false;
  const std::lock_guard<std::mutex> hold(lock_);
  read_what_is_there();
  bool kept = complete_;
  try {
    seams_.keep(out, caught_.data(), caught_.size());
  } catch (const std::bad_alloc&) {
    kept = false;
  }
  caught_.clear();
  return kept;
}

// What the pipe holds now, kept; with lock_ held. What finds no memory is
// read all the same, so that the writer never waits, and dropped.
void DrainedPipe::read_what_is_there() {
  char chunk[4096];
  for (;;) {
    const ssize_t n = ::read(read_end_, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    if (!complete_) continue;
    try {
      seams_.keep(&caught_, chunk, static_cast<std::size_t>(n));
    } catch (const std::bad_alloc&) {
      complete_ = false;
    }
  }
}

// Reads whenever the pipe has something, until the stop pipe's write end is
// closed.
void* DrainedPipe::drain(void* self) {
  DrainedPipe& pipe = *static_cast<DrainedPipe*>(self);
  for (;;) {
    pollfd fds[2] = {{pipe.read_end_, POLLIN, 0}, {pipe.stop_read_end_, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return nullptr;
    }
    if (fds[1].revents != 0) return nullptr;
    if (fds[0].revents != 0) {
      const std::lock_guard<std::mutex> hold(pipe.lock_);
      pipe.read_what_is_there();
    }
  }
}

}  // namespace kit
