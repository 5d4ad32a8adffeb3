// Speed of the PNG writers: the 640x400 text screen and the 640x480 framebuffer through the
// one-call writer, and a tall text canvas through the band writer on one core and on all.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "host/sources/font_files.h"
#include "output/output_file.h"
#include "output/png_writer.h"
#include "render/font.h"
#include "render/text_render.h"

using namespace ansiscope;
using Steady = std::chrono::steady_clock;

static double Ms(Steady::time_point a, Steady::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

int main(int argc, char** argv) {
  const std::string dir = argc > 1 ? argv[1] : "/tmp";
  Font font;
  std::string error;
  if (!LoadFont("", &font, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  // A busy screen: art-like cells, every colour, blocks and letters.
  std::mt19937 rnd(1);
  // Seed 1 and the standard's fixed mt19937 sequence give the same screen each time.
  const uint8_t chars[] = {0xB0, 0xB1, 0xB2, 0xDB, 0xDC, 0xDF, 'A', 'x', ' ', 0xC4, 0xCD};
  ScreenSnapshot screen;
  for (int r = 0; r < screen.rows(); ++r) {
    for (int c = 0; c < screen.columns(); ++c) {
      // Braces evaluate left to right, so the character takes the first random number and the
      // attribute the second. The mask clears the top bit, leaving attributes 0 to 127.
      screen.cells[r][c] = {chars[rnd() % sizeof chars], static_cast<uint8_t>(rnd() & 0x7F)};
    }
  }
  constexpr int kTextPixelWidth = 640, kTextPixelHeight = 400;
  // One byte a pixel, 256,000 in all, reused by both text loops so that allocation is not timed.
  std::vector<uint8_t> pixels(kTextPixelWidth * kTextPixelHeight);
  const int reps = 200;
  auto t0 = Steady::now();
  for (int i = 0; i < reps; ++i) {
    RenderTextScreen(font, screen, CellLook{}, false, pixels.data());
    if (!WritePng(dir + "/screen.png", pixels.data(), kTextPixelWidth, kTextPixelHeight, &error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
  }
  auto t1 = Steady::now();
  std::printf("text screen 640x400: %.2f ms a picture (render, encode, fsync and rename)\n",
              Ms(t0, t1) / reps);
  t0 = Steady::now();
  for (int i = 0; i < reps; ++i) {
    RenderTextScreen(font, screen, CellLook{}, false, pixels.data());
    // The same work as the loop above with the output discarded, so the difference between the two
    // averages is the cost of putting the file on disk.
    WritePng("/dev/null", pixels.data(), kTextPixelWidth, kTextPixelHeight, &error);
  }
  t1 = Steady::now();
  std::printf("text screen 640x400: %.2f ms a picture (render and encode only)\n",
              Ms(t0, t1) / reps);

  std::vector<uint8_t> frame(640 * 480);
  for (int y = 0; y < 480; ++y) {
    // Blocks of 40 by 30 pixels whose colour steps along both axes: the pixel at x = 100, y = 70
    // gets 2 + 2 = 4.
    for (int x = 0; x < 640; ++x) frame[y * 640 + x] = static_cast<uint8_t>((x / 40 + y / 30) % 16);
  }
  t0 = Steady::now();
  for (int i = 0; i < reps; ++i) WritePng("/dev/null", frame.data(), 640, 480, &error);
  t1 = Steady::now();
  std::printf("framebuffer 640x480: %.2f ms a picture (encode only)\n", Ms(t0, t1) / reps);

  // A tall canvas of 20,000 rows of cells (640x320000), 64 cell rows a band.
  const int cell_rows = 20000, band_rows = 64;
  // A thread count of 0 stands for all cores, as the printed label shows.
  for (unsigned threads : {1u, 0u}) {
    OutputFile file;
    PngBandWriter png;
    t0 = Steady::now();
    bool ok = file.Open(dir + "/tall.png") && png.Begin(&file, 640, cell_rows * 16, threads);
    // 20,000 rows in bands of 64 make 313 bands; the last holds only 32 rows, hence the min below.
    // A failed band ends the loop through ok.
    for (int first = 0; ok && first < cell_rows; first += band_rows) {
      // Bands after the first pass 7 * 16 = 112 as the second argument, and the callback must add
      // the same amount to y. That keeps line at zero or more for y down to -112, so the division
      // and remainder below stay valid.
      ok = png.WriteBand(std::min(band_rows, cell_rows - first) * 16, first > 0 ? 7 * 16 : 0,
                         [&font, &screen, first](int y, uint8_t* packed) {
                           const int line = y + (first > 0 ? 7 * 16 : 0);
                           RenderCellLinePacked(font,
                                                screen.cells[(first + line / 16) % kDefaultRows],
                                                kDefaultColumns, line % 16, packed);
                         });
    }
    // Short-circuiting means the file is committed only when all bands and the end of the PNG
    // succeeded. The commit is inside the timed part.
    ok = ok && png.End() && file.Commit();
    t1 = Steady::now();
    if (!ok) {
      std::fprintf(stderr, "%s\n", png.error().c_str());
      return 1;
    }
    // Two pixels share a byte, so the canvas counts as 102.4 MB; at 200 ms that is 512 MB/s.
    const double mb = 640.0 * cell_rows * 16 / 2 / 1e6;
    std::printf("tall canvas 640x%d, %s: %.0f ms, %.0f MB/s of 4-bit pixels\n", cell_rows * 16,
                threads == 1 ? "one core" : "every core", Ms(t0, t1), mb / (Ms(t0, t1) / 1e3));
  }
  return 0;
}
