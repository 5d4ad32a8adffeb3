// --canvas=full: the scrollback and the used part of the screen as one tall picture.
#include <gtest/gtest.h>

#include <algorithm>

#include "host/sources/font_files.h"
#include "png_decode.h"
#include "process.h"
#include "render/font.h"
#include "render/scrollback.h"

namespace ansiscope::testing {
namespace {

// Runs the built program on a file, decodes the PNG it writes and checks the picture's height and
// pixels, then tests the row store behind the tall picture by itself. The picture tests go through
// RunFull, which fails the test on a nonzero exit but still returns whatever decoded, so callers
// check `ok` before using the header or pixels. ExpectCell compares one character cell with the
// font's own bitmap. The Scrollback test starts no process and pushes rows in directly.
DecodedPng RunFull(const std::string& file, const std::string& canvas = "full",
                   const std::string& adapter = "vga") {
  const std::string png_path = TempDir() + "/out.png";
  ProcessResult run = RunAnsiscope(
      {"--display=none", "--canvas=" + canvas, "--adapter=" + adapter, "--png=" + png_path, file});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  return DecodePng(ReadFile(png_path));
}

// Column and row count from 1 and a cell is 8 by 16 pixels, so column 7 of row 2 starts at pixel
// 48,16. The ASSERT leaves only this function, at the first wrong pixel; the calling test goes on.
void ExpectCell(const DecodedPng& png, const Font& font, int column, int row, uint8_t ch,
                uint8_t fg, uint8_t bg) {
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 8; ++x) {
      // Bit 7 of a glyph row is its leftmost pixel, hence the shift to the right as x grows.
      const bool on = font.glyphs[ch][y] & (0x80 >> x);
      ASSERT_EQ(png.At((column - 1) * 8 + x, (row - 1) * 16 + y), on ? fg : bg)
          << "cell " << column << "," << row << " pixel " << x << "," << y;
    }
  }
}

TEST(Canvas, TallFileIsItsWholeDrawing) {
  Font font;
  std::string error;
  if (!LoadFont("", &font, &error)) GTEST_SKIP() << error;
  // 100 lines "row NNN " and blocks; line i in ANSI colour 1 + i mod 7 on (i / 10) mod 8.
  DecodedPng png = RunFull(FixturePath("canvas/tall_100.ans"));
  ASSERT_TRUE(png.ok) << png.error;
  ASSERT_EQ(png.ihdr.width, 640u);
  ASSERT_EQ(png.ihdr.height, 100u * 16);
  // Turns an ANSI colour number into the console's, where red and blue, and yellow and cyan,
  // change places: ANSI 1 is 4 here.
  const uint8_t kConsole[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  // The first row, one in the middle, the last scrolled one, the first and last on screen.
  for (int line : {1, 37, 75, 76, 100}) {
    const uint8_t fg = kConsole[1 + line % 7], bg = kConsole[(line / 10) % 8];
    SCOPED_TRACE("line " + std::to_string(line));
    ExpectCell(png, font, 1, line, 'r', fg, bg);
    // "row " fills columns 1 to 4 and the number 5 to 7, so column 7 holds the last digit.
    ExpectCell(png, font, 7, line, '0' + line % 10, fg, bg);
    ExpectCell(png, font, 10, line, 0xB1, fg, bg);
    ExpectCell(png, font, 80, line, ' ', 7, 0);
  }
}

TEST(Canvas, HeightEndsAtTheLastRowThatIsNotBlank) {
  std::string thirty;
  // The last line end leaves the cursor on a 31st, empty row. It counts in the height only when
  // the scroll filled it with a colour, as in the blue case.
  for (int i = 0; i < 30; ++i) thirty += "x\r\n";
  std::string line_ends;
  for (int i = 0; i < 1000; ++i) line_ends += "\r\n";
  struct Case {
    const char* name;
    std::string bytes;
    const char* canvas;
    uint32_t height;
  } cases[] = {
      {"empty file: one row of cells", "", "full", 16},
      {"one character", "a", "full", 16},
      {"cursor moved down, nothing written", "x\x1b[25;1H", "full", 16},
      {"last screen row written", "\x1b[25;1Hz", "full", 400},
      {"30 lines: 6 scrolled, 24 on screen", thirty, "full", 30 * 16},
      {"rows scrolled in on blue are not blank", "\x1b[44m" + thirty, "full", 31 * 16},
      {"TEST and 1,000 line ends: the blank rows scrolled off are left out too", "TEST" + line_ends,
       "full", 16},
      {"spaces of a colour on black show nothing", "x\r\n\x1b[31m    \x1b[0m", "full", 16},
      {"a blank row between two drawn ones stays", "a\r\n\r\nb", "full", 3 * 16},
      {"the screen canvas stays 400 high", thirty, "screen", 400},
  };
  const std::string dir = TempDir();
  for (const Case& c : cases) {
    WriteFile(dir + "/in.ans", c.bytes);
    DecodedPng png = RunFull(dir + "/in.ans", c.canvas);
    ASSERT_TRUE(png.ok) << c.name << ": " << png.error;
    EXPECT_EQ(png.ihdr.height, c.height) << c.name;
  }
}

// --png-level reaches the canvas, the 4:3 canvas, the screen and the framebuffer: the files
// differ, the pixels do not.
TEST(Canvas, EveryPngLevelGivesTheSamePixels) {
  const std::string dir = TempDir();
  WriteFile(dir + "/graphics.ans", "a\r\nb\r\n\x1b[G320;240;50O");
  struct Case {
    std::string file;
    std::vector<std::string> args;
  } cases[] = {
      {FixturePath("canvas/tall_100.ans"), {"--canvas=full"}},
      {FixturePath("canvas/tall_100.ans"), {"--canvas=full", "--aspect=4:3", "--cell-width=9"}},
      {FixturePath("canvas/tall_100.ans"), {}},
      {dir + "/graphics.ans", {}},
  };
  for (const Case& c : cases) {
    std::string files[2];
    for (int i = 0; i < 2; ++i) {
      const std::string path = dir + "/level" + std::to_string(i) + ".png";
      // The two passes give levels 1 and 9.
      std::vector<std::string> args = {"--display=none", "--png-level=" + std::to_string(i * 8 + 1),
                                       "--png=" + path, c.file};
      // The case's own options go in after the first word, which keeps the file last.
      args.insert(args.begin() + 1, c.args.begin(), c.args.end());
      ASSERT_EQ(RunAnsiscope(args).exit_code, 0) << ::testing::PrintToString(args);
      files[i] = ReadFile(path);
    }
    const std::string what = c.file + " " + ::testing::PrintToString(c.args);
    // Equal files would make the pixel comparison below prove nothing.
    EXPECT_NE(files[0], files[1]) << what << ": the level was not used";
    const DecodedPng fastest = DecodePng(files[0]), smallest = DecodePng(files[1]);
    ASSERT_TRUE(fastest.ok && smallest.ok) << what << ": " << fastest.error << smallest.error;
    EXPECT_EQ(fastest.ihdr.height, smallest.ihdr.height) << what;
    EXPECT_EQ(fastest.pixels, smallest.pixels) << what;
  }
}

TEST(Canvas, GraphicsDisplayIsStillTheFramebuffer) {
  const std::string dir = TempDir();
  WriteFile(dir + "/in.ans", "a\r\nb\r\n\x1b[G320;240;50O");
  DecodedPng png = RunFull(dir + "/in.ans", "full", "ega");
  ASSERT_TRUE(png.ok) << png.error;
  // Rows of 16 lines cannot add up to 350, so this height cannot come from the text canvas.
  EXPECT_EQ(png.ihdr.height, 350u);
}

TEST(Scrollback, KeepsTheNewestRowsUpToItsBound) {
  Scrollback scrollback(3);
  for (int i = 0; i < 5; ++i) {
    // The array ends with each pass, so the rows read back later have to come from the
    // scrollback's own storage.
    Cell row[kDefaultColumns];
    row[0].ch = static_cast<uint8_t>('a' + i);
    scrollback.OnRowScrolledOff(row, kDefaultColumns);
  }
  ASSERT_EQ(scrollback.size(), 3u);
  EXPECT_EQ(scrollback.dropped(), 2u);
  EXPECT_EQ(scrollback.row(0)[0].ch, 'c');
  EXPECT_EQ(scrollback.row(2)[0].ch, 'e');
  EXPECT_EQ(scrollback.row(2)[1], Cell{});
  // Around the ring several times, and after a Clear: the rows in order, oldest first.
  for (const int rows : {0, 1, 3, 4, 7, 10, 301}) {
    scrollback.Clear();
    for (int i = 0; i < rows; ++i) {
      Cell row[kDefaultColumns];
      row[0].ch = static_cast<uint8_t>(i);
      // The last cell differs from the first, which shows that a row is kept to its full width.
      row[kDefaultColumns - 1].ch = static_cast<uint8_t>(i + 1);
      scrollback.OnRowScrolledOff(row, kDefaultColumns);
    }
    const size_t kept = std::min(rows, 3);
    ASSERT_EQ(scrollback.size(), kept) << rows;
    // Holds for each count only if Clear also sets the dropped count back to zero.
    EXPECT_EQ(scrollback.dropped(), static_cast<uint64_t>(rows - static_cast<int>(kept))) << rows;
    for (size_t k = 0; k < kept; ++k) {
      // With 7 rows pushed and 3 kept, the rows wanted are 4, 5 and 6. With 301 they are 298 to
      // 300, which the cast to a byte makes 42 to 44.
      const int want = rows - static_cast<int>(kept) + static_cast<int>(k);
      EXPECT_EQ(scrollback.row(k)[0].ch, static_cast<uint8_t>(want)) << rows << " row " << k;
      EXPECT_EQ(scrollback.row(k)[kDefaultColumns - 1].ch, static_cast<uint8_t>(want + 1)) << rows;
    }
  }
}

}  // namespace
}  // namespace ansiscope::testing
