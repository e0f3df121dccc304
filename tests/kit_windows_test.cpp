// The kit's screen model: windows, titles, shadows, printing and scrolling,
// checked on the screens the fake terminal was shown.
#include <string>
#include <vector>

#include "kit_fixture.h"

namespace {

using kit_test::attr_text;
using kit_test::repeat;
using kit_test::screen_of;

class KitWindows : public kit_test::KitFixture {
 protected:
  // Row r full of one letter ('A' + r) in its own attribute (0x10 + r), so
  // that any cell put back wrongly shows.
  static void fill_screen() {
    // On the 8-row screen this gives the letters A to H in attributes 0x10 to 0x17.
    for (int r = 0; r < kit::screen_rows(); ++r) {
      kit::print_at(r, 0, kit::Attr(0x10 + r), std::string(80, char('A' + r)));
    }
  }
};

// ---- open, title, shadow, close --------------------------------------------------

TEST_F(KitWindows, BoxWithTitleAndShadowDrawsAndCloseRestoresEveryCell) {
  // The copies below are read from the terminal, which knows only what was presented, so the fill
  // has to be shown before they are taken.
  fill_screen();
  show();
  const std::string text_before = term.screen_text();
  const std::string attrs_before = attr_text(term);

  ASSERT_TRUE(kit::open_window(1, 20, 6, 60, kit::kSingleLineFrame, 0x04, 0x0F));
  kit::set_shadow(true, 0x08);
  kit::set_title("\xB4 ERROR \xC3", kit::kTitleCentred, 0x0A);  // 9 bytes: starts at 40 - 4
  show();
  // The title takes columns 36 to 44, which leaves 21 to 35 and 45 to 59 of the top edge, 15 on
  // each side.
  const std::string side = repeat("─", 15);
  // The 19 letters right of the box include the two shadowed columns: a shadow changes the
  // attribute of a cell and keeps its character.
  auto interior = [](char fill) {
    return repeat(std::string(1, fill), 20) + "│" + repeat(" ", 39) + "│" +
           repeat(std::string(1, fill), 19);
  };
  EXPECT_EQ(term.screen_text(),
            screen_of({repeat("A", 80),
                       repeat("B", 20) + "┌" + side + "┤ ERROR ├" + side + "┐" + repeat("B", 19),
                       interior('C'), interior('D'), interior('E'), interior('F'),
                       repeat("G", 20) + "└" + repeat("─", 39) + "┘" + repeat("G", 19),
                       repeat("H", 80)}));

  // The expected attributes are built in layers, each overriding the one before: the filled row,
  // the box, the title, then the shadow. The shadow lies one row down and two columns right of the
  // box, so it covers columns 61 and 62 of rows 2 to 7 and columns 22 to 62 of row 7.
  std::string attrs;
  for (int r = 0; r < 8; ++r) {
    if (r > 0) attrs += '\n';
    for (int c = 0; c < 80; ++c) {
      int a = 0x10 + r;
      const bool in_box = r >= 1 && r <= 6 && c >= 20 && c <= 60;
      if (in_box) a = (r == 1 || r == 6 || c == 20 || c == 60) ? 0x04 : 0x0F;
      if (r == 1 && c >= 36 && c <= 44) a = 0x0A;
      const bool right_of_box = (c == 61 || c == 62) && r >= 2 && r <= 7;
      const bool below_box = r == 7 && c >= 22 && c <= 62;
      if (right_of_box || below_box) a = 0x08;
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02X", a);
      attrs += hex;
    }
  }
  EXPECT_EQ(attr_text(term), attrs);

  // Print across the interior, the frame and a shadow cell, stack a second
  // shadowed window partly over the box, then close both.
  kit::print_at(3, 55, 0x4E, "01234567");
  ASSERT_TRUE(kit::open_window(2, 30, 5, 70, kit::kSingleLineFrame, 0x01, 0x02));
  kit::set_shadow(true, 0x08);
  kit::set_title("inner", kit::kTitleCentred, 0x03);
  // close_window() takes no argument and closes the newest window, so the inner one goes first and
  // the box second.
  kit::close_window();
  kit::close_window();
  show();
  EXPECT_EQ(term.screen_text(), text_before);
  EXPECT_EQ(attr_text(term), attrs_before);
}

TEST_F(KitWindows, ShadowIsClippedToTheScreenAndCanBeTurnedOff) {
  fill_screen();
  show();
  const std::string attrs_before = attr_text(term);

  // Two columns short of the right edge and on the last row: only column 79
  // of the side shadow and nothing of the bottom one is on the screen.
  ASSERT_TRUE(kit::open_window(3, 60, 7, 78, kit::kSingleLineFrame, 0x04, 0x0F));
  kit::set_shadow(true, 0x08);
  show();
  for (int r = 0; r < 8; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(term.cell(r, 79).attr, r >= 4 ? 0x08 : 0x10 + r);
    EXPECT_EQ(term.cell(r, 79).ch, 'A' + r);
  }
  // The window is still open here, so the covered cells must get their own attributes back without
  // a close.
  kit::set_shadow(false, 0x08);
  show();
  for (int r = 0; r < 8; ++r) EXPECT_EQ(term.cell(r, 79).attr, 0x10 + r) << r;
  kit::close_window();
  show();
  EXPECT_EQ(attr_text(term), attrs_before);
}

TEST_F(KitWindows, RefusedWindowsDrawNothing) {
  // The screen has rows 0 to 7 and columns 0 to 79, and each entry breaks a single rule.
  const struct {
    int top, left, bottom, right, style;
  } refused[] = {
      {0, 0, 8, 79, 0},   // below the last row
      {0, 0, 7, 80, 0},   // right of column 79
      {-1, 0, 5, 10, 0},  // above the screen
      {2, 5, 2, 10, 0},   // no room for a frame
      {0, 0, 7, 79, 7},   // no such frame style
  };
  for (const auto& w : refused) {
    EXPECT_FALSE(kit::open_window(w.top, w.left, w.bottom, w.right, w.style, 4, 15));
  }
  kit::close_window();  // none open: nothing to do
  show();
  // A present happens only when cells have changed, so having no frame at all shows that no
  // refused window touched the screen.
  EXPECT_TRUE(term.frames().empty());
}

// ---- title placement -------------------------------------------------------------

TEST_F(KitWindows, TitleIsCentredOrStartsAtTheLeftAndIsCut) {
  struct Case {
    int left, right, length, start, shown;
  };
  // Half the length, rounded down, is taken from column 40: a title of 11 starts at 40 - 5 = 35.
  // One that fills the interior or falls one short of it starts right after the corner instead, so
  // 77 in window 0..79 starts at 1, not 2. Longer titles are cut to the interior, 78 or 39
  // columns.
  const Case cases[] = {
      {0, 79, 11, 35, 11},  {0, 79, 23, 29, 23},  {0, 79, 27, 27, 27},  {0, 79, 34, 23, 34},
      {0, 79, 76, 2, 76},   {0, 79, 77, 1, 77},   {0, 79, 100, 1, 78},  {20, 60, 11, 35, 11},
      {20, 60, 23, 29, 23}, {20, 60, 27, 27, 27}, {20, 60, 34, 23, 34}, {20, 60, 37, 22, 37},
      {20, 60, 38, 21, 38}, {20, 60, 76, 21, 39}, {20, 60, 77, 21, 39}, {20, 60, 100, 21, 39},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE("window " + std::to_string(t.left) + ".." + std::to_string(t.right) +
                 ", title of " + std::to_string(t.length));
    std::string title;
    // The running alphabet makes a title that is shifted or cut at the wrong end differ from the
    // expected text.
    for (int i = 0; i < t.length; ++i) title += char('a' + i % 26);
    ASSERT_TRUE(kit::open_window(0, t.left, 5, t.right, kit::kSingleLineFrame, 0x04, 0x0F));
    // A longer title first: the second must leave plain frame where the
    // first one was.
    kit::set_title(std::string(100, 'X'), kit::kTitleCentred, 0x0C);
    kit::set_title(title, kit::kTitleCentred, 0x0A);
    show();
    // Frame columns between the title and the right corner: a title of 11 at 35 in window 0..79
    // ends at 45, leaving 79 - 46 = 33.
    const int after = t.right - (t.start + t.shown);
    EXPECT_EQ(term.row_text(0),
              kit_test::row(repeat(" ", t.left) + "┌" + repeat("─", t.start - t.left - 1) +
                            title.substr(0, std::size_t(t.shown)) + repeat("─", after) + "┐"));
    for (int c = t.left; c <= t.right; ++c) {
      const bool in_title = c >= t.start && c < t.start + t.shown;
      EXPECT_EQ(term.cell(0, c).attr, in_title ? 0x0A : 0x04) << "column " << c;
    }
    // Without this a 0..79 window would still show beside the 20..60 ones, where blanks are
    // expected.
    kit::close_window();
  }
}

// ---- printing ------------------------------------------------------------------

TEST_F(KitWindows, PrintIsClippedToTheScreenNotToWindows) {
  ASSERT_TRUE(kit::open_window(1, 20, 6, 60, kit::kSingleLineFrame, 0x04, 0x0F));
  kit::print_at(2, 10, 0x1E, "through the box frame");
  kit::print_at(3, 75, 0x1E, "abcdefgh");
  // The first three letters fall on columns -3 to -1 and are dropped, so only the "w" shows, in
  // column 0.
  kit::print_at(4, -3, 0x1E, "xyzw");
  kit::print_at(-1, 0, 0x1E, "above");
  kit::print_at(8, 0, 0x1E, "below");
  // The length is passed because a plain literal would end at the zero byte.
  kit::print_at(7, 0, 0x1E, std::string("a\0b", 3));
  show();
  const std::string box_row = repeat(" ", 20) + "│" + repeat(" ", 39) + "│";
  EXPECT_EQ(term.screen_text(),
            screen_of({"", repeat(" ", 20) + "┌" + repeat("─", 39) + "┐",
                       repeat(" ", 10) + "through the box frame" + repeat(" ", 29) + "│",
                       box_row + repeat(" ", 14) + "abcde", "w" + box_row.substr(1), box_row,
                       repeat(" ", 20) + "└" + repeat("─", 39) + "┘", "a b"}));
  EXPECT_EQ(term.cell(3, 79).attr, 0x1E);
  EXPECT_EQ(term.cell(2, 20).attr, 0x1E);  // the frame cell took the print
  EXPECT_EQ(term.cell(7, 1).ch, 0x00);     // kept as the byte, shown blank
}

// ---- scrolling -----------------------------------------------------------------

TEST_F(KitWindows, ScrollMovesOnlyTheActiveInteriorAndClearsInItsAttribute) {
  struct Case {
    int count, direction;
    std::vector<std::string> box_lines;  // interior rows 2..5 afterwards
    int vacated_from, vacated_to;        // rows left blank
    int recorded;                        // ScrollOp count, 0 for none
  };
  // The interior has four rows. Direction 1 moves the text up and is recorded with a positive
  // count, direction 0 moves it down with a negative one. Scrolling by 9 leaves no row to move, so
  // the interior is just cleared and no scroll is recorded.
  const Case cases[] = {
      {1, 1, {"boxB", "boxC", "boxD", ""}, 5, 5, 1},
      {1, 0, {"", "boxA", "boxB", "boxC"}, 2, 2, -1},
      {2, 1, {"boxC", "boxD", "", ""}, 4, 5, 2},
      {9, 1, {"", "", "", ""}, 2, 5, 0},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE("scroll " + std::to_string(t.count) + " in direction " +
                 std::to_string(t.direction));
    kit::reset_for_tests();
    kit::FakeTerminal fresh(8, 80);
    kit::use_terminal(&fresh);
    kit::start();
    // The "main" window lies beneath the box and has text on the same rows, so a scroll reaching
    // past the active window would move it.
    ASSERT_TRUE(kit::open_window(0, 0, 7, 79, kit::kSingleLineFrame, 0x04, 0x0F));
    for (int r = 1; r <= 6; ++r) kit::print_at(r, 1, 0x0F, "main" + std::to_string(r));
    ASSERT_TRUE(kit::open_window(1, 40, 6, 70, kit::kSingleLineFrame, 0x01, 0x1F));
    // The text has a different attribute from the interior's 0x1F, so the check of the vacated
    // rows can tell which of the two they were cleared in.
    for (int r = 2; r <= 5; ++r) kit::print_at(r, 41, 0x2E, std::string("box") + char('A' + r - 2));
    show();
    kit::scroll_text_area(t.count, t.direction);
    show();

    // The frame, "main", the digit and 34 blanks fill columns 0 to 39; the box part takes 40 to
    // 70, and 8 blanks lead to the frame at 79.
    auto main_row = [](int r, const std::string& middle) {
      return "│main" + std::to_string(r) + repeat(" ", 34) + middle + repeat(" ", 8) + "│";
    };
    std::vector<std::string> rows = {"┌" + repeat("─", 78) + "┐",
                                     main_row(1, "┌" + repeat("─", 29) + "┐")};
    for (int r = 2; r <= 5; ++r) {
      const std::string& line = t.box_lines[std::size_t(r - 2)];
      rows.push_back(main_row(r, "│" + line + repeat(" ", 29 - int(line.size())) + "│"));
    }
    rows.push_back(main_row(6, "└" + repeat("─", 29) + "┘"));
    rows.push_back("└" + repeat("─", 78) + "┘");
    EXPECT_EQ(fresh.screen_text(), screen_of(rows));
    for (int r = t.vacated_from; r <= t.vacated_to; ++r) {
      for (int c = 41; c <= 69; ++c) ASSERT_EQ(fresh.cell(r, c).attr, 0x1F) << r << "," << c;
    }
    EXPECT_EQ(fresh.cell(3, 40).attr, 0x01);  // the box's frame is untouched

    if (t.recorded == 0) {
      EXPECT_TRUE(fresh.scrolls().empty());
    } else {
      ASSERT_EQ(fresh.scrolls().size(), 1u);
      // The recorded area is the interior alone, without the frame at rows 1 and 6 and columns 40
      // and 70.
      const kit::ScrollOp& op = fresh.scrolls()[0];
      EXPECT_EQ(op.top, 2);
      EXPECT_EQ(op.bottom, 5);
      EXPECT_EQ(op.left, 41);
      EXPECT_EQ(op.right, 69);
      EXPECT_EQ(op.count, t.recorded);
    }
  }
}

}  // namespace
