// The kit's terminal on a real Unix terminal: taking it and giving it back,
// suspending and resuming, the signals. Frames go to the renderer chosen when
// it opens (renderer.h); keys and mouse reports come raw from fd 0 (the kit
// decodes them itself); signals only write to a self-pipe (signals.h).
#pragma once

#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "kit/terminal.h"
#include "kit/backend/glyph_bytes.h"
#include "kit/backend/output.h"
#include "kit/backend/renderer.h"
#include "kit/backend/signals.h"
#include "kit/backend/terminfo.h"

namespace kit {

class RealTerminal final : public Terminal {
 public:
  RealTerminal() = default;
  ~RealTerminal() override;
  RealTerminal(const RealTerminal&) = delete;
  RealTerminal& operator=(const RealTerminal&) = delete;

  Refusal open() override;
  int rows() const override { return rows_; }
  void present(const Frame& frame) override;
  std::size_t read_input(std::uint8_t* buf, std::size_t cap, int timeout_ms) override;
  void ring_bell() override;
  void end_if_signalled() override;
  std::int64_t now_us() override;
  void sleep_us(std::int64_t us) override;
  void close() override;

 private:
  // ---- taking the terminal and giving it back ----
  bool start(const char* term, int term_rows, int term_columns);
  void send_input_modes();
  void take_over();
  void give_back();
  void ask_status();
  void drop_reports_in_flight();
  void count_status_answers(const std::uint8_t* bytes, std::size_t n);
  void suspend();
  void prepare_crash_give_back(const GlyphBytes& glyphs, bool direct);

  // ---- signals and the end of the terminal ----
  void handle_signal(int signo);
  [[noreturn]] void die_of(int signo);

  bool open_ = false;        // between a successful open() and close()
  bool taken_over_ = false;  // the terminal is in our modes (not suspended)
  // An ending signal came: the terminal is given back without waiting for it.
  bool ending_by_signal_ = false;
  int rows_ = 0;                        // the kit's rows, fixed at open()
  struct termios shell_modes_ = {};     // the modes to give back
  TerminfoEntry entry_;                 // the terminal's entry, loaded at open(), freed at close()
  TerminalSink sink_;                   // where the direct renderer's bytes go
  std::unique_ptr<Renderer> renderer_;  // chosen at open(), kept until close()
  // Keypad transmit on and off, the cursor shown and the pen reset once more
  // after the screen is given back (modes.h); read at open().
  std::string keypad_on_;
  std::string keypad_off_;
  std::string cursor_shown_;
  std::string pen_reset_;
  std::string crash_leave_;  // what a crash sends the terminal (signals.h)
  // The status requests sent (modes.h): how many the terminal has not
  // answered yet, when the latest went out, and the round trip of the
  // latest answered (-1: none has been). The last three bytes read stay in
  // answer_tail_, for an answer split between two reads.
  int answers_due_ = 0;
  std::int64_t asked_us_ = 0;
  std::int64_t first_asked_us_ = 0;
  std::int64_t round_trip_us_ = -1;
  std::string answer_tail_;
  // The SIGCONTs caught (signals.h) that a redraw has answered already.
  long continues_answered_ = 0;
  SignalPipe signals_;  // the self-pipe the signal handlers write to
};

}  // namespace kit
