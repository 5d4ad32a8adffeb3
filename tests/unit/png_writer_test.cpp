// The PNG writer and the --png picture of the text screen, decoded pixel by pixel.
#include "output/png_writer.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>

#include "host/sources/font_files.h"
#include "output/adler32.h"
#include "png_decode.h"
#include "process.h"
#include "render/font.h"
#include "render/text_render.h"

namespace ansiscope::testing {
namespace {

// Adler-32 is zlib's for every length about the 32-byte steps and the 5552-byte runs, from
// any start, continued from a check, on bytes of every value (all 255s make the largest
// sums).
TEST(PngWriter, Adler32IsZlibs) {
  std::vector<uint8_t> data(3 * 5552 + 100);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 131 + (i >> 7));
  std::vector<uint8_t> full(data.size(), 255);
  for (const std::vector<uint8_t>* bytes : {&data, &full}) {
    for (size_t start : {size_t{0}, size_t{1}, size_t{17}}) {
      for (size_t n : {size_t{0}, size_t{1}, size_t{31}, size_t{32}, size_t{33}, size_t{5551},
                       size_t{5552}, size_t{5553}, size_t{5552 * 2 + 40}, bytes->size() - 17}) {
        const uint8_t* p = bytes->data() + start;
        for (uint32_t from : {1u, 0x12345678u % 65521u | (40000u << 16)}) {
          EXPECT_EQ(Adler32(from, p, n), adler32_z(from, p, n)) << start << " " << n;
        }
      }
    }
  }
}

// Writes one byte per pixel through WritePng and decodes the file again, so packing, header and
// palette are checked against an independent reader.
TEST(PngWriter, WritesIndexedFourBitWithTheSixteenColours) {
  // An odd width checks the last half-filled byte of each row.
  const int width = 5, height = 3;
  std::vector<uint8_t> pixels(width * height);
  // The 15 pixels get the values 0 to 14, all different, so a swapped nibble or a shifted row
  // shows in the comparison at the end.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i % 16);
  const std::string path = TempDir() + "/small.png";
  std::string error;
  ASSERT_TRUE(WritePng(path, pixels.data(), width, height, &error)) << error;

  DecodedPng png = DecodePng(ReadFile(path));
  ASSERT_TRUE(png.ok) << png.error;
  EXPECT_EQ(png.ihdr.width, 5u);
  EXPECT_EQ(png.ihdr.height, 3u);
  EXPECT_EQ(png.ihdr.bit_depth, 4);
  EXPECT_EQ(png.ihdr.color_type, SPNG_COLOR_TYPE_INDEXED);
  ASSERT_EQ(png.plte.n_entries, 16u);
  EXPECT_EQ(png.plte.entries[6].red, 0xAA);  // brown, not dark yellow
  EXPECT_EQ(png.plte.entries[6].green, 0x55);
  EXPECT_EQ(png.plte.entries[9].blue, 0xFF);
  EXPECT_EQ(png.pixels, pixels);
}

TEST(PngWriter, FailureLeavesNoFileAndNamesThePath) {
  const std::string dir = TempDir();
  WriteFile(dir + "/a-file", "in the way of a folder");
  const std::string path = dir + "/a-file/dir/out.png";
  uint8_t pixel = 0;
  std::string error;
  EXPECT_FALSE(WritePng(path, &pixel, 1, 1, &error));
  EXPECT_NE(error.find(path), std::string::npos) << error;
  EXPECT_FALSE(std::filesystem::exists(path));
}

// The cells of the picture match the font's glyphs in the cell's colours.
void ExpectCell(const DecodedPng& png, const Font& font, int column, int row, uint8_t ch,
                uint8_t fg, uint8_t bg) {
  // Columns and rows count from 1 as in cursor addressing: cell 80,24 starts at pixel 632,368. A
  // failed ASSERT leaves only this helper, so the calling test goes on to its next cell.
  for (int y = 0; y < kGlyphHeight; ++y) {
    for (int x = 0; x < kGlyphWidth; ++x) {
      // Bit 7 of a glyph row is its leftmost dot.
      const bool on = font.glyphs[ch][y] & (0x80 >> x);
      const int px = (column - 1) * 8 + x, py = (row - 1) * 16 + y;
      ASSERT_EQ(png.At(px, py), on ? fg : bg)
          << "cell " << column << "," << row << " pixel " << x << "," << y;
    }
  }
}

// Runs the whole program on a small ANSI file and compares chosen cells with the glyphs of a font
// loaded here, so the run and the test must end up with the same font.
TEST(PngOutput, TextScreenDrawsGlyphsInTheirColours) {
  Font font;
  std::string error;
  // Without a font there are no glyphs to compare with, so the test is skipped rather than failed.
  if (!LoadFont("", &font, &error)) GTEST_SKIP() << error;
  const std::string dir = TempDir();
  // Bright red A at 1,1; a blinking yellow-on-blue shade block at 80,24 (visible phase,
  // background without the blink bit); a box corner in grey at 40,12.
  WriteFile(dir + "/in.ans", "\x1b[1;31mA\x1b[12;40H\x1b[0m\xc9\x1b[24;80H\x1b[5;1;33;44m\xb1");
  ProcessResult run =
      RunAnsiscope({"--display=none", "--png=" + dir + "/out.png", dir + "/in.ans"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  DecodedPng png = DecodePng(ReadFile(dir + "/out.png"));
  ASSERT_TRUE(png.ok) << png.error;
  ASSERT_EQ(png.ihdr.width, 640u);
  ASSERT_EQ(png.ihdr.height, 400u);
  // Expected colours are palette numbers, whose order differs from the SGR one: 31 is red, palette
  // 4, and bold adds 8, giving 12. Likewise 33 with bold is 6 + 8 = 14, and 44 is blue, 1.
  ExpectCell(png, font, 1, 1, 'A', 12, 0);
  ExpectCell(png, font, 40, 12, 0xC9, 7, 0);
  ExpectCell(png, font, 80, 24, 0xB1, 14, 1);
  // Nothing was written here, so the cell beside the A must keep the default grey on black and not
  // take its bright red.
  ExpectCell(png, font, 2, 1, ' ', 7, 0);
}

// The first half shows that the given font reaches the picture, the second that a font which
// cannot be loaded stops the run before any output file appears.
TEST(PngOutput, GivenFontIsUsedAndAMissingOneFailsWith74) {
  const std::string dir = TempDir();
  // A raw table whose every glyph is a full block: every 'x' cell is solid.
  WriteFile(dir + "/block.fnt", std::string(4096, '\xff'));
  WriteFile(dir + "/in.ans", "x");
  ProcessResult run = RunAnsiscope({"--display=none", "--font=" + dir + "/block.fnt",
                                    "--png=" + dir + "/out.png", dir + "/in.ans"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  DecodedPng png = DecodePng(ReadFile(dir + "/out.png"));
  ASSERT_TRUE(png.ok) << png.error;
  // Opposite corners of the first 8 by 16 cell: both are lit only if the solid glyph fills it, in
  // the default grey, 7.
  EXPECT_EQ(png.At(0, 0), 7);
  EXPECT_EQ(png.At(7, 15), 7);

  // Found before the run: nothing of it is written, whatever else was asked for.
  for (const char* picture : {"--png=", "--gif="}) {
    // The dump and the sound file need no font, so their absence shows that the font is checked
    // before any output is opened for good.
    run = RunAnsiscope({"--display=none", "--font=" + dir + "/missing.psf",
                        picture + dir + "/out2.pic", "--dump=" + dir + "/out2.dump",
                        "--wav=" + dir + "/out2.wav", dir + "/in.ans"});
    EXPECT_EQ(run.exit_code, 74) << picture;
    EXPECT_NE(run.err.find("missing.psf"), std::string::npos) << run.err;
    // One newline means one line of error text, with no second message from a later stage.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    for (const char* name : {"/out2.pic", "/out2.dump", "/out2.wav"}) {
      EXPECT_FALSE(std::filesystem::exists(dir + name)) << picture << " " << name;
    }
  }
}

// The same drawing is run on both adapters, and the picture's height must follow the adapter: 480
// rows or 350.
TEST(PngOutput, GraphicsDisplayIsTheFramebufferAtTheAdapterSize) {
  const std::string dir = TempDir();
  WriteFile(dir + "/in.ans", "\x1b[G320;240;50O");
  struct Case {
    const char* adapter;
    uint32_t height;
  } cases[] = {{"vga", 480}, {"ega", 350}};
  for (const Case& c : cases) {
    // Both runs write the same out.png, so the height check in the second also fails if the first
    // picture was left in place.
    ProcessResult run = RunAnsiscope({"--display=none", std::string("--adapter=") + c.adapter,
                                      "--png=" + dir + "/out.png", dir + "/in.ans"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    DecodedPng png = DecodePng(ReadFile(dir + "/out.png"));
    ASSERT_TRUE(png.ok) << png.error;
    EXPECT_EQ(png.ihdr.width, 640u) << c.adapter;
    EXPECT_EQ(png.ihdr.height, c.height) << c.adapter;
    EXPECT_EQ(png.At(0, 0), 0) << c.adapter;
    // Fails only when every pixel is 0, 307200 of them on the first adapter; it shows that
    // something was drawn, not its shape or place.
    EXPECT_NE(std::count(png.pixels.begin(), png.pixels.end(), 0), 640 * c.height)
        << c.adapter << ": the circle is missing";
  }
}

TEST(PngOutput, UnwritablePathFailsWith74) {
  const std::string dir = TempDir();
  WriteFile(dir + "/in.ans", "x");
  WriteFile(dir + "/a-file", "in the way of a folder");
  ProcessResult run =
      RunAnsiscope({"--display=none", "--png=" + dir + "/a-file/out.png", dir + "/in.ans"});
  EXPECT_EQ(run.exit_code, 74);
  EXPECT_NE(run.err.find("out.png"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace ansiscope::testing
