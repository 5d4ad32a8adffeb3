// The band writer: bands deflated on several threads join into one standard PNG.
#include <gtest/gtest.h>

#include "output/png_writer.h"
#include "png_decode.h"
#include "process.h"

namespace ansiscope::testing {
namespace {

// A pattern that differs on every row so that a band out of place shows.
uint8_t Colour(int x, int y) {
  return static_cast<uint8_t>((x * 7 + y * 3 + (x * y) / 5) % 16);
}

// Text-like cells 8 dots by 16 rows, in which most matches are the repeats of cells, lines
// and rows of cells, across the bands' joins too; a cell row in 7 differs from the rest.
uint8_t CellColour(int x, int y) {
  const int cell = (x / 8 + y / 16) % 5;
  const int glyph_line = (y % 16) ^ (y / 16 % 7 == 3 ? 5 : 0);
  return static_cast<uint8_t>(((cell * 3 + ((0xA5 >> (x % 8)) & 1) * glyph_line) + y / 160) % 16);
}

TEST(PngBandWriter, BandsJoinIntoOnePicture) {
  struct Case {
    const char* name;
    int width;
    std::vector<int> bands;
    int prime_rows;
    unsigned threads;
    PngEncoding encoding = {};
  } cases[] = {
      {"one band", 16, {9}, 0, 4},
      {"odd width, uneven bands", 5, {1, 4, 2, 7}, 0, 4},
      {"one thread", 33, {3, 3, 3}, 0, 1},
      {"primed bands", 640, {40, 40, 40, 11}, 8, 0},
      {"many more bands than threads", 64, std::vector<int>(50, 2), 1, 3},
      {"bands longer than the window", 7, {20000, 13001}, 3, 2},
      // Cells whose repeats reach across the joins into the prime rows, at each effort.
      {"cells, fastest", 640, {100, 37, 300, 1}, 112, 0, {1, 8, 16}},
      {"cells, default", 640, {100, 37, 300, 1}, 112, 3, {6, 8, 16}},
      {"cells, smallest", 640, {100, 37, 300, 1}, 112, 0, {9, 8, 16}},
      {"9-dot cells, rows above past the window", 720, {64, 64, 64}, 200, 0, {6, 9, 16}},
  };
  for (const Case& c : cases) {
    int height = 0;
    for (int rows : c.bands) height += rows;
    const std::string path = TempDir() + "/band.png";
    OutputFile file;
    ASSERT_TRUE(file.Open(path));
    PngBandWriter png;
    const auto colour = c.encoding.cell_width > 0 ? CellColour : Colour;
    ASSERT_TRUE(png.Begin(&file, c.width, height, c.threads, 0, kPcPaletteRgb, c.encoding))
        << c.name;
    int first = 0;
    for (int rows : c.bands) {
      const int prime = std::min(c.prime_rows, first);
      ASSERT_TRUE(png.WriteBand(rows, prime, [first, width = c.width, colour](int y, uint8_t* out) {
        for (int x = 0; x < width; x += 2) {
          const uint8_t right = x + 1 < width ? colour(x + 1, first + y) : 0;
          out[x / 2] = static_cast<uint8_t>(colour(x, first + y) << 4 | right);
        }
      })) << c.name;
      first += rows;
    }
    ASSERT_TRUE(png.End()) << c.name << ": " << png.error();
    ASSERT_TRUE(file.Commit());

    DecodedPng decoded = DecodePng(ReadFile(path));
    ASSERT_TRUE(decoded.ok) << c.name << ": " << decoded.error;
    EXPECT_EQ(decoded.ihdr.bit_depth, 4) << c.name;
    EXPECT_EQ(decoded.plte.n_entries, 16u) << c.name;
    ASSERT_EQ(decoded.ihdr.height, static_cast<uint32_t>(height)) << c.name;
    int wrong = 0;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < c.width; ++x) wrong += decoded.At(x, y) != colour(x, y);
    }
    EXPECT_EQ(wrong, 0) << c.name;
  }
}

TEST(PngBandWriter, RowsMustAddUpToTheHeight) {
  const auto fill = [](int, uint8_t* out) { out[0] = 1; };
  OutputFile file;
  ASSERT_TRUE(file.Open(TempDir() + "/rows.png"));
  PngBandWriter short_png;
  ASSERT_TRUE(short_png.Begin(&file, 1, 4));
  ASSERT_TRUE(short_png.WriteBand(3, 0, fill));
  EXPECT_FALSE(short_png.End());

  PngBandWriter long_png;
  ASSERT_TRUE(long_png.Begin(&file, 1, 4));
  EXPECT_FALSE(long_png.WriteBand(5, 0, fill));
  PngBandWriter primed_too_far;
  ASSERT_TRUE(primed_too_far.Begin(&file, 1, 4));
  EXPECT_FALSE(primed_too_far.WriteBand(2, 1, fill));  // nothing above the first band
}

}  // namespace
}  // namespace ansiscope::testing
