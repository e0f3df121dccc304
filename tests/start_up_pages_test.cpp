// Giving back the set-up's stack: the main thread's pages below the caller
// go back to the system, and nothing else does, neither what is mapped
// below the stack nor another thread's memory.
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <thread>

#include "kit/backend/start_up_pages.h"

namespace {

std::uintptr_t page_size() { return static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE)); }

// Whether the page at address is resident.
bool is_resident(std::uintptr_t address) {
  unsigned char in = 0;
  const auto page = address & ~(page_size() - 1);
  return mincore(reinterpret_cast<void*>(page), page_size(), &in) == 0 && (in & 1) != 0;
}

// A call as deep as the terminal library's set-up; *deepest is an address
// in its deepest frame, which stays below the caller once it returned.
__attribute__((noinline)) void touch_deep_stack(std::uintptr_t* deepest) {
  volatile char deep[192 * 1024];
  for (std::size_t i = 0; i < sizeof deep; i += 512) deep[i] = 1;
  *deepest = reinterpret_cast<std::uintptr_t>(&deep[1024]);
}

std::uintptr_t touch_deep_stack() {
  std::uintptr_t deepest = 0;
  touch_deep_stack(&deepest);
  return deepest;
}

// Memory mapped right below the main thread's stack, inside the span the
// stack is given back over: its bytes must stay. It is mapped once the
// stack has grown as deep as the test needs (the system lets no stack grow
// up to another mapping) and unmapped before the stack is needed again.
TEST(StartUpPages, TheStackBelowTheCallerGoesBackAndNothingMappedBelowIt) {
  const auto frame = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  const std::uintptr_t page = page_size();
  const std::uintptr_t deep = touch_deep_stack();
  // Under AddressSanitizer the deep frame's array may live on a stack of its
  // own: only the real stack's pages are asked about.
  const bool on_stack = deep < frame && deep > frame - (1 << 20);
  const std::uintptr_t lowest = std::min(deep, frame) & ~(page - 1);
  void* below = MAP_FAILED;
  for (std::uintptr_t at = lowest - page; at > frame - (1 << 20) + (64 << 10); at -= page) {
    below = mmap(reinterpret_cast<void*>(at), page, PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    if (below != MAP_FAILED && reinterpret_cast<std::uintptr_t>(below) == at) break;
    if (below != MAP_FAILED) munmap(below, page);
    below = MAP_FAILED;
  }
  if (below == MAP_FAILED) GTEST_SKIP() << "nothing can be mapped below the stack here";
  std::memset(below, 'k', page);
  const bool was_resident = is_resident(deep);
  kit::give_back_start_up_pages();
  const bool still_resident = is_resident(deep);
  std::uintptr_t zeroed = 0;
  const char* kept = static_cast<const char*>(below);
  for (std::uintptr_t i = 0; i < page; ++i) zeroed += kept[i] != 'k';
  munmap(below, page);
  EXPECT_EQ(zeroed, 0u);
  if (on_stack) {
    EXPECT_TRUE(was_resident);
    EXPECT_FALSE(still_resident);
  }
}

// On another thread nothing below its frame is given back: a thread's stack
// is a mapping of its own, and below it may lie anyone's memory. Here the
// pages it left below its frame stay resident.
TEST(StartUpPages, AnotherThreadGivesBackNoStack) {
  std::thread other([] {
    const auto frame = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    const std::uintptr_t deep = touch_deep_stack();
    const bool on_stack = deep < frame && deep > frame - (1 << 20);
    kit::give_back_start_up_pages();
    if (on_stack) {
      EXPECT_TRUE(is_resident(deep));
    }
  });
  other.join();
}

}  // namespace
