// The kit's key decoder on its own: what comes out, keys and mouse reports,
// in the order the terminal sent them, whichever reads the bytes came in.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "kit/key_decoder.h"

namespace {

using kit::detail::InputEvent;
using kit::detail::InputEvents;
using kit::detail::KeyDecoder;

std::string describe(const InputEvent& e) {
  char text[64];
  if (e.kind == InputEvent::Kind::kKey) {
    std::snprintf(text, sizeof text, "key %04X", e.key);
  } else {
    std::snprintf(text, sizeof text, "mouse %d at %d,%d%s", e.mouse.code, e.mouse.x, e.mouse.y,
                  e.mouse.release ? " released" : "");
  }
  return text;
}

// Everything decoded from the bytes, fed in the pieces that start at each
// offset in cuts (after 0), one millisecond apart, then left to expire.
std::string decode_in_pieces(const std::string& bytes, const std::vector<std::size_t>& cuts) {
  KeyDecoder decoder;
  std::string seen;
  const auto note = [&](const InputEvents& events) {
    for (const InputEvent& e : events) seen += describe(e) + "; ";
  };
  std::int64_t now = 0;
  std::size_t from = 0;
  for (std::size_t i = 0; i <= cuts.size(); ++i) {
    const std::size_t to = i < cuts.size() ? cuts[i] : bytes.size();
    InputEvents events;
    decoder.feed(reinterpret_cast<const std::uint8_t*>(bytes.data()) + from, to - from, now,
                 events);
    note(events);
    from = to;
    now += 1000;
  }
  InputEvents events;
  decoder.expire(now + 2000000, events);
  note(events);
  return seen;
}

std::vector<std::size_t> every_byte(const std::string& bytes) {
  std::vector<std::size_t> cuts;
  for (std::size_t i = 1; i < bytes.size(); ++i) cuts.push_back(i);
  return cuts;
}

// The terminal's answers to the status request the kit sends at the start
// (ready, malfunction) come among the keys: no key, and the key after one
// still counts, however the bytes are split.
TEST(KitKeyDecoder, StatusAnswersAreNoKey) {
  const struct {
    const char* what;
    std::string bytes;
    const char* seen;
  } cases[] = {
      {"ready", "\x1b[0n", ""},
      {"malfunction", "\x1b[3n", ""},
      {"ready, then Down", "\x1b[0n\x1b[B", "key 5000; "},
      {"a motion, ready, a letter", "\x1b[<35;1;1M\x1b[0nq", "mouse 35 at 1,1; key 1071; "},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.what);
    EXPECT_EQ(decode_in_pieces(t.bytes, {}), t.seen) << "in one piece";
    EXPECT_EQ(decode_in_pieces(t.bytes, every_byte(t.bytes)), t.seen) << "a byte a piece";
  }
}

// A terminal never sends a mouse report with Alt: an ESC just before one is
// the Esc key, then the report, however the bytes are split. Alt and a key
// stay no key at all.
TEST(KitKeyDecoder, EscBeforeAMouseReportIsTheEscKeyThenTheReport) {
  const struct {
    const char* what;
    std::string bytes;
    const char* seen;
  } cases[] = {
      {"Esc, SGR motion", "\x1b\x1b[<35;10;10M", "key 011B; mouse 35 at 10,10; "},
      {"Esc, SGR press", "\x1b\x1b[<0;5;7M", "key 011B; mouse 0 at 5,7; "},
      {"Esc, SGR release", "\x1b\x1b[<0;5;7m", "key 011B; mouse 0 at 5,7 released; "},
      {"Esc, SGR wheel", "\x1b\x1b[<65;1;2M", "key 011B; mouse 65 at 1,2; "},
      {"Esc, X10 motion", "\x1b\x1b[MC*%", "key 011B; mouse 35 at 10,5; "},
      {"Esc, X10 press", "\x1b\x1b[M !!", "key 011B; mouse 0 at 1,1; "},
      {"Esc, two reports, a letter", "\x1b\x1b[<35;1;1M\x1b[<35;2;1Mq",
       "key 011B; mouse 35 at 1,1; mouse 35 at 2,1; key 1071; "},
      {"a report, Esc, a report", "\x1b[<35;1;1M\x1b\x1b[<35;2;1M",
       "mouse 35 at 1,1; key 011B; mouse 35 at 2,1; "},
      // What stays: Alt with a key is nothing, a lone Esc is the Esc key.
      {"Alt and Up", "\x1b\x1b[A", ""},
      {"Alt and a letter", "\x1bx", ""},
      {"lone Esc", "\x1b", "key 011B; "},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.what);
    EXPECT_EQ(decode_in_pieces(t.bytes, {}), t.seen) << "in one piece";
    EXPECT_EQ(decode_in_pieces(t.bytes, every_byte(t.bytes)), t.seen) << "a byte a piece";
    for (std::size_t cut = 1; cut < t.bytes.size(); ++cut) {
      EXPECT_EQ(decode_in_pieces(t.bytes, {cut}), t.seen) << "split after byte " << cut;
    }
  }
}

// Escs that arrive together, as two taps do through a multiplexer's Esc wait
// or over a slow link, are each the Esc key when nothing follows them; only
// the ESC just before a whole sequence is its Alt prefix, and an ESC before
// a mouse report is the Esc key, however the bytes are split.
TEST(KitKeyDecoder, EscsTogetherAreEachTheEscKey) {
  const std::string esc = "key 011B; ";
  const struct {
    const char* what;
    std::string bytes;
    std::string seen;
  } cases[] = {
      {"two", "\x1b\x1b", esc + esc},
      {"three", "\x1b\x1b\x1b", esc + esc + esc},
      {"four", "\x1b\x1b\x1b\x1b", esc + esc + esc + esc},
      {"a letter, then two", "q\x1b\x1b", "key 1071; " + esc + esc},
      {"Down, then two", "\x1b[B\x1b\x1b", "key 5000; " + esc + esc},
      {"Alt and Down (xterm, metaSendsEscape)", "\x1b\x1b[B", ""},
      {"Alt and Down, application cursor mode", "\x1b\x1bOB", ""},
      {"Alt and PgDn", "\x1b\x1b[6~", ""},
      {"Esc, then Alt and Down", "\x1b\x1b\x1b[B", esc},
      {"Alt and Down, then Esc", "\x1b\x1b[B\x1b", esc},
      {"two, then a press", "\x1b\x1b\x1b[<0;5;7M", esc + esc + "mouse 0 at 5,7; "},
      {"two, then an X10 press", "\x1b\x1b\x1b[M !!", esc + esc + "mouse 0 at 1,1; "},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.what);
    EXPECT_EQ(decode_in_pieces(t.bytes, {}), t.seen) << "in one piece";
    EXPECT_EQ(decode_in_pieces(t.bytes, every_byte(t.bytes)), t.seen) << "a byte a piece";
    for (std::size_t cut = 1; cut < t.bytes.size(); ++cut) {
      EXPECT_EQ(decode_in_pieces(t.bytes, {cut}), t.seen) << "split after byte " << cut;
    }
  }
}

// Input discarded while the first ESC waited: that Esc goes with it, the
// report still counts.
TEST(KitKeyDecoder, DiscardingDropsTheEscButNotTheReportAfterIt) {
  KeyDecoder decoder;
  InputEvents first;
  decoder.feed(reinterpret_cast<const std::uint8_t*>("\x1b"), 1, 0, first);
  decoder.drop_pending_key();
  const std::string rest = "\x1b[<35;3;4M";
  InputEvents events;
  decoder.feed(reinterpret_cast<const std::uint8_t*>(rest.data()), rest.size(), 1000, events);
  std::string seen;
  for (const InputEvent& e : first) seen += describe(e) + "; ";
  for (const InputEvent& e : events) seen += describe(e) + "; ";
  EXPECT_EQ(seen, "mouse 35 at 3,4; ");
}

// Discarded while two or three Escs waited: those still waiting all go (what
// came out before the discard is the caller's to drop), and an Esc that comes
// once the wait is over counts again.
TEST(KitKeyDecoder, DiscardingDropsEveryEscWaiting) {
  for (const std::string waiting : {"\x1b\x1b", "\x1b\x1b\x1b"}) {
    SCOPED_TRACE(std::to_string(waiting.size()) + " Escs");
    KeyDecoder decoder;
    std::string seen;
    const auto note = [&](const InputEvents& events) {
      for (const InputEvent& e : events) seen += describe(e) + "; ";
    };
    InputEvents first;
    decoder.feed(reinterpret_cast<const std::uint8_t*>(waiting.data()), waiting.size(), 0, first);
    decoder.drop_pending_key();
    InputEvents expired;
    decoder.expire(100000, expired);
    note(expired);
    InputEvents later;
    decoder.feed(reinterpret_cast<const std::uint8_t*>("\x1b"), 1, 200000, later);
    decoder.expire(300000, later);
    note(later);
    EXPECT_EQ(seen, "key 011B; ");
  }
}

}  // namespace
