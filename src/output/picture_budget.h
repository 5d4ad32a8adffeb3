// What one picture may cost, known from its size before anything is drawn or opened: a
// bound on its pixels (the time to encode it and the size of the file) and on what its
// encoder holds in memory. A small file's header, or --scale, can ask for a picture of a
// hundred billion pixels: hours of encoding and gigabytes written. Such a picture is
// refused in one line before the run; a full canvas, whose height only the run will tell,
// keeps no more rows than fit. Each bound passes the largest picture any source allows at
// scale 1 (the figures are beside each) and every real file seen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ansiscope {

// A PNG (the screen, the full canvas, a binary art file): the largest art canvas at scale
// 1 is 2^24 cells of an XBin font 32 lines high, 9 dots wide: 4.83 G pixels; the largest
// full canvas of 80 columns, 250,025 rows of 9x16 stretched to 4:3, 3.89 G.
inline constexpr uint64_t kMaxPicturePixels = 5'000'000'000;
// A thumbnail (24-bit, deflated on one core): 2^29 pixels, 1.5 GiB of RGB; that of a BIN
// of 160 columns at the format's 100,000 rows (1280x1,600,000) passes up to 655 wide, that
// of the largest full canvas (80 columns of 9x16 at 4:3) up to 267.
inline constexpr uint64_t kMaxThumbnailPixels = uint64_t{1} << 29;
// A GIF frame, drawn and compared whole for every frame: 2^26 pixels; 80x25 at --scale=8
// and 4:3 is 5760x4320 (24.9 M), the largest text mode (255x255 of 9x16) at scale 1 9.4 M.
inline constexpr uint64_t kMaxGifFramePixels = uint64_t{1} << 26;
// What one picture's encoder may hold: its bands in flight, their copies for a thumbnail,
// the thumbnail, a GIF's frames. Past it a PNG is encoded on fewer cores.
inline constexpr uint64_t kMaxEncoderBytes = uint64_t{1} << 30;
// Bands a PNG's encoder has in flight for each worker (waiting, being deflated, or done
// and waiting to be written in order): a band whose worker is held up does not keep the
// others from the bands after it.
inline constexpr unsigned kBandsInFlightPerWorker = 4;

// The cores this process may run on (fewer than the machine's under taskset or a cgroup).
unsigned UsableCores();

// A picture as written: its scale, its stretch in.
struct PictureSize {
  uint64_t width = 0;
  uint64_t height = 0;
  uint64_t pixels() const { return width * height; }
};

// The thumbnail's pixels, thumbnail_width wide (at most the picture's width) and the
// picture's shape, as ThumbnailWriter makes it; 0 without one.
uint64_t ThumbnailPixels(const PictureSize& picture, int thumbnail_width);

// A PNG of that size, its bands band_bytes, encoded on *threads cores (0: every core;
// threads null: the whole picture is one band, on the caller's thread): "" when it fits,
// *threads then as many as fit kMaxEncoderBytes; else the line that says what is past
// which bound. what: how the line names the picture.
std::string PngOverBudget(const PictureSize& picture, uint64_t band_bytes, int thumbnail_width,
                          unsigned* threads, const char* what = "the picture");

// A GIF whose frames are that size, drawn on a canvas of canvas_pixels (unscaled).
std::string GifOverBudget(const PictureSize& frame, uint64_t canvas_pixels);

// The most rows of cells a full canvas may keep so that it and its thumbnail stay within
// their bounds: the picture width pixels wide, a screen of screen_rows rows screen_lines
// lines tall as written (its scale and stretch in).
uint64_t CanvasRowsWithinBudget(uint64_t width, uint64_t screen_lines, uint64_t screen_rows,
                                int thumbnail_width);

}  // namespace ansiscope
