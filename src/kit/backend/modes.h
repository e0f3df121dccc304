// Every mode the kit sets on a real terminal and every sequence it sends,
// with what each is for and how it is undone. The literal sequences, which
// no terminfo entry names, are defined here; the rest come from terminfo
// (terminfo.h), sent by the direct renderer itself or by ncurses.
//
// ---- terminfo's strings ----------------------------------------------------
//   cup            cursor addressing: without it the terminal is refused;
//                  the direct renderer's moves, with hpa, cr and cud1, the
//                  shortest that fits
//   cud1           one line down: the direct renderer's move to the next row
//                  where it is shorter than addressing the cell, never from
//                  a scrolling margin, where it would scroll
//   smcup / rmcup  alternate screen, entered by the renderer's start (ncurses:
//                  newterm), left when the screen is given back (endwin), so
//                  the user's shell screen comes back untouched
//   civis / cnorm  cursor hidden while the kit runs, shown again when the
//                  screen is given back; cnorm once more after it
//   clear, op      a redraw starts from a cleared screen, and a frame blank
//                  all over in one background is one clear (where erases
//                  take the pen's background: bce, or no colours); op
//                  ends the colours when the screen is given back
//   sgr0           the pen reset for every change of attributes, and once
//                  more after the screen is given back
//   csr, ind, ri   scrolling region and index: a scroll of the text area goes
//                  out as a scroll, not as a repaint; the region stays set
//                  between frames and is put back when the terminal is
//                  redrawn or given back
//   ech            a run of blanks erased in place (only where erased cells
//                  take the pen's background: bce, or no colours at all)
//   rep            a run of one ASCII cell (a rule of dashes), or of one line
//                  glyph in the line-drawing set, as the cell and a count;
//                  only in its ANSI form, which repeats the character
//                  written last; never after a UTF-8 character
//                  (under UTF-8 the direct renderer takes a run of line
//                  glyphs into the line-drawing set where that costs less
//                  than their UTF-8, never where the entry wants UTF-8
//                  lines; under another character set every line glyph the
//                  set has goes through it; it leaves the set before each
//                  frame ends)
//   am, xenl, xmc  looked at only: the direct renderer is not used where the
//   setf, scp      last column scrolls, attributes take up cells, or colours
//                  come from other strings than setaf / setab
//   setaf / setab, bold, blink, rev   the cell colours and attributes
//   bel, flash     the bell (flash on a terminal without one)
//   acsc, smacs / rmacs, enacs   the line-drawing set: a line glyph of a
//                  frame or a box drawn as acsc's byte for it between smacs
//                  and rmacs, enacs sent once before the set is first used;
//                  only printable ASCII bytes of acsc, and only where the
//                  entry has both smacs and rmacs; under a character set
//                  other than UTF-8 the first frame leaves the set the
//                  shell may have left on
//   U8             looked at only: a terminal that under UTF-8 draws lines
//                  only as UTF-8 characters (linux, screen)
//   smkx / rmkx    keypad transmit: application cursor keys and keypad, so
//                  keypad 7 8 9 1 2 3 arrive as their own sequences (sent by
//                  the terminal itself: ncurses sends smkx only from getch,
//                  which the kit never uses)
//
// ---- tty modes (termios) ---------------------------------------------------
// As ncurses' cbreak(), noecho() and nonl() leave them (the direct renderer
// sets the same itself, make_direct_modes() in direct_renderer.cpp), given
// back as the shell had them:
//   cbreak   no line editing, keys one by one; ISIG kept, so Ctrl-C and
//            Ctrl-Z still raise signals
//   noecho   typed keys are not echoed over the screen
//   nonl     no CR -> LF on input: Enter arrives as CR
//   ~IXON, ~IXOFF  Ctrl-S and Ctrl-Q are keys, not flow control that would
//            freeze the output
// After an ending signal nothing waits for the terminal: the shell's modes
// set with TCSANOW (TCSADRAIN would wait for the output to drain), and,
// where the sequences that give it back do not fit, what it has not read yet
// dropped with tcflush(TCOFLUSH).
// After a crash (signals.h) only what a signal handler may do: the shell's
// modes with TCSANOW, then one write of kMouseOff, rmkx, rmacs (where lines
// may use the line-drawing set), sgr0, op, cnorm, rmcup, cnorm and sgr0 read
// at start-up (tcflush(TCOFLUSH) first where the terminal has no room, and
// again for the rest where they do not fit); no scrolling region is put
// back.
//
// ---- the output ------------------------------------------------------------
// Everything goes out through a description of the terminal of the kit's
// own, opened O_NONBLOCK (output.h) by the terminal's name or else through
// /proc/self/fd/1: fd 1's description, which the shell shares, keeps its
// flags. Where neither opens, fd 1 itself, whose writes an ending signal
// interrupts (no ending signal restarts a system call). ncurses' output
// goes to a memory file while it draws (a pipe a thread drains, under a
// file-size limit) and from there the same way (ncurses_renderer.h).
#pragma once

namespace kit {

// Every motion and button reported (xterm 1003), in the SGR form (1006) that
// carries any column and says which button went up; then back to no reports.
constexpr char kMouseOn[] = "\x1b[?1003h\x1b[?1006h";
constexpr char kMouseOff[] = "\x1b[?1006l\x1b[?1003l";

// The device status request (DSR 5), sent right after kMouseOff when the
// terminal is given back. The terminal answers it (ESC [ 0 n) after every
// byte it sent before, so the mouse reports it sent before it read kMouseOff
// (a hand still on the mouse as Esc is pressed; VTE sends its reports a
// moment later than xterm) are read up to the answer and dropped, instead of
// reaching the shell as text. A key typed in that round trip is dropped with
// them.
//
// The same request goes out once at the start, after the input modes and
// before the first screen, so that the wait
// at the end knows the link's round trip: its answer comes back among the
// keys, which drop it as a sequence that is no key, and is timed on the
// way. The wait for the answer at the end is then kStatusAnswerWaitMs and
// kStatusRoundTrips of that round trip, so that on a slow link (ssh, a far
// server) the answer is read by the viewer, not left for the shell. Where
// the first answer has not come yet, the end waits for it too, up to
// kStatusFirstAnswerMs after it was asked for (a key typed ahead of the
// first screen on a slow link); after that the terminal counts as one that
// never answers, and an end costs it kStatusAnswerWaitMs.
constexpr char kStatusRequest[] = "\x1b[5n";
constexpr int kStatusAnswerWaitMs = 200;
constexpr int kStatusRoundTrips = 2;
constexpr int kStatusFirstAnswerMs = 1000;

}  // namespace kit
