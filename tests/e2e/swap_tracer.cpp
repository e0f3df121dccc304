// Runs a program under ptrace and swaps a name under it at a chosen moment:
// right after the first system call that names it (the program's check of
// what the name is), the name is replaced by another (rename(), atomic),
// and the program goes on untraced. So a test can put a FIFO where a
// regular file was between the program's check and anything it does next,
// every run, with no race to win.
//
//   lookat_swap_tracer NAME REPLACEMENT PROGRAM [ARGS...]
//
// Exits as the program did (by its signal too). On standard error:
// "swapped" once the swap is made, or "never named" when the program ended
// without naming NAME.
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "child_process.h"

namespace {

// Which argument of a system call is a path name that it looks up; -1 for
// the calls that name nothing.
int find_path_argument(unsigned long long nr) {
  switch (nr) {
#ifdef SYS_open
    case SYS_open:
#endif
#ifdef SYS_stat
    case SYS_stat:
#endif
#ifdef SYS_lstat
    case SYS_lstat:
#endif
#ifdef SYS_access
    case SYS_access:
#endif
      return 0;
    case SYS_openat:
#ifdef SYS_openat2
    case SYS_openat2:
#endif
#ifdef SYS_newfstatat
    case SYS_newfstatat:
#endif
#ifdef SYS_statx
    case SYS_statx:
#endif
    case SYS_faccessat:
      return 1;
    default:
      return -1;
  }
}

// Whether the string at address in pid is exactly name.
bool names(pid_t pid, unsigned long long address, const std::string& name) {
  std::string text(name.size() + 1, '\0');
  iovec local{text.data(), text.size()};
  iovec remote{reinterpret_cast<void*>(address), text.size()};
  if (process_vm_readv(pid, &local, 1, &remote, 1, 0) != static_cast<ssize_t>(text.size())) {
    return false;
  }
  return text.compare(0, name.size(), name) == 0 && text[name.size()] == '\0';
}

// Ends this process as status says the program ended.
[[noreturn]] void end_as(int status) {
  if (WIFSIGNALED(status)) {
    signal(WTERMSIG(status), SIG_DFL);
    raise(WTERMSIG(status));
  }
  _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 125);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s NAME REPLACEMENT PROGRAM [ARGS...]\n", argv[0]);
    return 125;
  }
  const std::string name = argv[1];
  const char* replacement = argv[2];
  pid_t child = -1;
  try {
    child = child_process::start([&] {
      if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(126);
      raise(SIGSTOP);  // for the tracer to set its options
      execv(argv[3], argv + 3);
    });
  } catch (const std::exception&) {
    return 125;
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFSTOPPED(status)) end_as(status);
  ptrace(PTRACE_SETOPTIONS, child, nullptr,
         PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL);
  int deliver = 0;      // the signal the program is to get when it goes on
  bool naming = false;  // the system call under way names NAME
  for (;;) {
    if (ptrace(PTRACE_SYSCALL, child, nullptr, deliver) != 0) return 125;
    deliver = 0;
    if (waitpid(child, &status, 0) != child) return 125;
    if (WIFEXITED(status) || WIFSIGNALED(status)) {
      std::fputs("never named\n", stderr);
      end_as(status);
    }
    const int stop = WSTOPSIG(status);
    if (stop != (SIGTRAP | 0x80)) {
      // A signal for the program, or the stop after its exec (an event).
      if (status >> 16 == 0 && stop != SIGSTOP) deliver = stop;
      continue;
    }
    __ptrace_syscall_info info{};
    if (ptrace(PTRACE_GET_SYSCALL_INFO, child, sizeof info, &info) <= 0) return 125;
    if (info.op == PTRACE_SYSCALL_INFO_ENTRY) {
      const int at = find_path_argument(info.entry.nr);
      naming = at >= 0 && names(child, info.entry.args[at], name);
    } else if (info.op == PTRACE_SYSCALL_INFO_EXIT && naming) {
      if (rename(replacement, name.c_str()) != 0) return 125;
      std::fputs("swapped\n", stderr);
      break;
    }
  }
  ptrace(PTRACE_DETACH, child, nullptr, nullptr);
  if (waitpid(child, &status, 0) != child) return 125;
  end_as(status);
}
