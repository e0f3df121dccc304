// The pty session: forkpty, a libvterm screen fed with everything the child
// writes, and waits that always end.
#include "pty_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <stdexcept>

#include "byte_text.h"
#include "child_process.h"

extern char** environ;

namespace e2e {

namespace {

int encode_colour(const VTermColor& c, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) {
    return -1;
  }
  if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx;
  return 0x1000000 | (c.rgb.red << 16) | (c.rgb.green << 8) | c.rgb.blue;
}

char format_colour_digit(int code) {
  if (code < 0) return 'd';
  if (code < 16) return "0123456789abcdef"[code];
  return '?';
}

#if VTERM_VERSION_MAJOR > 0 || VTERM_VERSION_MINOR >= 2
// A colour as the parameters of SGR: base 30 for the foreground, 40 for the
// background.
std::string describe_colour(const VTermColor& c, int base) {
  if (VTERM_COLOR_IS_INDEXED(&c)) {
    const int i = c.indexed.idx;
    if (i < 8) return ";" + std::to_string(base + i);
    if (i < 16) return ";" + std::to_string(base + 60 + i - 8);
    return ";" + std::to_string(base + 8) + ";5;" + std::to_string(i);
  }
  if (!VTERM_COLOR_IS_RGB(&c)) return "";
  return ";" + std::to_string(base + 8) + ";2;" + std::to_string(c.rgb.red) + ";" +
         std::to_string(c.rgb.green) + ";" + std::to_string(c.rgb.blue);
}

// The state's pen as the SGR sequence that sets it from the default one.
std::string describe_pen(VTermState* state) {
  std::string sgr = "\x1b[0";
  VTermValue v;
  const auto flag = [&](VTermAttr attr, const char* code) {
    if (vterm_state_get_penattr(state, attr, &v) && v.boolean) sgr += code;
  };
  flag(VTERM_ATTR_BOLD, ";1");
  flag(VTERM_ATTR_ITALIC, ";3");
  flag(VTERM_ATTR_BLINK, ";5");
  flag(VTERM_ATTR_REVERSE, ";7");
  flag(VTERM_ATTR_CONCEAL, ";8");
  flag(VTERM_ATTR_STRIKE, ";9");
  if (vterm_state_get_penattr(state, VTERM_ATTR_UNDERLINE, &v) && v.number != 0) {
    sgr += v.number == 2 ? ";21" : ";4";
  }
  if (vterm_state_get_penattr(state, VTERM_ATTR_FOREGROUND, &v) &&
      !VTERM_COLOR_IS_DEFAULT_FG(&v.color)) {
    sgr += describe_colour(v.color, 30);
  }
  if (vterm_state_get_penattr(state, VTERM_ATTR_BACKGROUND, &v) &&
      !VTERM_COLOR_IS_DEFAULT_BG(&v.color)) {
    sgr += describe_colour(v.color, 40);
  }
  return sgr + "m";
}
#endif

void set_nonblocking(int fd) {
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  fcntl(fd, F_SETFD, FD_CLOEXEC);
}

// Take what a non-blocking fd has; false once it is at its end.
bool drain(int fd, std::string& into) {
  char buf[4096];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) {
      into.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return true;
    return false;
  }
}

}  // namespace

// ---- starting and stopping -------------------------------------------------

namespace {

// The environment the program starts in: the tests' own, less what says
// which terminal and locale it is, then the session's.
std::vector<std::string> make_environment(const SpawnOptions& options) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string kv = *e;
    if (kv.rfind("TERM=", 0) == 0 || kv.rfind("LINES=", 0) == 0 || kv.rfind("COLUMNS=", 0) == 0 ||
        kv.rfind("LANG=", 0) == 0 || kv.rfind("LC_", 0) == 0) {
      continue;
    }
    env.push_back(kv);
  }
  if (!options.term.empty()) env.push_back("TERM=" + options.term);
  if (!options.locale.empty()) env.push_back("LC_ALL=" + options.locale);
  // A sanitizer build of the program must not fail for what ncurses keeps
  // until exit; without a sanitizer the variable means nothing.
  if (std::getenv("LSAN_OPTIONS") == nullptr) {
    env.push_back(std::string("LSAN_OPTIONS=suppressions=") + LOOKAT_LSAN_SUPPRESSIONS);
  }
  for (const std::string& kv : options.extra_env) env.push_back(kv);
  return env;
}

// Pointers into strings for exec, null at the end; the strings must outlive
// them.
std::vector<char*> make_exec_list(std::vector<std::string>& strings) {
  std::vector<char*> list;
  for (std::string& s : strings) list.push_back(s.data());
  list.push_back(nullptr);
  return list;
}

void close_all(std::initializer_list<int> fds) {
  for (const int fd : fds) {
    if (fd >= 0) close(fd);
  }
}

}  // namespace

PtySession::PtySession(const std::vector<std::string>& argv, const SpawnOptions& options)
    : rows_(options.rows), cols_(options.cols), term_(options.term) {
  // A constructor that throws runs no destructor: what was taken so far is
  // given back here.
  try {
    start_emulator(options);
    spawn(argv, make_environment(options), options);
    start_link(options);
  } catch (...) {
    release();
    throw;
  }
}

void PtySession::start_emulator(const SpawnOptions& options) {
  vt_ = vterm_new(rows_, cols_);
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, &PtySession::on_output, this);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_enable_altscreen(screen_, 1);
  // libvterm keeps the pointer, so the table outlives every session.
  static const VTermScreenCallbacks callbacks = [] {
    // By name: libvterm adds callbacks from release to release.
    VTermScreenCallbacks c = {};
    c.moverect = &PtySession::on_moverect;
    c.settermprop = &PtySession::on_settermprop;
    c.bell = &PtySession::on_bell;
    return c;
  }();
  vterm_screen_set_callbacks(screen_, &callbacks, this);
  vterm_screen_reset(screen_, 1);
  if (!options.prefill.empty()) inject(options.prefill);
}

void PtySession::spawn(const std::vector<std::string>& argv, std::vector<std::string> env,
                       const SpawnOptions& options) {
  // Everything the child needs is built before fork().
  std::vector<char*> envp = make_exec_list(env);
  std::vector<std::string> args = argv;
  std::vector<char*> argp = make_exec_list(args);

  struct winsize ws = {};
  ws.ws_row =
      static_cast<unsigned short>(options.reported_rows > 0 ? options.reported_rows : rows_);
  ws.ws_col =
      static_cast<unsigned short>(options.reported_cols > 0 ? options.reported_cols : cols_);
  // The modes a fresh pty starts with, handed to forkpty explicitly so that
  // what the program must restore is known before it runs.
  {
    int m = -1;
    int sl = -1;
    if (openpty(&m, &sl, nullptr, nullptr, nullptr) != 0) {
      throw std::runtime_error("openpty");
    }
    tcgetattr(sl, &initial_modes_);
    close_all({m, sl});
  }

  int err_pipe[2] = {-1, -1};
  int out_pipe[2] = {-1, -1};
  if (pipe(err_pipe) != 0 || (options.stdout_pipe && pipe(out_pipe) != 0)) {
    close_all({err_pipe[0], err_pipe[1], out_pipe[0], out_pipe[1]});
    throw std::runtime_error("pipe");
  }
  pid_ = forkpty(&master_, nullptr, &initial_modes_, &ws);
  if (pid_ < 0) {
    close_all({err_pipe[0], err_pipe[1], out_pipe[0], out_pipe[1]});
    throw std::runtime_error("forkpty");
  }
  if (pid_ == 0) {
    if (!options.stderr_on_terminal) dup2(err_pipe[1], STDERR_FILENO);
    close(err_pipe[0]);
    close(err_pipe[1]);
    if (options.stdout_pipe) {
      dup2(out_pipe[1], STDOUT_FILENO);
      close(out_pipe[0]);
      close(out_pipe[1]);
    }
    if (options.stdin_null) {
      const int null_fd = open("/dev/null", O_RDONLY);
      dup2(null_fd, STDIN_FILENO);
    }
    if (options.stdin_write_only) {
      const int write_fd = open("/dev/tty", O_WRONLY);
      dup2(write_fd, STDIN_FILENO);
    }
    // The test runner may have left signals blocked or ignored; the program
    // must start as it would from a shell, every signal at its default.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int s = 1; s < NSIG; ++s) {
      if (s != SIGKILL && s != SIGSTOP) signal(s, SIG_DFL);
    }
    // Signals whose default dumps a core end the program in some tests: no
    // core files left behind.
    const struct rlimit no_core = {0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
    execve(argp[0], argp.data(), envp.data());
    _exit(127);
  }
  close(err_pipe[1]);
  stderr_fd_ = err_pipe[0];
  set_nonblocking(stderr_fd_);
  if (options.stdout_pipe) {
    close(out_pipe[1]);
    stdout_fd_ = out_pipe[0];
    set_nonblocking(stdout_fd_);
  }
  set_nonblocking(master_);
  tty_ = master_;
}

void PtySession::start_link(const SpawnOptions& options) {
  answers_status_ = options.answers_status;
  if (!options.link.on()) return;
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) throw std::runtime_error("socketpair");
  master_ = ends[0];
  link_end_ = ends[1];
  set_nonblocking(master_);
  set_nonblocking(link_end_);
  relay_ = std::make_unique<Relay>(options.link, tty_, link_end_, pid_, options.asker);
}

namespace {

// Set by the tests once, before any session: the one report of answers
// that a session's link carried to the shell.
void (*g_shell_leak_report)(const std::string& leaks) = nullptr;

}  // namespace

void PtySession::set_shell_leak_report(void (*report)(const std::string& leaks)) {
  g_shell_leak_report = report;
}

std::string PtySession::answers_for_the_shell() const {
  return relay_ != nullptr ? relay_->answers_for_the_shell() : std::string();
}

PtySession::~PtySession() {
  // Before the program is killed: a program the test leaves running has
  // nothing on its way to the shell.
  if (relay_ != nullptr && g_shell_leak_report != nullptr) {
    const std::string leaks = relay_->answers_for_the_shell();
    if (!leaks.empty()) g_shell_leak_report(leaks);
  }
  release();
}

void PtySession::release() {
  if (!reaped_ && pid_ > 0) {
    child_process::end(pid_);
    reaped_ = true;
  }
  relay_.reset();
  if (tty_ != master_) close_all({tty_});
  close_all({link_end_, master_, stderr_fd_, stdout_fd_});
  link_end_ = tty_ = master_ = stderr_fd_ = stdout_fd_ = -1;
  if (vt_ != nullptr) vterm_free(vt_);
  vt_ = nullptr;
}

// ---- talking to the program ------------------------------------------------

void PtySession::send(const std::string& bytes) {
  if (relay_ != nullptr) {
    if (master_ >= 0) relay_->send(bytes, false);
    return;
  }
  std::size_t done = 0;
  while (done < bytes.size() && master_ >= 0) {
    const ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      pump(5);  // let the program read
    } else {
      return;
    }
  }
}

std::string PtySession::encode(VTermKey key) {
  flush_replies();
  vterm_keyboard_key(vt_, key, VTERM_MOD_NONE);
  std::string bytes;
  bytes.swap(replies_);
  return bytes;
}

void PtySession::press(VTermKey key) { send(encode(key)); }

void PtySession::mouse_move(int row, int col) {
  vterm_mouse_move(vt_, row, col, VTERM_MOD_NONE);
  flush_replies();
}

void PtySession::mouse_button(int button, bool pressed) {
  vterm_mouse_button(vt_, button, pressed, VTERM_MOD_NONE);
  flush_replies();
}

void PtySession::resize(int rows, int cols) {
  rows_ = rows;
  cols_ = cols;
#if VTERM_VERSION_MAJOR > 0 || VTERM_VERSION_MINOR >= 2
  // From 0.2 on libvterm clears every blank cell of both screens, the one
  // not shown too, in the pen's colours when it resizes; xterm, VTE and kitty
  // keep them in the terminal's own. The pen is set aside meanwhile.
  const std::string pen = describe_pen(vterm_obtain_state(vt_));
  vterm_input_write(vt_, "\x1b[m", 3);
  vterm_set_size(vt_, rows, cols);
  vterm_input_write(vt_, pen.data(), pen.size());
#else
  vterm_set_size(vt_, rows, cols);
#endif
  struct winsize ws = {};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(cols);
  ioctl(tty_, TIOCSWINSZ, &ws);
}

void PtySession::report_size(int rows, int cols) {
  struct winsize ws = {};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(cols);
  ioctl(tty_, TIOCSWINSZ, &ws);
}

void PtySession::inject(const std::string& bytes) {
  vterm_input_write(vt_, bytes.data(), bytes.size());
  vterm_screen_flush_damage(screen_);
}

std::string PtySession::ask(const std::string& request) {
  flush_replies();  // what the program is owed goes to it first
  inject(request);
  std::string reply;
  reply.swap(replies_);
  return reply;
}

void PtySession::kill_child(int signo) {
  if (!reaped_) kill(pid_, signo);
}

void PtySession::hang_up() {
  if (relay_ != nullptr) {
    relay_->stop();
    if (tty_ >= 0) close(tty_);
  }
  tty_ = -1;
  if (master_ >= 0) close(master_);
  master_ = -1;
  master_eof_ = true;
}

// ---- waiting ---------------------------------------------------------------

std::size_t PtySession::unread_output() const {
  int n = 0;
  if (master_ < 0 || ioctl(master_, FIONREAD, &n) != 0) return 0;
  return static_cast<std::size_t>(n);
}

bool PtySession::wait_exit_unread(int timeout_ms) {
  const std::int64_t deadline = now_us() + std::int64_t{timeout_ms} * 1000;
  for (;;) {
    reap(false);
    if (reaped_) return true;
    if (now_us() >= deadline) return false;
    usleep(2000);
  }
}

std::int64_t PtySession::now_us() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return std::int64_t{ts.tv_sec} * 1000000 + ts.tv_nsec / 1000;
}

void PtySession::take_output(const char* bytes, std::size_t n) {
  output_.append(bytes, n);
  last_output_us_ = now_us();
  feed_emulator(bytes, n);
  if (!answers_status_) {
    static const std::string kReady = "\x1b[0n";
    for (std::size_t at = replies_.find(kReady); at != std::string::npos;
         at = replies_.find(kReady, at)) {
      replies_.erase(at, kReady.size());
    }
  }
  flush_replies(true);
}

// libvterm has xterm's alternate screen as modes 1047 and 1049 only, not as
// the older 47 that some terminal types (xterm-mono) switch it with. The
// emulator gets 47 as 1047, which xterm shows alike where the entry clears
// the screen itself; output() keeps the bytes as they came. A tail that may
// be the start of a sequence rewritten here waits for the next bytes, as it
// would inside libvterm.
void PtySession::feed_emulator(const char* bytes, std::size_t n) {
  static const std::string kOldMode = "\x1b[?47";
  std::string in = held_ + std::string(bytes, n);
  held_.clear();
  for (std::size_t at = in.find(kOldMode); at != std::string::npos;
       at = in.find(kOldMode, at + 1)) {
    const std::size_t end = at + kOldMode.size();
    if (end < in.size() && (in[end] == 'h' || in[end] == 'l')) {
      in.replace(at, kOldMode.size(), "\x1b[?1047");
    }
  }
  const std::size_t tail = in.rfind('\x1b');
  if (tail != std::string::npos && could_be_rewritten(in.substr(tail))) {
    held_ = in.substr(tail);
    in.resize(tail);
  }
  feed_repeats(in);
  vterm_screen_flush_damage(screen_);
}

// The start of a sequence feed_emulator() looks at: mode 47, or a repeat.
bool PtySession::could_be_rewritten(const std::string& tail) {
  static const std::string kOldMode = "\x1b[?47";
  if (tail.size() <= kOldMode.size() && kOldMode.compare(0, tail.size(), tail) == 0) {
    return true;
  }
  return tail.size() >= 2 && tail[1] == '[' &&
         tail.find_first_not_of("0123456789", 2) == std::string::npos;
}

// libvterm leaves the cursor waiting to wrap after a repeat of the last
// character (REP, "\e[nb") that ends next to the last column, as if it had
// filled the last column too: the next character then goes to the next row,
// where xterm writes it in the last column. After such a repeat the cursor
// is moved to the column it is in (CHA), which ends the wait as xterm never
// began it.
void PtySession::feed_repeats(const std::string& in) {
  VTermState* state = vterm_obtain_state(vt_);
  std::size_t from = 0;
  for (std::size_t at = in.find("\x1b["); at != std::string::npos; at = in.find("\x1b[", at + 1)) {
    const std::size_t end = in.find_first_not_of("0123456789", at + 2);
    if (end == std::string::npos || in[end] != 'b') continue;
    vterm_input_write(vt_, in.data() + from, at - from);
    VTermPos before;
    vterm_state_get_cursorpos(state, &before);
    vterm_input_write(vt_, in.data() + at, end + 1 - at);
    from = end + 1;
    long count = 0;
    for (std::size_t d = at + 2; d < end && count <= cols_; ++d) count = count * 10 + (in[d] - '0');
    if (count == 0) count = 1;  // no count, or 0: once
    if (before.col + count == cols_ - 1) {
      const std::string stay = "\x1b[" + std::to_string(cols_) + "G";
      vterm_input_write(vt_, stay.data(), stay.size());
    }
  }
  if (from < in.size()) vterm_input_write(vt_, in.data() + from, in.size() - from);
}

void PtySession::flush_replies(bool answer) {
  if (replies_.empty() || master_ < 0) return;
  const std::string bytes = std::move(replies_);
  replies_.clear();
  if (relay_ != nullptr) {
    relay_->send(bytes, answer);
  } else {
    send(bytes);
  }
}

void PtySession::pump(int timeout_ms) {
  pollfd fds[3];
  nfds_t n = 0;
  if (master_ >= 0 && !master_eof_) fds[n++] = {master_, POLLIN, 0};
  if (stderr_fd_ >= 0) fds[n++] = {stderr_fd_, POLLIN, 0};
  if (stdout_fd_ >= 0) fds[n++] = {stdout_fd_, POLLIN, 0};
  if (n == 0) {
    if (timeout_ms > 0) usleep(static_cast<useconds_t>(timeout_ms) * 1000);
    reap(false);
    return;
  }
  if (poll(fds, n, timeout_ms) > 0) {
    for (nfds_t i = 0; i < n; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == master_) {
        char buf[65536];
        for (;;) {
          const ssize_t got = read(master_, buf, sizeof buf);
          if (got > 0) {
            take_output(buf, static_cast<std::size_t>(got));
            continue;
          }
          if (got < 0 && (errno == EAGAIN || errno == EINTR)) break;
          master_eof_ = true;  // EIO: every slave side is closed
          if (!held_.empty()) {
            vterm_input_write(vt_, held_.data(), held_.size());
            held_.clear();
          }
          break;
        }
      } else if (fds[i].fd == stderr_fd_) {
        if (!drain(stderr_fd_, stderr_)) {
          close(stderr_fd_);
          stderr_fd_ = -1;
        }
      } else if (fds[i].fd == stdout_fd_) {
        if (!drain(stdout_fd_, stdout_)) {
          close(stdout_fd_);
          stdout_fd_ = -1;
        }
      }
    }
  }
  reap(false);
}

void PtySession::reap(bool wait) {
  if (reaped_ || pid_ <= 0) return;
  int status = 0;
  struct rusage usage = {};
  const pid_t got = wait4(pid_, &status, wait ? 0 : WNOHANG, &usage);
  if (got == pid_ && (WIFEXITED(status) || WIFSIGNALED(status))) {
    reaped_ = true;
    status_ = status;
    max_rss_kb_ = usage.ru_maxrss;
  }
}

bool PtySession::settle(int quiet_ms, int timeout_ms, bool expect_output) {
  const std::int64_t start = now_us();
  const std::int64_t deadline = start + std::int64_t{timeout_ms} * 1000;
  const std::size_t mark = output_.size();
  std::int64_t busy_us = 0;
  for (;;) {
    const std::int64_t now = now_us();
    const bool started = !expect_output || output_.size() > mark;
    // What the link still carries either way is output to come.
    if (relay_ != nullptr && relay_->busy()) busy_us = now;
    if (started) {
      const std::int64_t since = std::max({start, last_output_us_, busy_us});
      if (now - since >= std::int64_t{quiet_ms} * 1000) return true;
    }
    if (master_eof_ && (started || reaped_)) return started;
    if (now >= deadline) return false;
    pump(5);
  }
}

bool PtySession::wait_until(const std::function<bool()>& pred, int timeout_ms) {
  const std::int64_t deadline = now_us() + std::int64_t{timeout_ms} * 1000;
  while (!pred()) {
    if (now_us() >= deadline) return false;
    pump(5);
  }
  return true;
}

bool PtySession::wait_exit(int timeout_ms) {
  // The program may have ended with our side closed (hang_up): then only
  // its exit is waited for.
  const bool ok = wait_until(
      [this] { return reaped_ && master_eof_ && stderr_fd_ < 0 && stdout_fd_ < 0; }, timeout_ms);
  return ok;
}

int PtySession::exit_status() const {
  if (!reaped_ || !WIFEXITED(status_)) return -1;
  return WEXITSTATUS(status_);
}

int PtySession::term_signal() const {
  if (!reaped_ || !WIFSIGNALED(status_)) return 0;
  return WTERMSIG(status_);
}

// ---- tty modes -------------------------------------------------------------

std::string PtySession::describe(const struct termios& modes) {
  using Field = tcflag_t termios::*;
  struct Flag {
    const char* name;
    Field field;
    tcflag_t bit;
  };
  // The flags whose loss a shell user notices first.
  static const Flag kFlags[] = {
      {"icanon", &termios::c_lflag, ICANON}, {"echo", &termios::c_lflag, ECHO},
      {"isig", &termios::c_lflag, ISIG},     {"iexten", &termios::c_lflag, IEXTEN},
      {"icrnl", &termios::c_iflag, ICRNL},   {"ixon", &termios::c_iflag, IXON},
      {"opost", &termios::c_oflag, OPOST},   {"onlcr", &termios::c_oflag, ONLCR},
  };
  std::string out;
  for (const Flag& f : kFlags) {
    if (!out.empty()) out += ' ';
    if (!(modes.*f.field & f.bit)) out += '-';
    out += f.name;
  }
  return out;
}

std::string PtySession::modes_now() const {
  struct termios now = {};
  if (tty_ < 0 || tcgetattr(tty_, &now) != 0) return "(no terminal)";
  return describe(now);
}

// ---- the screen ------------------------------------------------------------

ScreenCell PtySession::cell(int row, int col) const {
  VTermScreenCell c{};
  ScreenCell out;
  if (vterm_screen_get_cell(screen_, VTermPos{row, col}, &c) == 0) return out;
  if (c.chars[0] == 0) {
    out.glyph = " ";
  } else {
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i] != 0; ++i) {
      byte_text::append_utf8(out.glyph, c.chars[i]);
    }
  }
  out.fg = encode_colour(c.fg, true);
  out.bg = encode_colour(c.bg, false);
  out.bold = c.attrs.bold;
  out.blink = c.attrs.blink;
  out.reverse = c.attrs.reverse;
  return out;
}

std::string PtySession::row_text(int row) const {
  std::string text;
  for (int c = 0; c < cols_; ++c) text += cell(row, c).glyph;
  return text;
}

namespace {

std::string map_screen(int rows, int cols, const std::function<char(int, int)>& cell_char) {
  std::string text;
  for (int r = 0; r < rows; ++r) {
    if (r > 0) text += '\n';
    for (int c = 0; c < cols; ++c) text += cell_char(r, c);
  }
  return text;
}

}  // namespace

std::string PtySession::screen_text() const {
  std::string text;
  for (int r = 0; r < rows_; ++r) {
    if (r > 0) text += '\n';
    text += row_text(r);
  }
  return text;
}

std::string PtySession::fg_map() const {
  return map_screen(rows_, cols_, [this](int r, int c) {
    const ScreenCell cl = cell(r, c);
    return cl.glyph == " " ? '.' : format_colour_digit(cl.fg);
  });
}

std::string PtySession::bg_map() const {
  return map_screen(rows_, cols_,
                    [this](int r, int c) { return format_colour_digit(cell(r, c).bg); });
}

std::string PtySession::bold_map() const {
  return map_screen(rows_, cols_, [this](int r, int c) { return cell(r, c).bold ? 'B' : '.'; });
}

std::string PtySession::blink_map() const {
  return map_screen(rows_, cols_, [this](int r, int c) { return cell(r, c).blink ? 'K' : '.'; });
}

std::string PtySession::reverse_map() const {
  return map_screen(rows_, cols_, [this](int r, int c) { return cell(r, c).reverse ? 'R' : '.'; });
}

// ---- emulator callbacks ----------------------------------------------------

namespace {

// A title or icon name into text; true once it is whole. libvterm 0.1 hands
// the string over at once; from 0.2 on it comes in fragments, the first
// marked initial and the last final, so that a long one may span several
// reads.
bool take_string(const VTermValue* val, std::string& text) {
#if VTERM_VERSION_MAJOR > 0 || VTERM_VERSION_MINOR >= 2
  if (val->string.initial) text.clear();
  if (val->string.str != nullptr) text.append(val->string.str, val->string.len);
  return val->string.final;
#else
  text = val->string != nullptr ? val->string : "";
  return true;
#endif
}

}  // namespace

int PtySession::on_settermprop(VTermProp prop, VTermValue* val, void* user) {
  auto* self = static_cast<PtySession*>(user);
  switch (prop) {
    case VTERM_PROP_ALTSCREEN:
      self->alt_screen_ = val->boolean;
      break;
    case VTERM_PROP_CURSORVISIBLE:
      self->cursor_visible_ = val->boolean;
      break;
    case VTERM_PROP_MOUSE:
      self->mouse_mode_ = val->number;
      break;
    case VTERM_PROP_TITLE:
      if (take_string(val, self->title_)) ++self->title_changes_;
      break;
    case VTERM_PROP_ICONNAME:
      if (take_string(val, self->icon_name_)) ++self->title_changes_;
      break;
    default:
      break;
  }
  return 1;
}

int PtySession::on_bell(void* user) {
  auto* self = static_cast<PtySession*>(user);
  self->bell_screens_.push_back(self->screen_text());
  return 1;
}

int PtySession::on_moverect(VTermRect, VTermRect, void* user) {
  ++static_cast<PtySession*>(user)->scrolls_;
  return 0;  // the screen layer still moves the cells itself
}

void PtySession::on_output(const char* s, std::size_t len, void* user) {
  static_cast<PtySession*>(user)->replies_.append(s, len);
}

}  // namespace e2e
