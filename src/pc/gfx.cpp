/*
 * Drawing calls turn viewport-relative coordinates into screen ones, cut them to the current clip
 * rectangle and write one colour number per byte into gfx.pixels. GfxInit has to succeed first: it
 * sizes the framebuffer and sets the drawing state, and until then the drawing and setting calls
 * return without effect. Colours and fill style are stored in Gfx as given and reduced to a pixel
 * value when drawn. Failures are left in gfx.result, where GfxResult fetches and clears them. Bars
 * go through FillRect and outlines through DrawLine, while images are packed and unpacked directly
 * between the caller's buffer and the framebuffer.
 */
#include "pc/gfx.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "pc/console.h"
#include "pc/gfx_internal.h"

namespace ansiscope {

using gfx_internal::Change;
using gfx_internal::ClipRect;
using gfx_internal::CurrentClip;
using gfx_internal::kColorMask;
using gfx_internal::Plot;
using gfx_internal::ScreenX;
using gfx_internal::ScreenY;
using gfx_internal::WriteGuard;

namespace {

constexpr int kVgaAspect = 10000;
// By the aspect formula of Gfx, a radius of 100 has a vertical radius of 77.5 here and 100 on VGA.
constexpr int kEgaAspect = 7750;
constexpr int kColors = 16;

// Hatchings for the fill patterns 2 to 11, one byte per row of an 8x8 cell (bit 7 is the
// leftmost pixel); a set bit takes the fill colour, a clear bit the background.
constexpr uint8_t kHatchings[kLastFillStyle - 1][8] = {
    {0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00},  // 2 horizontal lines
    {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},  // 3 thin rising diagonals
    {0x03, 0x06, 0x0C, 0x18, 0x30, 0x60, 0xC0, 0x81},  // 4 thick rising diagonals
    {0xC0, 0x60, 0x30, 0x18, 0x0C, 0x06, 0x03, 0x81},  // 5 thick falling diagonals
    {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01},  // 6 thin falling diagonals
    {0xFF, 0x80, 0x80, 0x80, 0xFF, 0x08, 0x08, 0x08},  // 7 bricks
    {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},  // 8 diagonal cross-hatch
    {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55},  // 9 checker
    {0x80, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00},  // 10 wide dots
    {0x88, 0x00, 0x22, 0x00, 0x88, 0x00, 0x22, 0x00},  // 11 close dots
};

// The settings keep the caller's 16-bit number, so GfxGetFillSettings returns what was set; only
// the value written to a pixel is cut down.
uint8_t Nibble(int16_t color) {
  return static_cast<uint8_t>(color) & kColorMask;
}

// The screen rectangle of a region given by two viewport-relative corners in any order.
struct Region {
  // Both corners are inclusive, so x from 10 to 19 is 10 pixels wide. The region is not clipped
  // and may lie partly or wholly off the screen.
  int x1, y1, x2, y2;
  int64_t Width() const { return int64_t{x2} - x1 + 1; }
  int64_t Height() const { return int64_t{y2} - y1 + 1; }
};

// Sorting the corners matters to FillRect, which takes x1 > x2 or y1 > y2 for an empty rectangle
// and draws nothing.
Region NormalRegion(const Gfx& gfx, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  return {ScreenX(gfx, std::min(x1, x2)), ScreenY(gfx, std::min(y1, y2)),
          ScreenX(gfx, std::max(x1, x2)), ScreenY(gfx, std::max(y1, y2))};
}

// Each row is padded to a whole byte: 5 by 3 pixels take 4 + 3 * 3 = 13 bytes. The sum is 64-bit
// because an image header can claim 65536 by 65536, whose 32768 * 65536 bytes overflow a 32-bit
// int.
int64_t ImageBytes(int64_t width, int64_t height) {
  return static_cast<int64_t>(kImageHeaderBytes) + (width + 1) / 2 * height;
}

// Fills a screen rectangle, cut to the clip rectangle, with the fill style.
void FillRect(Gfx& gfx, const ClipRect& clip, int x1, int y1, int x2, int y2) {
  // The clip rectangle must lie inside the framebuffer, since the rows below are written with no
  // further bounds test.
  x1 = std::max(x1, clip.x1);
  y1 = std::max(y1, clip.y1);
  x2 = std::min(x2, clip.x2);
  y2 = std::min(y2, clip.y2);
  if (x1 > x2 || y1 > y2) return;
  // These two patterns give one colour everywhere, so the colour at a row's first pixel serves the
  // whole row.
  const bool solid = gfx.fill.pattern == kFillSolid || gfx.fill.pattern == kFillBackground;
  for (int y = y1; y <= y2; ++y) {
    uint8_t* row = gfx.pixels.data() + static_cast<size_t>(y) * gfx.width;
    if (solid) {
      std::memset(row + x1, gfx_internal::FillColorAt(gfx, x1, y), x2 - x1 + 1);
    } else {
      for (int x = x1; x <= x2; ++x) row[x] = gfx_internal::FillColorAt(gfx, x, y);
    }
  }
}

}  // namespace

namespace gfx_internal {

// The hatching is anchored to the screen, not to the shape, so neighbouring fills join without a
// seam. With pattern 7 at y = 9 the row is 9 & 7 = 1, byte 0x80: x = 16 tests bit 7 and takes the
// fill colour, x = 17 tests bit 6 and takes the background. The pattern must be 0 to 11, which
// GfxSetFillStyle ensures.
uint8_t FillColorAt(const Gfx& gfx, int x, int y) {
  const int16_t pattern = gfx.fill.pattern;
  if (pattern == kFillBackground) return Nibble(gfx.background);
  if (pattern == kFillSolid) return Nibble(gfx.fill.color);
  const uint8_t bits = kHatchings[pattern - 2][y & 7];
  return (bits >> (7 - (x & 7))) & 1 ? Nibble(gfx.fill.color) : Nibble(gfx.background);
}

// Bresenham's line for any direction, both ends included. From (0,0) to (4,2) it plots (0,0),
// (1,1), (2,1), (3,2), (4,2); drawn backwards it passes through (3,1) and (1,0) instead, so
// swapping the ends can change the pixels.
void DrawLine(Gfx& gfx, const ClipRect& clip, int x1, int y1, int x2, int y2, uint8_t color) {
  // A line wholly on one side of the clip rectangle draws nothing.
  if (std::max(x1, x2) < clip.x1 || std::min(x1, x2) > clip.x2 || std::max(y1, y2) < clip.y1 ||
      std::min(y1, y2) > clip.y2) {
    return;
  }
  const int dx = std::abs(x2 - x1);
  const int dy = -std::abs(y2 - y1);
  const int step_x = x1 < x2 ? 1 : -1;
  const int step_y = y1 < y2 ? 1 : -1;
  int err = dx + dy;
  int x = x1, y = y1;
  // The walk starts at the true end even when that is clipped away: starting at the clip edge with
  // a fresh error term could pick other pixels.
  for (;;) {
    Plot(gfx, clip, x, y, color);
    if (x == x2 && y == y2) break;
    // Taken once before either step, so that both tests see the same error; a diagonal move needs
    // both to pass.
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += step_x;
    }
    if (e2 <= dx) {
      err += dx;
      y += step_y;
    }
  }
}

}  // namespace gfx_internal

// Drawing settings are left alone here; GfxInit sets them.
void GfxStartup(Gfx& gfx) {
  WriteGuard guard(gfx, Change::kSettingsOnly);
  gfx.active = false;
  gfx.result = kGfxOk;
}

int GfxRegisterDriver(Gfx& gfx) {
  (void)gfx;
  return 0;  // the one linked driver
}

void GfxInit(Gfx& gfx) {
  WriteGuard guard(gfx);
  switch (gfx.adapter) {
    case Adapter::kVga:
      gfx.height = 480;
      gfx.aspect = kVgaAspect;
      break;
    case Adapter::kEga:
      gfx.height = 350;
      gfx.aspect = kEgaAspect;
      break;
    // Returns before anything but the result changes, so the active flag keeps its earlier value.
    case Adapter::kNone:
      gfx.result = kGfxNoAdapter;
      return;
  }
  gfx.width = 640;
  // Also clears the picture when graphics mode is entered again: 640 * 480 = 307200 bytes for VGA,
  // 224000 for EGA.
  gfx.pixels.assign(static_cast<size_t>(gfx.width) * gfx.height, 0);
  gfx.color = kColors - 1;
  gfx.background = 0;
  gfx.fill = GfxFillSettings{kFillSolid, kColors - 1};
  // Depends on the width and height set above: 639 by 479 are the last VGA coordinates.
  gfx.viewport = GfxViewport{0, 0, gfx.width - 1, gfx.height - 1, true};
  gfx.active = true;
  gfx.result = kGfxOk;
}

// Reading clears the result, so a second call returns kGfxOk; a caller that needs the code twice
// must keep it.
int GfxResult(Gfx& gfx) {
  int result = gfx.result;
  gfx.result = kGfxOk;
  return result;
}

void GfxClose(Gfx& gfx) {
  if (!gfx.active) {
    gfx.result = kGfxNotInGraphicsMode;
    return;
  }
  {
    WriteGuard guard(gfx);
    gfx.active = false;
    // The framebuffer and the fill's work area are the library's memory: freed here.
    std::vector<uint8_t>().swap(gfx.pixels);
    // Swapping with an empty vector gives the memory back, where clear() would keep the capacity.
    std::vector<uint8_t>().swap(gfx.fill_done);
    std::vector<GfxFillSeed>().swap(gfx.fill_stack);
  }
  // Runs after the inner block, so the guard is already gone when the console is reset.
  if (gfx.console) ConResetTextMode(*gfx.console);
}

int GfxMaxX(const Gfx& gfx) {
  return gfx.width - 1;
}
int GfxMaxY(const Gfx& gfx) {
  return gfx.height - 1;
}
int GfxMaxColor(const Gfx&) {
  return kColors - 1;
}

void GfxSetColor(Gfx& gfx, int16_t color) {
  if (!gfx.active) return;
  WriteGuard guard(gfx, Change::kSettingsOnly);
  gfx.color = color;
}

GfxFillSettings GfxGetFillSettings(const Gfx& gfx) {
  return gfx.fill;
}

void GfxSetFillStyle(Gfx& gfx, int16_t pattern, int16_t color) {
  if (!gfx.active) return;
  WriteGuard guard(gfx, Change::kSettingsOnly);
  // This range check keeps the index into kHatchings valid. A refused call leaves the previous
  // style in force.
  if (pattern < 0 || pattern > kLastFillStyle) {
    gfx.result = kGfxRefused;
    return;
  }
  gfx.fill = GfxFillSettings{pattern, color};
}

void GfxSetViewport(Gfx& gfx, int16_t x1, int16_t y1, int16_t x2, int16_t y2, bool clip) {
  if (!gfx.active) return;
  WriteGuard guard(gfx, Change::kSettingsOnly);
  // Corners must be ordered and on the screen, though a single pixel is allowed. GfxClearViewport
  // relies on this, as it writes without clipping.
  if (x1 < 0 || x1 > x2 || x2 > GfxMaxX(gfx) || y1 < 0 || y1 > y2 || y2 > GfxMaxY(gfx)) {
    gfx.result = kGfxRefused;
    return;
  }
  gfx.viewport = GfxViewport{x1, y1, x2, y2, clip};
}

void GfxClearViewport(Gfx& gfx) {
  if (!gfx.active) return;
  WriteGuard guard(gfx);
  const GfxViewport& v = gfx.viewport;
  // Uses the background colour whatever the fill style, and covers the whole viewport even when
  // its clipping is off.
  for (int y = v.y1; y <= v.y2; ++y) {
    std::memset(gfx.pixels.data() + static_cast<size_t>(y) * gfx.width + v.x1,
                Nibble(gfx.background), v.x2 - v.x1 + 1);
  }
}

void GfxPutPixel(Gfx& gfx, int16_t x, int16_t y, int16_t color) {
  if (!gfx.active) return;
  WriteGuard guard(gfx);
  Plot(gfx, CurrentClip(gfx), ScreenX(gfx, x), ScreenY(gfx, y), Nibble(color));
}

void GfxLine(Gfx& gfx, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  if (!gfx.active) return;
  WriteGuard guard(gfx);
  gfx_internal::DrawLine(gfx, CurrentClip(gfx), ScreenX(gfx, x1), ScreenY(gfx, y1),
                         ScreenX(gfx, x2), ScreenY(gfx, y2), Nibble(gfx.color));
}

namespace {

// The corners may come in any order, since DrawLine steps either way; GfxRectangle passes them
// unsorted.
void DrawRectangle(Gfx& gfx, const ClipRect& clip, int x1, int y1, int x2, int y2) {
  const uint8_t color = Nibble(gfx.color);
  gfx_internal::DrawLine(gfx, clip, x1, y1, x2, y1, color);
  gfx_internal::DrawLine(gfx, clip, x2, y1, x2, y2, color);
  gfx_internal::DrawLine(gfx, clip, x2, y2, x1, y2, color);
  gfx_internal::DrawLine(gfx, clip, x1, y2, x1, y1, color);
}

}  // namespace

void GfxRectangle(Gfx& gfx, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  if (!gfx.active) return;
  WriteGuard guard(gfx);
  DrawRectangle(gfx, CurrentClip(gfx), ScreenX(gfx, x1), ScreenY(gfx, y1), ScreenX(gfx, x2),
                ScreenY(gfx, y2));
}

void GfxBar(Gfx& gfx, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  if (!gfx.active) return;
  WriteGuard guard(gfx);
  const Region r = NormalRegion(gfx, x1, y1, x2, y2);
  FillRect(gfx, CurrentClip(gfx), r.x1, r.y1, r.x2, r.y2);
}

void GfxBar3D(Gfx& gfx, int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t depth, bool top) {
  if (!gfx.active) return;
  WriteGuard guard(gfx);
  const ClipRect clip = CurrentClip(gfx);
  const Region r = NormalRegion(gfx, x1, y1, x2, y2);
  FillRect(gfx, clip, r.x1, r.y1, r.x2, r.y2);
  // The outline must follow the fill, which would otherwise paint over it.
  DrawRectangle(gfx, clip, r.x1, r.y1, r.x2, r.y2);
  if (depth == 0) return;
  // The side goes back up and to the right at 45 degrees: depth pixels each way.
  const uint8_t color = Nibble(gfx.color);
  const int d = depth;
  // With screen corners (10,20) and (50,80) and depth 8, the side runs (50,20), (58,12), (58,72),
  // (50,80).
  gfx_internal::DrawLine(gfx, clip, r.x2, r.y1, r.x2 + d, r.y1 - d, color);
  gfx_internal::DrawLine(gfx, clip, r.x2 + d, r.y1 - d, r.x2 + d, r.y2 - d, color);
  gfx_internal::DrawLine(gfx, clip, r.x2 + d, r.y2 - d, r.x2, r.y2, color);
  if (top) {
    gfx_internal::DrawLine(gfx, clip, r.x1, r.y1, r.x1 + d, r.y1 - d, color);
    gfx_internal::DrawLine(gfx, clip, r.x1 + d, r.y1 - d, r.x2 + d, r.y1 - d, color);
  }
}

// A full VGA screen needs 4 + 320 * 480 = 153604 bytes and so gives 0. No valid size is 0, as the
// smallest image takes 5 bytes, and GfxGetImage can treat 0 as a refusal.
uint32_t GfxImageSize(const Gfx& gfx, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  const Region r = NormalRegion(gfx, x1, y1, x2, y2);
  const int64_t bytes = ImageBytes(r.Width(), r.Height());
  return bytes > static_cast<int64_t>(kLargestImageBytes) ? 0 : static_cast<uint32_t>(bytes);
}

void GfxGetImage(Gfx& gfx, int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t* buffer,
                 size_t buffer_bytes) {
  if (!gfx.active || buffer == nullptr) return;
  const uint32_t size = GfxImageSize(gfx, x1, y1, x2, y2);
  if (size == 0 || buffer_bytes < size) {
    gfx.result = kGfxRefused;
    return;
  }
  const Region r = NormalRegion(gfx, x1, y1, x2, y2);
  const int width = static_cast<int>(r.Width());
  const int height = static_cast<int>(r.Height());
  // Storing one less lets a width of 65536 fit the word; 640 is stored as 639, bytes 0x7F 0x02.
  buffer[0] = static_cast<uint8_t>(width - 1);
  buffer[1] = static_cast<uint8_t>((width - 1) >> 8);
  buffer[2] = static_cast<uint8_t>(height - 1);
  buffer[3] = static_cast<uint8_t>((height - 1) >> 8);
  const size_t row_bytes = static_cast<size_t>(width + 1) / 2;
  // Needed because pixels are ORed in below; it also leaves off-screen pixels and the spare nibble
  // of an odd row at 0.
  std::memset(buffer + kImageHeaderBytes, 0, row_bytes * height);
  // Pixels beyond the screen read as colour 0.
  const int y_from = std::max(r.y1, 0), y_to = std::min(r.y2, gfx.height - 1);
  const int x_from = std::max(r.x1, 0), x_to = std::min(r.x2, gfx.width - 1);
  for (int y = y_from; y <= y_to; ++y) {
    uint8_t* out = buffer + kImageHeaderBytes + static_cast<size_t>(y - r.y1) * row_bytes;
    for (int x = x_from; x <= x_to; ++x) {
      // Nibbles count from the region's left edge, not the screen's: with r.x1 = -3, screen column
      // 0 is i = 3, the low nibble of byte 1.
      const int i = x - r.x1;
      const uint8_t p = gfx_internal::PixelAt(gfx, x, y);
      out[i / 2] |= (i & 1) ? p : static_cast<uint8_t>(p << 4);
    }
  }
}

void GfxPutImage(Gfx& gfx, int16_t x, int16_t y, const uint8_t* buffer, size_t buffer_bytes,
                 int16_t op) {
  // The four header bytes must be present before they are read. These cases return silently, while
  // a bad operation or a short image sets the result.
  if (!gfx.active || buffer == nullptr || buffer_bytes < kImageHeaderBytes) return;
  if (op < kImageCopy || op > kImageInverse) {
    gfx.result = kGfxRefused;
    return;
  }
  const int width = (buffer[0] | buffer[1] << 8) + 1;
  const int height = (buffer[2] | buffer[3] << 8) + 1;
  if (static_cast<uint64_t>(ImageBytes(width, height)) > buffer_bytes) {
    gfx.result = kGfxRefused;
    return;
  }
  WriteGuard guard(gfx);
  const ClipRect clip = CurrentClip(gfx);
  const int left = ScreenX(gfx, x), top = ScreenY(gfx, y);
  const size_t row_bytes = static_cast<size_t>(width + 1) / 2;
  // The bounds are image coordinates. With left = -5 and the clip starting at 0, i starts at 5,
  // the low nibble of byte 2. An image wholly outside gives from > to, and the loops do not run.
  const int j_from = std::max(0, clip.y1 - top), j_to = std::min(height - 1, clip.y2 - top);
  const int i_from = std::max(0, clip.x1 - left), i_to = std::min(width - 1, clip.x2 - left);
  for (int j = j_from; j <= j_to; ++j) {
    const uint8_t* in = buffer + kImageHeaderBytes + static_cast<size_t>(j) * row_bytes;
    uint8_t* row = gfx.pixels.data() + static_cast<size_t>(top + j) * gfx.width;
    for (int i = i_from; i <= i_to; ++i) {
      const uint8_t src = (i & 1) ? in[i / 2] & kColorMask : in[i / 2] >> 4;
      uint8_t& dst = row[left + i];
      switch (op) {
        case kImageCopy:
          dst = src;
          break;
        // Putting the same image twice at the same place restores what was there.
        case kImageXor:
          dst ^= src;
          break;
        case kImageOr:
          dst |= src;
          break;
        case kImageAnd:
          dst &= src;
          break;
        default:
          // Only kImageInverse gets here, as the range was tested above. The complement also sets
          // the high bits, so the mask brings it back to a colour: 5 becomes 10.
          dst = ~src & kColorMask;
          break;
      }
    }
  }
}

bool GfxCopyFramebuffer(Gfx& gfx, std::vector<uint8_t>& out, int* width, int* height) {
  // The lock is taken only for shared hosts; the flag is read before locking, so it has to be set
  // before threads start calling.
  std::unique_lock<std::mutex> lock(gfx.mutex, std::defer_lock);
  if (gfx.shared) lock.lock();
  // Tested under the lock, since GfxClose frees the pixels; on false the outputs are left
  // untouched.
  if (!gfx.active) return false;
  out = gfx.pixels;
  *width = gfx.width;
  *height = gfx.height;
  return true;
}

uint64_t GfxVersion(Gfx& gfx) {
  std::unique_lock<std::mutex> lock(gfx.mutex, std::defer_lock);
  if (gfx.shared) lock.lock();
  return gfx.version;
}

}  // namespace ansiscope
