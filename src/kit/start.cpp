// Kit start-up and ending: opening the backend, refusing set-ups it cannot
// work with, building the screen model, and giving the terminal back.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <string_view>

#include "kit/for_tests.h"
#include "kit/internal.h"
#include "kit/memory.h"

namespace kit {

namespace {

// ---- the installed backend and the kit state ---------------------------------

// The backend main() or a test installed; the kit does not own it.
Terminal* installed_terminal = nullptr;

// All the kit's state; see detail::state().
detail::State kit_state;

// The kit's state made afresh where it stands, every member from its own
// initialiser: assigned from a fresh one instead, it would first take all
// of its 10 KB again on the stack, and State{} would write zeros over all
// of it, the rings' pages too.
void renew_kit_state() {
  kit_state.~State();
  new (&kit_state) detail::State;
}

// Write text and nothing else to standard error. Unbuffered, so nothing of
// it can be lost on the way out.
void write_to_stderr(std::string_view text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(2, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

// The refusal's text, in pieces: putting it together could need memory.
void write_refusal(std::string_view message) {
  write_to_stderr("\n");
  write_to_stderr(message);
  write_to_stderr("\a\n");
}

[[noreturn]] void refuse(const Refusal& refusal) {
  write_refusal(refusal.message);
  end_program(refusal.status);
}

}  // namespace

// So short of memory that the C++ runtime had none for the room it keeps
// for exceptions, the throw of std::bad_alloc or of ProgramExit would end
// the process with an abort. So the memory the start-up asks for is looked
// for first; without it the program ends here, the terminal untouched.
void end_unless_memory_for(std::size_t bytes) {
  if (has_headroom(bytes)) return;
  write_refusal(kNoMemory.message);
  std::exit(kNoMemory.status);
}

namespace detail {

State& state() { return kit_state; }

Terminal& terminal() { return *installed_terminal; }

}  // namespace detail

void use_terminal(Terminal* terminal) { installed_terminal = terminal; }

void reset_for_tests() { renew_kit_state(); }

// ---- start-up ----------------------------------------------------------------

void set_pointer_masks(std::uint16_t screen_mask, std::uint16_t cursor_mask) {
  kit_state.start_screen_mask = screen_mask;
  kit_state.start_cursor_mask = cursor_mask;
}

void start() {
  detail::State& s = kit_state;
  const std::uint16_t screen_mask = s.start_screen_mask;
  const std::uint16_t cursor_mask = s.start_cursor_mask;
  renew_kit_state();
  s.start_screen_mask = screen_mask;
  s.start_cursor_mask = cursor_mask;
  if (installed_terminal == nullptr) {
    refuse(kUnsupportedTerminal);
  }
  installed_terminal->set_given_back_hook(detail::forget_held_buttons);
  // The work area is taken at its largest before the terminal is touched, so
  // that running short of memory leaves the terminal as it was.
  const std::size_t largest = std::size_t{kMaxRows} * kColumns;
  end_unless_memory_for(3 * largest * sizeof(Cell) +
                        detail::State::kMostScrolls * sizeof(ScrollOp));
  try {
    s.cells.reserve(largest);
    s.presented.reserve(largest);
    s.frame.reserve(largest);
    s.scrolls.reserve(detail::State::kMostScrolls);
  } catch (const std::bad_alloc&) {
    renew_kit_state();
    refuse(kNoMemory);
  }
  Refusal refusal;
  try {
    refusal = installed_terminal->open();
  } catch (const std::bad_alloc&) {
    refusal = kNoMemory;
  }
  if (refusal.status != 0) refuse(refusal);

  s.rows = std::clamp(installed_terminal->rows(), 0, kMaxRows);
  const std::size_t size = std::size_t(s.rows) * kColumns;
  s.cells.assign(size, Cell{});
  s.presented.assign(size, Cell{});
  s.frame.assign(size, Cell{});
  s.pointer.screen_mask = screen_mask;
  s.pointer.cursor_mask = cursor_mask;
  s.started = true;
}

int screen_rows() { return kit_state.rows; }

// The terminal's cursor stays hidden from open() to close(); nothing to do,
// but start-up's steps call it.
void hide_text_cursor() {}

// ---- ending ------------------------------------------------------------------

void end_if_signalled() {
  if (kit_state.started) installed_terminal->end_if_signalled();
}

int end_for_lack_of_memory() {
  if (installed_terminal != nullptr) installed_terminal->close();
  write_refusal(kNoMemory.message);
  return kNoMemory.status;
}

void end_program(int status) {
  // What closing the windows put back is shown before the terminal is given
  // back, so the last screen is the one the program started with.
  if (kit_state.started) {
    detail::present_if_changed();
    detail::take_release_of_held_button();
  }
  if (installed_terminal != nullptr) installed_terminal->close();
  throw ProgramExit{status};
}

}  // namespace kit
