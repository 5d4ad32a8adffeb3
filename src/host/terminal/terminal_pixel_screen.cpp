/*
 * Compares each new picture with a copy of the one last sent, and encodes again just the terminal
 * rows that differ. PixelScreenInit comes first, PixelScale gives the factor, and PixelFrame marks
 * the dirty rows, encodes them and records the picture as shown. That record changes as soon as
 * the bytes are made, so a caller that does not send them must clear drawn to get a full frame
 * next.
 */
#include "host/terminal/terminal_pixel_screen.h"

#include <algorithm>
#include <cstring>

#include "render/sgr.h"

namespace ansiscope {

namespace {

// Kitty: the picture's terminal row k is the image of id kKittyIdBase + k, so that a row
// sent again replaces its own image only.
constexpr uint32_t kKittyIdBase = 0x41530000;

constexpr char kSaveCursor[] = "\0337";
constexpr char kRestoreCursor[] = "\0338";

}  // namespace

void PixelScreenInit(PixelScreen& s, const PixelTarget& target, int cell_width_px,
                     int cell_height_px, int max_width_px, int max_height_px) {
  s.target = target;
  s.max_width_px = max_width_px;
  s.max_height_px = max_height_px;
  s.cell_width_px = cell_width_px;
  s.cell_height_px = cell_height_px;
  s.shown.clear();
  s.shown_width = s.shown_height = s.shown_scale = s.shown_rows = 0;
  s.drawn = false;
}

int PixelScale(const PixelScreen& s, int width, int height, int columns, int rows) {
  if (width <= 0 || height <= 0 || s.cell_width_px <= 0 || s.cell_height_px <= 0) return 0;
  // The tighter direction wins: 640x400 in 132x40 cells of 10x20 pixels gives 1320 / 640 = 2 and
  // 800 / 400 = 2. The terminal's image limits count when both are known.
  int scale = std::min(columns * s.cell_width_px / width, rows * s.cell_height_px / height);
  if (s.max_width_px > 0 && s.max_height_px > 0) {
    scale = std::min({scale, s.max_width_px / width, s.max_height_px / height});
  }
  return std::clamp(scale, 0, 16);
}

int PixelRows(const PixelScreen& s, int height, int scale) {
  if (s.cell_height_px <= 0) return 0;
  // Rounds up, as a partly covered row is still the picture's: 800 pixels in cells of 18 take 45
  // rows.
  return (height * scale + s.cell_height_px - 1) / s.cell_height_px;
}

const std::string& PixelFrame(PixelScreen& s, const uint8_t* pixels, int width, int height,
                              int scale, bool full) {
  s.bytes.clear();
  const int rows = PixelRows(s, height, scale);
  // A change of size has to force a full frame, also because the comparison below reads shown with
  // the new width and height.
  full = full || !s.drawn || width != s.shown_width || height != s.shown_height ||
         scale != s.shown_scale;
  s.dirty.assign(static_cast<size_t>(rows), full ? 1 : 0);
  if (!full) {
    for (int y = 0; y < height; ++y) {
      const size_t at = static_cast<size_t>(y) * width;
      if (std::memcmp(s.shown.data() + at, pixels + at, static_cast<size_t>(width)) == 0) continue;
      const int first = y * scale / s.cell_height_px;
      const int last = ((y + 1) * scale - 1) / s.cell_height_px;
      for (int k = first; k <= last && k < rows; ++k) s.dirty[static_cast<size_t>(k)] = 1;
    }
  }
  const PixelPicture picture{pixels, width, height};
  const int picture_height = height * scale;
  bool any = false;
  for (int k = 0; k < rows;) {
    if (!s.dirty[static_cast<size_t>(k)]) {
      ++k;
      continue;
    }
    // Kitty's rows go one image each; the others as a band of the changed rows.
    int end = k + 1;
    if (s.target.protocol != PixelProtocol::kKitty) {
      while (end < rows && s.dirty[static_cast<size_t>(end)]) ++end;
    }
    // The way from the picture's top-left cell to the band's, again for each of its images.
    std::string to_band = kRestoreCursor;
    if (k > 0) {
      to_band += "\x1b[";
      AppendNumber(to_band, k);
      to_band.push_back('B');
    }
    s.bytes += any ? kRestoreCursor : kSaveCursor;
    // The first band saves the cursor and later ones restore it, so the two bytes of
    // kRestoreCursor at the front of to_band are skipped here. AppendPixelImage gets to_band
    // whole, to return between images of one band.
    s.bytes.append(to_band, 2, std::string::npos);
    any = true;
    const uint32_t id = kKittyIdBase + static_cast<uint32_t>(k);
    // The row's former image goes before the new one is placed under the same id.
    if (s.target.protocol == PixelProtocol::kKitty) AppendKittyDelete(s.bytes, s.target.tmux, id);
    AppendPixelImage(s.bytes, s.target, picture, scale, k * s.cell_height_px,
                     std::min(end * s.cell_height_px, picture_height), id, s.scratch, to_band);
    k = end;
  }
  if (any) s.bytes += kRestoreCursor;
  s.shown.assign(pixels, pixels + static_cast<size_t>(width) * height);
  s.shown_width = width;
  s.shown_height = height;
  s.shown_scale = scale;
  s.shown_rows = rows;
  s.drawn = true;
  // The reference is to s.bytes, which the next call clears.
  return s.bytes;
}

std::string PixelClear(PixelScreen& s) {
  std::string out;
  if (s.target.protocol == PixelProtocol::kKitty) {
    // The ids follow from the row number, so shown_rows is enough to find the images of the last
    // frame.
    for (int k = 0; k < s.shown_rows; ++k) {
      AppendKittyDelete(out, s.target.tmux, kKittyIdBase + static_cast<uint32_t>(k));
    }
  }
  s.drawn = false;
  s.shown_rows = 0;
  return out;
}

}  // namespace ansiscope
