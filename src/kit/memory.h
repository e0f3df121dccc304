// Whether memory is left, asked before work that cannot fail cleanly when it
// runs out.
#pragma once

#include <cstddef>

namespace kit {

// Whether bytes more of memory can be had now: they are asked of the
// allocator and given back at once (a real request, which no compiler
// drops; the heap it grew for them stays for what follows).
bool has_headroom(std::size_t bytes);

// What start-up took and holds no more, given back to the system: the
// pages of the heap that are free again (the room has_headroom() asked for
// among them, its need met) and the stack's pages below the caller's frame
// (a deep call that returned left them resident: the terminal library reads
// its entry on some hundred KB of stack). Either is taken again, zero-filled,
// should it be needed, as any new page is.
void give_back_start_up_pages();

}  // namespace kit
