// The sessions: each viewer started on each file under an 80x25 pty and
// driven through the script of operations, every answer timed and counted;
// then the viewers left idle, and lookat left idle in the states a user
// leaves it in.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench.h"

namespace bench {

// ---- the script -------------------------------------------------------------

// In the order of OpId.
const Op kOps[kOpCount] = {
    {"start to first screen", nullptr, 0},
    {"one line down", &Viewer::down, 1},
    {"one page down", &Viewer::page_down, 1},
    {"jump to end", &Viewer::end, 1},
    {"one line up after the end", &Viewer::up, 1},
    {"one page up", &Viewer::page_up, 1},
    {"jump to start", &Viewer::home, 1},
    {"500 page-downs in a row", &Viewer::page_down, 500},
    {"2000 line-downs in a row", &Viewer::down, 2000},
};

namespace {

std::string encode_key(PtySession& s, const Key& k) {
  return k.literal != nullptr ? std::string(k.literal) : s.encode(k.vterm);
}

// ---- a session --------------------------------------------------------------

// Whether the screen shows the line (its start, as wide as any viewer shows).
bool screen_shows(const PtySession& s, const std::string& line) {
  const std::string probe = line.substr(0, 60);
  return s.screen_text().find(probe) != std::string::npos;
}

Session run_session(const Viewer& v, const std::string& dir, const TestFile& f) {
  Session out;
  e2e::SpawnOptions opt;
  opt.rows = 25;
  opt.cols = 80;
  opt.cwd = dir;
  const std::int64_t start = PtySession::now_us();
  PtySession s({v.binary, f.name}, opt);
  std::int64_t cpu_ns = 0;
  if (!wait_settled(s, 60000, true, &cpu_ns)) return out;
  Sample& first = out.ops[kFirst];
  first.ms = static_cast<double>(s.last_output_us() - start) / 1000.0;
  first.bytes = static_cast<double>(s.bytes_received());
  first.cpu_ms = static_cast<double>(cpu_ns) / 1e6;

  for (int id = kFirst + 1; id < kOpCount; ++id) {
    const Op& op = kOps[id];
    std::string keys;
    const std::string one = encode_key(s, v.*op.key);
    for (int i = 0; i < op.repeat; ++i) keys += one;
    if (id == kDown) {
      for (int i = 0; i < v.downs_before; ++i) {
        const std::size_t before = s.bytes_received();
        s.send(one);
        if (!wait_settled(s, 300000, false, &cpu_ns)) return out;
        if (i == 0) out.first_down_bytes = static_cast<double>(s.bytes_received() - before);
      }
    }
    const std::size_t bytes0 = s.bytes_received();
    const std::int64_t cpu0 = read_cpu_ns(s.pid());
    const std::int64_t t0 = PtySession::now_us();
    s.send(keys);
    // Generous: less counts the lines of a large file on its way to the end.
    if (!wait_settled(s, 300000, false, &cpu_ns)) return out;
    Sample& m = out.ops[id];
    const std::size_t bytes = s.bytes_received() - bytes0;
    m.bytes = static_cast<double>(bytes);
    m.ms = bytes == 0 ? 0.0 : static_cast<double>(s.last_output_us() - t0) / 1000.0;
    m.cpu_ms = static_cast<double>(cpu_ns - cpu0) / 1e6;
    if (id == kEnd) out.end_seen = screen_shows(s, f.last_line);
    if (id == kHome) out.start_seen = screen_shows(s, f.first_line);
  }
  out.peak_kb = static_cast<double>(read_peak_kb(s.pid()));
  out.own_kb = static_cast<double>(read_own_kb(s.pid()));
  s.send(encode_key(s, v.quit));
  s.wait_exit(10000);
  return out;
}

// ---- idle -------------------------------------------------------------------

// Sessions that have come to rest, left alone for the stretch: what each
// took of the CPU, how often it woke up, what it wrote. Then each is ended
// with its own answer and closed.
std::vector<Idle> measure_stretch(const std::vector<PtySession*>& sessions, int seconds,
                                  const std::function<std::string(PtySession&, std::size_t)>& end) {
  std::vector<std::int64_t> cpu0;
  std::vector<long> switches0;
  std::vector<std::size_t> bytes0;
  for (PtySession* s : sessions) {
    cpu0.push_back(read_cpu_ns(s->pid()));
    switches0.push_back(read_context_switches(s->pid()));
    bytes0.push_back(s->bytes_received());
  }
  sleep(static_cast<unsigned>(seconds));
  std::vector<Idle> out;
  for (std::size_t i = 0; i < sessions.size(); ++i) {
    PtySession& s = *sessions[i];
    Idle idle;
    idle.cpu_ms = static_cast<double>(read_cpu_ns(s.pid()) - cpu0[i]) / 1e6;
    idle.wakeups = static_cast<double>(read_context_switches(s.pid()) - switches0[i]);
    s.settle(kQuietMs, 1000, false);
    idle.bytes = static_cast<double>(s.bytes_received() - bytes0[i]);
    out.push_back(idle);
    s.send(end(s, i));
    s.wait_exit(10000);
    delete sessions[i];
  }
  return out;
}

std::vector<Idle> measure_idle(const std::vector<Viewer>& viewers, const std::string& dir,
                               const TestFile& f, int seconds) {
  // All viewers idle at once, so the stretch is waited for only once.
  std::vector<PtySession*> sessions;
  e2e::SpawnOptions opt;
  opt.cwd = dir;
  for (const Viewer& v : viewers) {
    sessions.push_back(new PtySession({v.binary, f.name}, opt));
    std::int64_t cpu_ns = 0;
    wait_settled(*sessions.back(), 60000, true, &cpu_ns);
  }
  return measure_stretch(sessions, seconds, [&viewers](PtySession& s, std::size_t i) {
    return encode_key(s, viewers[i].quit);
  });
}

void click_at(PtySession& s, int row, int col) {
  s.mouse_move(row, col);
  s.mouse_button(1, true);
  s.mouse_button(1, false);
}

}  // namespace

// In the order the idle states table lists them.
const IdleState kIdleStates[] = {
    {"on the first screen", false, [](PtySession&) {}},
    {"after keys", false,
     [](PtySession& s) {
       s.press(VTERM_KEY_DOWN);
       s.press(VTERM_KEY_PAGEDOWN);
     }},
    {"after a click", false, [](PtySession& s) { click_at(s, 20, 60); }},
    {"after pointer motion", false,
     [](PtySession& s) {
       s.mouse_move(5, 10);
       s.mouse_move(18, 50);
     }},
    {"after a resize", false, [](PtySession& s) { s.resize(30, 100); }},
    {"in the error box", true, [](PtySession&) {}},
    {"in the error box after a click on it", true, [](PtySession& s) { click_at(s, 11, 40); }},
};

namespace {

std::vector<Idle> measure_idle_states(const Viewer& lookat, const std::string& dir,
                                      const TestFile& f, int seconds) {
  const std::string not_text = "not-text.bin";
  std::ofstream(dir + "/" + not_text, std::ios::binary) << "\x80\x81\x82\x83\x84\x85\n";
  std::vector<PtySession*> sessions;
  e2e::SpawnOptions opt;
  opt.cwd = dir;
  for (const IdleState& state : kIdleStates) {
    sessions.push_back(new PtySession({lookat.binary, state.box ? not_text : f.name}, opt));
    std::int64_t cpu_ns = 0;
    wait_settled(*sessions.back(), 60000, true, &cpu_ns);
    state.act(*sessions.back());
    sessions.back()->settle(kQuietMs, 10000, false);
  }
  return measure_stretch(sessions, seconds, [&lookat](PtySession& s, std::size_t i) {
    return kIdleStates[i].box ? std::string("x") : encode_key(s, lookat.quit);
  });
}

}  // namespace

// ---- the run's measurements -------------------------------------------------

// Run by run, file by file, viewer by viewer: a slow spell of a shared
// machine falls on all of them.
void run_sessions(const std::vector<Viewer>& viewers, const std::string& dir, Run& run) {
  run.sessions.assign(run.files.size(), std::vector<std::vector<Session>>(viewers.size()));
  for (int r = 0; r < run.runs; ++r) {
    std::fprintf(stderr, "run %d of %d\n", r + 1, run.runs);
    for (std::size_t fi = 0; fi < run.files.size(); ++fi) {
      for (std::size_t vi = 0; vi < viewers.size(); ++vi) {
        run.sessions[fi][vi].push_back(run_session(viewers[vi], dir, run.files[fi]));
      }
    }
  }
}

// The idle stretches, on the last file asked for.
void run_idle(const std::vector<Viewer>& viewers, const std::string& dir, Run& run) {
  run.idle_file = &run.files.back();
  std::fprintf(stderr, "idle, %d s\n", run.idle_seconds);
  run.idle = measure_idle(viewers, dir, *run.idle_file, run.idle_seconds);
  std::fprintf(stderr, "lookat idle in its states, %d s\n", run.idle_seconds);
  run.idle_states = measure_idle_states(viewers[0], dir, *run.idle_file, run.idle_seconds);
}

}  // namespace bench
