// The renderings of a row of cells (one colour number a pixel, and packed for PNG rows)
// draw the same pixels, with blinking cells in their visible phase, for fonts of 8, 14 and
// 16 lines and the doubled cells of the 40-column modes; the whole screen in each text
// mode's geometry, with the cursor on the lines the BIOS sets.
#include "render/text_render.h"

#include <gtest/gtest.h>

#include <vector>

namespace ansiscope::testing {
namespace {

Font PatternFont(int height) {
  Font font;
  font.height = height;
  for (int g = 0; g < 256; ++g) {
    for (int y = 0; y < kGlyphHeight; ++y)
      font.glyphs[g][y] = static_cast<uint8_t>(g * 31 + y * 17);
  }
  return font;
}

TEST(TextRender, PackedLinesMatchThePixelRow) {
  for (int height : {8, 14, 16}) {
    for (bool double_width : {false, true}) {
      SCOPED_TRACE(::testing::Message() << height << " lines, double " << double_width);
      const Font font = PatternFont(height);
      // Pairs of like cells, and pairs of pairs with one glyph in two colours: a cell may take
      // the one before it only when both are alike.
      Cell cells[kDefaultColumns];
      for (int c = 0; c < kDefaultColumns; ++c) {
        cells[c] = {static_cast<uint8_t>(c / 4 * 7 + 3),
                    static_cast<uint8_t>(c / 2 * 37 + 0x1E + 0x80 * (c / 2 % 2))};
      }
      CellLook look;
      look.double_width = double_width;
      const int width = kDefaultColumns * kGlyphWidth * (double_width ? 2 : 1);
      std::vector<uint8_t> pixels(static_cast<size_t>(width) * height);
      RenderCellRow(font, cells, kDefaultColumns, look, pixels.data(), width);
      std::vector<uint8_t> line(static_cast<size_t>(width));
      for (int y = 0; y < height; ++y) {
        std::vector<uint8_t> packed(static_cast<size_t>(width) / 2);
        RenderCellLinePacked(font, cells, kDefaultColumns, y, packed.data(), false, double_width);
        RenderCellLine(GlyphsOf(font), cells, kDefaultColumns, y, look, line.data());
        for (int x = 0; x < width; ++x) {
          const uint8_t from_packed = x % 2 == 0 ? packed[x / 2] >> 4 : packed[x / 2] & 0x0F;
          ASSERT_EQ(from_packed, pixels[y * width + x]) << "pixel " << x << "," << y;
          ASSERT_EQ(line[x], pixels[y * width + x]) << "pixel " << x << "," << y;
        }
      }
      // Doubled: each dot of the glyph twice.
      if (double_width) {
        const uint8_t bits = font.glyphs[cells[1].ch][0];
        for (int x = 0; x < 16; ++x)
          EXPECT_EQ(pixels[16 + x] == cells[1].Foreground(), ((bits >> (7 - x / 2)) & 1) != 0) << x;
      }
    }
  }
  // A blinking cell (bit 7) keeps its background colour from bits 4-6 only.
  const Font font = PatternFont(16);
  std::vector<uint8_t> pixels(640 * 16);
  const Cell blink[1] = {{0xDB, 0xCE}};
  RenderCellRow(font, blink, 1, CellLook{}, pixels.data(), 640);
  const uint8_t bits = font.glyphs[0xDB][0];
  for (int x = 0; x < 8; ++x) EXPECT_EQ(pixels[x], (bits & (0x80 >> x)) ? 14 : 4) << x;
}

// Each mode's screen: cells of their height at their place, the cursor on its two lines
// (13-14 of 16, 11-12 of 14, 6-7 of 8) in the cell's foreground.
TEST(TextRender, ScreensOfEveryHeightAndWidth) {
  struct Case {
    TextMode mode;
    int cell_width;
    int width, height;
    int cursor_first;
  } cases[] = {
      {{80, 25, 16, false}, 8, 640, 400, 13},   {{80, 25, 14, false}, 8, 640, 350, 11},
      {{80, 50, 8, false}, 8, 640, 400, 6},     {{40, 25, 16, true}, 8, 640, 400, 13},
      {{40, 25, 16, true}, 9, 720, 400, 13},    {{132, 43, 8, false}, 8, 1056, 344, 6},
      {{160, 25, 16, false}, 8, 1280, 400, 13}, {{255, 255, 8, false}, 9, 2295, 2040, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.mode.columns << "x" << c.mode.rows << ":"
                                      << c.mode.char_height << " dots " << c.cell_width);
    EXPECT_EQ(TextPixelWidth(c.mode, c.cell_width), c.width);
    EXPECT_EQ(TextPixelHeight(c.mode), c.height);
    EXPECT_EQ(CursorFirstLine(c.mode.char_height), c.cursor_first);
    Font font;
    font.height = c.mode.char_height;
    for (int y = 0; y < font.height; ++y)
      font.glyphs[0xDB][y] = 0xFF;  // solid, its ninth column too
    ScreenSnapshot screen;
    screen.Resize(c.mode);
    const int last_c = c.mode.columns - 1, last_r = c.mode.rows - 1;
    screen.cells[last_r][last_c] = {0xDB, 0x1E};  // yellow on blue, the last cell
    screen.cells[0][0] = {' ', 0x2C};             // red on green
    screen.column = 1;
    screen.row = 1;
    std::vector<uint8_t> pixels(static_cast<size_t>(c.width) * c.height, 0xFF);
    RenderTextScreen(font, screen, CellLook{c.cell_width, true}, true, pixels.data());
    auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y) * c.width + x]; };
    const int cell_w = c.width / c.mode.columns, cell_h = c.mode.char_height;
    EXPECT_EQ(at(c.width - 1, c.height - 1), 0x0E);                // the last cell, solid
    EXPECT_EQ(at(c.width - cell_w, c.height - cell_h), 0x0E);      // its first pixel
    EXPECT_EQ(at(c.width - cell_w - 1, c.height - cell_h), 0x00);  // the cell before
    EXPECT_EQ(at(cell_w - 1, c.cursor_first - 1), 0x02);           // above the cursor
    EXPECT_EQ(at(cell_w - 1, c.cursor_first), 0x0C);               // the cursor's lines
    EXPECT_EQ(at(0, c.cursor_first + 1), 0x0C);
    if (c.cursor_first + 2 < cell_h) {
      EXPECT_EQ(at(0, c.cursor_first + 2), 0x02);
    }
    for (uint8_t p : pixels) ASSERT_LT(p, 16);  // every pixel drawn
  }
}

// The screen a packed line at a time (how --png draws it) is RenderTextScreen's picture
// with no cursor: every mode's geometry, fonts shorter and taller than the mode's cells
// (the lines below a short font colour 0), blinking cells and iCE colours.
TEST(TextRender, PackedScreenLinesAreTheScreensPicture) {
  const TextMode modes[] = {{80, 25, 16, false}, {80, 25, 14, false}, {80, 50, 8, false},
                            {40, 25, 16, true},  {132, 43, 8, false}, {255, 30, 16, false}};
  for (const TextMode& mode : modes) {
    for (int font_height : {8, 14, 16}) {
      for (bool ice : {false, true}) {
        SCOPED_TRACE(::testing::Message()
                     << mode.columns << "x" << mode.rows << ":" << mode.char_height << " font "
                     << font_height << " ice " << ice);
        const Font font = PatternFont(font_height);
        ScreenSnapshot screen;
        screen.Resize(mode);
        for (int r = 0; r < mode.rows; ++r)
          for (int c = 0; c < mode.columns; ++c)
            screen.cells[r][c] = {static_cast<uint8_t>(r * 13 + c * 7),
                                  static_cast<uint8_t>(r * 29 + c * 37)};
        const CellLook look{kGlyphWidth, true, ice};
        ASSERT_TRUE(CanPackTextScreen(look));
        const int width = TextPixelWidth(mode, kGlyphWidth), height = TextPixelHeight(mode);
        std::vector<uint8_t> pixels(static_cast<size_t>(width) * height, 0);
        RenderTextScreen(font, screen, look, false, pixels.data());
        std::vector<uint8_t> packed(static_cast<size_t>(width) / 2);
        for (int y = 0; y < height; ++y) {
          RenderTextScreenLinePacked(font, screen, look, y, packed.data());
          for (int x = 0; x < width; ++x) {
            const uint8_t p = x % 2 == 0 ? packed[x / 2] >> 4 : packed[x / 2] & 0x0F;
            ASSERT_EQ(p, pixels[static_cast<size_t>(y) * width + x]) << x << "," << y;
          }
        }
      }
    }
  }
  EXPECT_FALSE(CanPackTextScreen(CellLook{kVgaCellWidth, true}));
  EXPECT_FALSE(CanPackTextScreen(CellLook{kGlyphWidth, false}));
}

// Pictures at 4:3: a card's screen fills the monitor; wider art keeps 80 columns' shape.
TEST(TextRender, StretchToTheMonitorsShape) {
  EXPECT_EQ(StretchedTextHeight({80, 25, 16, false}, 640, 400), 480);
  EXPECT_EQ(StretchedTextHeight({80, 25, 16, false}, 720, 400), 540);
  EXPECT_EQ(StretchedTextHeight({80, 25, 14, false}, 640, 350), 480);
  EXPECT_EQ(StretchedTextHeight({80, 25, 16, false}, 640, 4000), 4800);  // a canvas of rows
  EXPECT_EQ(StretchedTextHeight({132, 25, 16, false}, 1056, 400), 792);
  EXPECT_EQ(StretchedTextHeight({160, 25, 16, false}, 1280, 400), 480);
  EXPECT_EQ(StretchedGraphicsHeight(640), 480);
}

}  // namespace
}  // namespace ansiscope::testing
