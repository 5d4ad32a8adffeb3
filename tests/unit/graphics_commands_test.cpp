// Graphics mode and the graphics commands, fed as bytes into a fresh machine per case.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "pc/timebase.h"
#include "test_support.h"

namespace ansiscope::testing {
namespace {

struct Box {
  int x1 = 1 << 20, y1 = 1 << 20, x2 = -1, y2 = -1;
  bool operator==(const Box&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Box& b) {
  return os << "(" << b.x1 << "," << b.y1 << ")-(" << b.x2 << "," << b.y2 << ")";
}

uint8_t Px(const TestMachine& t, int x, int y) {
  return t.m.gfx.pixels[y * t.m.gfx.width + x];
}

// The bounding box of the lit pixels and the colours they use.
Box LitBox(const TestMachine& t, std::set<int>* colors = nullptr) {
  Box b;
  for (int y = 0; y < t.m.gfx.height; ++y) {
    for (int x = 0; x < t.m.gfx.width; ++x) {
      if (uint8_t p = Px(t, x, y)) {
        b = {std::min(b.x1, x), std::min(b.y1, y), std::max(b.x2, x), std::max(b.y2, y)};
        if (colors) colors->insert(p);
      }
    }
  }
  return b;
}

int LitCount(const TestMachine& t) {
  int n = 0;
  for (uint8_t p : t.m.gfx.pixels) n += p != 0;
  return n;
}

TEST(GraphicsCommands, EveryLetterDrawsWhereItShould) {
  struct Case {
    const char* name;
    std::string input;
    Box box;
    std::set<int> colors;
  } cases[] = {
      {"circle", "\x1b[G320;240;50O", {270, 190, 370, 290}, {15}},
      {"ellipse", "\x1b[G320;240;0;360;100;40E", {220, 200, 420, 280}, {15}},
      {"half ellipse", "\x1b[G320;240;0;180;100;40E", {220, 200, 420, 240}, {15}},
      {"arc", "\x1b[G320;240;90;180;50A", {270, 190, 320, 240}, {15}},
      {"line", "\x1b[G10;20;100;60L", {10, 20, 100, 60}, {15}},
      {"rectangle", "\x1b[G100;60;10;20R", {10, 20, 100, 60}, {15}},
      {"bar", "\x1b[G4m\x1b[G10;10;100;60;0;0B", {10, 10, 100, 60}, {4}},
      {"bar with depth", "\x1b[G10;20;100;60;8;1B", {10, 12, 108, 60}, {15}},
      {"flood fill", "\x1b[G10;10;50;50R\x1b[G2m\x1b[G20;20;15F", {10, 10, 50, 50}, {2, 15}},
      {"pixel", "\x1b[G5;6;9p", {5, 6, 5, 6}, {9}},
      {"colour above the largest is 1", "\x1b[G20m\x1b[G5;5;6;6L", {5, 5, 6, 6}, {1}},
      {"negative colour passes", "\x1b[G-3m\x1b[G5;5;6;6L", {5, 5, 6, 6}, {13}},
      {"clear viewport", "\x1b[G0;0;9;9;0;1B\x1b[G5;5;9;9V\x1b[GC", {0, 0, 9, 9}, {15}},
      {"viewport", "\x1b[G0;0;319;239V\x1b[G0;0;639;639L", {0, 0, 239, 239}, {15}},
      {"save and draw", "\x1b[G0;0;9;9R\x1b[G0;0;9;9S\x1b[G100;100;0I", {0, 0, 109, 109}, {15}},
      {"random pixels", "\x1b[G3;4r", {0, 140, 633, 428}, {4}},
  };
  for (const Case& c : cases) {
    TestMachine t;
    EXPECT_EQ(t.Feed(c.input), -1) << c.name;
    ASSERT_TRUE(t.m.interp.GraphicsActive) << c.name;
    std::set<int> colors;
    EXPECT_EQ(LitBox(t, &colors), c.box) << c.name;
    EXPECT_EQ(colors, c.colors) << c.name;
  }
}

TEST(GraphicsCommands, FloodFillStopsAtTheBorder) {
  TestMachine t;
  t.Feed("\x1b[G10;10;50;50R\x1b[G2m\x1b[G20;20;15F");
  EXPECT_EQ(Px(t, 30, 30), 2);
  EXPECT_EQ(Px(t, 10, 30), 15);
  EXPECT_EQ(Px(t, 60, 30), 0);
  EXPECT_EQ(LitCount(t), 41 * 41);
}

TEST(GraphicsCommands, ClearViewportClearsOnlyTheViewport) {
  TestMachine t;
  t.Feed("\x1b[G0;0;9;9;0;1B\x1b[G5;5;9;9V\x1b[GC");
  EXPECT_EQ(LitCount(t), 100 - 25);
  EXPECT_EQ(Px(t, 4, 4), 15);
  EXPECT_EQ(Px(t, 5, 5), 0);
}

TEST(GraphicsCommands, BarTopFaceOnlyWhenAsked) {
  // Without the top face nothing lies above the side's own edge from (100, 20) to (108, 12).
  TestMachine with_top, without_top;
  with_top.Feed("\x1b[G10;20;100;60;8;1B");
  without_top.Feed("\x1b[G10;20;100;60;8;0B");
  EXPECT_EQ(Px(with_top, 14, 16), 15);  // on the line from (10, 20) to (18, 12)
  EXPECT_EQ(Px(with_top, 50, 12), 15);  // the top face's back edge
  EXPECT_EQ(Px(without_top, 14, 16), 0);
  EXPECT_EQ(Px(without_top, 50, 12), 0);
  for (TestMachine* t : {&with_top, &without_top}) {
    EXPECT_EQ(Px(*t, 104, 16), 15);  // the side's top edge
    EXPECT_EQ(Px(*t, 108, 40), 15);  // the side's back edge
    EXPECT_EQ(Px(*t, 104, 56), 15);  // the side's bottom edge
    EXPECT_EQ(Px(*t, 50, 40), 15);   // the front face, filled in the fill colour
  }
}

TEST(GraphicsCommands, RandomPixelsOfAFreshRun) {
  TestMachine t;
  t.Feed("\x1b[G3r");
  EXPECT_EQ(LitCount(t), 3);
  EXPECT_EQ(Px(t, 0, 140), 14);
  EXPECT_EQ(Px(t, 496, 163), 7);
  EXPECT_EQ(Px(t, 437, 65), 5);

  TestMachine u;
  u.Feed("\x1b[G3;4r");
  EXPECT_EQ(LitCount(u), 3);
  EXPECT_EQ(Px(u, 0, 140), 4);
  EXPECT_EQ(Px(u, 197, 343), 4);
  EXPECT_EQ(Px(u, 633, 428), 4);
}

TEST(GraphicsCommands, RandomPixelCountsBelowOneDrawNothingAndKeepTheSeed) {
  for (const char* input : {"\x1b[G0r", "\x1b[G-5r", "\x1b[Gr"}) {
    TestMachine t;
    t.Feed(input);
    EXPECT_EQ(t.m.graphics.RandomSeed, 0u) << input;
    EXPECT_EQ(LitCount(t), 0) << input;
  }
  // The sequence goes on from one command to the next.
  TestMachine t;
  t.Feed("\x1b[G1r\x1b[G2r");
  EXPECT_EQ(Px(t, 496, 163), 7);
  EXPECT_EQ(Px(t, 437, 65), 5);
}

TEST(RandomBelow, StaysBelowItsBoundAndAdvancesForZero) {
  GraphicsState g;
  EXPECT_EQ(RandomBelow(g, 0), 0);
  EXPECT_EQ(g.RandomSeed, 1u);
  for (uint16_t n : {1, 2, 15, 349, 639, 65535}) {
    uint16_t largest = 0;
    for (int i = 0; i < 20000; ++i) largest = std::max(largest, RandomBelow(g, n));
    EXPECT_EQ(largest, n - 1) << n;
  }
}

TEST(GraphicsCommands, ViewportCases) {
  struct Case {
    const char* viewport;
    Box box;  // of a line across the whole screen drawn after it
  } cases[] = {
      {"\x1b[G0;0;319;239V", {0, 0, 239, 239}},
      {"\x1b[G100;50;300;200V", {100, 50, 250, 200}},
      {"\x1b[G100;50;300;200;9V", {100, 50, 250, 200}},    // slot 5 is not read
      {"\x1b[G100;50;300;200;0;1V", {100, 50, 529, 479}},  // no clipping
      {"\x1b[G0;0;700;239V", {0, 0, 479, 479}},            // refused: the whole screen stays
      {"\x1b[G100;100;50;50V", {0, 0, 479, 479}},          // corners in the wrong order
  };
  for (const Case& c : cases) {
    TestMachine t;
    t.Feed(c.viewport);
    t.Feed("\x1b[G0;0;639;639L");
    EXPECT_EQ(LitBox(t), c.box) << c.viewport + 1;
  }
  // A refused viewport leaves the earlier one in force.
  TestMachine t;
  t.Feed("\x1b[G10;10;20;20V\x1b[G0;0;700;239V\x1b[G0;0;639;639L");
  EXPECT_EQ(LitBox(t), (Box{10, 10, 20, 20}));
}

TEST(GraphicsCommands, SaveAndDrawRoundTrip) {
  TestMachine t;
  t.Feed("\x1b[G30;3;25;25;25E\x1b[G4m\x1b[G5;5;40;40;3;1B\x1b[G0;0;50;50S\x1b[G100;100;0I");
  for (int y = 0; y <= 50; ++y) {
    for (int x = 0; x <= 50; ++x) ASSERT_EQ(Px(t, 100 + x, 100 + y), Px(t, x, y));
  }
  const std::vector<uint8_t> before = t.m.gfx.pixels;
  t.Feed("\x1b[G120;90;1I");
  EXPECT_FALSE(before == t.m.gfx.pixels);
  t.Feed("\x1b[G120;90;1I");
  EXPECT_TRUE(before == t.m.gfx.pixels);
}

TEST(GraphicsCommands, DrawWithoutAnImageDrawsNothing) {
  TestMachine t;
  t.Feed("\x1b[G5;5;1I\x1b[G0;0;0I");
  EXPECT_EQ(LitCount(t), 0);
  // A region too large for the layout captures nothing and drops the earlier image.
  t.Feed("\x1b[G0;0;9;9;0;0B\x1b[G0;0;9;9S");
  EXPECT_GT(t.m.interp.SavedImageSize, 0u);
  t.Feed("\x1b[G0;0;639;479S\x1b[G200;200;0I");
  EXPECT_EQ(t.m.interp.SavedImage, nullptr);
  EXPECT_EQ(Px(t, 200, 200), 0);
}

TEST(GraphicsCommands, ANewSaveReplacesTheBuffer) {
  TestMachine t;
  t.Feed("\x1b[G0;0;9;9S");
  EXPECT_EQ(t.m.interp.SavedImageSize, 4u + 5 * 10);
  // Many saves hold one buffer at a time; the sanitizer build checks that none leaks.
  for (int i = 0; i < 2000; ++i) t.Feed("\x1b[G0;0;199;199S");
  EXPECT_EQ(t.m.interp.SavedImageSize, 4u + 100 * 200);
}

TEST(GraphicsCommands, ExhaustedHeapEndsWithTheReport) {
  TestMachine t;
  t.m.graphics.refuse_allocation = [](size_t) { return true; };
  EXPECT_EQ(t.Feed("\x1b[G0;0;9;9S"), 203);
  EXPECT_EQ(t.report, "Runtime error 203 at 0002:0264.\r\n");
}

TEST(GraphicsCommands, ParameterTextCases) {
  // A line break inside a parameter and an M inside the sequence both make it no number.
  for (const char* input : {"\x1b[G100;100;\r\n50O", "\x1b[G100;100;50M20O"}) {
    TestMachine t;
    t.Feed(input);
    EXPECT_EQ(LitCount(t), 1) << input;
    EXPECT_EQ(Px(t, 100, 100), 15) << input;
    EXPECT_EQ(t.Row(1), "") << input;
    EXPECT_EQ(t.Row(2), "") << input;
  }
  // A letter ends the command; what follows is plain text.
  TestMachine t;
  t.Feed("\x1b[G10;10;50O100;10;50O");
  EXPECT_EQ(t.Row(1), "100;10;50O");
  EXPECT_EQ(LitBox(t), (Box{0, 0, 60, 60}));
}

TEST(GraphicsMode, PlainTextGoesToTheConsoleWhileGraphicsIsShown) {
  TestMachine t;
  t.Feed("Hi\x1b[G5;5;9pthere");
  EXPECT_TRUE(t.m.interp.GraphicsActive);
  EXPECT_EQ(t.Row(1), "Hithere");
  EXPECT_EQ(Px(t, 5, 5), 9);
}

TEST(GraphicsMode, ATextSequenceLeavesWithAnEmptyTextScreen) {
  TestMachine t;
  t.Feed("Hello\r\nworld\x1b[G320;240;50O");
  t.Feed("\x1b[1m");
  EXPECT_FALSE(t.m.interp.GraphicsActive);
  EXPECT_FALSE(t.m.gfx.active);
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(t.Row(r), "");
  EXPECT_EQ(t.Attr(1, 1), 0x07);
  EXPECT_EQ(ConColumn(t.m.console), 1);
  EXPECT_EQ(ConRow(t.m.console), 1);
  EXPECT_EQ(t.m.interp.BoldBits, 8);  // the sequence then runs as a text command
}

TEST(GraphicsMode, AnotherGraphicsSequenceDoesNotClearTheScreen) {
  TestMachine t;
  t.Feed("\x1b[G320;240;50O\x1b[G5;5;9p\x1b[MT120\x0e");
  EXPECT_TRUE(t.m.interp.GraphicsActive);
  EXPECT_EQ(Px(t, 370, 240), 15);
  EXPECT_EQ(Px(t, 5, 5), 9);
}

TEST(GraphicsMode, ReentryStartsFromTheDefaultsAndKeepsTheSavedImage) {
  TestMachine t;
  t.Feed("\x1b[G4m\x1b[G0;0;3;3;0;0B\x1b[G0;0;3;3S\x1b[G100;100;200;200V");
  t.Feed("\x1b[0m\x1b[G0;0;639;479L\x1b[G300;0;0I");
  EXPECT_TRUE(t.m.interp.GraphicsActive);
  EXPECT_EQ(Px(t, 0, 0), 15);      // colour 15 again, drawn where the old viewport was not
  EXPECT_EQ(Px(t, 639, 479), 15);  // no clipping to the old viewport
  EXPECT_EQ(Px(t, 300, 1), 4);     // the image saved before leaving
  EXPECT_EQ(Px(t, 0, 3), 0);       // the screen was cleared on entry
}

TEST(GraphicsMode, EgaScreen) {
  TestMachine t(Adapter::kEga);
  t.Feed("\x1b[G3r\x1b[G0;0;639;349;0;0B");
  EXPECT_TRUE(t.m.interp.GraphicsActive);
  EXPECT_EQ(t.m.gfx.width, 640);
  EXPECT_EQ(t.m.gfx.height, 350);
  EXPECT_EQ(LitCount(t), 640 * 350);
  TestMachine u(Adapter::kEga);
  u.Feed("\x1b[G0;0;639;350V\x1b[G0;0;639;639L");  // 350 is beyond the largest y: refused
  EXPECT_EQ(LitBox(u), (Box{0, 0, 349, 349}));
}

TEST(GraphicsCommands, PauseMilliseconds) {
  struct Case {
    const char* input;
    uint64_t ms;
  } cases[] = {{"\x1b[G1000P", 1000}, {"\x1b[G-1P", 65535}, {"\x1b[GP", 0}, {"\x1b[G0P", 0}};
  for (const Case& c : cases) {
    TestMachine t;
    t.Feed(c.input);
    EXPECT_EQ(t.clock.NowUnits(), c.ms * kUnitsPerMs) << c.input + 1;
  }
}

}  // namespace
}  // namespace ansiscope::testing
