// Output caught without a file: a pipe whose reading end a thread of its own
// empties while the other end is written to. A memory file's writes count
// against a file-size limit (ulimit -f), a pipe's do not; and a pipe alone
// holds only so much before its writer would wait for a reader that is the
// same thread. Nothing here talks to the terminal library.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <mutex>
#include <string>

namespace kit {

class DrainedPipe {
 public:
  // What the pipe asks of the system and the allocator, replaceable so that
  // a test can make either fail.
  struct Seams {
    // pthread_create().
    int (*start_thread)(pthread_t* thread, const pthread_attr_t* attr, void* (*run)(void*),
                        void* arg);
    // Appends count bytes to *into; throws std::bad_alloc without memory.
    void (*keep)(std::string* into, const char* bytes, std::size_t count);
  };
  static const Seams kSystemSeams;

  explicit DrainedPipe(const Seams& seams = kSystemSeams) : seams_(seams) {}
  // The thread stopped and the pipe closed, whatever still holds a write end.
  ~DrainedPipe();
  DrainedPipe(const DrainedPipe&) = delete;
  DrainedPipe& operator=(const DrainedPipe&) = delete;

  // A capture begins: the pipe's write end (blocking), which stays this
  // object's (the caller may dup2 it, and closes nothing), or -1 when no
  // pipe or thread could be had (nothing begun then). The pipe and its
  // thread are made at the first open() and serve every capture after it.
  int open();
  // The capture ends: everything written to the write end before this call
  // appended to out, without waiting for any write end to close. False when
  // there was no memory to keep all of it (what was kept is appended).
  bool take(std::string* out);
  // Between open() and take().
  bool is_open() const { return capturing_; }

 private:
  static void* drain(void* self);
  bool start();
  void stop();
  void read_what_is_there();

  Seams seams_;
  bool started_ = false;    // the pipe and the thread exist
  bool capturing_ = false;  // between open() and take()
  pthread_t thread_{};
  int read_end_ = -1;   // non-blocking; read by the thread, and by take()
  int write_end_ = -1;  // blocking, as a writer's stdio expects
  // The thread's own stop: its write end closed ends the thread's wait,
  // whoever else still holds the pipe's write end.
  int stop_read_end_ = -1;
  int stop_write_end_ = -1;
  // Held while the pipe is read and what came through is kept, so that the
  // thread's reads and take()'s keep their order.
  std::mutex lock_;
  std::string caught_;    // what this capture caught so far
  bool complete_ = true;  // all that this capture read was kept
};

}  // namespace kit
