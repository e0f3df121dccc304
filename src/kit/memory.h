// Whether memory is left, asked before work that cannot fail cleanly when it
// runs out.
#pragma once

#include <cstddef>

namespace kit {

// Whether bytes more of memory can be had now: they are asked of the
// allocator and given back at once (a real request, which no compiler
// drops; the heap it grew for them stays for what follows).
bool has_headroom(std::size_t bytes);

}  // namespace kit
