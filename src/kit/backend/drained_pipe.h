// Output caught without a file: a pipe whose reading end a thread of its own
// empties while the other end is written to. A memory file's writes count
// against a file-size limit (ulimit -f), a pipe's do not; and a pipe alone
// holds only so much before its writer would wait for a reader that is the
// same thread. Nothing here talks to the terminal library.
#pragma once

#include <pthread.h>

#include <string>

namespace kit {

class DrainedPipe {
 public:
  DrainedPipe() = default;
  // Waits for the thread, as take() does: every write end must be closed.
  ~DrainedPipe();
  DrainedPipe(const DrainedPipe&) = delete;
  DrainedPipe& operator=(const DrainedPipe&) = delete;

  // A new pipe, its thread reading it: the write end, which belongs to the
  // caller, or -1 when no pipe or thread could be had (nothing open then).
  int open();
  // Once every write end is closed: the thread's end awaited, and what came
  // through appended to out. False when there was no memory to keep all of
  // it (what was kept is appended).
  bool take(std::string* out);
  bool is_open() const { return running_; }

 private:
  static void* drain(void* self);

  int read_end_ = -1;
  pthread_t thread_{};
  bool running_ = false;
  std::string caught_;    // filled by the thread only while it runs
  bool complete_ = true;  // the thread kept all it read
};

}  // namespace kit
