// Asking whether memory is left.
#include "kit/memory.h"

#include <cstdlib>

namespace kit {

bool has_headroom(std::size_t bytes) {
  void* volatile block = std::malloc(bytes);
  if (block == nullptr) return false;
  std::free(block);
  return true;
}

}  // namespace kit
