// Asking whether memory is left.
#include "kit/memory.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace kit {

bool has_headroom(std::size_t bytes) {
  void* volatile block = std::malloc(bytes);
  if (block == nullptr) return false;
  std::free(block);
  return true;
}

// The frame's own address, not a local's: under AddressSanitizer locals may
// live on a stack of its own. A page of margin stays for the calls made from
// here. madvise() gives back what of the span is mapped (the stack) and
// answers ENOMEM for the rest, below it, which is nobody's.
void give_back_start_up_pages() {
  malloc_trim(0);
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto frame = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  const std::uintptr_t end = (frame & ~(page - 1)) - page;
  constexpr std::uintptr_t kSpan = std::uintptr_t{1} << 20;
  if (end <= kSpan) return;
  madvise(reinterpret_cast<void*>(end - kSpan), kSpan, MADV_DONTNEED);
}

}  // namespace kit
