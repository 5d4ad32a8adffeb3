// Speed and memory of the art pictures: a BIN of 160 columns loaded into a canvas and
// written as a PNG (render and encode), 8 and 9 dots a cell, on one core and on all.
//   usage: art_png DIR ROWS
#include "output/art_png.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/sources/font_files.h"
#include "render/formats/art_canvas.h"

using namespace ansiscope;
using Steady = std::chrono::steady_clock;

static double Ms(Steady::time_point a, Steady::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// The figure is a high-water mark that does not fall when memory is freed, so two readings differ
// only by growth of the peak between them. On Linux it is in kilobytes.
static long PeakRssKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

int main(int argc, char** argv) {
  const std::string dir = argc > 1 ? argv[1] : "/tmp";
  const int rows = argc > 2 ? std::atoi(argv[2]) : 1000;
  Font font;
  std::string error;
  if (!LoadFont("", &font, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  // Art-like cells: runs of blocks and shades in changing colours, some text.
  std::string file;
  // The fixed seed gives the same cells in each run, so timings can be compared. Unsigned
  // arithmetic wraps by definition.
  unsigned seed = 1;
  for (int i = 0; i < 160 * rows; ++i) {
    seed = seed * 1103515245 + 12345;
    // The low bits of such a generator repeat after short periods, so the upper half is used.
    const unsigned r = seed >> 16;
    // With r = 14 the remainder is 0 and the cell is 'A' + 14, an 'O'; with r = 15 the remainder
    // is 1 and it is 0xB1.
    const char ch = (r % 7 == 0) ? static_cast<char>('A' + r % 26)
                                 : static_cast<char>("\xB0\xB1\xB2\xDB\xDC\xDF "[r % 7]);
    file += ch;
    // The attribute follows its character. Its base rises by one every 37 cells and r adds 0 to 2,
    // so cell 370 gets 10, 11 or 12.
    file += static_cast<char>((i / 37 + r % 3) & 0xFF);
  }
  // Taken once the file is built and before the canvas exists, so that the reading after loading
  // shows what the canvas added.
  const long rss_start_kb = PeakRssKb();
  ArtCanvas canvas;
  const ArtSauce sauce{5, 80, 0x01};
  const Steady::time_point t0 = Steady::now();
  if (!LoadBin(file, &sauce, IceColours::kAuto, &canvas, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const Steady::time_point t1 = Steady::now();
  std::printf("BIN 160x%d: load %.2f ms\n", rows, Ms(t0, t1));
  const long rss_loaded_kb = PeakRssKb();
  const std::string path = dir + "/art.png";
  for (int width : {8, 9}) {
    for (unsigned threads : {1u, 0u}) {
      const Steady::time_point a = Steady::now();
      if (!WriteArtPng(path, canvas, font, width, &error, threads)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
      }
      // The clock stops before the file is reopened for its size. The four passes share one path,
      // so the size is that of the picture just written.
      const Steady::time_point b = Steady::now();
      FILE* f = std::fopen(path.c_str(), "rb");
      std::fseek(f, 0, SEEK_END);
      const long bytes = std::ftell(f);
      std::fclose(f);
      std::printf("  %d-dot %dx%d, %s: render+encode %.1f ms, %.0f ns a cell, PNG %ld KB\n", width,
                  160 * width, rows * 16, threads == 1 ? "one core" : "every core", Ms(a, b),
                  Ms(a, b) * 1e6 / (160.0 * rows), bytes / 1024);
    }
  }
  std::printf("  peak RSS %ld MB (%ld MB holding the file, %ld MB with its canvas too)\n",
              PeakRssKb() / 1024, rss_start_kb / 1024, rss_loaded_kb / 1024);
  return 0;
}
