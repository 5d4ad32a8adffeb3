// Pictures of the graphics screen in block symbols: the display's 4:3 shape fitted into
// the space given, rows that end in a carriage return and line feed, and the PC colours
// reaching the terminal as the right ANSI colours.
#include "host/terminal/terminal_graphics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ansiscope::testing {
namespace {

#ifdef ANSISCOPE_HAVE_CHAFA

struct FitCase {
  int width, height, max_columns, max_rows;
  int want_columns, want_rows;
};

TEST(TerminalGraphics, PictureKeepsTheDisplayShapeInTheSpaceGiven) {
  // Cells twice as high as wide: 4:3 is 8 columns for every 3 rows.
  const FitCase cases[] = {
      {640, 480, 80, 25, 67, 25},  // the rows limit it
      {640, 480, 80, 50, 80, 30},  // the columns limit it
      {640, 350, 80, 25, 67, 25},  // EGA's 350 lines fill the same 4:3 screen
      {640, 480, 60, 20, 53, 20},
  };
  for (const FitCase& c : cases) {
    TerminalPicture p;
    PictureInit(p, TerminalColours::k16, -1);
    ASSERT_EQ(p.kind, PictureKind::kSymbols) << "no cell size known: symbols";
    std::vector<uint8_t> pixels(static_cast<size_t>(c.width) * c.height, 1);
    ASSERT_TRUE(PictureMake(p, pixels.data(), c.width, c.height, c.max_columns, c.max_rows));
    EXPECT_EQ(p.columns, c.want_columns) << c.width << "x" << c.height << " in " << c.max_columns;
    EXPECT_EQ(p.rows, c.want_rows) << c.width << "x" << c.height << " in " << c.max_columns;
    size_t line_feeds = 0;
    for (size_t i = 0; i < p.bytes.size(); ++i) {
      if (p.bytes[i] != '\n') continue;
      ++line_feeds;
      EXPECT_TRUE(i > 0 && p.bytes[i - 1] == '\r') << "a line feed without a carriage return";
    }
    EXPECT_EQ(line_feeds, static_cast<size_t>(c.want_rows - 1));
    PictureFree(p);
  }
}

TEST(TerminalGraphics, PcColoursBecomeTheirAnsiColours) {
  struct ColourCase {
    uint8_t pc;
    const char* sgr;  // what must appear: background or foreground of that ANSI colour
    const char* other;
  };
  // PC blue 1 is ANSI 4, red 4 is ANSI 1, brown 6 is ANSI 3.
  const ColourCase cases[] = {{1, "4", "1"}, {4, "1", "4"}, {6, "3", "6"}};
  for (const ColourCase& c : cases) {
    TerminalPicture p;
    PictureInit(p, TerminalColours::k16, -1);
    std::vector<uint8_t> pixels(640 * 480, c.pc);
    ASSERT_TRUE(PictureMake(p, pixels.data(), 640, 480, 80, 25));
    auto has = [&](const char* digit) {
      return p.bytes.find(std::string("\x1b[4") + digit) != std::string::npos ||
             p.bytes.find(std::string("\x1b[3") + digit) != std::string::npos ||
             p.bytes.find(std::string(";4") + digit + "m") != std::string::npos ||
             p.bytes.find(std::string(";3") + digit + "m") != std::string::npos;
    };
    EXPECT_TRUE(has(c.sgr)) << "PC colour " << int(c.pc);
    EXPECT_FALSE(has(c.other)) << "PC colour " << int(c.pc);
    PictureFree(p);
  }
}

#endif

}  // namespace
}  // namespace ansiscope::testing
