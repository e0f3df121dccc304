// Giving back what start-up took: the heap's free pages and the main
// thread's stack below the caller.
#include "kit/backend/start_up_pages.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace kit {

namespace {

// How far below the caller's frame the stack is given back at most: more
// than the deepest call of the set-up.
constexpr std::uintptr_t kSpan = std::uintptr_t{1} << 20;

// A line of /proc/self/maps, "lo-hi perms ...": whether it is the mapping
// that holds address, and if so its lowest address in *low.
bool find_mapping_low(const char* line, std::uintptr_t address, std::uintptr_t* low) {
  char* end = nullptr;
  const std::uintptr_t from = std::strtoull(line, &end, 16);
  if (end == line || *end != '-') return false;
  const std::uintptr_t to = std::strtoull(end + 1, nullptr, 16);
  if (address < from || address >= to) return false;
  *low = from;
  return true;
}

// The lowest address of the mapping that holds address, 0 where it cannot
// be told. Read with a buffer on the stack, never the heap: what the heap
// took now would stay behind in it, and the stack's pages go back anyway.
// Never inlined: its buffer is then in a frame of its own, over by the time
// the stack below the caller goes, and not among the caller's live locals.
__attribute__((noinline)) std::uintptr_t find_mapping_start(std::uintptr_t address) {
  const int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char buffer[4096];
  std::size_t held = 0;   // bytes of an unfinished line at the buffer's start
  bool skipping = false;  // in a line longer than the buffer, not the one
  std::uintptr_t low = 0;
  bool found = false;
  while (!found) {
    const ssize_t n = ::read(fd, buffer + held, sizeof buffer - 1 - held);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    held += static_cast<std::size_t>(n);
    buffer[held] = '\0';
    char* line = buffer;
    if (skipping) {
      char* newline = std::strchr(line, '\n');
      skipping = newline == nullptr;
      line = skipping ? buffer + held : newline + 1;
    }
    for (char* newline; (newline = std::strchr(line, '\n')) != nullptr; line = newline + 1) {
      *newline = '\0';
      if (find_mapping_low(line, address, &low)) found = true;
    }
    held = static_cast<std::size_t>(buffer + held - line);
    std::memmove(buffer, line, held);
    if (held == sizeof buffer - 1) {
      // A line longer than the buffer (a long path): its start, which holds
      // its addresses, is looked at, the rest passed over.
      buffer[held] = '\0';
      if (find_mapping_low(buffer, address, &low)) found = true;
      held = 0;
      skipping = true;
    }
  }
  ::close(fd);
  return found ? low : 0;
}

// The main thread's stack below the caller's frame, as far as that stack's
// own mapping reaches and no further, so that nothing mapped under it,
// which MADV_DONTNEED would zero, is touched. Any other thread's stack holds
// nothing of the set-up, and another thread may be running on what lies
// below it: nothing then. The frame's own address, not a local's: under
// AddressSanitizer locals may live on a stack of their own. A page of
// margin stays for the calls made from here.
void give_back_stack_below(std::uintptr_t frame) {
  if (syscall(SYS_gettid) != getpid()) return;
  const std::uintptr_t bottom = find_mapping_start(frame);
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const std::uintptr_t end = (frame & ~(page - 1)) - page;
  if (bottom == 0 || end <= bottom) return;
  const std::uintptr_t start = std::max(bottom, end > kSpan ? end - kSpan : 0);
  madvise(reinterpret_cast<void*>(start), end - start, MADV_DONTNEED);
}

}  // namespace

void give_back_start_up_pages() {
  give_back_stack_below(reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)));
  malloc_trim(0);
}

}  // namespace kit
