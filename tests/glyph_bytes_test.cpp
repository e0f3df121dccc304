// What each cell byte goes out as: under UTF-8 its code page 437 glyph; under
// any other character set one printable ASCII byte, the lines of frames and
// boxes through the terminal's line-drawing set where it has them.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "kit/backend/glyph_bytes.h"
#include "kit/cp437.h"

namespace {

using namespace std::string_literals;
using kit::GlyphBytes;
using kit::LineDrawing;

// A line-drawing set with the bytes given in kLineGlyphs' order ('.' none).
LineDrawing make_set(const char* bytes, const char* smacs, const char* rmacs) {
  LineDrawing set;
  for (int i = 0; i < kit::kLineGlyphCount; ++i) set.bytes[i] = bytes[i] != '.' ? bytes[i] : '\0';
  set.smacs = smacs;
  set.rmacs = rmacs;
  return set;
}

const LineDrawing kVt100 = make_set("qxlkmjtuwvn", "\x1b(0", "\x1b(B");

// As linux and screen have it: a set its terminal ignores while it decodes
// UTF-8 (U8#1).
LineDrawing make_utf8_lines_set() {
  LineDrawing set = make_set("qxlkmjtuwvn", "\x0e", "\x0f");
  set.utf8_lines = true;
  return set;
}
const LineDrawing kUtf8Lines = make_utf8_lines_set();

// The bytes of these cells as text, a cell in the set written as "{x}".
std::string list_bytes(const GlyphBytes& glyphs, const std::string& cells) {
  std::string out;
  for (const char ch : cells) {
    const auto byte = static_cast<std::uint8_t>(ch);
    out += glyphs.in_line_set(byte) ? "{" + glyphs.of(byte) + "}" : glyphs.of(byte);
  }
  return out;
}

TEST(GlyphBytes, Utf8SendsEveryGlyphItselfAndNoLineSet) {
  const GlyphBytes glyphs(true, kVt100);
  EXPECT_FALSE(glyphs.uses_line_set());
  for (int b = 0; b < 256; ++b) {
    std::string utf8;
    kit::append_utf8(utf8, static_cast<std::uint8_t>(b));
    EXPECT_EQ(glyphs.of(static_cast<std::uint8_t>(b)), utf8) << b;
    EXPECT_FALSE(glyphs.in_line_set(static_cast<std::uint8_t>(b))) << b;
  }
}

TEST(GlyphBytes, OtherCharsetsSendOnePrintableAsciiByteForEveryCell) {
  const struct {
    const char* name;
    LineDrawing set;
    bool uses_set;
  } cases[] = {
      {"vt100 set", kVt100, true},
      {"no set", LineDrawing{}, false},
      {"set without rmacs", make_set("qxlkmjtuwvn", "\x1b(0", ""), false},
      {"lines alone", make_set("qx.........", "\x0e", "\x0f"), true},
      {"set for 8-bit use only", kUtf8Lines, false},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.name);
    const GlyphBytes glyphs(false, t.set);
    EXPECT_EQ(glyphs.uses_line_set(), t.uses_set);
    for (int b = 0; b < 256; ++b) {
      const auto byte = static_cast<std::uint8_t>(b);
      const std::string& sent = glyphs.of(byte);
      ASSERT_EQ(sent.size(), 1u) << b;
      EXPECT_GE(static_cast<unsigned char>(sent[0]), 0x20) << b;
      EXPECT_LE(static_cast<unsigned char>(sent[0]), 0x7E) << b;
      // Printable ASCII is itself, and never in the set.
      if (b >= 0x20 && b < 0x7F) {
        EXPECT_EQ(sent, std::string(1, static_cast<char>(b))) << b;
        EXPECT_FALSE(glyphs.in_line_set(byte)) << b;
      }
    }
  }
}

TEST(GlyphBytes, LinesGoThroughTheSetByShapeOrAsAscii) {
  // The frame and its tees, double and mixed lines, blanks, a shade, an
  // accented letter, a pictograph and the C1 range's glyphs.
  const std::string cells =
      "\xda\xc4\xbf\xb3\xc0\xd9\xb4\xc3"
      "\xc9\xcd\xbb\xba\xc8\xbc\xce\xd8\xbe"
      "\x20\x00\xff\xb1\x82\x01\x9b"s;
  const std::string frame = "{l}{q}{k}{x}{m}{j}{u}{t}";
  EXPECT_EQ(list_bytes(GlyphBytes(false, kVt100), cells),
            frame + "{l}{q}{k}{x}{m}{j}{n}{n}{j}" + "   ????");
  for (const LineDrawing& set : {LineDrawing{}, kUtf8Lines}) {
    EXPECT_EQ(list_bytes(GlyphBytes(false, set), cells),
              std::string("+-+|++++") + "+-+|++++" + "+" + "   ????");
  }
  // Only the straight lines in the set: the corners and tees as '+'.
  EXPECT_EQ(
      list_bytes(GlyphBytes(false, make_set("qx.........", "\x0e", "\x0f")), cells.substr(0, 8)),
      "+{q}+{x}++++");
}

TEST(GlyphBytes, LettersNameTheLinesForTheTerminalLibrary) {
  const GlyphBytes glyphs(false, make_set("abcdefghijk", "\x1b(0", "\x1b(B"));
  // The set's bytes may differ from acsc's letters; the letters do not.
  EXPECT_EQ(list_bytes(glyphs, "\xc4\xb3\xda"), "{a}{b}{c}");
  EXPECT_EQ(glyphs.find_letter(0xC4), 'q');
  EXPECT_EQ(glyphs.find_letter(0xCD), 'q');
  EXPECT_EQ(glyphs.find_letter(0xC5), 'n');
  EXPECT_EQ(glyphs.find_letter('q'), '\0');
  EXPECT_EQ(glyphs.find_letter(0xB1), '\0');
}

// ---- the locale ----------------------------------------------------------------

// The locale variables as a case sets them ("" unset), and what they were
// before, put back afterwards with the character classes.
class LocaleVariables {
 public:
  LocaleVariables() : ctype_(std::setlocale(LC_CTYPE, nullptr)) {
    for (int i = 0; i < 3; ++i) {
      const char* value = std::getenv(kNames[i]);
      had_[i] = value != nullptr;
      if (had_[i]) saved_[i] = value;
    }
  }
  ~LocaleVariables() {
    for (int i = 0; i < 3; ++i) set(kNames[i], had_[i] ? saved_[i].c_str() : nullptr);
    std::setlocale(LC_CTYPE, ctype_.c_str());
  }
  LocaleVariables(const LocaleVariables&) = delete;
  LocaleVariables& operator=(const LocaleVariables&) = delete;

  void use(const char* lc_all, const char* lc_ctype, const char* lang) {
    set("LC_ALL", lc_all);
    set("LC_CTYPE", lc_ctype);
    set("LANG", lang);
    std::setlocale(LC_CTYPE, "C");
  }

 private:
  static void set(const char* name, const char* value) {
    if (value == nullptr) {
      unsetenv(name);
    } else {
      setenv(name, value, 1);
    }
  }
  static constexpr const char* kNames[3] = {"LC_ALL", "LC_CTYPE", "LANG"};
  std::string ctype_;
  bool had_[3] = {};
  std::string saved_[3];
};

// Where the locale named is not installed, the first of LC_ALL, LC_CTYPE and
// LANG that is set decides: a name that says UTF-8, in either spelling and
// any case, is UTF-8, any other is not; an installed locale goes by its code
// set. (Only C, C.UTF-8 and POSIX need be installed: where one of the other
// names is, its code set gives the same answer.)
TEST(LocaleCharset, AnUninstalledLocaleGoesByItsName) {
  const struct {
    const char* what;
    const char* lc_all;
    const char* lc_ctype;
    const char* lang;
    bool utf8;
  } cases[] = {
      {"LANG UTF-8", nullptr, nullptr, "en_US.UTF-8", true},
      {"LANG utf8", nullptr, nullptr, "en_US.utf8", true},
      {"LANG in mixed case", nullptr, nullptr, "ja_JP.Utf-8", true},
      {"LC_CTYPE over LANG", nullptr, "de_DE.UTF8", "de_DE.ISO-8859-1", true},
      {"LC_ALL over both", "en_GB.UTF-8", "de_DE.ISO-8859-1", "de_DE.ISO-8859-1", true},
      {"an empty LC_ALL is unset", "", nullptr, "en_US.UTF-8", true},
      {"LANG Latin-1", nullptr, nullptr, "de_DE.ISO-8859-1", false},
      {"LANG without a code set", nullptr, nullptr, "de_DE@euro", false},
      {"LC_ALL Latin-1 over a UTF-8 LANG", "de_DE.ISO-8859-1", nullptr, "en_US.UTF-8", false},
      {"installed C.UTF-8", nullptr, nullptr, "C.UTF-8", true},
      {"installed C over a UTF-8 LANG", "C", nullptr, "en_US.UTF-8", false},
      {"installed POSIX", nullptr, "POSIX", nullptr, false},
      {"nothing set", nullptr, nullptr, nullptr, false},
  };
  LocaleVariables variables;
  for (const auto& t : cases) {
    SCOPED_TRACE(t.what);
    variables.use(t.lc_all, t.lc_ctype, t.lang);
    EXPECT_EQ(kit::adopt_environment_locale(), t.utf8);
  }
}

}  // namespace
