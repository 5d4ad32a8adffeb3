// The picture budget: the largest picture each source allows at scale 1 passes, what is
// past a bound is refused in one line before any output is opened, a PNG's encoder is
// given fewer cores rather than more memory, and a full canvas keeps the rows that fit.
#include "output/picture_budget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "output/art_png.h"
#include "output/canvas.h"
#include "output/gif_output.h"
#include "pc/console.h"
#include "process.h"
#include "render/formats/art_canvas.h"
#include "render/scrollback.h"

namespace ansiscope::testing {
namespace {

TEST(PictureBudget, TheLargestPicturesAtScaleOnePassAndScaleIsBounded) {
  struct Case {
    const char* name;
    PictureSize picture;
    int thumbnail_width;
    bool fits;
  };
  // Art: 2^24 cells, 9 dots wide, an XBin font of 32 lines; in a square and at the
  // format's 100,000 rows.
  const uint64_t cells = kArtMaxCells;
  const Case cases[] = {
      {"the largest XBin, square", {4096 * 9, 4096 * 32}, 0, true},
      {"the largest XBin, tallest",
       {(cells / kArtMaxRows) * 9, uint64_t{kArtMaxRows} * 32},
       0,
       true},
      {"the largest XBin at --scale=2", {4096 * 9 * 2, 4096 * 32 * 2}, 0, false},
      {"a BIN of 160x100,000, thumbnail 655", {1280, 1600000}, 655, true},
      {"a BIN of 160x100,000, thumbnail 656", {1280, 1600000}, 656, false},
      {"the largest full canvas, 4:3, thumbnail 267", {720, 250025 * 540 / 25}, 267, true},
      {"a BIN of 160x100,000 at --scale=8", {10240, 12800000}, 0, false},
      {"80x25 at --scale=8, 4:3, the widest thumbnail", {5760, 4320}, 4096, true},
  };
  for (const Case& c : cases) {
    unsigned threads = 4;
    const std::string why = PngOverBudget(c.picture, 330000, c.thumbnail_width, &threads);
    EXPECT_EQ(why.empty(), c.fits) << c.name << ": " << why;
    EXPECT_EQ(why.find('\n'), std::string::npos) << c.name;
  }
  // GIF frames: the largest text mode at scale 1, 80x25 at scale 8 and 4:3; the largest
  // mode at scale 3 is past.
  PictureLook look;
  look.cell_width = 9;
  const TextMode largest{kMaxColumns, kMaxRows, 16, false};
  GifSize gif = GifSizeOf(largest, look);
  EXPECT_EQ(GifOverBudget(gif.frame, gif.canvas_pixels), "");
  look.extras.scale = 3;
  gif = GifSizeOf(largest, look);
  EXPECT_NE(GifOverBudget(gif.frame, gif.canvas_pixels), "");
  look.extras.scale = 8;
  look.stretch = true;
  gif = GifSizeOf(TextMode{}, look);
  EXPECT_EQ(gif.frame.width, 5760u);
  EXPECT_EQ(gif.frame.height, 4320u);
  EXPECT_EQ(GifOverBudget(gif.frame, gif.canvas_pixels), "");
}

TEST(PictureBudget, AnEncoderPastItsMemoryGetsFewerCoresThenIsRefused) {
  unsigned threads = 64;
  // Bands of 100 MB: two cores' worth fit a gigabyte (three bands and two deflaters).
  EXPECT_EQ(PngOverBudget({1000, 1000}, 100 << 20, 0, &threads), "");
  EXPECT_GE(threads, 1u);
  EXPECT_LE(threads, 4u);
  threads = 0;
  EXPECT_NE(PngOverBudget({1000, 1000}, uint64_t{600} << 20, 0, &threads), "");
  // Art bands are about 330 KB as written at every scale: memory does not grow with it.
  ArtCanvas canvas;
  canvas.columns = 160;
  canvas.rows = 1000;
  EXPECT_LE(ArtPngBandBytes(canvas, 8, 8), 2u * ArtPngBandBytes(canvas, 8, 1));
  EXPECT_LE(CanvasPngBandBytes(TextMode{}, 9, 8), 2u * CanvasPngBandBytes(TextMode{}, 9, 1));
}

TEST(PictureBudget, AFullCanvasKeepsTheRowsThatFit) {
  // 80 columns, 25 rows: at scale 1, square or 4:3, every row the scrollback keeps.
  EXPECT_GE(CanvasRowsWithinBudget(720, 400, 25, 0), kScrollbackMaxRows + 25);
  EXPECT_GE(CanvasRowsWithinBudget(720, 540, 25, 200), kScrollbackMaxRows + 25);
  // At scale 8, 8 dots a cell: 5e9 / 5120 lines of 3200 a screen.
  EXPECT_EQ(CanvasRowsWithinBudget(5120, 3200, 25, 0), 7629u);
  // A thumbnail as wide as the picture bounds the rows by its own budget.
  const uint64_t rows = CanvasRowsWithinBudget(640, 400, 25, 4096);
  EXPECT_LE(rows * 16 * 640, kMaxThumbnailPixels);
  EXPECT_GT((rows + 1) * 16 * 640, kMaxThumbnailPixels);
}

// A BIN of 160 columns: rows of cells in changing colours.
std::string Bin(int rows) {
  std::string bin;
  for (int i = 0; i < 160 * rows; ++i)
    bin += {static_cast<char>('A' + i % 26), static_cast<char>(i)};
  return bin;
}

TEST(PictureBudget, AFilePastItIsRefusedInOneLineBeforeAnyOutput) {
  const std::string dir = TempDir();
  WriteFile(dir + "/tall.bin", Bin(4000));  // 1280x64,000 at scale 1
  WriteFile(dir + "/plain.ans", "plain");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int exit_code;
    const char* said;  // in the one line
  };
  const Case cases[] = {
      {"--scale=8: 5.2 G pixels",
       {"--scale=8", "--png=@/out/%n.png", "@/tall.bin"},
       64,
       "tall.bin: the picture would be 10240x512000 pixels, past the 5,000,000,000"},
      {"a thumbnail as large as the picture",
       {"--scale=3", "--png=@/out/%n.png", "--thumbnail=4096", "@/tall.bin"},
       64,
       "tall.bin: its thumbnail would have 737,280,000 pixels, past the 536,870,912"},
      {"among several, the others are drawn",
       {"--scale=8", "--png=@/out/%n.png", "--dump=@/out/%n.txt", "@/tall.bin", "@/plain.ans"},
       1,
       "tall.bin: the picture would be 10240x512000 pixels"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(dir + "/out");
    std::vector<std::string> args = {"--display=none"};
    for (std::string a : c.args) {
      if (const size_t at = a.find('@'); at != std::string::npos) a.replace(at, 1, dir);
      args.push_back(a);
    }
    const ProcessResult run = RunAnsiscope(args);
    EXPECT_EQ(run.exit_code, c.exit_code) << c.name << ": " << run.err;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << c.name << ": " << run.err;
    std::vector<std::string> written;
    if (std::filesystem::exists(dir + "/out")) {
      for (const auto& e : std::filesystem::directory_iterator(dir + "/out"))
        written.push_back(e.path().filename().string());
    }
    if (c.exit_code == 64) {
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.name << ": " << run.err;
      EXPECT_TRUE(written.empty()) << c.name << ": " << written.front();
    } else {
      std::sort(written.begin(), written.end());
      EXPECT_EQ(written, (std::vector<std::string>{"plain.png", "plain.txt"})) << c.name;
      EXPECT_NE(run.err.find("2 files: 1 shown, 1 refused"), std::string::npos) << run.err;
    }
  }
}

}  // namespace
}  // namespace ansiscope::testing
