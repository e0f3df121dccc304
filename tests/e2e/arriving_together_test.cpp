// Input that arrives together on the real binary, as it does through tmux,
// over a slow link or from a replayed stream: Escs typed close together
// still leave, and Esc or the right button still leave at once behind a
// burst of clicks on the border.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "pty_harness.h"

namespace e2e {
namespace {

// ---- Escs in one read ----------------------------------------------------------

struct EscsCase {
  const char* name;
  const char* escs;
};

const EscsCase kEscsCases[] = {
    {"Two", "\x1b\x1b"},
    {"Three", "\x1b\x1b\x1b"},
};

void PrintTo(const EscsCase& c, std::ostream* out) { *out << c.name; }

class EscsTogether : public ::testing::TestWithParam<EscsCase> {};

// Two or three Escs in one write, as a multiplexer that held the first one
// delivers two taps, end the viewer with 0 and the screen given back.
TEST_P(EscsTogether, EndTheViewer) {
  TempDir dir;
  dir.write("notes.txt", join_lines(make_numbered_lines(100)));
  PtySession s(make_args({"notes.txt"}), make_options(25, 80, dir));
  settle_first_screen(s);
  s.send(GetParam().escs);
  ASSERT_TRUE(s.wait_exit(3000)) << "still viewing:\n" << s.screen_text();
  EXPECT_EQ(s.exit_status(), 0);
  expect_given_back(s);
}

// The same Escs end the error box's wait for a key, with 1.
TEST_P(EscsTogether, EndTheErrorBox) {
  TempDir dir;
  PtySession s(make_args({"missing.txt"}), make_options(25, 80, dir));
  settle_box_after_bell(s);
  if (HasFatalFailure()) return;
  s.send(GetParam().escs);
  ASSERT_TRUE(s.wait_exit(3000)) << "the box stays:\n" << s.screen_text();
  EXPECT_EQ(s.exit_status(), 1);
  expect_given_back(s);
}

INSTANTIATE_TEST_SUITE_P(OneWrite, EscsTogether, ::testing::ValuesIn(kEscsCases),
                         [](const auto& tp) { return std::string(tp.param.name); });

// ---- two taps of Esc in tmux -----------------------------------------------------

// A tmux server of the test's own (its socket in dir), with no user
// configuration.
class Tmux {
 public:
  explicit Tmux(const std::string& dir) : socket_(dir + "/tmux.sock") {}
  ~Tmux() { run("kill-server 2>/dev/null"); }
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  static bool installed() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

  // A tmux command line after the socket; true when it succeeded.
  bool run(const std::string& args) const { return std::system(command(args).c_str()) == 0; }
  // The pane's screen as text.
  std::string capture() const {
    std::string text;
    FILE* out = popen(command("capture-pane -p -t t").c_str(), "r");
    if (out == nullptr) return text;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, out)) > 0;) text.append(buf, n);
    pclose(out);
    return text;
  }

 private:
  // Outside any tmux the tests themselves may run in.
  std::string command(const std::string& args) const {
    return "env -u TMUX LC_ALL=C.UTF-8 tmux -S '" + socket_ + "' " + args;
  }
  std::string socket_;
};

bool file_exists(const std::string& path) {
  struct stat st = {};
  return stat(path.c_str(), &st) == 0;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// tmux holds an Esc for its escape-time to see whether a sequence follows;
// two Escape keys with no pause between reach the viewer together, and
// must end it, its status 0 and the pane's own screen back.
TEST(EscsInTmux, TwoEscapeKeysWithNoPauseEndTheViewer) {
  if (!Tmux::installed()) GTEST_SKIP() << "tmux is not installed (scripts/install-deps.sh)";
  TempDir dir;
  dir.write("notes.txt", join_lines(make_numbered_lines(100)));
  Tmux tmux(dir.path());
  const std::string status = dir.path() + "/status";
  const std::string command = "cd '" + dir.path() + "' && echo before && LC_ALL=C.UTF-8 '" +
                              find_lookat_binary() + "' notes.txt; echo $? > status; sleep 60";
  ASSERT_TRUE(tmux.run("-f /dev/null new-session -d -s t -x 80 -y 25 \"" + command + "\""));
  const auto wait_for = [](const std::function<bool()>& done, int timeout_ms) {
    const std::int64_t until = PtySession::now_us() + std::int64_t{timeout_ms} * 1000;
    while (!done()) {
      if (PtySession::now_us() > until) return false;
      usleep(10000);
    }
    return true;
  };
  ASSERT_TRUE(wait_for([&] { return tmux.capture().find("Line 023") != std::string::npos; }, 10000))
      << "no page:\n"
      << tmux.capture();
  usleep(200000);  // the viewer in its wait for keys
  const std::int64_t sent = PtySession::now_us();
  ASSERT_TRUE(tmux.run("send-keys -t t Escape \\; send-keys -t t Escape"));
  ASSERT_TRUE(wait_for([&] { return file_exists(status) && !read_file(status).empty(); }, 5000))
      << "still viewing:\n"
      << tmux.capture();
  const std::int64_t took_us = PtySession::now_us() - sent;
  EXPECT_EQ(read_file(status), "0\n");
  const std::string pane = tmux.capture();
  EXPECT_EQ(pane.substr(0, 7), "before\n") << pane;
  EXPECT_EQ(pane.find("Line 0"), std::string::npos) << "the viewer's page left:\n" << pane;
  RecordProperty("exit_ms", static_cast<int>(took_us / 1000));
}

// ---- Esc behind a burst of clicks ---------------------------------------------------

struct BurstCase {
  const char* name;
  const char* last;  // what follows the clicks in the same write
};

const BurstCase kBurstCases[] = {
    {"Esc", "\x1b"},
    {"RightClick", "\x1b[<2;41;13M\x1b[<2;41;13m"},
};

void PrintTo(const BurstCase& c, std::ostream* out) { *out << c.name; }

class BurstOfClicks : public ::testing::TestWithParam<BurstCase> {};

// 200 clicks on the bottom border in one write, each a page of a file long
// enough for all of them, then Esc or the right button: the viewer ends
// within half a second of the write, with 0 and the screen given back.
TEST_P(BurstOfClicks, EscOrTheRightButtonBehindItEndsTheViewerAtOnce) {
  TempDir dir;
  dir.write("long.txt", join_lines(make_numbered_lines(6000)));
  PtySession s(make_args({"long.txt"}), make_options(25, 80, dir));
  settle_first_screen(s);
  std::string burst;
  for (int i = 0; i < 200; ++i) burst += "\x1b[<0;41;25M\x1b[<0;41;25m";
  s.send(burst + GetParam().last);
  const std::int64_t sent = PtySession::now_us();
  ASSERT_TRUE(s.wait_exit(30000)) << "still viewing:\n" << s.screen_text();
  const std::int64_t took_us = PtySession::now_us() - sent;
  RecordProperty("exit_ms", static_cast<int>(took_us / 1000));
  EXPECT_LT(took_us, 500000 + find_link_delay_us())
      << "ended " << took_us / 1000 << " ms after the write";
  EXPECT_EQ(s.exit_status(), 0);
  expect_given_back(s);
}

INSTANTIATE_TEST_SUITE_P(OneWrite, BurstOfClicks, ::testing::ValuesIn(kBurstCases),
                         [](const auto& tp) { return std::string(tp.param.name); });

}  // namespace
}  // namespace e2e
