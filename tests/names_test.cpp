// File names as they come: up to 4096 bytes, with control characters and
// UTF-8 in them. The title and the error box show their bytes as code page
// 437 glyphs, cut where the screen ends, and no byte ever reaches the
// terminal as a control character.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "kit/cp437.h"
#include "viewer_harness.h"

namespace {

// ---- names and the glyphs they should show as -------------------------------------

// A name's bytes beside the glyph each byte should show as, written out by
// hand so the expectation does not come from the table under test.
struct Name {
  std::string bytes;
  std::vector<std::string> glyphs;

  Name& plain(const std::string& ascii) {
    for (char c : ascii) {
      bytes += c;
      glyphs.emplace_back(1, c);
    }
    return *this;
  }
  Name& odd(const std::string& raw, const std::vector<std::string>& shown) {
    bytes += raw;
    glyphs.insert(glyphs.end(), shown.begin(), shown.end());
    return *this;
  }
};

// ESC [ 3 1 m, BEL, TAB, CR, DEL, a C1 CSI (0x9B) and "é" in UTF-8: each would
// do something to a terminal if it got there as it is.
Name& add_troublemakers(Name& n) {
  return n.odd("\x1b", {"←"})
      .plain("[31m")
      .odd("\x07\t\r\x7f\x9b", {"•", "○", "♪", "⌂", "¢"})
      .plain("caf")
      .odd("\xc3\xa9", {"├", "⌐"});
}

// Row 0 of the main window: the frame's top with "┤ name ├" centred, or
// from column 1 and cut to 78 glyphs when it is longer than 76.
std::string title_row(const Name& name) {
  std::vector<std::string> title{"┤", " "};
  title.insert(title.end(), name.glyphs.begin(), name.glyphs.end());
  title.insert(title.end(), {" ", "├"});
  std::vector<std::string> row(80, "─");
  row[0] = "┌";
  row[79] = "┐";
  const int n = static_cast<int>(title.size());
  const int start = n <= 76 ? 40 - n / 2 : 1;
  for (int i = 0; i < std::min(n, 78); ++i)
    row[static_cast<std::size_t>(start + i)] = title[static_cast<std::size_t>(i)];
  std::string text;
  for (const std::string& g : row) text += g;
  return text;
}

// The error box's second row on 25 rows (row 12): the box's sides at columns
// 20 and 60, and over them "'name'" from max(0, 40 - n / 2), cut at 79.
std::string quoted_name_row(const Name& name) {
  std::vector<std::string> line{"'"};
  line.insert(line.end(), name.glyphs.begin(), name.glyphs.end());
  line.emplace_back("'");
  std::vector<std::string> row(80, " ");
  row[20] = "│";
  row[60] = "│";
  const int n = static_cast<int>(name.bytes.size()) + 2;  // halved in bytes
  const int start = std::max(0, 40 - n / 2);
  for (std::size_t i = 0; i < line.size() && start + static_cast<int>(i) < 80; ++i) {
    row[static_cast<std::size_t>(start) + i] = line[i];
  }
  std::string text;
  for (const std::string& g : row) text += g;
  return text;
}

// ---- viewed files ----------------------------------------------------------------

// A file at dir/part/part/..., with every directory on the way made; its
// path as bytes and as the glyphs it should show as.
Name make_file_at(const std::string& dir, const std::vector<Name>& parts) {
  Name path;
  path.plain(dir);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    path.plain("/").odd(parts[i].bytes, parts[i].glyphs);
    if (i + 1 < parts.size() && mkdir(path.bytes.c_str(), 0700) != 0) return Name{};
  }
  std::ofstream(path.bytes) << "shown\n";
  return path;
}

void remove_file_at(const std::string& dir, const std::vector<Name>& parts) {
  std::vector<std::string> paths;
  std::string path = dir;
  for (const Name& p : parts) paths.push_back(path += "/" + p.bytes);
  unlink(paths.back().c_str());
  for (std::size_t i = paths.size() - 1; i-- > 0;) rmdir(paths[i].c_str());
}

TEST(Names, TitleShowsTheNameAsGlyphsCutAtTheFrame) {
  TempFile home("");
  Name odd;
  add_troublemakers(odd.plain("x-"));
  Name long_part;  // a name of its own near the 255-byte limit
  while (long_part.bytes.size() < 190) add_troublemakers(long_part);
  Name deep_dir;
  deep_dir.plain(std::string(250, 'd'));
  std::vector<Name> deep(15, deep_dir);  // about 3800 bytes of directories
  deep.push_back(odd);
  // A title of 77 characters, one more than is centred.
  Name one_too_many;
  add_troublemakers(one_too_many);
  one_too_many.plain(std::string(77 - 4 - home.dir().size() - 1 - one_too_many.bytes.size(), 'n'));

  struct Case {
    const char* what;
    std::vector<Name> parts;
  } cases[] = {
      {"control bytes and UTF-8", {odd}},
      {"one character too long to centre", {one_too_many}},
      {"longer than the frame", {long_part}},
      {"about 4000 bytes deep", deep},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Name path = make_file_at(home.dir(), c.parts);
    ASSERT_FALSE(path.bytes.empty());
    Viewer v(25);
    v.start({path.bytes});
    ASSERT_FALSE(v.ended());
    EXPECT_EQ(v.term.row_text(0), title_row(path));
    EXPECT_EQ(v.page()[0], shown_form("shown"));
    remove_file_at(home.dir(), c.parts);
  }
}

// ---- names that do not open ----------------------------------------------------------

TEST(Names, ErrorBoxShowsTheQuotedNameAsGlyphsFromColumnZeroAtMost) {
  Name short_one;
  add_troublemakers(short_one.plain("/nonexistent/"));
  Name longest;  // 4096 bytes: too long for any path
  longest.plain("/nonexistent/");
  while (longest.bytes.size() < 4096) add_troublemakers(longest);
  while (longest.bytes.size() > 4096) {
    longest.bytes.pop_back();
    longest.glyphs.pop_back();
  }
  for (const Name* name : {&short_one, &longest}) {
    SCOPED_TRACE(name->bytes.size());
    Viewer v(25);
    v.start({name->bytes});
    ASSERT_FALSE(v.ended());
    EXPECT_EQ(v.term.row_text(12), quoted_name_row(*name));
    EXPECT_NE(v.term.row_text(11).find("Unable to Open the file"), std::string::npos);
  }
}

// ---- the glyph table ------------------------------------------------------------------

// Decodes one UTF-8 sequence; -1 when it is not a well-formed one.
long decode_utf8(const std::string& s) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  if (s.size() == 1 && b(0) < 0x80) return b(0);
  if (s.size() == 2 && (b(0) & 0xE0) == 0xC0 && (b(1) & 0xC0) == 0x80) {
    return (b(0) & 0x1F) << 6 | (b(1) & 0x3F);
  }
  if (s.size() == 3 && (b(0) & 0xF0) == 0xE0 && (b(1) & 0xC0) == 0x80 && (b(2) & 0xC0) == 0x80) {
    return (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
  }
  return -1;
}

bool is_control(long c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

TEST(Glyphs, NoByteReachesTheTerminalAsAControlCharacter) {
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    const auto byte = static_cast<std::uint8_t>(b);
    EXPECT_FALSE(is_control(static_cast<long>(kit::glyph_of(byte))));
    std::string utf8;
    kit::append_utf8(utf8, byte);
    const long c = decode_utf8(utf8);
    EXPECT_EQ(c, static_cast<long>(kit::glyph_of(byte)));
    EXPECT_FALSE(is_control(c));
  }
  // The PC's pictures for some of the bytes a terminal would act on.
  const std::pair<std::uint8_t, char32_t> pictures[] = {
      {0x00, U' '}, {0x07, U'•'}, {0x08, U'◘'}, {0x0A, U'◙'}, {0x0D, U'♪'},
      {0x1B, U'←'}, {0x7F, U'⌂'}, {0x84, U'ä'}, {0x9B, U'¢'}, {0xFF, U' '},
  };
  for (const auto& [byte, glyph] : pictures) EXPECT_EQ(kit::glyph_of(byte), glyph) << int(byte);
}

}  // namespace
