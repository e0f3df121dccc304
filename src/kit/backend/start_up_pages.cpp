// Giving back what start-up took: the heap's free pages and the main
// thread's stack below the caller.
#include "kit/backend/start_up_pages.h"

#include <malloc.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace kit {

namespace {

// How far below the caller's frame the stack is given back at most: more
// than the deepest call of the set-up.
constexpr std::uintptr_t kSpan = std::uintptr_t{1} << 20;

// The main thread's stack below the caller's frame, as far as that stack
// reaches and no further: the thread's own bounds (pthread_getattr_np(),
// which for the main thread stops at the mapping below the stack), so that
// nothing mapped under it, which MADV_DONTNEED would zero, is touched. Any
// other thread's stack holds nothing of the set-up, and another thread may
// be running on what lies below it: nothing then. The frame's own address,
// not a local's: under AddressSanitizer locals may live on a stack of its
// own. A page of margin stays for the calls made from here.
void give_back_stack_below(std::uintptr_t frame) {
  if (syscall(SYS_gettid) != getpid()) return;
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return;
  void* low = nullptr;
  std::size_t size = 0;
  const bool known = pthread_attr_getstack(&attr, &low, &size) == 0;
  pthread_attr_destroy(&attr);
  if (!known) return;
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto bottom = (reinterpret_cast<std::uintptr_t>(low) + page - 1) & ~(page - 1);
  const std::uintptr_t end = (frame & ~(page - 1)) - page;
  if (end <= bottom || frame >= reinterpret_cast<std::uintptr_t>(low) + size) return;
  const std::uintptr_t start = std::max(bottom, end > kSpan ? end - kSpan : 0);
  // What of the span is mapped (the stack) is given back; ENOMEM answers for
  // the rest, below it, which the stack may grow into.
  madvise(reinterpret_cast<void*>(start), end - start, MADV_DONTNEED);
}

}  // namespace

// The stack first: finding its bounds reads /proc/self/maps through the
// heap, whose pages then go back too.
void give_back_start_up_pages() {
  give_back_stack_below(reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)));
  malloc_trim(0);
}

}  // namespace kit
