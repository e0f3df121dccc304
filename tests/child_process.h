// The child processes the suites start (the viewer, terminals, an X server,
// a writer blocked on a FIFO, a traced program) are started and ended one
// way, so that none is left running or unreaped when a test ends.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace child_process {

// A new process that runs in_child, which sets itself up and execs; should
// in_child return, the child ends with 127, as a shell's failed exec does.
// Throws where no process can be made.
template <typename InChild>
pid_t start(InChild&& in_child) {
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    in_child();
    _exit(127);
  }
  return pid;
}

// Ends a child and reaps it. With a grace, SIGTERM first, for a program
// that tidies up as it goes (an X server removes its lock file); SIGKILL
// when it has not ended by then, or at once without one.
inline void end(pid_t pid, std::chrono::milliseconds grace = std::chrono::milliseconds(0)) {
  if (pid <= 0) return;
  if (grace.count() > 0) {
    kill(pid, SIGTERM);
    const auto cap = std::chrono::steady_clock::now() + grace;
    while (std::chrono::steady_clock::now() < cap) {
      if (waitpid(pid, nullptr, WNOHANG) == pid) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

}  // namespace child_process
