// Flood fill: a scanline fill with an explicit stack of seeds, so its depth never depends
// on the shape, and a flag per pixel so that a fill colour equal to the old one still ends.
#include <cstring>

#include "pc/gfx.h"
#include "pc/gfx_internal.h"

namespace ansiscope {

void GfxFloodFill(Gfx& gfx, int16_t x, int16_t y, int16_t border) {
  if (!gfx.active) return;
  gfx_internal::WriteGuard guard(gfx);
  const gfx_internal::ClipRect clip = gfx_internal::CurrentClip(gfx);
  const int seed_x = gfx_internal::ScreenX(gfx, x), seed_y = gfx_internal::ScreenY(gfx, y);
  const uint8_t stop = static_cast<uint8_t>(border) & gfx_internal::kColorMask;
  if (!clip.Contains(seed_x, seed_y) || gfx_internal::PixelAt(gfx, seed_x, seed_y) == stop) return;

  const size_t w = static_cast<size_t>(gfx.width);
  gfx.fill_done.resize(w * gfx.height);
  std::memset(gfx.fill_done.data(), 0, gfx.fill_done.size());
  uint8_t* const pixels = gfx.pixels.data();
  uint8_t* const done = gfx.fill_done.data();
  auto open = [&](int px, int py) {
    const size_t i = static_cast<size_t>(py) * w + px;
    return !done[i] && pixels[i] != stop;
  };

  const bool solid = gfx.fill.pattern == kFillSolid || gfx.fill.pattern == kFillBackground;
  const uint8_t solid_color = gfx_internal::FillColorAt(gfx, 0, 0);

  std::vector<GfxFillSeed>& stack = gfx.fill_stack;
  stack.clear();
  stack.push_back({static_cast<int16_t>(seed_x), static_cast<int16_t>(seed_y)});
  while (!stack.empty()) {
    const GfxFillSeed seed = stack.back();
    stack.pop_back();
    const int sy = seed.y;
    if (!open(seed.x, sy)) continue;
    int left = seed.x, right = seed.x;
    while (left > clip.x1 && open(left - 1, sy)) --left;
    while (right < clip.x2 && open(right + 1, sy)) ++right;
    const size_t row = static_cast<size_t>(sy) * w;
    std::memset(done + row + left, 1, right - left + 1);
    if (solid) {
      std::memset(pixels + row + left, solid_color, right - left + 1);
    } else {
      for (int px = left; px <= right; ++px)
        pixels[row + px] = gfx_internal::FillColorAt(gfx, px, sy);
    }
    // One seed for each open run of the rows above and below the span.
    for (int ny : {sy - 1, sy + 1}) {
      if (ny < clip.y1 || ny > clip.y2) continue;
      for (int px = left; px <= right;) {
        if (!open(px, ny)) {
          ++px;
          continue;
        }
        stack.push_back({static_cast<int16_t>(px), static_cast<int16_t>(ny)});
        while (px <= right && open(px, ny)) ++px;
      }
    }
  }
}

}  // namespace ansiscope
