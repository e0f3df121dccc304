// The terminal as terminfo describes it: whether the kit can use it at all,
// which renderer draws on it, and the strings the direct renderer sends. This
// and the ncurses renderer are the only files that include the terminal
// library's headers.
#pragma once

#include <cstddef>
#include <string>

namespace kit {

// ---- the entry -------------------------------------------------------------

// The terminal library ends the process itself ("Out of memory", status 1)
// when an allocation fails inside setupterm() or newterm(), with nothing
// given back and a status that means an error box was shown. So before each
// of them the memory it needs at most is asked for once and given back
// (has_headroom(), kit/memory.h): without it the kit refuses for lack of memory
// instead. setupterm() takes some 20 KB for the entries of xterm and its
// kind, a few times that at most for the largest.
constexpr std::size_t kTerminfoHeadroom = 96 * 1024;

// What open() checks before it touches the terminal.
struct TerminalFacts {
  bool addressable = false;  // it has cursor addressing (cup, not formatting a string)
  int height = 0;            // lines and cols of the entry, for a tty that
  int width = 0;             // does not know its size
};

// Look the entry for term up without writing anything to the terminal and
// without keeping it; false when there is none.
bool look_up_terminal(const char* term, TerminalFacts* facts);

// The entry kept loaded (the terminal library's current terminal) for the
// questions below and for the strings the terminal sends. Its one owner is
// the real terminal, which loads it at open and frees it at close, or
// before ncurses loads an entry of its own. Nothing keeps a pointer into it:
// what is read from it is copied.
class TerminfoEntry {
 public:
  TerminfoEntry() = default;
  ~TerminfoEntry() { unload(); }
  TerminfoEntry(const TerminfoEntry&) = delete;
  TerminfoEntry& operator=(const TerminfoEntry&) = delete;

  bool load(const char* term);
  void unload();

 private:
  bool loaded_ = false;
};

// A string capability of the loaded entry, without its padding ("$<5>":
// delays no terminal of today needs and which must never reach it as text);
// "" when the terminal lacks it.
std::string read_string(const char* name);
// A parameterized string capability of the current entry formatted for two
// values, without its padding; "" when the terminal lacks it. Here and
// below, a parameterized string that formats a parameter as a string (%s)
// counts as lacking: every one the kit formats takes numbers, and formatting
// it would read a number as a pointer.
std::string read_formatted(const char* name, int a, int b);

// ncurses honours the padding its entry asks for: mandatory padding ("$<2000/>")
// always, as pad characters or, where the entry has no pad character (npc), as
// sleeps that no signal cuts short. No terminal of today needs any, so it is
// taken out of the strings of the entry ncurses loaded (the current one),
// where ncurses reads them, before ncurses sends any.
void drop_padding_of_ncurses_entry();

// ---- which renderer ---------------------------------------------------------

enum class RendererKind {
  kDirect,   // the kit sends terminfo's strings itself
  kNcurses,  // ncursesw sets up, draws and gives back
};

// The renderer for the loaded entry. The direct one needs cursor addressing
// and a pen reset, and no terminal on which writing the last column
// misbehaves (automatic margins without the newline glitch scroll the
// screen at its last cell), whose attributes take up cells (magic cookies),
// or that colours through other strings than setaf and setab (setf, scp).
RendererKind choose_renderer();

// ---- the direct renderer's strings ------------------------------------------

// The terminal's strings as the direct renderer needs them, copied out of
// the entry: empty where the terminal lacks them, padding already taken out
// of all but the parameterized ones.
struct TerminalStrings {
  std::string cup;  // parameterized: cursor, region, erase, column
  std::string csr;
  std::string ech;
  std::string hpa;
  // Formats a parameterized string above for one or two values (the
  // terminal library's work, which needs no entry loaded), without padding.
  std::string (*format1)(const std::string& capability, int a) = nullptr;
  std::string (*format2)(const std::string& capability, int a, int b) = nullptr;
  std::string ind, ri, cr, down, sgr0, bold, blink, reverse;
  std::string setaf[16];
  std::string setab[8];
  std::string smcup, rmcup, civis, cnorm, op, clear;
  std::string alert;  // the bell, or a flash on a terminal without one
  bool bce = false;   // erased and scrolled-in cells take the pen's background
  // The terminal repeats the character just written (rep, in its ANSI form
  // "\e[nb"): a run of one one-byte cell goes out as the cell and a count.
  bool ansi_rep = false;
  // The parameterized strings are exactly the ANSI forms (most terminals):
  // then the renderer formats them itself.
  bool ansi_cup = false, ansi_hpa = false, ansi_ech = false, ansi_csr = false;
};

// The foreground colours the direct renderer can use on the loaded entry:
// 16, 8 or 0 (looks.h), from setaf, setab, colors and pairs.
int count_direct_palette();
TerminalStrings read_direct_strings(int palette);

// ---- the line-drawing set ---------------------------------------------------

// The line glyphs the kit draws (its frames, the tees of their titles, the
// single-line box pieces of code page 437) that the VT100 line-drawing set
// has too, each with the letter acsc names it by.
struct LineGlyph {
  char32_t glyph;
  char letter;
};
constexpr int kLineGlyphCount = 11;
constexpr LineGlyph kLineGlyphs[kLineGlyphCount] = {
    {U'\u2500', 'q'},  // horizontal line
    {U'\u2502', 'x'},  // vertical line
    {U'\u250C', 'l'},  // top left corner
    {U'\u2510', 'k'},  // top right corner
    {U'\u2514', 'm'},  // bottom left corner
    {U'\u2518', 'j'},  // bottom right corner
    {U'\u251C', 't'},  // tee pointing right
    {U'\u2524', 'u'},  // tee pointing left
    {U'\u252C', 'w'},  // tee pointing down
    {U'\u2534', 'v'},  // tee pointing up
    {U'\u253C', 'n'},  // cross
};

// How the loaded entry draws those glyphs: acsc's byte for each, sent
// between smacs and rmacs, with enacs sent once before the set is first used
// where the entry has it (linux's smacs shifts to a set that enacs chooses).
struct LineDrawing {
  // For each of kLineGlyphs, in its order, the byte that draws the glyph;
  // '\0' where acsc has none, or has one that is not printable ASCII: a
  // control byte would reach the terminal as a control, and a byte above
  // 0x7E is a character of some code page the terminal may not show (ansi's
  // are code page 437's own, which a Latin-1 terminal shows as letters and
  // which under UTF-8 are no character at all).
  char bytes[kLineGlyphCount] = {};
  // Without padding; "" where the entry lacks them.
  std::string smacs;
  std::string rmacs;
  std::string enacs;
  // U8#1 (linux, screen): under a UTF-8 locale the terminal draws lines
  // only as UTF-8 characters, its line-drawing set then not to be used.
  bool utf8_lines = false;

  // The set can be used only with both switches: without rmacs whatever
  // follows a line would stay in it.
  bool has_switches() const { return !smacs.empty() && !rmacs.empty(); }
  // The byte that draws glyph in the set; '\0' where there is none, or the
  // set cannot be used.
  char find_byte(char32_t glyph) const;
};

// The line-drawing set of the loaded entry.
LineDrawing read_line_drawing();

}  // namespace kit
