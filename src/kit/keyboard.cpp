// Keyboard input: bytes from the terminal through the decoder into the typed
// keys, the kit's key queue, and the key polls the viewer loops on. The polls
// wait for input when nothing is going on, so that a polling loop sleeps.
#include <algorithm>

#include "kit/internal.h"

namespace kit {

namespace detail {

// ---- taking in input ---------------------------------------------------------

namespace {

// Reads one call takes in at most, so that a flood of input cannot hold the
// viewer in one call for ever.
constexpr int kMostReadsAtOnce = 64;

// In slices that the decoder's fixed room for events always holds.
void decode(const std::uint8_t* bytes, std::size_t count) {
  if (count == 0) return;
  State& s = state();
  const std::int64_t now = terminal().now_us();
  for (std::size_t done = 0; done < count;) {
    const std::size_t slice = std::min(count - done, InputEvents::kMostBytesFed);
    InputEvents events;
    s.decoder.feed(bytes + done, slice, now, events);
    done += slice;
    for (const InputEvent& e : events) {
      if (e.kind == InputEvent::Kind::kMouse) {
        apply_mouse_report(e.mouse);
      } else {
        s.typed.push_back(e.key);
      }
    }
  }
}

void expire_escape() {
  State& s = state();
  InputEvents events;
  s.decoder.expire(terminal().now_us(), events);
  for (const InputEvent& e : events) s.typed.push_back(e.key);
}

}  // namespace

void take_available_input() {
  std::uint8_t buffer[4096];
  for (int i = 0; i < kMostReadsAtOnce; ++i) {
    const std::size_t n = terminal().read_input(buffer, sizeof buffer, 0);
    decode(buffer, n);
    // A read that did not fill the buffer took all there was: asking again
    // would only cost a system call.
    if (n < sizeof buffer) break;
  }
  expire_escape();
}

bool holds_keys() {
  const State& s = state();
  return !s.typed.empty() || !s.queue.empty();
}

bool holds_input() {
  const State& s = state();
  return holds_keys() || !s.mouse.events.empty() || s.decoder.pending();
}

// Keys already taken in go first. Only once they are used up is the screen
// brought up to date and more input read: keys typed ahead of the screen
// (a held key, a burst) cost neither a frame nor a read each, and the screen
// shows where they led as soon as they are done.
void catch_up_with_input() {
  if (holds_keys()) return;
  present_if_changed();
  take_available_input();
}

void read_input_within(int timeout_ms) {
  std::uint8_t buffer[4096];
  const std::size_t n = terminal().read_input(buffer, sizeof buffer, timeout_ms);
  decode(buffer, n);
  // A full buffer may have left more behind.
  if (n == sizeof buffer) {
    take_available_input();
  } else {
    expire_escape();
  }
}

// Nothing but a begun escape sequence has a deadline here: a held button's
// next reading is the input polls' other deadline, tick waits sleep on the
// clock itself, so with neither the wait has no end but input.
int idle_wait_ms() {
  const KeyDecoder& decoder = state().decoder;
  if (!decoder.pending()) return kWaitForever;
  return timeout_ms_for(decoder.pending_deadline_us() - terminal().now_us());
}

}  // namespace detail

// ---- the key polls -------------------------------------------------------------

namespace {

using detail::state;

// The shorter of two waits, kWaitForever being the longest.
int choose_shorter_wait(int a_ms, int b_ms) {
  if (a_ms == kWaitForever) return b_ms;
  if (b_ms == kWaitForever) return a_ms;
  return std::min(a_ms, b_ms);
}

// A typed key is there for the program now. For one that reads the mouse,
// a key typed after a press or a wheel step waits until that has been read:
// clicks, wheel steps and keys that came in one read act in their order.
bool typed_key_ready(bool mouse_polled) {
  return !state().typed.empty() && !(mouse_polled && detail::mouse_event_due());
}

// The common part of the two input polls; it answers typed_key_ready(). A
// typed key ready: nothing more. Only pushed keys: take in what is there, no
// wait. Otherwise present, and wait for input. There is no wait when the
// program polls the mouse and its next reading has something to give (a
// press or wheel steps whose turn has come, a held button's reading that is
// due); while a button is held the wait lasts until its next reading is due,
// so that keys typed meanwhile are read first. A program that does not read
// the mouse (the error box) sleeps whatever the mouse did. Whatever comes
// ends the wait, a mouse report too, so the next poll of the mouse sees it
// without delay; only the opening of a key sequence is waited on for the
// rest of it, until its own deadline.
bool poll_input() {
  detail::State& s = state();
  const bool mouse_polled = s.mouse.read_since_poll;
  s.mouse.read_since_poll = false;
  if (typed_key_ready(mouse_polled)) return true;
  if (!s.queue.empty()) {
    detail::take_available_input();
    return typed_key_ready(mouse_polled);
  }
  detail::present_if_changed();
  if (mouse_polled && detail::mouse_reading_due()) {
    detail::take_available_input();
    return typed_key_ready(mouse_polled);
  }
  const auto wait_ms = [&] {
    const int held = mouse_polled ? detail::held_button_wait_ms() : kWaitForever;
    return choose_shorter_wait(detail::idle_wait_ms(), held);
  };
  const std::uint32_t reports = s.mouse.reports;
  detail::read_input_within(wait_ms());
  if (s.typed.empty() && s.mouse.reports == reports && s.decoder.pending() &&
      !(mouse_polled && detail::mouse_reading_due())) {
    detail::read_input_within(wait_ms());
  }
  return typed_key_ready(mouse_polled);
}

}  // namespace

bool wait_for_typed_key() {
  if (!state().started) return false;
  return poll_input();
}

bool wait_for_input() {
  if (!state().started) return false;
  return poll_input() || !state().queue.empty();
}

int queued_key_count() { return static_cast<int>(state().queue.size()); }

KeyWord read_key() {
  detail::State& s = state();
  if (!s.queue.empty()) {
    const KeyWord key = s.queue.front();
    s.queue.pop_front();
    return key;
  }
  if (!s.started) return 0;
  // Only called when a key waits; should none, wait for one as the PC's
  // keyboard service would.
  while (s.typed.empty()) {
    detail::present_if_changed();
    detail::take_available_input();
    if (s.typed.empty()) detail::read_input_within(detail::idle_wait_ms());
  }
  detail::drop_mouse_events_before_key();
  const KeyWord key = s.typed.front();
  s.typed.pop_front();
  return key;
}

bool push_key(KeyWord key) {
  detail::State& s = state();
  return s.queue.push_back(key);
}

void discard_input() {
  detail::State& s = state();
  if (s.started) detail::take_available_input();
  s.decoder.drop_pending_key();
  s.typed.clear();
  s.queue.clear();
  detail::drop_mouse_events();
}

}  // namespace kit
