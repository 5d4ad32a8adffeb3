// Circles, arcs and elliptical arcs: the midpoint algorithms, with an angle filter for arcs.
#include <algorithm>
#include <cmath>

#include "pc/gfx.h"
#include "pc/gfx_internal.h"

namespace ansiscope {

using gfx_internal::ClipRect;
using gfx_internal::Plot;

namespace {

constexpr double kPi = 3.14159265358979323846;

int NormalDegrees(int deg) {
  return ((deg % 360) + 360) % 360;
}

// The angles an arc covers: from start counter-clockwise to end, in degrees.
struct AngleRange {
  bool full = true;
  double start = 0, end = 360;  // 0 <= start < 360, start <= end < start + 360

  static AngleRange Of(int start_deg, int end_deg) {
    AngleRange r;
    if (end_deg - start_deg >= 360) return r;
    r.full = false;
    r.start = NormalDegrees(start_deg);
    r.end = NormalDegrees(end_deg);
    if (r.end < r.start) r.end += 360;
    return r;
  }
  // slack_deg widens both ends by up to a pixel, so that the end points are always drawn.
  bool Contains(double deg, double slack_deg) const {
    if (full) return true;
    return (deg >= start - slack_deg && deg <= end + slack_deg) ||
           (deg + 360 >= start - slack_deg && deg + 360 <= end + slack_deg);
  }
};

// Draws the curve points of one centre: every point found by the midpoint walk goes to
// its four (or eight) mirror images, each kept when its angle lies in the range.
struct CurvePen {
  Gfx& gfx;
  ClipRect clip;
  int cx, cy;
  int rx, ry;
  AngleRange range;
  uint8_t color;
  double slack_deg = 0;

  // The parameter angle of the point (dx, dy) of the ellipse, y down, in [0, 360).
  double AngleOf(int dx, int dy) const {
    double a = (rx == 0 || ry == 0)
                   ? std::atan2(-static_cast<double>(dy), dx)
                   : std::atan2(-static_cast<double>(dy) * rx, static_cast<double>(dx) * ry);
    a = a * 180.0 / kPi;
    return a < 0 ? a + 360.0 : a;
  }
  void Point(int dx, int dy) {
    const int x = cx + dx, y = cy + dy;
    if (!clip.Contains(x, y)) return;
    if (!range.full && !range.Contains(AngleOf(dx, dy), slack_deg)) return;
    Plot(gfx, clip, x, y, color);
  }
  void Four(int dx, int dy) {
    Point(dx, dy);
    Point(-dx, dy);
    Point(dx, -dy);
    Point(-dx, -dy);
  }
};

void MidpointCircle(CurvePen& pen, int r) {
  int x = 0, y = r;
  int d = 1 - r;
  while (x <= y) {
    pen.Four(x, y);
    pen.Four(y, x);
    if (d < 0) {
      d += 2 * x + 3;
    } else {
      d += 2 * (x - y) + 5;
      --y;
    }
    ++x;
  }
}

// Two regions, split where the slope passes -1; decision values scaled by 4 to stay integer.
void MidpointEllipse(CurvePen& pen, int rx, int ry) {
  const int64_t a2 = int64_t{rx} * rx, b2 = int64_t{ry} * ry;
  int64_t x = 0, y = ry;
  int64_t dx = 0, dy = 2 * a2 * y;
  int64_t d = 4 * b2 - 4 * a2 * ry + a2;
  while (dx < dy) {
    pen.Four(static_cast<int>(x), static_cast<int>(y));
    ++x;
    dx += 2 * b2;
    if (d < 0) {
      d += 4 * (dx + b2);
    } else {
      --y;
      dy -= 2 * a2;
      d += 4 * (dx - dy + b2);
    }
  }
  // The start value of the second region needs more than 64 bits for the largest radii.
  const __int128 start = static_cast<__int128>(b2) * ((2 * x + 1) * (2 * x + 1)) +
                         static_cast<__int128>(4 * a2) * ((y - 1) * (y - 1)) -
                         static_cast<__int128>(4 * a2) * b2;
  d = static_cast<int64_t>(start);
  while (y >= 0) {
    pen.Four(static_cast<int>(x), static_cast<int>(y));
    --y;
    dy -= 2 * a2;
    if (d > 0) {
      d += 4 * (a2 - dy);
    } else {
      ++x;
      dx += 2 * b2;
      d += 4 * (dx - dy + a2);
    }
  }
}

void DrawCurve(Gfx& gfx, int x, int y, int start_deg, int end_deg, int rx, int ry) {
  if (!gfx.active || rx < 0 || ry < 0) return;
  gfx_internal::WriteGuard guard(gfx);
  CurvePen pen{gfx,
               gfx_internal::CurrentClip(gfx),
               gfx_internal::ScreenX(gfx, x),
               gfx_internal::ScreenY(gfx, y),
               rx,
               ry,
               AngleRange::Of(start_deg, end_deg),
               static_cast<uint8_t>(static_cast<uint8_t>(gfx.color) & gfx_internal::kColorMask)};
  pen.slack_deg = 0.75 / std::max({rx, ry, 1}) * 180.0 / kPi;
  // A curve wholly outside the clip rectangle draws nothing.
  if (pen.cx + rx < pen.clip.x1 || pen.cx - rx > pen.clip.x2 || pen.cy + ry < pen.clip.y1 ||
      pen.cy - ry > pen.clip.y2) {
    return;
  }
  if (rx == ry) {
    MidpointCircle(pen, rx);
  } else if (rx == 0 || ry == 0) {
    for (int i = -rx; i <= rx; ++i) pen.Point(i, 0);
    for (int j = -ry; j <= ry; ++j) pen.Point(0, j);
  } else {
    MidpointEllipse(pen, rx, ry);
  }
}

int VerticalRadius(const Gfx& gfx, int r) {
  return static_cast<int>(int64_t{r} * gfx.aspect / 10000);
}

}  // namespace

void GfxCircle(Gfx& gfx, int16_t x, int16_t y, int16_t radius) {
  DrawCurve(gfx, x, y, 0, 360, radius, VerticalRadius(gfx, radius));
}

void GfxArc(Gfx& gfx, int16_t x, int16_t y, int16_t start_deg, int16_t end_deg, int16_t radius) {
  DrawCurve(gfx, x, y, start_deg, end_deg, radius, VerticalRadius(gfx, radius));
}

void GfxEllipse(Gfx& gfx, int16_t x, int16_t y, int16_t start_deg, int16_t end_deg, int16_t rx,
                int16_t ry) {
  DrawCurve(gfx, x, y, start_deg, end_deg, rx, ry);
}

}  // namespace ansiscope
