// Pieces shared by the graphics library's own files: the write guard, the clip rectangle
// and clipped pixel and line drawing in screen coordinates.
#pragma once

#include "pc/gfx.h"

namespace ansiscope::gfx_internal {

inline constexpr uint8_t kColorMask = 0x0F;  // four bit planes

// Every change of the framebuffer or the drawing state runs under one guard: the lock
// when a host reads from another thread, and a new version when the picture may differ.
enum class Change { kPicture, kSettingsOnly };

class WriteGuard {
 public:
  explicit WriteGuard(Gfx& gfx, Change change = Change::kPicture)
      : gfx_(gfx), picture_(change == Change::kPicture) {
    if (gfx_.shared) gfx_.mutex.lock();
  }
  ~WriteGuard() {
    if (picture_) ++gfx_.version;
    if (gfx_.shared) gfx_.mutex.unlock();
  }
  WriteGuard(const WriteGuard&) = delete;
  WriteGuard& operator=(const WriteGuard&) = delete;

 private:
  Gfx& gfx_;
  bool picture_;
};

// Where drawing may land, in screen coordinates, inclusive: the viewport when clipping
// is on, else the whole screen; never beyond the framebuffer.
struct ClipRect {
  int x1, y1, x2, y2;
  bool Contains(int x, int y) const { return x >= x1 && x <= x2 && y >= y1 && y <= y2; }
};

inline ClipRect CurrentClip(const Gfx& gfx) {
  if (gfx.viewport.clip) {
    return {gfx.viewport.x1, gfx.viewport.y1, gfx.viewport.x2, gfx.viewport.y2};
  }
  return {0, 0, gfx.width - 1, gfx.height - 1};
}

// Screen coordinates of a viewport-relative point, in int so that no 16-bit sum wraps.
inline int ScreenX(const Gfx& gfx, int x) {
  return gfx.viewport.x1 + x;
}
inline int ScreenY(const Gfx& gfx, int y) {
  return gfx.viewport.y1 + y;
}

inline void Plot(Gfx& gfx, const ClipRect& clip, int x, int y, uint8_t color) {
  if (clip.Contains(x, y)) {
    gfx.pixels[static_cast<size_t>(y) * gfx.width + x] = color;
  }
}

inline uint8_t PixelAt(const Gfx& gfx, int x, int y) {
  return gfx.pixels[static_cast<size_t>(y) * gfx.width + x];
}

// A Bresenham line between two screen points, both end points included.
void DrawLine(Gfx& gfx, const ClipRect& clip, int x1, int y1, int x2, int y2, uint8_t color);
// The fill style's colour at a screen pixel.
uint8_t FillColorAt(const Gfx& gfx, int x, int y);

}  // namespace ansiscope::gfx_internal
