// The viewer over a slow link (relay.h): what it asks the terminal as it
// gives the terminal back is answered late, and the answer must reach the
// viewer, not the shell that reads the terminal after it; a terminal that
// never answers still lets it end at once.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "e2e_support.h"
#include "pty_harness.h"

namespace e2e {
namespace {

// ---- what the shell reads after the viewer ---------------------------------------

struct LinkCase {
  const char* name;
  int round_trip_ms;
  int tick_ms;
};

// How the viewer gives the terminal back.
enum class Ending { kEsc, kRightButton, kCtrlZ };

struct EndingCase {
  const char* name;
  Ending ending;
};

class ShellAfterTheViewer : public ::testing::TestWithParam<std::tuple<LinkCase, EndingCase>> {};

// The viewer as a job-control shell's job. Once the viewer has ended or
// stopped, the shell reads the terminal up to a Q that the test types after
// "ok", and shows what it read in hex: only the user's "ok" (6f 6b) may be
// there, never an answer to the viewer's status request (1b 5b 30 6e).
// After a stop the shell then resumes the viewer, which Esc ends.
TEST_P(ShellAfterTheViewer, ReadsOnlyWhatTheUserTyped) {
  const LinkCase& lc = std::get<0>(GetParam());
  const Ending ending = std::get<1>(GetParam()).ending;
  TempDir dir;
  dir.write("notes.txt", join_lines(make_numbered_lines(60)));
  const std::string script =
      "\"$0\" notes.txt; ended=$?; stty -icanon -echo min 1 time 0; echo \"ended $ended\"; "
      "IFS= read -r -d Q left; printf '%s' \"$left\" | od -An -tx1 | tr -d ' \\n'; "
      "echo ' read'; stty icanon echo; if [ $ended = 148 ]; then fg; fi";
  SpawnOptions opt = make_options(25, 80, dir);
  opt.prefill.clear();
  opt.stderr_on_terminal = true;
  opt.link = LinkOptions{lc.round_trip_ms, lc.tick_ms};
  PtySession s({"/bin/bash", "--norc", "--noprofile", "-m", "-c", script, find_lookat_binary()},
               opt);
  settle_first_screen(s);
  switch (ending) {
    case Ending::kEsc:
      s.press(VTERM_KEY_ESCAPE);
      break;
    case Ending::kRightButton:
      s.mouse_move(10, 30);
      s.mouse_button(3, true);
      s.mouse_button(3, false);
      break;
    case Ending::kCtrlZ:
      s.send("\x1a");
      break;
  }
  ASSERT_TRUE(s.wait_until([&] { return s.screen_text().find("ended ") != std::string::npos; }))
      << s.screen_text();
  // Whatever the terminal answered the viewer is on its way ahead of these.
  s.send("okQ");
  // From the bytes: after a stop the viewer may have drawn over the line by
  // the time the test looks at the screen.
  const std::size_t mark = s.output().rfind("ended ");
  ASSERT_TRUE(s.wait_until([&] { return s.output().find(" read", mark) != std::string::npos; }))
      << s.screen_text();
  const std::string& out = s.output();
  const std::size_t read_at = out.find(" read", mark);
  const std::size_t line_at = out.rfind('\n', read_at) + 1;
  EXPECT_EQ(out.substr(line_at, read_at - line_at), "6f6b") << s.screen_text();
  const std::string text = s.screen_text();
  if (ending == Ending::kCtrlZ) {
    EXPECT_NE(out.find("ended 148", mark), std::string::npos) << text;
    ASSERT_TRUE(s.wait_until([&] { return s.mouse_mode() == VTERM_PROP_MOUSE_MOVE; }))
        << "not resumed:\n"
        << s.screen_text();
    ASSERT_TRUE(s.settle());
    s.press(VTERM_KEY_ESCAPE);
  } else {
    EXPECT_NE(out.find("ended 0", mark), std::string::npos) << text;
  }
  ASSERT_TRUE(s.wait_exit()) << s.screen_text();
  EXPECT_EQ(s.exit_status(), 0);
  EXPECT_EQ(s.answers_for_the_shell(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Links, ShellAfterTheViewer,
    ::testing::Combine(::testing::Values(LinkCase{"Local", 0, 0},
                                         LinkCase{"RoundTrip300ms", 300, 50},
                                         LinkCase{"RoundTrip1000ms", 1000, 50}),
                       ::testing::Values(EndingCase{"Esc", Ending::kEsc},
                                         EndingCase{"RightButton", Ending::kRightButton},
                                         EndingCase{"CtrlZ", Ending::kCtrlZ})),
    [](const auto& tp) {
      return std::string(std::get<0>(tp.param).name) + "After" + std::get<1>(tp.param).name;
    });

// ---- a terminal that never answers -----------------------------------------------

// A terminal that never answers the status request: once the viewer has
// run for a second (a slow link's first answer would have come by then),
// the right button ends it within 250 ms, the terminal given back. The time
// runs from the click written to the viewer's end; the right button, not
// Esc, so that the Esc key's own wait for a sequence is not counted.
TEST(NeverAnswered, TheRightButtonEndsTheViewerWithin250ms) {
  TempDir dir;
  dir.write("notes.txt", join_lines(make_numbered_lines(60)));
  SpawnOptions opt = make_options(25, 80, dir);
  opt.answers_status = false;
  const std::int64_t started_us = PtySession::now_us();
  PtySession s(make_args({"notes.txt"}), opt);
  settle_first_screen(s);
  s.wait_until([&] { return PtySession::now_us() - started_us >= 1200000; }, 5000);
  s.mouse_move(10, 30);
  const std::int64_t sent_us = PtySession::now_us();
  s.mouse_button(3, true);
  s.mouse_button(3, false);
  ASSERT_TRUE(s.wait_exit_unread(3000)) << "not ended";
  const std::int64_t took_us = PtySession::now_us() - sent_us;
  EXPECT_LT(took_us, 250000) << "ended " << took_us / 1000 << " ms after the click";
  ASSERT_TRUE(s.wait_exit());
  EXPECT_EQ(s.exit_status(), 0);
  expect_given_back(s);
}

}  // namespace
}  // namespace e2e
