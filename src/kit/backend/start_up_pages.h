// What the terminal's set-up took and holds no more, given back to the
// system once the terminal is taken.
#pragma once

namespace kit {

// The pages of the heap that are free again (the room has_headroom() asked
// for among them, its need met), and, on the main thread, the pages of its
// stack below the caller's frame (a deep call that returned left them
// resident: the terminal library reads its entry on some hundred KB of
// stack). Either is taken again, zero-filled, should it be needed, as any
// new page is. On any other thread only the heap's.
void give_back_start_up_pages();

}  // namespace kit
