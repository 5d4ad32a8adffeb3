// The art scene's binary formats (BIN, XBin, ADF, IDF) loaded into canvases and written as
// PNG pictures, checked pixel by pixel against the rules the fixtures were made by
// (tests/fixtures/formats/generate.py), and the loaders' answers to broken files.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "host/sources/font_files.h"
#include "output/art_png.h"
#include "png_decode.h"
#include "process.h"
#include "render/formats/art_canvas.h"
#include "render/formats/art_text.h"
#include "render/formats/sauce.h"
#include "render/palette.h"
#include "render/text_render.h"
#include "sauce_bytes.h"

namespace ansiscope::testing {
namespace {

constexpr int kCodeA = 'A';  // a character's glyph index, as a number

// generate.py's rules.
uint8_t FixtureGlyphLine(int seed, int g, int y) {
  // Bits 8 to 15 of the sum make the line. The multiplier's low byte is B1h, so line y of glyph g
  // + 256 is line y of glyph g plus B1h, modulo 256. The two halves of a 512-glyph font thus
  // differ on each line, and a glyph taken from the wrong half shows.
  const uint64_t v = static_cast<uint64_t>(g) * 2654435761u + static_cast<uint64_t>(y) * 40503u +
                     static_cast<uint64_t>(seed) * 977u;
  return static_cast<uint8_t>((v >> 8) & 0xFF);
}
// Red, green and blue as 6-bit values, 0 to 63. The green term goes below zero for high k, and
// C++'s % keeps the sign, hence the + 64 and the second % 64: k = 63 with seed 3 gives -129, then
// -1, then 63.
std::array<uint8_t, 3> FixtureEntry(int seed, int k) {
  return {static_cast<uint8_t>((k * 5 + seed * 11) % 64),
          static_cast<uint8_t>(((63 - k * 3 - seed) % 64 + 64) % 64),
          static_cast<uint8_t>((k * 9 + seed * 7) % 64)};
}
// Both multipliers are odd, so 256 cells in a row take each character code and each attribute
// once. Cell 1 is character 0Ah with attribute 12h, colour 2 on 1.
Cell FixturePattern(int i) {
  return {static_cast<uint8_t>((i * 7 + 3) & 0xFF), static_cast<uint8_t>((i * 13 + 5) & 0xFF)};
}
// A 6-bit colour value to 8 bits, the top two bits repeated at the bottom so that the ends of the
// range meet: 0 stays 0, 63 becomes 252 | 3 = 255, and 20 becomes 80 | 1 = 81.
uint8_t Widen(uint8_t v) {
  return static_cast<uint8_t>(v << 2 | v >> 4);
}

// Line y of a glyph, as the picture should show it.
using GlyphLine = std::function<uint8_t(int g, int y)>;
// The seed is captured by value, so the function stays good after this call returns. It answers
// for glyphs past 255 too, as the 512-glyph font needs.
GlyphLine OwnFont(int seed) {
  return [seed](int g, int y) { return FixtureGlyphLine(seed, g, y); };
}
// Holds a reference, not a copy: the font must outlive the returned function. Glyph numbers here
// stay below 256, the size of a text font.
GlyphLine TextFont(const Font& font) {
  return [&font](int g, int y) { return font.glyphs[g][y]; };
}

// A drawn file with what CellIs needs to find a cell in it: the pixels, and the cell's width and
// height in dots.
struct Picture {
  ArtCanvas canvas;
  DecodedPng png;
  int cell_width = 8;
  int height = 16;
};

// A fixture through host's SAUCE parser, the loader and the PNG writer.
Picture Draw(const std::string& name, ArtFormat format, const Font& font,
             IceColours ice = IceColours::kAuto, int cell_width = 8) {
  Picture picture;
  picture.cell_width = cell_width;
  const std::string file = ReadFile(FixturePath("formats/" + name));
  SauceRecord record;
  // A file without a record must reach the loader as a null SAUCE, not as a record of defaults, so
  // has_sauce chooses the pointer in both calls below.
  const bool has_sauce = ParseSauce(file, &record);
  const ArtSauce sauce = ArtSauceOf(record);
  std::string error;
  // The checks here are EXPECT_ because ASSERT_ returns without a value and so fits only void
  // functions. After a failure the picture is still returned, and CellIs looks at png.ok before it
  // reads pixels.
  EXPECT_EQ(DetectArtFormat(name, has_sauce ? &sauce : nullptr, file), format) << name;
  EXPECT_TRUE(LoadArt(format, file, has_sauce ? &sauce : nullptr, ice, &picture.canvas, &error))
      << name << ": " << error;
  const std::string path = TempDir() + "/art.png";
  EXPECT_TRUE(WriteArtPng(path, picture.canvas, font, cell_width, &error, 2)) << error;
  picture.png = DecodePng(ReadFile(path));
  EXPECT_TRUE(picture.png.ok) << picture.png.error;
  // Taken from the canvas because a file can bring a font of its own height: 8 lines for full.xb,
  // 16 for the VGA font.
  picture.height = ArtLineHeight(picture.canvas);
  return picture;
}

// Cell (column, row) shows glyph g in fg on bg, the ninth column by the line-graphics rule.
::testing::AssertionResult CellIs(const Picture& p, const GlyphLine& glyph, int column, int row,
                                  int g, uint8_t fg, uint8_t bg) {
  if (!p.png.ok) return ::testing::AssertionFailure() << "no picture";
  // A glyph number can be up to 1FFh, but the ninth column goes by the character code, its low
  // byte: glyph 1DBh counts as DBh.
  const uint8_t ch = static_cast<uint8_t>(g & 0xFF);
  for (int y = 0; y < p.height; ++y) {
    const uint8_t bits = glyph(g, y);
    for (int x = 0; x < p.cell_width; ++x) {
      // The high bit is the leftmost dot, so x = 0 tests 80h and x = 7 tests 01h. At x = 8 there
      // is no bit left: codes C0h to DFh repeat bit 0, and other codes show the background.
      const bool on = x < 8 ? (bits & (0x80 >> x)) != 0 : ch >= 0xC0 && ch <= 0xDF && (bits & 1);
      // At gives a colour number, not RGB, so two colours that look alike still count as
      // different. PaletteIs checks separately what the numbers stand for.
      const uint8_t got = p.png.At(column * p.cell_width + x, row * p.height + y);
      if (got != (on ? fg : bg)) {
        return ::testing::AssertionFailure()
               << "cell " << column << "," << row << " pixel " << x << "," << y << ": colour "
               << int(got) << ", not " << int(on ? fg : bg);
      }
    }
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult PaletteIs(const DecodedPng& png,
                                     const std::function<std::array<uint8_t, 3>(int)>& rgb) {
  // One entry for each colour number; the failure prints the count found instead. Checking this
  // first also keeps the loop below to entries the picture has.
  if (png.plte.n_entries != 16) return ::testing::AssertionFailure() << png.plte.n_entries;
  for (int i = 0; i < 16; ++i) {
    const std::array<uint8_t, 3> want = rgb(i);
    const spng_plte_entry& e = png.plte.entries[i];
    if (e.red != want[0] || e.green != want[1] || e.blue != want[2]) {
      return ::testing::AssertionFailure()
             << "colour " << i << ": " << int(e.red) << "," << int(e.green) << "," << int(e.blue);
    }
  }
  return ::testing::AssertionSuccess();
}

// This table holds 8-bit values already, so it is compared without Widen, unlike the palettes
// built from FixtureEntry.
std::array<uint8_t, 3> PcColour(int i) {
  return {kPcPaletteRgb[i][0], kPcPaletteRgb[i][1], kPcPaletteRgb[i][2]};
}

class ArtFormats : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    // A skip in SetUp keeps the test's body from running, so without a VGA font these tests are
    // reported as skipped, with the reason, and not as failed.
    if (!LoadFont("", &vga_, &error)) GTEST_SKIP() << error;
  }
  Font vga_;
};

TEST_F(ArtFormats, BinTakesItsWidthAndIceFromSauce) {
  const GlyphLine vga = TextFont(vga_);
  // No SAUCE: 160 columns, two rows and four cells of a third; blink bit as blink.
  Picture p = Draw("nosauce.bin", ArtFormat::kBin, vga_);
  EXPECT_EQ(p.canvas.format, "BIN");
  ASSERT_EQ(p.png.ihdr.width, 160u * 8);
  ASSERT_EQ(p.png.ihdr.height, 3u * 16);
  EXPECT_FALSE(p.canvas.ice);
  EXPECT_TRUE(PaletteIs(p.png, PcColour));
  EXPECT_TRUE(CellIs(p, vga, 0, 0, 'A', 14, 1));
  // Pattern cells are numbered along the rows from the top left, so column 1 of row 0 is number 1:
  // character 0Ah, colour 2 on 1.
  const Cell pattern = FixturePattern(1);
  EXPECT_TRUE(CellIs(p, vga, 1, 0, pattern.ch, pattern.Foreground(), pattern.Background()));
  EXPECT_TRUE(CellIs(p, vga, 5, 1, 'A', 7, 4)) << "C7h without iCE: dark red, blinking";
  EXPECT_TRUE(CellIs(p, vga, 4, 2, ' ', 0, 0)) << "past the data: blank";
  EXPECT_TRUE(CellIs(p, vga, 159, 2, ' ', 0, 0));

  // SAUCE: 80 columns (file type 40) and iCE; the lone byte before the block is dropped.
  p = Draw("sauce80.bin", ArtFormat::kBin, vga_);
  ASSERT_EQ(p.png.ihdr.width, 80u * 8);
  ASSERT_EQ(p.png.ihdr.height, 2u * 16);
  EXPECT_TRUE(p.canvas.ice);
  EXPECT_TRUE(CellIs(p, vga, 0, 0, 'A', 14, 1));
  EXPECT_TRUE(CellIs(p, vga, 5, 1, 'A', 7, 12)) << "C7h with iCE: bright red";

  // The host's setting decides in the end.
  p = Draw("sauce80.bin", ArtFormat::kBin, vga_, IceColours::kOff);
  EXPECT_TRUE(CellIs(p, vga, 5, 1, 'A', 7, 4));
  p = Draw("nosauce.bin", ArtFormat::kBin, vga_, IceColours::kOn);
  EXPECT_TRUE(CellIs(p, vga, 5, 1, 'A', 7, 12));

  // Nine dots: C4h repeats its eighth column, B2h does not.
  p = Draw("nosauce.bin", ArtFormat::kBin, vga_, IceColours::kAuto, 9);
  ASSERT_EQ(p.png.ihdr.width, 160u * 9);
  EXPECT_TRUE(CellIs(p, vga, 2, 2, 0xC4, 15, 0));
  EXPECT_TRUE(CellIs(p, vga, 3, 2, 0xB2, 15, 0));
  // The two cells above lie on colour 0. This one lies on colour 1, so it shows that a blank ninth
  // column takes the cell's own background and not plain black.
  EXPECT_TRUE(CellIs(p, vga, 0, 0, 'A', 14, 1));
}

TEST_F(ArtFormats, XBinWithPaletteFont512CharactersAndRuns) {
  const GlyphLine own = OwnFont(1);
  // The file's 'A' is not the VGA font's, so the pixels tell which font drew them.
  bool differs = false;
  // Only 8 lines are compared, the height of this file's font. One differing line is enough, since
  // CellIs looks at each dot of the cell.
  for (int y = 0; y < 8; ++y) differs = differs || own('A', y) != vga_.glyphs[kCodeA][y];
  ASSERT_TRUE(differs);

  Picture p = Draw("full.xb", ArtFormat::kXBin, vga_);
  EXPECT_EQ(p.canvas.format, "XBin");
  ASSERT_EQ(p.png.ihdr.width, 16u * 8);
  ASSERT_EQ(p.png.ihdr.height, 5u * 8) << "a font 8 lines high";
  EXPECT_EQ(p.canvas.font_glyphs, 512);
  EXPECT_TRUE(p.canvas.ice) << "the non-blink flag";
  EXPECT_TRUE(PaletteIs(p.png, [](int i) {
    const std::array<uint8_t, 3> e = FixtureEntry(1, i);
    return std::array<uint8_t, 3>{Widen(e[0]), Widen(e[1]), Widen(e[2])};
  }));
  // Foreground bit 3 picks the second 256 glyphs and leaves 8 colours; iCE backgrounds.
  struct Expect {
    // The glyph number includes the half: character 41h with attribute 1Fh has foreground 15,
    // whose bit 3 adds 100h and leaves 7, hence glyph 141h in colour 7. With 17h the bit is clear,
    // and the glyph is 041h in the same colour.
    int column, row, glyph;
    uint8_t fg, bg;
    const char* what;
  } cells[] = {
      {0, 0, 0x041, 7, 1, "raw run: 17h, first glyphs"},
      {1, 0, 0x141, 7, 1, "raw run: 1Fh, second glyphs"},
      {2, 0, 0x0C4, 2, 0, "raw run"},
      {3, 0, 0x110, 2, 9, "raw run: 9Ah, second glyphs on bright blue"},
      {4, 0, 0x0B0, 1, 0, "character run, first attribute"},
      {6, 0, 0x0B0, 3, 2, "character run, third attribute"},
      {8, 0, 0x0B0, 5, 4, "character run, last attribute"},
      {9, 0, 0x130, 6, 4, "attribute run, first character"},
      {15, 0, 0x136, 6, 4, "attribute run, last character"},
      {0, 1, 0x1DB, 4, 5, "pair run"},
      {15, 2, 0x1DB, 4, 5, "pair run"},
      {3, 3, 0x1DB, 4, 5, "pair run over two rows' ends"},
      {4, 3, 0x060, 0, 7, "raw run after it"},
      {15, 3, 0x16B, 3, 7, "raw run's last"},
      {0, 4, 0x12A, 1, 14, "a run past the end, stopped there"},
      {15, 4, 0x12A, 1, 14, "a run past the end, stopped there"},
  };
  for (const Expect& c : cells) {
    EXPECT_TRUE(CellIs(p, own, c.column, c.row, c.glyph, c.fg, c.bg)) << c.what;
  }
  // Nine dots with the file's own line-graphics glyph.
  p = Draw("full.xb", ArtFormat::kXBin, vga_, IceColours::kAuto, 9);
  EXPECT_TRUE(CellIs(p, own, 2, 0, 0xC4, 2, 0));
  p = Draw("full.xb", ArtFormat::kXBin, vga_, IceColours::kOff);
  // Only the background changes, from 9 to 1. Foreground bit 3 picks the glyph whether iCE is on
  // or off, so glyph 110h in colour 2 stays as it was.
  EXPECT_TRUE(CellIs(p, own, 3, 0, 0x110, 2, 1)) << "iCE off: 9Ah blinks on dark blue";
}

TEST_F(ArtFormats, XBinWithoutPaletteOrFont) {
  const GlyphLine vga = TextFont(vga_);
  Picture p = Draw("plain.xb", ArtFormat::kXBin, vga_, IceColours::kAuto, 9);
  ASSERT_EQ(p.png.ihdr.width, 20u * 9);
  ASSERT_EQ(p.png.ihdr.height, 3u * 16);
  // Height 0 stands for a file that brings no font. The picture is then drawn with the font given
  // to Draw, 16 lines a row.
  EXPECT_EQ(p.canvas.font_height, 0);
  EXPECT_FALSE(p.canvas.own_palette);
  EXPECT_FALSE(p.canvas.ice);
  EXPECT_TRUE(PaletteIs(p.png, PcColour));
  EXPECT_TRUE(CellIs(p, vga, 0, 0, 'A', 14, 1));
  EXPECT_TRUE(CellIs(p, vga, 5, 1, 'A', 7, 4));
  EXPECT_TRUE(CellIs(p, vga, 19, 2, 0xC4, 15, 0));
  // Row 2, column 1 of 20 columns is cell 2 * 20 + 1 = 41: character 22h with attribute 1Ah,
  // colour 10 on 1.
  const Cell pattern = FixturePattern(41);
  EXPECT_TRUE(CellIs(p, vga, 1, 2, pattern.ch, pattern.Foreground(), pattern.Background()));
}

TEST_F(ArtFormats, AdfTakesTheEgaEntriesOfItsPalette) {
  const GlyphLine own = OwnFont(2);
  Picture p = Draw("art.adf", ArtFormat::kAdf, vga_);
  EXPECT_EQ(p.canvas.format, "ADF");
  ASSERT_EQ(p.png.ihdr.width, 80u * 8);
  ASSERT_EQ(p.png.ihdr.height, 2u * 16);
  EXPECT_TRUE(p.canvas.ice);
  // The file's palette has 64 entries, and a text colour reaches them by the EGA's default
  // registers: colours 0 to 5 and 7 at their own numbers, 6 at entry 20, and 8 to 15 at entries 56
  // to 63.
  const int kEntries[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
  EXPECT_TRUE(PaletteIs(p.png, [&kEntries](int i) {
    const std::array<uint8_t, 3> e = FixtureEntry(2, kEntries[i]);
    return std::array<uint8_t, 3>{Widen(e[0]), Widen(e[1]), Widen(e[2])};
  }));
  // Entry 6 is 52, 43, 4 and entry 20 is 58, 1, 2. A loader that took the first 16 entries in
  // order would therefore fail at colour 6, where 235, 4, 8 is expected after widening.
  ASSERT_NE(FixtureEntry(2, 6), FixtureEntry(2, 20)) << "colour 6 must show which entry it is";
  EXPECT_TRUE(CellIs(p, own, 0, 0, 'A', 14, 1));
  EXPECT_TRUE(CellIs(p, own, 1, 0, 'A', 6, 12)) << "C6h: brown on bright red";
  EXPECT_TRUE(CellIs(p, own, 2, 1, 0xC4, 15, 0));
  EXPECT_TRUE(CellIs(p, own, 3, 1, ' ', 0, 0)) << "past the data: blank in the file's font";
}

TEST_F(ArtFormats, IdfRunsThenFontAndPaletteBeforeSauce) {
  const GlyphLine own = OwnFont(3);
  Picture p = Draw("art.idf", ArtFormat::kIdf, vga_);
  EXPECT_EQ(p.canvas.format, "IDF");
  ASSERT_EQ(p.png.ihdr.width, 40u * 8);
  ASSERT_EQ(p.png.ihdr.height, 2u * 16) << "the rows follow from the cells, not from y2";
  EXPECT_TRUE(PaletteIs(p.png, [](int i) {
    const std::array<uint8_t, 3> e = FixtureEntry(3, i);
    return std::array<uint8_t, 3>{Widen(e[0]), Widen(e[1]), Widen(e[2])};
  }));
  EXPECT_TRUE(CellIs(p, own, 0, 0, 'A', 14, 1));
  // The run of 45 covers cells 1 to 45, over the row's end.
  EXPECT_TRUE(CellIs(p, own, 1, 0, 0xB2, 10, 3));
  EXPECT_TRUE(CellIs(p, own, 39, 0, 0xB2, 10, 3));
  // The run's last cell: 45 is row 1, column 5 in rows of 40. The pattern then begins at column 6
  // with its own number 0, not 46.
  EXPECT_TRUE(CellIs(p, own, 5, 1, 0xB2, 10, 3));
  const Cell pattern = FixturePattern(0);
  // The file is drawn with iCE colours, so the background is the attribute's whole high half, bit
  // 7 included.
  EXPECT_TRUE(CellIs(p, own, 6, 1, pattern.ch, pattern.Foreground(), pattern.attr >> 4));
  EXPECT_TRUE(CellIs(p, own, 35, 1, 0xC4, 15, 8)) << "8Fh with iCE: dark grey background";
  EXPECT_TRUE(CellIs(p, own, 36, 1, ' ', 0, 0));
}

// A literal's bytes, NULs included.
template <size_t N>
std::string B(const char (&bytes)[N]) {
  // N counts the terminating NUL that the compiler adds, so one is taken off. Building the string
  // from the pointer alone would stop at the first NUL inside the data.
  return std::string(bytes, N - 1);
}

// The 11 bytes before an XBin's data: signature, width, height, font height and flags. The flags
// used in these tests are 01h for a palette, 02h for a font, 04h for compressed cells, 08h for no
// blinking and 10h for 512 glyphs.
std::string XBinHeader(uint16_t width, uint16_t height, uint8_t font_height, uint8_t flags) {
  std::string h("XBIN\x1A", 5);
  // Low byte first, whatever the machine's own order: a height of 300 is written as 2Ch, 01h.
  for (uint16_t v : {width, height}) {
    h += static_cast<char>(v & 0xFF);
    h += static_cast<char>(v >> 8);
  }
  h += static_cast<char>(font_height);
  h += static_cast<char>(flags);
  return h;
}

// A whole tall picture, band after band, against the renderer's own lines.
TEST_F(ArtFormats, TallPicturesMatchTheRendererAcrossBands) {
  for (int cell_width : {8, 9}) {
    for (int columns : {160, 81}) {
      SCOPED_TRACE(std::to_string(columns) + " columns of " + std::to_string(cell_width));
      std::string file;
      // The divisions shift the pattern slowly. Without them the bytes would repeat after 256
      // cells, which in 160 columns means after 8 rows (1280 cells), and a band drawn from the
      // wrong rows could still match.
      for (int i = 0; i < columns * 300; ++i) {
        file += static_cast<char>(i * 7 + i / 997);
        file += static_cast<char>(i * 13 + i / 331);
      }
      // 160 columns as a BIN with SAUCE's width and iCE, 81 (an odd width) as an XBin.
      ArtCanvas canvas;
      std::string error;
      if (columns % 2 == 0) {
        // SAUCE's file type holds half the width of a BinaryText file, so 80 stands for 160
        // columns. An odd width cannot be written that way, which is why 81 columns go through an
        // XBin header.
        const ArtSauce sauce{5, static_cast<uint8_t>(columns / 2), 0x01};
        ASSERT_TRUE(LoadBin(file, &sauce, IceColours::kAuto, &canvas, &error)) << error;
      } else {
        // Flag 08h turns blinking off, so this file has iCE colours like the BIN. It carries no
        // font, so its rows are 16 lines high with the VGA font.
        const std::string xbin = XBinHeader(static_cast<uint16_t>(columns), 300, 16, 0x08);
        ASSERT_TRUE(LoadXBin(xbin + file, nullptr, IceColours::kAuto, &canvas, &error)) << error;
      }
      ASSERT_TRUE(canvas.ice);
      const std::string path = TempDir() + "/tall.png";
      ASSERT_TRUE(WriteArtPng(path, canvas, vga_, cell_width, &error)) << error;
      const DecodedPng png = DecodePng(ReadFile(path));
      ASSERT_TRUE(png.ok) << png.error;
      ASSERT_EQ(png.ihdr.width, static_cast<uint32_t>(columns * cell_width));
      ASSERT_EQ(png.ihdr.height, 300u * 16);
      const GlyphView glyphs = ArtGlyphs(canvas, vga_);
      const CellLook look = ArtLook(canvas, cell_width);
      std::vector<uint8_t> line(static_cast<size_t>(columns) * cell_width);
      for (int y = 0; y < 300 * 16; ++y) {
        RenderCellLine(glyphs, ArtRow(canvas, y / 16), columns, y % 16, look, line.data());
        // Decoded pixels are one byte each, row after row, so line y starts at y times the line's
        // length. ASSERT_ ends the test at the first wrong line, where 4800 lines could each
        // report a failure.
        ASSERT_EQ(0, std::memcmp(line.data(), png.pixels.data() + line.size() * y, line.size()))
            << "pixel line " << y;
      }
    }
  }
}

// The general glyph path draws the text font exactly as the text screen's path does.
TEST(ArtRender, GlyphViewOfTheTextFontDrawsAsTheTextPath) {
  // A made-up font, so this test needs no font file and is not skipped when the VGA font is
  // missing.
  Font font;
  for (int g = 0; g < 256; ++g) {
    for (int y = 0; y < 16; ++y) font.glyphs[g][y] = FixtureGlyphLine(9, g, y);
  }
  std::vector<Cell> cells(512);
  // 37 is odd, so each of the 256 attributes occurs. Half of them have bit 7 set, which is what
  // makes the blink phase and the iCE setting matter to the result.
  for (int i = 0; i < 512; ++i) cells[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i * 37)};
  for (int width : {8, 9}) {
    for (bool blink_visible : {true, false}) {
      for (bool ice : {false, true}) {
        const CellLook look{width, blink_visible, ice};
        const size_t stride = cells.size() * width;
        std::vector<uint8_t> text(stride * 16), view(stride * 16), lines(stride * 16);
        // Three ways to the same pixels: the row from a Font, the row from a GlyphView, and the
        // row put together from single lines at the same stride.
        RenderCellRow(font, cells.data(), 512, look, text.data(), stride);
        RenderCellRow(GlyphsOf(font), cells.data(), 512, look, view.data(), stride);
        for (int y = 0; y < 16; ++y) {
          RenderCellLine(GlyphsOf(font), cells.data(), 512, y, look, lines.data() + y * stride);
        }
        EXPECT_EQ(text, view) << width << " " << blink_visible << " " << ice;
        EXPECT_EQ(text, lines) << width << " " << blink_visible << " " << ice;
      }
    }
  }
}

// An IDF with a window from column x1 to x2, both included, so 0 and 79 make 80 columns. Both row
// numbers are 0, since the loader counts rows from the cells.
std::string IdfFile(uint16_t x1, uint16_t x2, const std::string& cells) {
  // The signature is in two pieces because "\x041" would be read as one longer hex escape.
  std::string f(
      "\x04"
      "1.4",
      4);
  for (uint16_t v : {x1, uint16_t{0}, x2, uint16_t{0}}) {
    f += static_cast<char>(v & 0xFF);
    f += static_cast<char>(v >> 8);
  }
  // The cells end where the fixed tail begins: a font of 256 glyphs of 16 bytes, then 16 colours
  // of 3 bytes. A loader finds the end of the cells by counting back over these 4144 bytes.
  return f + cells + std::string(4096 + 48, '\x01');
}

// An IDF run: the word 1 as a marker, the count with its low byte first, then the cell.
// Repeat(65535, 'x', 7) is 01 00 FF FF 78 07. The marker needs its length given, as its second
// byte is NUL.
std::string Repeat(uint16_t count, char ch, char attr) {
  return std::string("\x01\x00", 2) + static_cast<char>(count & 0xFF) +
         static_cast<char>(count >> 8) + ch + attr;
}

TEST(ArtFormatErrors, BrokenHeadersAreRefusedInOneLine) {
  // Two columns take 4 bytes a row, so the 4 * 100001 bytes in the table make exactly 100001 rows.
  const ArtSauce width_2{5, 1, 0};  // BinaryText of 2 columns
  // Many sizes miss by the least possible: a palette of 47 bytes out of 48, a font of 511 glyphs
  // out of 512. An ADF needs 1 + 192 + 4096 = 4289 bytes before its cells, so 4288 is cut short
  // and 4289 has no picture. The 33-line font is there in full, so its height alone is at fault.
  struct Case {
    const char* name;
    ArtFormat format;
    std::string bytes;
    const ArtSauce* sauce;
    const char* error_has;
  } cases[] = {
      {"XBin header cut short", ArtFormat::kXBin, B("XBIN\x1A\x10\x00"), nullptr,
       "cut short in its header"},
      {"XBin without its signature", ArtFormat::kXBin, "XBIM" + XBinHeader(4, 4, 16, 0).substr(4),
       nullptr, "signature"},
      {"XBin 0 columns", ArtFormat::kXBin, XBinHeader(0, 5, 16, 0) + "AAAA", nullptr, "no picture"},
      {"XBin 0 rows", ArtFormat::kXBin, XBinHeader(5, 0, 16, 0) + "AAAA", nullptr, "no picture"},
      {"XBin past the columns' bound", ArtFormat::kXBin, XBinHeader(4097, 1, 16, 0), nullptr,
       "4097 columns"},
      {"XBin past the cells' bound", ArtFormat::kXBin, XBinHeader(4096, 4097, 16, 0), nullptr,
       "cells"},
      {"XBin font 0 lines high", ArtFormat::kXBin, XBinHeader(4, 4, 0, 0x02), nullptr,
       "0 lines high"},
      {"XBin font 33 lines high", ArtFormat::kXBin,
       XBinHeader(4, 4, 33, 0x02) + std::string(33 * 256, 'x'), nullptr, "33 lines high"},
      {"XBin palette cut short", ArtFormat::kXBin,
       XBinHeader(4, 4, 16, 0x01) + std::string(47, 'x'), nullptr, "palette"},
      {"XBin 512-glyph font cut short", ArtFormat::kXBin,
       XBinHeader(4, 4, 16, 0x12) + std::string(16 * 511, 'x'), nullptr, "font"},
      {"BIN with nothing in it", ArtFormat::kBin, "", nullptr, "no picture"},
      {"BIN past the rows' bound", ArtFormat::kBin, std::string(4 * 100001, 'x'), &width_2,
       "100001 rows"},
      {"ADF cut short in its font", ArtFormat::kAdf, std::string(4288, 'x'), nullptr, "cut short"},
      {"ADF without cells", ArtFormat::kAdf, std::string(4289, 'x'), nullptr, "no picture"},
      {"IDF header cut short", ArtFormat::kIdf,
       B("\x04"
         "1.4\0\0\0"),
       nullptr, "cut short in its header"},
      {"IDF without its signature", ArtFormat::kIdf, "X" + IdfFile(0, 79, "AA").substr(1), nullptr,
       "signature"},
      {"IDF window ending left of its start", ArtFormat::kIdf, IdfFile(10, 9, "AA"), nullptr,
       "window"},
      {"IDF without room for its font", ArtFormat::kIdf, IdfFile(0, 79, "AA").substr(0, 4000),
       nullptr, "font and palette"},
      {"IDF past the columns' bound", ArtFormat::kIdf, IdfFile(0, 4999, "AA"), nullptr,
       "5000 columns"},
      {"IDF runs past the rows' bound", ArtFormat::kIdf,
       IdfFile(0, 39,
               [] {
                 std::string runs;
                 // A few bytes can ask for a huge picture: 100 runs of 6 bytes stand for 6,553,500
                 // cells, over 163,000 rows of 40. The loader must check the rows that runs add up
                 // to, not the file's size.
                 for (int i = 0; i < 100; ++i) runs += Repeat(65535, 'x', 7);
                 return runs;
               }()),
       nullptr, "rows"},
      {"IDF without cells", ArtFormat::kIdf, IdfFile(0, 79, ""), nullptr, "no picture"},
  };
  for (const Case& c : cases) {
    ArtCanvas canvas;
    // Stale cells put in on purpose: the check below can then tell a loader that clears the canvas
    // on failure from one that leaves it untouched.
    canvas.cells.resize(3);
    std::string error;
    EXPECT_FALSE(LoadArt(c.format, c.bytes, c.sauce, IceColours::kAuto, &canvas, &error)) << c.name;
    EXPECT_NE(error.find(c.error_has), std::string::npos) << c.name << ": " << error;
    EXPECT_TRUE(canvas.cells.empty() && canvas.columns == 0) << c.name;
    // Printable ASCII only. This rules out line breaks, and bytes of the broken file passed on raw
    // to the terminal.
    for (char ch : error) EXPECT_TRUE(ch >= 0x20 && ch < 0x7F) << c.name << ": " << error;
  }
}

TEST(ArtFormatErrors, DataCutShortFillsWhatItHas) {
  const Cell a{'A', 0x1E}, b{'B', 0x2F};
  // In compressed XBin data the top two bits of a run's first byte give its kind (raw, character,
  // attribute, pair) and the low six its length less one: 43h is a character run of 4. Given only
  // 2 attributes, it yields 2 cells, and half a pair at the end of the data yields none.
  struct Case {
    const char* name;
    ArtFormat format;
    std::string bytes;
    std::vector<Cell> first;  // then blank to the end
    // An XBin keeps the rows of its header however little data follows. An IDF has as many as its
    // cells fill: three cells in a window of two columns make 2 rows.
    int rows;
  } cases[] = {
      {"raw XBin cut short",
       ArtFormat::kXBin,
       XBinHeader(4, 2, 16, 0) + "A\x1E"
                                 "B\x2F"
                                 "C",
       {a, b},
       2},
      {"XBin raw run of 6 with 2 pairs",
       ArtFormat::kXBin,
       XBinHeader(4, 2, 16, 0x04) + "\x05"
                                    "A\x1E"
                                    "B\x2F",
       {a, b},
       2},
      {"XBin character run of 4 with 2 attributes",
       ArtFormat::kXBin,
       XBinHeader(4, 2, 16, 0x04) + "\x43"
                                    "A\x1E\x2F",
       {a, {'A', 0x2F}},
       2},
      {"XBin attribute run without characters",
       ArtFormat::kXBin,
       XBinHeader(4, 2, 16, 0x04) + B("\x00"
                                      "A\x1E"
                                      "\x83\x1E"),
       {a},
       2},
      {"XBin pair run cut in its pair",
       ArtFormat::kXBin,
       XBinHeader(4, 2, 16, 0x04) + B("\x00"
                                      "B\x2F"
                                      "\xC3"
                                      "A"),
       {b},
       2},
      {"IDF run cut short",
       ArtFormat::kIdf,
       IdfFile(0, 3, "A\x1E" + std::string("\x01\x00\x05", 3)),
       {a},
       1},
      {"IDF run of none", ArtFormat::kIdf, IdfFile(0, 3, Repeat(0, 'x', 7) + "B\x2F"), {b}, 1},
      {"IDF window from column 2",
       ArtFormat::kIdf,
       IdfFile(2, 3,
               "A\x1E"
               "B\x2F"
               "A\x1E"),
       {a, b, a},
       2},
  };
  for (const Case& c : cases) {
    ArtCanvas canvas;
    std::string error;
    ASSERT_TRUE(LoadArt(c.format, c.bytes, nullptr, IceColours::kAuto, &canvas, &error))
        << c.name << ": " << error;
    EXPECT_EQ(canvas.rows, c.rows) << c.name;
    ASSERT_EQ(canvas.cells.size(), static_cast<size_t>(canvas.rows * canvas.columns)) << c.name;
    for (size_t i = 0; i < canvas.cells.size(); ++i) {
      // Cells the data did not reach must be kArtBlank, to the end of the last row.
      const Cell want = i < c.first.size() ? c.first[i] : kArtBlank;
      EXPECT_EQ(canvas.cells[i], want) << c.name << ": cell " << i;
    }
  }
}

TEST(ArtFormatDetection, ByContentSauceAndName) {
  // The cases fix an order. The XBin signature, with its 1Ah, wins over SAUCE and name; a SAUCE
  // type of BinaryText (5) or XBin (6) wins over the name; a character file's record (1) names no
  // binary format and leaves the choice to the extension.
  const ArtSauce binary_text{5, 80, 0}, xbin{6, 0, 0}, ansi{1, 1, 0};
  struct Case {
    const char* name;
    const ArtSauce* sauce;
    std::string head;
    ArtFormat want;
  } cases[] = {
      {"pack/ART.BIN", nullptr, "", ArtFormat::kBin},
      {"art.Xb", nullptr, "", ArtFormat::kXBin},
      {"art.xbin", nullptr, "", ArtFormat::kXBin},
      {"ART.ADF", nullptr, "", ArtFormat::kAdf},
      {"art.idf", nullptr, "", ArtFormat::kIdf},
      {"art.ans", nullptr, "", ArtFormat::kNone},
      {"bin", nullptr, "", ArtFormat::kNone},
      {"dir.bin/art.ans", nullptr, "", ArtFormat::kNone},
      {"art.ans", &binary_text, "", ArtFormat::kBin},
      {"art.dat", &xbin, "", ArtFormat::kXBin},
      {"art.bin", &ansi, "", ArtFormat::kBin},
      {"art.ans", nullptr, std::string("XBIN\x1A\x50", 6), ArtFormat::kXBin},
      {"art.bin", &binary_text, std::string("XBIN\x1A", 5), ArtFormat::kXBin},
      {"art.ans", nullptr, "XBIN", ArtFormat::kNone},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DetectArtFormat(c.name, c.sauce, c.head), c.want) << c.name;
  }
}

TEST(ArtFormatDetection, SauceBlockIsLeftOutOfTheData) {
  // Sets only the number of comment lines the record claims. Whether a comment block really stands
  // before it is up to each case.
  auto record = [](uint8_t comment_lines) { return SauceBytes({.comment_lines = comment_lines}); };
  // One comment line: the 5-byte mark and 64 characters, 69 bytes. A record claiming 2 lines needs
  // 133 bytes before it; when the mark is not there, only the record and the Ctrl-Z come off,
  // which leaves the 3 bytes of data.
  const std::string comment = "COMNT" + std::string(64, 'c');
  struct Case {
    const char* name;
    std::string file;
    size_t data_bytes;
  } cases[] = {
      {"no record", std::string(300, 'x'), 300},
      {"shorter than a record", "SAUCE00", 7},
      {"record after Ctrl-Z", "abc\x1A" + record(0), 3},
      {"record without Ctrl-Z", "abc" + record(0), 3},
      {"one comment line", "abc\x1A" + comment + record(1), 3},
      {"comment count without its block", "abc\x1A" + record(2), 3},
      {"only the record", record(0), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ArtData(c.file).size(), c.data_bytes) << c.name;
}

// The text form of a canvas, for the terminal and the plain print: CP437 glyphs as UTF-8
// (the control codes as their glyphs, never as controls), colours as SGR, rows cut to the
// terminal's width, the cells and rows that show nothing left off the end.
TEST(ArtText, GlyphsColoursAndWhatIsLeftOff) {
  ArtCanvas canvas;
  canvas.format = "BIN";
  canvas.columns = 4;
  canvas.rows = 3;
  canvas.cells.assign(12, kArtBlank);
  std::memcpy(canvas.palette, kPcPaletteRgb, sizeof canvas.palette);
  canvas.cells[0] = {'A', 0x1E};   // yellow on blue
  canvas.cells[1] = {0x1B, 0x1E};  // ESC as its glyph, same colours
  canvas.cells[2] = {0xDB, 0x8C};  // bright red on blue... or blinking on black
  canvas.cells[4] = {' ', 0x40};   // a red background shows even with no glyph
  struct Case {
    const char* name;
    bool ice;
    ArtTextColours colours;
    int max_columns;
    const char* want;
  };
  // Colours are written only when they change, so the first two cells share one sequence.
  // Attribute 8Ch has foreground 12, SGR 91, and bit 7 set: without iCE that is blinking (5) on
  // background 0 (40), with iCE a steady background 8 (100).
  const Case cases[] = {
      {"plain: a background alone shows nothing", false, ArtTextColours::kNone, 80,
       "A\u2190\u2588\n"},
      {"cut to two columns", false, ArtTextColours::kNone, 2, "A\u2190\n"},
      {"16 colours, blinking", false, ArtTextColours::k16, 80,
       "\x1b[0;93;44mA\u2190\x1b[0;5;91;40m\u2588\x1b[0m\n\x1b[0;30;41m \x1b[0m\n"},
      {"16 colours, iCE: a bright background", true, ArtTextColours::k16, 80,
       "\x1b[0;93;44mA\u2190\x1b[0;91;100m\u2588\x1b[0m\n\x1b[0;30;41m \x1b[0m\n"},
      {"24-bit from the palette", false, ArtTextColours::kTrue, 1,
       "\x1b[0;38;2;255;255;85;48;2;0;0;170mA\x1b[0m\n\x1b[0;38;2;0;0;0;48;2;170;0;0m "
       "\x1b[0m\n"},
  };
  for (const Case& c : cases) {
    canvas.ice = c.ice;
    std::string got;
    AppendArtText(got, canvas, 0, canvas.rows, c.max_columns, c.colours);
    // Rows that show nothing are a line end alone, and ArtText leaves them off the end.
    const std::string want = c.want;
    // AppendArtText writes a line end for each of the 3 rows asked for, while want stops after the
    // last row that shows something. The plain case has one line end, so two are added; the
    // 16-colour cases have two, so one is.
    EXPECT_EQ(got, want + std::string(3 - std::count(want.begin(), want.end(), '\n'), '\n'))
        << c.name;
    // ArtText takes no width limit, so it is compared only where the limit is wider than the
    // canvas's 4 columns and cuts nothing.
    if (c.max_columns == 80) {
      EXPECT_EQ(ArtText(canvas, c.colours), want) << c.name;
    }
  }
  // A 512-glyph font: foreground bit 3 picks the glyphs, not a bright colour.
  canvas.font_glyphs = 512;
  canvas.ice = false;
  // Attribute 1Eh has foreground 14, which gave 93 above. Without bit 3 it is colour 6, SGR 33,
  // while the background stays blue, 44. The sequence is 10 characters long, ESC included.
  EXPECT_EQ(ArtText(canvas, ArtTextColours::k16).substr(0, 10), "\x1b[0;33;44m");
}

}  // namespace
}  // namespace ansiscope::testing
