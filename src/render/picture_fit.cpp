/*
 * Fits a picture into an output area and centres it. Square pixels take the largest whole
 * multiple, or a proportional reduction when even one copy does not fit. Otherwise the largest
 * rectangle of the wanted shape is set first, then replaced by a whole multiple of the source if
 * one comes near enough.
 */
#include "render/picture_fit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>

namespace ansiscope {

PictureRect FitPicture(int source_w, int source_h, int out_w, int out_h, bool square, int shape_w,
                       int shape_h) {
  PictureRect rect;
  // A size of zero or less gives the all-zero rectangle and keeps zero out of the divisions below.
  if (source_w <= 0 || source_h <= 0 || out_w <= 0 || out_h <= 0) return rect;
  if (square) {
    const int scale = std::min(out_w / source_w, out_h / source_h);
    if (scale >= 1) {
      rect.w = scale * source_w;
      rect.h = scale * source_h;
    } else if (static_cast<int64_t>(out_w) * source_h <= static_cast<int64_t>(out_h) * source_w) {
      // The width is the tighter side: 1000x500 in 800x600 becomes 800x400.
      rect.w = out_w;
      rect.h = std::max(1, static_cast<int>(static_cast<int64_t>(out_w) * source_h / source_w));
    } else {
      rect.h = out_h;
      rect.w = std::max(1, static_cast<int>(static_cast<int64_t>(out_h) * source_w / source_h));
    }
  } else {
    if (shape_w <= 0 || shape_h <= 0) shape_w = 4, shape_h = 3;
    const int64_t g = std::gcd(shape_w, shape_h);
    const int64_t sw = shape_w / g, sh = shape_h / g;
    // The largest rectangle of the shape in the window.
    const int fit_w = static_cast<int>(std::min<int64_t>(out_w, out_h * sw / sh));
    rect.w = fit_w;
    rect.h = static_cast<int>(fit_w * sh / sw);
    // Whole multiples of the source pixels, sharp, when they are close enough to the shape.
    const double shape = static_cast<double>(sw) / static_cast<double>(sh);
    int64_t best_area = 0;
    for (int sy = 1; sy * source_h <= out_h; ++sy) {
      for (int sx = 1; sx * source_w <= out_w; ++sx) {
        const int w = sx * source_w, h = sy * source_h;
        const double aspect = static_cast<double>(w) / h;
        // At 4:3, 320x200 in 1600x1200 passes with sx 5 and sy 6; in 1920x1080 no pair passes, so
        // 1440x1080 stays.
        if (std::abs(aspect - shape) > shape * 0.02) continue;
        if (w * 100 < fit_w * 85) continue;
        if (static_cast<int64_t>(w) * h > best_area) {
          best_area = static_cast<int64_t>(w) * h;
          rect.w = w;
          rect.h = h;
        }
      }
    }
  }
  rect.x = (out_w - rect.w) / 2;
  rect.y = (out_h - rect.h) / 2;
  return rect;
}

}  // namespace ansiscope
