// Turns the byte stream a terminal sends into PC key words and mouse reports.
// It knows nothing of the kit's queues or clock: the caller hands it bytes
// with the time they were read and collects what comes out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "kit/kit.h"

namespace kit::detail {

// A mouse report as the terminal encoded it, whichever form it came in.
struct MouseReport {
  int code = 0;          // xterm button code: bits 0-1 button, 4/8/16
                         // modifiers, 32 motion, 64 wheel
  int x = 1;             // 1-based column
  int y = 1;             // 1-based row
  bool release = false;  // an SGR release ('m')
};

struct InputEvent {
  enum class Kind { kKey, kMouse };
  Kind kind = Kind::kKey;
  KeyWord key = 0;
  MouseReport mouse;
};

// What one call of the decoder found, in order, in a fixed array: decoding
// never asks for memory. Each byte fed ends at most one key or report (the
// last byte of a report that follows an ESC ends the Esc key too, but the
// report's '[' ended nothing), and an expiry gives at most two keys, so a
// feed of at most kMostBytesFed bytes always fits.
class InputEvents {
 public:
  static constexpr std::size_t kMostBytesFed = 64;
  static constexpr std::size_t kRoom = kMostBytesFed + 1;
  // Dropped when full, which the limit on a feed rules out.
  void push_back(const InputEvent& event) {
    if (count_ < kRoom) events_[count_++] = event;
  }
  const InputEvent* begin() const { return events_; }
  const InputEvent* end() const { return events_ + count_; }

 private:
  InputEvent events_[kRoom];
  std::size_t count_ = 0;
};

// How long a lone ESC waits for the rest of a sequence before it counts as
// the Esc key: terminals send a key's whole sequence at once, a person cannot
// type Esc and the next key within this time.
constexpr std::int64_t kEscapeWaitUs = 25000;
// How long a sequence that has begun (ESC [, or three bytes or more) waits
// for its end: only a terminal sends those, and a slow link may split its
// reports, whose pieces must never come out as keys.
constexpr std::int64_t kSequenceWaitUs = 1000000;

class KeyDecoder {
 public:
  // Decode bytes read at now_us; whole keys and reports go to out, in order.
  void feed(const std::uint8_t* bytes, std::size_t count, std::int64_t now_us, InputEvents& out);

  // An escape sequence has begun and not ended yet.
  bool pending() const { return length_ != 0 || skipping_; }
  // When a pending sequence stops waiting for more bytes.
  std::int64_t pending_deadline_us() const {
    const bool begun = skipping_ || length_ >= 3 || (length_ == 2 && sequence_[1] == '[');
    return started_us_ + (begun ? kSequenceWaitUs : kEscapeWaitUs);
  }
  // Once the deadline has passed: a lone ESC becomes the Esc key (and so
  // does an ESC before it), an unfinished sequence is dropped.
  void expire(std::int64_t now_us, InputEvents& out);
  // Whatever key the sequence in progress turns out to be is dropped (its
  // mouse report, if it is one, still counts).
  void drop_pending_key();

 private:
  void take_byte(std::uint8_t byte, std::int64_t now_us, InputEvents& out);
  // take_byte's states: no sequence begun, a lone ESC, a sequence begun.
  void take_plain_byte(std::uint8_t byte, std::int64_t now_us, InputEvents& out);
  void take_byte_after_esc(std::uint8_t byte, std::int64_t now_us, InputEvents& out);
  void take_sequence_byte(std::uint8_t byte, std::int64_t now_us, InputEvents& out);
  void take_skipped_byte(std::uint8_t byte, std::int64_t now_us, InputEvents& out);
  void finish_sequence(InputEvents& out);
  // A key the sequence in progress ends in, unless it was Alt-modified.
  void emit_key(KeyWord key, InputEvents& out);
  // An ESC of the sequence in progress was the Esc key itself.
  void emit_escape(InputEvents& out);
  void deliver_key(KeyWord key, InputEvents& out);
  void forget_sequence();

  // Longest CSI kept whole; anything longer is no key the table could know.
  static constexpr std::size_t kLongestSequence = 32;

  std::string_view sequence() const { return {sequence_, length_}; }

  // The escape sequence in progress, in a fixed array: one byte more than
  // the longest kept, the byte that shows it is too long.
  char sequence_[kLongestSequence + 1] = {};
  std::size_t length_ = 0;
  std::int64_t started_us_ = 0;  // when its ESC was read
  bool drop_key_ = false;        // its key is not to be delivered
  // It came after another ESC: Alt and the key it opens, which is no key,
  // unless it is a mouse report, which a terminal never sends with Alt, or
  // nothing follows its ESC: then that first ESC was the Esc key.
  bool after_esc_ = false;
  bool skipping_ = false;  // an overlong CSI: drop bytes to its final
};

}  // namespace kit::detail
