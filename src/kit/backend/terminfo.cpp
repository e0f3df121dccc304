// The terminal's terminfo entry: looked up, kept for the strings, asked which
// renderer draws on it.
#include "kit/backend/terminfo.h"

#include <curses.h>
#include <term.h>
#include <unistd.h>

#include <cstring>

#include "kit/backend/looks.h"

// term.h defines these as macros over cur_term; nothing below wants them.
#undef lines
#undef columns

namespace kit {

namespace {

// ---- capabilities ------------------------------------------------------------

// The length of the padding that starts at s, in the terminal library's own
// form ("$<5>", "$<2.5*/>": a delay, then * and / in any order); 0 where
// none starts there.
std::size_t measure_padding(const char* s) {
  if (s[0] != '$' || s[1] != '<') return 0;
  const char* p = s + 2;
  const char* digits = p;
  while (*p >= '0' && *p <= '9') ++p;
  if (*p == '.') {
    ++p;
    while (*p >= '0' && *p <= '9') ++p;
  }
  if (p == digits) return 0;
  while (*p == '*' || *p == '/') ++p;
  return *p == '>' ? static_cast<std::size_t>(p + 1 - s) : 0;
}

// Padding taken out of s where it stands: the string only gets shorter.
void drop_padding_in_place(char* s) {
  char* out = s;
  for (const char* in = s; *in != '\0';) {
    const std::size_t padding = measure_padding(in);
    if (padding != 0) {
      in += padding;
    } else {
      *out++ = *in++;
    }
  }
  *out = '\0';
}

// A terminal string without its padding ("$<5>", "$<2*/>"): delays that
// tputs() would turn into pauses or pad bytes, which no terminal of today
// needs and which must never reach it as text; taken out by the same rule
// as from the entry ncurses draws with. "" for nullptr.
std::string unpad(const char* s) {
  if (s == nullptr) return std::string();
  std::string out(s);
  drop_padding_in_place(out.data());
  out.resize(std::strlen(out.c_str()));
  return out;
}

// A terminfo string capability, or nullptr when the terminal lacks it.
const char* find_capability(const char* name) {
  char* s = tigetstr(const_cast<char*>(name));
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return nullptr;
  return s;
}

// Whether a parameterized string formats a parameter as a string (%s, and
// %l, its length): every capability the kit formats takes numbers, which
// such a string would have read as pointers. Errs towards yes: any %s
// counts, whichever parameter it formats.
bool formats_a_string(const char* s) {
  for (const char* p = s; *p != '\0'; ++p) {
    if (*p != '%') continue;
    ++p;
    switch (*p) {
      case '\0':
        return false;
      case '%':  // a literal '%'
        continue;
      case 'p':  // a parameter, a variable set or read: one more character
      case 'P':
      case 'g':
        if (p[1] != '\0') ++p;
        continue;
      case '\'':  // a character constant, %'c'
        if (p[1] != '\0' && p[2] == '\'') p += 2;
        continue;
      case '{':  // an integer constant, %{n}
        while (p[1] != '\0' && *p != '}') ++p;
        continue;
      case 'l':
        return true;
      default:
        break;
    }
    // A printf conversion: %[[:]flags][width[.precision]][doxXs]; only after
    // ':' are '-' and '+' flags rather than operators.
    const char* q = p;
    if (*q == ':') {
      ++q;
      while (*q == '-' || *q == '+' || *q == '#' || *q == ' ') ++q;
    } else {
      while (*q == '#' || *q == ' ') ++q;
    }
    while (*q >= '0' && *q <= '9') ++q;
    if (*q == '.') {
      ++q;
      while (*q >= '0' && *q <= '9') ++q;
    }
    if (*q == 's') return true;
    if (*q == '\0') return false;
    p = *q == '%' ? q - 1 : q;  // a '%' after the flags starts anew
  }
  return false;
}

// A parameterized string capability the kit formats, or nullptr when the
// terminal lacks it or it formats a string (formats_a_string()): as good as
// missing, since formatting it would read a number as a pointer.
const char* find_formatted(const char* name) {
  const char* s = find_capability(name);
  return s != nullptr && !formats_a_string(s) ? s : nullptr;
}

bool has_flag(const char* name) { return tigetflag(const_cast<char*>(name)) > 0; }
int read_number(const char* name) { return tigetnum(const_cast<char*>(name)); }

// The parameterized strings of the direct renderer, formatted by terminfo.
std::string format_capability(const std::string& capability, int a) {
  return unpad(tiparm(capability.c_str(), a));
}
std::string format_capability(const std::string& capability, int a, int b) {
  return unpad(tiparm(capability.c_str(), a, b));
}

// A parameterized capability as it stands, padding and all, or "" when it
// is missing (or formats a string).
std::string copy_capability(const char* name) {
  const char* s = find_formatted(name);
  return s != nullptr ? std::string(s) : std::string();
}

bool is_form(const char* s, const char* form) { return s != nullptr && std::strcmp(s, form) == 0; }
bool is_form(const std::string& s, const char* form) { return s == form; }

}  // namespace

// ---- the entry -------------------------------------------------------------

bool look_up_terminal(const char* term, TerminalFacts* facts) {
  int error = 0;
  if (setupterm(term, STDOUT_FILENO, &error) != OK) return false;
  facts->addressable = find_formatted("cup") != nullptr;
  facts->height = read_number("lines");
  facts->width = read_number("cols");
  del_curterm(cur_term);
  return true;
}

bool TerminfoEntry::load(const char* term) {
  unload();
  int error = 0;
  loaded_ = setupterm(term, STDOUT_FILENO, &error) == OK;
  return loaded_;
}

void TerminfoEntry::unload() {
  if (!loaded_) return;
  del_curterm(cur_term);
  loaded_ = false;
}

std::string read_string(const char* name) { return unpad(find_capability(name)); }

std::string read_formatted(const char* name, int a, int b) {
  const char* s = find_formatted(name);
  return s != nullptr ? unpad(tiparm(s, a, b)) : std::string();
}

// In place, through the pointers tigetstr() hands out: they point at the
// very characters ncurses sends from (the table term.h shows holds copies).
// Every standard string; acsc is a table of characters, not a sequence, and
// keeps whatever it holds.
void drop_padding_of_ncurses_entry() {
  for (std::size_t i = 0; strnames[i] != nullptr; ++i) {
    if (i == acs_chars_index) continue;
    char* s = tigetstr(const_cast<char*>(strnames[i]));
    if (s == nullptr || s == reinterpret_cast<char*>(-1)) continue;
    drop_padding_in_place(s);
  }
}

// ---- which renderer ---------------------------------------------------------

RendererKind choose_renderer() {
  const bool other_colours =
      find_formatted("setaf") == nullptr &&
      (find_capability("setf") != nullptr || find_capability("scp") != nullptr);
  const bool margins = has_flag("am");
  const bool glitch = has_flag("xenl");
  const bool direct = find_formatted("cup") != nullptr && !read_string("sgr0").empty() &&
                      (!margins || glitch) && read_number("xmc") <= 0 && !other_colours;
  return direct ? RendererKind::kDirect : RendererKind::kNcurses;
}

// ---- the direct renderer's strings ------------------------------------------

int count_direct_palette() {
  if (find_formatted("setaf") == nullptr || find_formatted("setab") == nullptr) return 0;
  return choose_palette(read_number("colors"), read_number("pairs"));
}

TerminalStrings read_direct_strings(int palette) {
  TerminalStrings strings;
  strings.format1 = format_capability;
  strings.format2 = format_capability;
  strings.cup = copy_capability("cup");
  strings.csr = copy_capability("csr");
  strings.ech = copy_capability("ech");
  strings.hpa = copy_capability("hpa");
  strings.ind = read_string("ind");
  strings.ri = read_string("ri");
  strings.cr = read_string("cr");
  strings.down = read_string("cud1");
  strings.sgr0 = read_string("sgr0");
  strings.bold = read_string("bold");
  strings.blink = read_string("blink");
  strings.reverse = read_string("rev");
  strings.smcup = read_string("smcup");
  strings.rmcup = read_string("rmcup");
  strings.civis = read_string("civis");
  strings.cnorm = read_string("cnorm");
  strings.op = read_string("op");
  strings.clear = read_string("clear");
  // As beep() does: the bell, or a flash on a terminal without one.
  const std::string sound = read_string("bel");
  strings.alert = !sound.empty() ? sound : read_string("flash");
  if (palette != 0) {
    const char* setaf = find_formatted("setaf");
    const char* setab = find_formatted("setab");
    for (int c = 0; c < palette; ++c) strings.setaf[c] = unpad(tiparm(setaf, c));
    for (int c = 0; c < 8; ++c) strings.setab[c] = unpad(tiparm(setab, c));
  }
  strings.ansi_cup = is_form(strings.cup, "\x1b[%i%p1%d;%p2%dH");
  strings.ansi_hpa = is_form(strings.hpa, "\x1b[%i%p1%dG");
  strings.ansi_ech = is_form(strings.ech, "\x1b[%p1%dX");
  strings.ansi_rep = is_form(find_capability("rep"), "%p1%c\x1b[%p2%{1}%-%db");
  strings.ansi_csr = is_form(strings.csr, "\x1b[%i%p1%d;%p2%dr");
  strings.bce = has_flag("bce");
  return strings;
}

// ---- the line-drawing set ---------------------------------------------------

char LineDrawing::find_byte(char32_t glyph) const {
  if (!has_switches()) return '\0';
  for (int i = 0; i < kLineGlyphCount; ++i) {
    if (kLineGlyphs[i].glyph == glyph) return bytes[i];
  }
  return '\0';
}

// acsc is pairs of bytes: the VT100 letter, then what the terminal draws it
// with. A later pair for the same letter wins, as the terminal library has
// it; an odd byte at the end pairs with nothing.
LineDrawing read_line_drawing() {
  LineDrawing set;
  set.smacs = read_string("smacs");
  set.rmacs = read_string("rmacs");
  set.enacs = read_string("enacs");
  set.utf8_lines = read_number("U8") == 1;
  const char* pairs = find_capability("acsc");
  if (pairs == nullptr) return set;
  const std::size_t length = std::strlen(pairs);
  for (std::size_t at = 0; at + 1 < length; at += 2) {
    const auto drawn = static_cast<unsigned char>(pairs[at + 1]);
    const bool printable = drawn >= 0x20 && drawn < 0x7F;
    for (int i = 0; i < kLineGlyphCount; ++i) {
      if (kLineGlyphs[i].letter == pairs[at]) set.bytes[i] = printable ? pairs[at + 1] : '\0';
    }
  }
  return set;
}

}  // namespace kit
