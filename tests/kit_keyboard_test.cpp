// The kit's keyboard: terminal bytes to PC key words, the key queue, the
// input polls, and their idle waits on the fake terminal's virtual clock.
#include <cstdint>
#include <string>
#include <vector>

#include "kit_fixture.h"

namespace {

using kit::KeyWord;
using kit_test::esc;

// ---- decoding ------------------------------------------------------------------

// One piece of a script: bytes, or a pause in milliseconds.
struct Piece {
  Piece(const std::string& b) : bytes(b) {}  // NOLINT: tables read better
  Piece(const char* b) : bytes(b) {}         // NOLINT
  static Piece pause(int ms) {
    Piece p("");
    p.pause_ms = ms;
    return p;
  }
  std::string bytes;
  int pause_ms = 0;
};

// Every key a fresh kit reads from the script, polling the way the viewer's
// main loop does until the input has run dry.
std::vector<KeyWord> keys_typed(const std::vector<Piece>& script) {
  kit::FakeTerminal term(8, 80);
  kit::reset_for_tests();
  kit::use_terminal(&term);
  kit::start();
  for (const Piece& p : script) {
    if (p.pause_ms > 0) {
      term.feed_pause(p.pause_ms);
    } else {
      term.feed(p.bytes);
    }
  }
  std::vector<KeyWord> keys;
  for (int idle_polls = 0; idle_polls < 3;) {
    if (kit::wait_for_typed_key() || kit::queued_key_count() > 0) {
      keys.push_back(kit::read_key());
      idle_polls = 0;
    } else if (term.script_empty()) {
      ++idle_polls;
    }
  }
  kit::reset_for_tests();
  kit::use_terminal(nullptr);
  return keys;
}

std::string hex_keys(const std::vector<KeyWord>& keys) {
  std::string s;
  for (const KeyWord k : keys) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%04X ", k);
    s += hex;
  }
  return s;
}

TEST(KitKeys, TerminalBytesBecomePcKeyWords) {
  struct Case {
    const char* what;
    std::vector<Piece> script;
    std::vector<KeyWord> keys;
  };
  const Case cases[] = {
      // Plain bytes.
      {"letters and digits", {"aA7 ~"}, {0x1E61, 0x1E41, 0x0837, 0x3920, 0x297E}},
      {"Enter, Tab, both Backspaces", {"\r\t\x7f\x08"}, {0x1C0D, 0x0F09, 0x0E08, 0x0E08}},
      {"control letters", {"\x01\x1a"}, {0x1E01, 0x2C1A}},
      {"bytes from 0x80 give nothing", {"\xc3\xa9x\xff"}, {0x2D78}},
      // CSI forms.
      {"CSI cursor keys",
       {esc("[A") + esc("[B") + esc("[C") + esc("[D")},
       {0x4800, 0x5000, 0x4D00, 0x4B00}},
      {"CSI Home and End",
       {esc("[H") + esc("[F") + esc("[1~") + esc("[4~") + esc("[7~") + esc("[8~")},
       {0x4700, 0x4F00, 0x4700, 0x4F00, 0x4700, 0x4F00}},
      {"editing block",
       {esc("[2~") + esc("[3~") + esc("[5~") + esc("[6~")},
       {0x5200, 0x5300, 0x4900, 0x5100}},
      {"F1-F4 as CSI",
       {esc("[11~") + esc("[12~") + esc("[13~") + esc("[14~")},
       {0x3B00, 0x3C00, 0x3D00, 0x3E00}},
      {"F5-F10",
       {esc("[15~") + esc("[17~") + esc("[18~") + esc("[19~") + esc("[20~") + esc("[21~")},
       {0x3F00, 0x4000, 0x4100, 0x4200, 0x4300, 0x4400}},
      {"Linux console F1", {esc("[[A")}, {0x3B00}},
      // SS3 forms.
      {"SS3 cursor keys",
       {esc("OA") + esc("OB") + esc("OC") + esc("OD") + esc("OH") + esc("OF")},
       {0x4800, 0x5000, 0x4D00, 0x4B00, 0x4700, 0x4F00}},
      {"F1-F4 as SS3",
       {esc("OP") + esc("OQ") + esc("OR") + esc("OS")},
       {0x3B00, 0x3C00, 0x3D00, 0x3E00}},
      {"application keypad",
       {esc("Ow") + esc("Ox") + esc("Oy") + esc("Oq") + esc("Or") + esc("Os")},
       {0x4737, 0x4838, 0x4939, 0x4F31, 0x5032, 0x5133}},
      // Sequences split across reads, with less than 25 ms between pieces.
      {"split CSI", {"\x1b", Piece::pause(10), "[2", Piece::pause(5), "1~"}, {0x4400}},
      {"split SS3", {"\x1b", Piece::pause(20), "Ow"}, {0x4737}},
      // Esc alone: nothing follows within 25 ms.
      {"lone Esc at the end", {"\x1b"}, {0x011B}},
      {"Esc, a pause, a letter", {"\x1b", Piece::pause(30), "a"}, {0x011B, 0x1E61}},
      {"Esc, a pause, [A typed", {"\x1b", Piece::pause(30), "[A"}, {0x011B, 0x1A5B, 0x1E41}},
      // Escs within 25 ms of each other and nothing after them: two taps.
      {"two Escs in one read", {"\x1b\x1b"}, {0x011B, 0x011B}},
      {"two Escs 10 ms apart", {"\x1b", Piece::pause(10), "\x1b"}, {0x011B, 0x011B}},
      {"two Escs, a pause, a letter",
       {"\x1b\x1b", Piece::pause(30), "a"},
       {0x011B, 0x011B, 0x1E61}},
      // Unknown and modified sequences vanish whole; decoding goes on.
      {"modified cursor key", {esc("[1;5A") + "b"}, {0x3062}},
      {"modified Delete", {esc("[3;2~")}, {}},
      {"unknown tilde key", {esc("[99~") + "c"}, {0x2E63}},
      {"terminal report", {esc("[?1;2c")}, {}},
      {"modified SS3", {esc("O2P")}, {}},
      {"Alt and a letter", {esc("x") + "y"}, {0x1579}},
      {"Alt and a cursor key", {esc(esc("[A"))}, {}},
      {"overlong CSI", {esc("[" + std::string(40, '1') + "~") + "z"}, {0x2C7A}},
      {"sequence broken by a new one", {esc("[1") + esc("[B")}, {0x5000}},
      // Mouse reports are no keys.
      {"SGR mouse report", {esc("[<0;5;5M") + esc("[<0;5;5m") + "d"}, {0x2064}},
      {"X10 mouse report", {esc("[M !!") + esc("[M\x20\xff\xff") + "e"}, {0x1265}},
      {"split X10 report", {esc("[M"), Piece::pause(5), " !", Piece::pause(5), "!"}, {}},
      {"split SGR report", {esc("[<35;1"), Piece::pause(5), "2;3M", "f"}, {0x2166}},
      {"SGR report split by a slow link", {esc("[<35;1"), Piece::pause(40), "2;3M", "f"}, {0x2166}},
      // An Esc just before a mouse report is the Esc key: no Alt is ever sent with one.
      {"Esc, then SGR motion", {"\x1b" + esc("[<35;10;10M") + "g"}, {0x011B, 0x2267}},
      {"Esc, then X10 motion", {"\x1b" + esc("[MC*%") + "h"}, {0x011B, 0x2368}},
      {"Esc, a pause, SGR motion", {"\x1b", Piece::pause(10), esc("[<35;10;10M")}, {0x011B}},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    EXPECT_EQ(hex_keys(keys_typed(t.script)), hex_keys(t.keys));
  }
}

// A paste larger than the typed keys' room (4096): the first 4096 keys come
// out in order, the rest are dropped, and sequences that straddle the
// boundaries the input is decoded in (64 bytes, reads of 4096) come out whole.
TEST(KitKeys, APasteBeyondTheRoomKeepsItsFirstKeys) {
  std::string paste;
  std::vector<KeyWord> expected;
  while (paste.size() < 6000) {
    // 61 letters and an arrow: the arrows fall across every boundary.
    for (int i = 0; i < 61; ++i) {
      paste += 'a';
      expected.push_back(0x1E61);
    }
    paste += "\x1b[A";
    expected.push_back(0x4800);
  }
  expected.resize(4096);  // the room for typed keys
  const std::vector<KeyWord> keys = keys_typed({paste});
  EXPECT_EQ(keys.size(), expected.size());
  EXPECT_EQ(hex_keys(keys), hex_keys(expected));
}

// ---- the key queue and the input polls -----------------------------------------

class KitKeyQueue : public kit_test::KitFixture {};

TEST_F(KitKeyQueue, Holds129KeysAndDropsFurtherPushes) {
  for (int i = 0; i < kit::kKeyQueueSize; ++i) {
    ASSERT_TRUE(kit::push_key(KeyWord(0x1000 + i))) << i;
  }
  EXPECT_FALSE(kit::push_key(0x4800));
  EXPECT_EQ(kit::queued_key_count(), 129);
  for (int i = 0; i < kit::kKeyQueueSize; ++i) {
    ASSERT_EQ(kit::read_key(), KeyWord(0x1000 + i)) << i;
  }
  EXPECT_EQ(kit::queued_key_count(), 0);
  EXPECT_TRUE(kit::push_key(0x4800));
}

TEST_F(KitKeyQueue, PushedKeysAreReadBeforeTypedOnes) {
  term.feed("q");
  ASSERT_TRUE(kit::push_key(0x5000));
  ASSERT_TRUE(kit::push_key(0x011B));
  EXPECT_TRUE(kit::wait_for_typed_key());
  EXPECT_EQ(kit::queued_key_count(), 2);
  EXPECT_EQ(kit::read_key(), 0x5000);
  EXPECT_EQ(kit::read_key(), 0x011B);
  EXPECT_EQ(kit::read_key(), 0x1071);
  EXPECT_FALSE(kit::wait_for_typed_key());
}

TEST_F(KitKeyQueue, InputWaitingCountsKeysButNotTheMouse) {
  term.feed(esc("[<35;10;3M"));
  EXPECT_FALSE(kit::wait_for_input());
  ASSERT_TRUE(kit::push_key(0x4800));
  EXPECT_TRUE(kit::wait_for_input());
  EXPECT_FALSE(kit::wait_for_typed_key());  // only typed keys count there
  EXPECT_EQ(kit::read_key(), 0x4800);
  term.feed("k");
  EXPECT_TRUE(kit::wait_for_input());
}

TEST_F(KitKeyQueue, DiscardInputDropsTypedQueuedAndArrivingKeys) {
  term.feed("abc");
  ASSERT_TRUE(kit::wait_for_typed_key());
  term.feed(esc("[6~") + "d");  // arrived, not yet read by the kit
  ASSERT_TRUE(kit::push_key(0x5000));
  kit::discard_input();
  EXPECT_EQ(kit::queued_key_count(), 0);
  EXPECT_FALSE(kit::wait_for_input());
  EXPECT_TRUE(term.script_empty());
}

TEST_F(KitKeyQueue, DiscardWhileASequenceIsHalfReadDropsItsKey) {
  term.feed(esc("["));
  kit::read_mouse();  // takes in the half sequence without waiting
  kit::discard_input();
  term.feed("Az");  // the rest of the Up key, then a new key
  std::vector<KeyWord> keys;
  while (kit::wait_for_typed_key()) keys.push_back(kit::read_key());
  EXPECT_EQ(hex_keys(keys), hex_keys({0x2C7A}));
}

// ---- idle waiting ----------------------------------------------------------------

class KitIdle : public kit_test::KitFixture {};

// An input poll with nothing to do sleeps until input comes, with no timeout:
// on the fake terminal a wait with no timeout on a dry script, taking no
// virtual time. Something to do, or a mouse reading due for a program that
// reads the mouse, means no wait at all; a held button the program reads
// means a wait for its next reading (the repeat delay after the press, a
// tick after a repeat), in which typed keys would end the wait; a program
// that does not read the mouse (the error box) sleeps whatever the mouse did.
TEST_F(KitIdle, InputPollsSleepWithNoTimeoutOnlyWhenNothingIsDue) {
  struct Case {
    const char* what;
    void (*prepare)(kit::FakeTerminal&);
    bool sleeps;
    std::int64_t waited_us;  // virtual time the poll took
  };
  const Case cases[] = {
      {"nothing at all", [](kit::FakeTerminal&) {}, true, 0},
      {"a queued key", [](kit::FakeTerminal&) { kit::push_key(0x5000); }, false, 0},
      {"a typed key", [](kit::FakeTerminal& t) { t.feed("a"); }, false, 0},
      {"a mouse report arriving", [](kit::FakeTerminal& t) { t.feed(esc("[<35;2;2M")); }, false, 0},
      // Pressed at 0: the first tick to start from 300 ms on starts at
      // 329.554 ms, waited for in whole milliseconds.
      {"a held button, its press just read",
       [](kit::FakeTerminal& t) {
         t.feed(esc("[<0;2;2M"));
         kit::read_mouse();
       },
       false, 330000},
      // Repeated in the tick from 384.6 ms; the next starts at 439.409 ms.
      {"a held button, its repeat just read",
       [](kit::FakeTerminal& t) {
         t.feed(esc("[<0;2;2M"));
         kit::read_mouse();
         t.sleep_us(400000);
         kit::read_mouse();
       },
       false, 40000},
      {"a held button, the mouse not read since the last test",
       [](kit::FakeTerminal& t) {
         t.feed(esc("[<0;2;2M"));
         kit::read_mouse();
         kit::wait_for_input();
       },
       true, 0},
      {"a click never read",
       [](kit::FakeTerminal& t) {
         t.feed(esc("[<0;2;2M") + esc("[<0;2;2m"));
         kit::wait_for_input();
       },
       true, 0},
      {"a wheel step never read",
       [](kit::FakeTerminal& t) {
         t.feed(esc("[<65;2;2M"));
         kit::wait_for_input();
       },
       true, 0},
      {"after a press and a release, the mouse read",
       [](kit::FakeTerminal& t) {
         t.feed(esc("[<0;2;2M") + esc("[<0;2;2m"));
         kit::read_mouse();
         kit::read_mouse();
       },
       true, 0},
  };
  for (bool (*test)() : {&kit::wait_for_typed_key, &kit::wait_for_input}) {
    for (const Case& t : cases) {
      SCOPED_TRACE(std::string(t.what) + (test == &kit::wait_for_typed_key ? ", wait_for_typed_key"
                                                                           : ", wait_for_input"));
      kit::reset_for_tests();
      kit::FakeTerminal fresh(8, 80);
      kit::use_terminal(&fresh);
      kit::start();
      t.prepare(fresh);
      const int sleeps_before = fresh.endless_waits();
      const std::int64_t before = fresh.virtual_time_us();
      test();
      EXPECT_EQ(fresh.virtual_time_us() - before, t.waited_us);
      EXPECT_EQ(fresh.endless_waits() - sleeps_before, t.sleeps ? 1 : 0);
    }
  }
}

// A begun sequence waits for its end until its own deadline, then gives no
// key; the poll after that sleeps with no timeout again.
TEST_F(KitIdle, BegunSequenceWaitsItsSecondThenSleepsForGood) {
  term.feed(esc("["));
  const std::int64_t before = term.virtual_time_us();
  EXPECT_FALSE(kit::wait_for_typed_key());
  EXPECT_FALSE(kit::wait_for_typed_key());
  const std::int64_t waited = term.virtual_time_us() - before;
  EXPECT_GE(waited, 1000000);
  EXPECT_LT(waited, 1005000);
  const int sleeps = term.endless_waits();
  EXPECT_FALSE(kit::wait_for_typed_key());
  EXPECT_EQ(term.endless_waits(), sleeps + 1);
  EXPECT_EQ(term.virtual_time_us() - before, waited);
}

TEST_F(KitIdle, LoneEscWaitsOnlyTheRestOfItsQuarterOfATick) {
  term.feed("\x1b");
  const std::int64_t before = term.virtual_time_us();
  ASSERT_TRUE(kit::wait_for_typed_key());
  EXPECT_EQ(kit::read_key(), 0x011B);
  const std::int64_t waited = term.virtual_time_us() - before;
  EXPECT_GE(waited, 25000);
  EXPECT_LT(waited, 30000);
}

}  // namespace
