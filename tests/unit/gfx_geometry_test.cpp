// The graphics library checked by property: curves lie on their true shape and are
// symmetric, lines reach their end points, the flood fill matches a plain reference fill,
// images survive a round trip, and nothing lands outside the viewport while clipping.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <memory>
#include <random>
#include <set>
#include <thread>
#include <utility>

#include "pc/gfx.h"

namespace ansiscope {
namespace {

using Point = std::pair<int, int>;

// The adapter has to be set before GfxInit, which picks the screen by it: 640 by 480 for kVga, 640
// by 350 for kEga. The object lives on the heap and belongs to the caller. Reading the result also
// resets it, so tests start with 0.
std::unique_ptr<Gfx> OpenGfx(Adapter adapter = Adapter::kVga) {
  auto gfx = std::make_unique<Gfx>();
  gfx->adapter = adapter;
  GfxStartup(*gfx);
  GfxInit(*gfx);
  EXPECT_EQ(GfxResult(*gfx), 0);
  return gfx;
}

// Takes screen coordinates, not viewport ones, and does not check them; callers must stay inside
// the picture.
uint8_t At(const Gfx& gfx, int x, int y) {
  return gfx.pixels[y * gfx.width + x];
}

// Lit pixels relative to (cx, cy).
std::set<Point> LitAround(const Gfx& gfx, int cx, int cy) {
  // The whole screen is searched, so a stray pixel far from the shape ends up in the set as well.
  // Colour 0 counts as unlit.
  std::set<Point> lit;
  for (int y = 0; y < gfx.height; ++y) {
    for (int x = 0; x < gfx.width; ++x) {
      if (At(gfx, x, y) != 0) lit.insert({x - cx, y - cy});
    }
  }
  return lit;
}

// Distance of (dx, dy) from the ellipse with radii rx, ry, to first order.
double EllipseDistance(int dx, int dy, int rx, int ry) {
  if (rx == ry) return std::abs(std::hypot(dx, dy) - rx);
  // f is 0 on the curve, and dividing it by the length of its gradient turns it into pixels. For
  // radii 40 and 10, the point (42, 0) gives f = 0.1025 and a gradient of 0.0525, so about 1.95
  // for a true distance of 2.
  const double f = double(dx) * dx / (double(rx) * rx) + double(dy) * dy / (double(ry) * ry) - 1;
  const double gx = 2.0 * dx / (double(rx) * rx), gy = 2.0 * dy / (double(ry) * ry);
  const double g = std::hypot(gx, gy);
  // The gradient vanishes only at the centre, where the quotient would divide by zero.
  return g == 0 ? 0 : std::abs(f) / g;
}

void ExpectOnEllipse(const std::set<Point>& lit, int rx, int ry) {
  // The assertion leaves only this helper, not the calling test; it stops the checks below from
  // running on an empty set.
  ASSERT_FALSE(lit.empty());
  int max_dx = 0, max_dy = 0;
  for (auto [dx, dy] : lit) {
    EXPECT_LE(EllipseDistance(dx, dy, rx, ry), 1.0) << dx << "," << dy;
    // Mirroring is exact, pixel for pixel, while the distance to the curve may be up to one pixel.
    EXPECT_TRUE(lit.count({-dx, dy}) && lit.count({dx, -dy})) << "unmirrored " << dx << "," << dy;
    max_dx = std::max(max_dx, std::abs(dx));
    max_dy = std::max(max_dy, std::abs(dy));
  }
  // The outermost pixels must be exactly at the radii; the tolerance above would accept a curve
  // one pixel too small.
  EXPECT_EQ(max_dx, rx);
  EXPECT_EQ(max_dy, ry);
  // No gaps: every direction has a pixel close to the true curve point.
  for (int deg = 0; deg < 360; deg += 3) {
    const double t = deg * M_PI / 180;
    // The sine is negated because y grows downward on the screen.
    const double px = rx * std::cos(t), py = -ry * std::sin(t);
    double best = 1e9;
    for (auto [dx, dy] : lit) best = std::min(best, std::hypot(dx - px, dy - py));
    EXPECT_LE(best, 1.5) << "gap near " << deg << " degrees";
  }
}

TEST(GfxCircle, LiesOnTheCircleAndIsSymmetric) {
  // With its centre at row 240, radius 239 reaches from row 1 to row 479, so the largest circle is
  // still complete.
  for (int r : {0, 1, 2, 5, 17, 50, 120, 239}) {
    SCOPED_TRACE(r);
    auto gfx = OpenGfx();
    GfxCircle(*gfx, 320, 240, r);
    const std::set<Point> lit = LitAround(*gfx, 320, 240);
    if (r == 0) {
      EXPECT_EQ(lit, (std::set<Point>{{0, 0}}));
      continue;
    }
    ExpectOnEllipse(lit, r, r);
    // Swapping dx and dy is a valid check here because both radii are equal on this screen; an
    // ellipse would fail it.
    for (auto [dx, dy] : lit) EXPECT_TRUE(lit.count({dy, dx})) << "not diagonal-symmetric";
  }
}

TEST(GfxCircle, EgaTakesTheAspectOnTheVerticalRadius) {
  auto gfx = OpenGfx(Adapter::kEga);
  EXPECT_EQ(GfxMaxX(*gfx), 639);
  EXPECT_EQ(GfxMaxY(*gfx), 349);
  EXPECT_EQ(gfx->pixels.size(), 640u * 350u);
  GfxCircle(*gfx, 320, 175, 100);
  // The product is 77.5 and the fraction is dropped, so the vertical radius is 77.
  ExpectOnEllipse(LitAround(*gfx, 320, 175), 100, 77);  // 100 * 7750 / 10000
}

TEST(GfxEllipse, FullEllipsesLieOnTheirCurve) {
  // The list holds flat, tall and tiny shapes. The last, around (320, 240), spans columns 1 to 639
  // and rows 1 to 479.
  const std::pair<int, int> radii[] = {{40, 10}, {10, 40}, {200, 150}, {1, 3}, {319, 239}};
  for (auto [rx, ry] : radii) {
    SCOPED_TRACE(testing::Message() << rx << "x" << ry);
    auto gfx = OpenGfx();
    GfxEllipse(*gfx, 320, 240, 0, 360, rx, ry);
    ExpectOnEllipse(LitAround(*gfx, 320, 240), rx, ry);
  }
}

TEST(GfxEllipse, DegenerateRadiiDrawLines) {
  auto gfx = OpenGfx();
  GfxEllipse(*gfx, 100, 100, 0, 360, 0, 5);
  GfxEllipse(*gfx, 300, 100, 0, 360, 7, 0);
  // With (0, 0) as the centre the set holds plain screen coordinates.
  std::set<Point> lit = LitAround(*gfx, 0, 0);
  std::set<Point> expected;
  // A zero radius collapses the ellipse to a line through the centre: 2 * 5 + 1 = 11 pixels down
  // here and 2 * 7 + 1 = 15 across below.
  for (int j = -5; j <= 5; ++j) expected.insert({100, 100 + j});
  for (int i = -7; i <= 7; ++i) expected.insert({300 + i, 100});
  EXPECT_EQ(lit, expected);
}

TEST(GfxArc, QuartersMakeTheWholeCircleAndStayInTheirQuadrant) {
  auto full = OpenGfx();
  GfxCircle(*full, 320, 240, 90);
  const std::set<Point> circle = LitAround(*full, 320, 240);
  std::set<Point> joined;
  // Neighbouring quarters share an end angle and may both draw the pixel there; the set merges the
  // two.
  const int quarters[][2] = {{0, 90}, {90, 180}, {180, 270}, {270, 360}};
  for (auto [from, to] : quarters) {
    auto gfx = OpenGfx();
    GfxArc(*gfx, 320, 240, from, to, 90);
    for (auto [dx, dy] : LitAround(*gfx, 320, 240)) {
      joined.insert({dx, dy});
      // Counter-clockwise from 3 o'clock with y down: 0-90 is up and right.
      const double deg = std::fmod(std::atan2(-dy, dx) * 180 / M_PI + 360, 360);
      // Near 3 o'clock a pixel may come out as 359.5 or as 0.5. Both quarters that touch this
      // point accept either value, as a plain range test would refuse one of them.
      const bool near_zero = deg <= 1 || deg >= 359;
      const bool inside =
          (deg >= from - 1 && deg <= to + 1) || (near_zero && (from == 0 || to == 360));
      EXPECT_TRUE(inside) << from << "-" << to << " has " << dx << "," << dy << " at " << deg;
    }
  }
  // Equality works both ways: the quarters leave out no pixel of the circle and add none to it.
  EXPECT_EQ(joined, circle);
}

TEST(GfxArc, AngleForms) {
  // Each case: start, end, and a probe angle that must be drawn or not.
  struct Case {
    int start, end, probe;
    bool drawn;
  } cases[] = {
      {270, 90, 0, true},     // wraps through 3 o'clock
      {270, 90, 180, false},  //
      {-90, 90, 0, true},     // negative angles count from 3 o'clock too
      {-90, 90, 180, false},  //
      {0, 720, 180, true},    // more than a turn is the whole circle
      {45, 45, 45, true},     // an empty span still marks its point
      {45, 45, 225, false},   //
      {450, 540, 135, true},  // angles above a turn wrap
  };
  for (const Case& c : cases) {
    auto gfx = OpenGfx();
    GfxArc(*gfx, 320, 240, c.start, c.end, 100);
    const double t = c.probe * M_PI / 180;
    // The probe is the point at its angle on radius 100; y is subtracted since angles run
    // counter-clockwise and rows count downward.
    const int x = 320 + static_cast<int>(std::lround(100 * std::cos(t)));
    const int y = 240 - static_cast<int>(std::lround(100 * std::sin(t)));
    bool near = false;
    for (int dy = -1; dy <= 1; ++dy) {
      // One pixel of slack on each side, because the arc's own rounding may differ from lround
      // here.
      for (int dx = -1; dx <= 1; ++dx) near = near || At(*gfx, x + dx, y + dy) != 0;
    }
    EXPECT_EQ(near, c.drawn) << c.start << ".." << c.end << " probe " << c.probe;
  }
}

TEST(GfxLine, HitsBothEndPointsWithOnePixelPerStep) {
  // The fixed seed gives the same lines in each run, so a failure can be repeated.
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> xs(0, 639), ys(0, 479);
  std::vector<std::array<int, 4>> lines = {
      {0, 0, 639, 479}, {639, 0, 0, 479}, {10, 10, 10, 10}, {5, 200, 600, 200}, {300, 5, 300, 470}};
  for (int i = 0; i < 40; ++i) lines.push_back({xs(rng), ys(rng), xs(rng), ys(rng)});
  for (auto [x1, y1, x2, y2] : lines) {
    SCOPED_TRACE(testing::Message() << x1 << "," << y1 << " " << x2 << "," << y2);
    auto gfx = OpenGfx();
    GfxLine(*gfx, x1, y1, x2, y2);
    // 15 is the drawing colour that GfxInit leaves behind.
    EXPECT_EQ(At(*gfx, x1, y1), 15);
    EXPECT_EQ(At(*gfx, x2, y2), 15);
    const std::set<Point> lit = LitAround(*gfx, 0, 0);
    // One pixel for each step along the longer axis, plus the start: from (0, 0) to (639, 479)
    // that is 640. A line from a point to itself lights one.
    EXPECT_EQ(lit.size(), static_cast<size_t>(std::max(std::abs(x2 - x1), std::abs(y2 - y1)) + 1));
    const double len = std::hypot(x2 - x1, y2 - y1);
    for (auto [x, y] : lit) {
      // The cross product divided by the length is the distance to the ideal line. A single point
      // has length 0 and is left out of the division.
      const double dist =
          len == 0 ? 0 : std::abs(double(x2 - x1) * (y1 - y) - double(x1 - x) * (y2 - y1)) / len;
      EXPECT_LE(dist, 0.75) << x << "," << y;
    }
  }
}

// The plain reference: breadth-first over four neighbours inside the clip rectangle.
std::vector<uint8_t> ReferenceFill(const Gfx& gfx, int sx, int sy, uint8_t border, int x1, int y1,
                                   int x2, int y2, uint8_t color) {
  // The fill is written to a copy, while the border test keeps reading the untouched picture. So a
  // fill colour equal to the border cannot stop the search halfway.
  std::vector<uint8_t> out = gfx.pixels;
  std::vector<bool> seen(out.size());
  std::deque<Point> todo;
  if (gfx.pixels[sy * gfx.width + sx] == border) return out;
  todo.push_back({sx, sy});
  // Pixels are marked when they are queued, not when they are taken out, so none enters the queue
  // twice. The marks also end the search where the fill colour was there before.
  seen[sy * gfx.width + sx] = true;
  while (!todo.empty()) {
    auto [x, y] = todo.front();
    todo.pop_front();
    out[y * gfx.width + x] = color;
    // There are no diagonal neighbours, so a border whose pixels touch only at their corners still
    // holds the fill.
    const Point next[] = {{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}};
    for (auto [nx, ny] : next) {
      if (nx < x1 || nx > x2 || ny < y1 || ny > y2) continue;
      const int i = ny * gfx.width + nx;
      if (seen[i] || gfx.pixels[i] == border) continue;
      seen[i] = true;
      todo.push_back({nx, ny});
    }
  }
  return out;
}

TEST(GfxFloodFill, MatchesTheReferenceFill) {
  struct Case {
    int vx1, vy1, vx2, vy2;  // viewport, clipping on
    // The second case fills with the scribble's colour 2 and the fourth with 5, the border colour
    // itself.
    int fill_color;          // equal to a colour already inside in some cases
  } cases[] = {
      {0, 0, 639, 479, 4}, {0, 0, 639, 479, 2}, {100, 50, 500, 400, 9}, {0, 0, 639, 479, 5}};
  std::mt19937 rng(11);
  for (const Case& c : cases) {
    auto gfx = OpenGfx();
    // A scribble of borders (colour 5) and other colours (2) on the screen.
    std::uniform_int_distribution<int> xs(-50, 690), ys(-50, 530), rs(5, 120);
    for (int i = 0; i < 60; ++i) {
      GfxSetColor(*gfx, i % 3 == 0 ? 2 : 5);
      if (i % 2) {
        GfxLine(*gfx, xs(rng), ys(rng), xs(rng), ys(rng));
      } else {
        GfxCircle(*gfx, xs(rng), ys(rng), rs(rng));
      }
    }
    // Set only after the scribble, so shapes also cross the viewport's edges and lie outside it,
    // where the fill must change nothing.
    GfxSetViewport(*gfx, c.vx1, c.vy1, c.vx2, c.vy2, true);
    GfxSetFillStyle(*gfx, kFillSolid, c.fill_color);
    // The five fills build on one another, so the reference is computed afresh from the current
    // picture each time.
    for (int seed = 0; seed < 5; ++seed) {
      const int sx = std::uniform_int_distribution<int>(c.vx1, c.vx2)(rng);
      const int sy = std::uniform_int_distribution<int>(c.vy1, c.vy2)(rng);
      std::vector<uint8_t> expected = ReferenceFill(*gfx, sx, sy, 5, c.vx1, c.vy1, c.vx2, c.vy2,
                                                    static_cast<uint8_t>(c.fill_color));
      // The library takes the seed relative to the viewport, whereas the reference works in screen
      // coordinates.
      GfxFloodFill(*gfx, sx - c.vx1, sy - c.vy1, 5);
      ASSERT_TRUE(expected == gfx->pixels) << "seed " << sx << "," << sy;
    }
  }
}

TEST(GfxFloodFill, SeedOnBorderOrOutsideDoesNothing) {
  auto gfx = OpenGfx();
  GfxRectangle(*gfx, 10, 10, 50, 50);
  const std::vector<uint8_t> before = gfx->pixels;
  GfxSetFillStyle(*gfx, kFillSolid, 3);
  GfxFloodFill(*gfx, 10, 30, 15);   // on the border
  GfxFloodFill(*gfx, -1, 30, 15);   // outside the viewport
  GfxFloodFill(*gfx, 700, 30, 15);  //
  EXPECT_TRUE(before == gfx->pixels);
  // The same style and border with a seed inside do fill, which shows that the calls above were
  // refused because of their seeds.
  GfxFloodFill(*gfx, 30, 30, 15);
  EXPECT_EQ(At(*gfx, 30, 30), 3);
  EXPECT_EQ(At(*gfx, 11, 11), 3);
  EXPECT_EQ(At(*gfx, 9, 9), 0);  // outside the border stays
}

// Paints every pixel in colour 3, then runs an operation; pixels outside the clip
// rectangle must keep colour 3.
TEST(GfxClip, NothingLandsOutsideTheViewportWhileClipping) {
  // The limits of 16 bits, where sums and differences of coordinates could overflow, mixed with
  // values in and around the viewport.
  const int16_t extremes[] = {-32768, -1000, -1, 0, 1, 50, 300, 639, 700, 32767};
  std::mt19937 rng(3);
  auto pick = [&] { return extremes[rng() % std::size(extremes)]; };
  auto gfx = OpenGfx();
  std::vector<uint8_t> image(8192);
  // 61 by 61 pixels take 4 + 31 * 61 = 1895 bytes, so the buffer is large enough.
  GfxGetImage(*gfx, 0, 0, 60, 60, image.data(), image.size());
  for (int round = 0; round < 300; ++round) {
    // The viewport is opened to the full screen first, as the repaint in colour 3 would otherwise
    // be clipped to the small one of the previous round.
    GfxSetViewport(*gfx, 0, 0, 639, 479, true);
    GfxSetFillStyle(*gfx, kFillSolid, 3);
    GfxBar(*gfx, 0, 0, 639, 479);
    GfxSetViewport(*gfx, 200, 150, 400, 300, true);
    GfxSetColor(*gfx, 12);
    // There are 12 patterns and 11 operations, numbers without a common factor, so each pairing
    // comes up within 132 rounds.
    GfxSetFillStyle(*gfx, static_cast<int16_t>(round % 12), 12);
    const int16_t a = pick(), b = pick(), c = pick(), d = pick(), e = pick(), f = pick();
    switch (round % 11) {
      case 0:
        GfxLine(*gfx, a, b, c, d);
        break;
      case 1:
        GfxRectangle(*gfx, a, b, c, d);
        break;
      case 2:
        // The remainder is taken before abs, which keeps the radius between 0 and 399 even for
        // -32768.
        GfxCircle(*gfx, a, b, static_cast<int16_t>(std::abs(c % 400)));
        break;
      case 3:
        GfxArc(*gfx, a, b, c, d, static_cast<int16_t>(std::abs(e % 400)));
        break;
      case 4:
        GfxEllipse(*gfx, a, b, c, d, static_cast<int16_t>(std::abs(e % 400)),
                   static_cast<int16_t>(std::abs(f % 400)));
        break;
      case 5:
        GfxBar3D(*gfx, a, b, c, d, e, f != 0);
        break;
      case 6:
        GfxFloodFill(*gfx, a % 300, b % 300, 0);
        break;
      case 7:
        GfxPutPixel(*gfx, a, b, 12);
        break;
      case 8:
        GfxPutImage(*gfx, a, b, image.data(), image.size(), static_cast<int16_t>(round % 5));
        break;
      case 9:
        GfxClearViewport(*gfx);
        break;
      case 10:
        GfxBar(*gfx, a, b, c, d);
        break;
    }
    // Holds the index of the first wrong pixel, or -1; the message turns it back into column and
    // row.
    int stray = -1;
    for (int i = 0; i < 640 * 480 && stray < 0; ++i) {
      const int x = i % 640, y = i / 640;
      const bool inside = x >= 200 && x <= 400 && y >= 150 && y <= 300;
      if (!inside && gfx->pixels[i] != 3) stray = i;
    }
    ASSERT_EQ(stray, -1) << "round " << round << " wrote " << stray % 640 << "," << stray / 640;
  }
}

TEST(GfxClip, WithoutClippingDrawingPassesTheViewportButStaysOnScreen) {
  auto gfx = OpenGfx();
  // With clipping off the viewport still moves the origin: y = 0 is drawn in screen row 100.
  GfxSetViewport(*gfx, 100, 100, 200, 200, false);
  GfxLine(*gfx, -200, 0, 32767, 0);  // from screen x -100 to far beyond the right edge
  for (int x = 0; x < 640; ++x) EXPECT_EQ(At(*gfx, x, 100), 15) << x;
  GfxCircle(*gfx, 0, 0, 1000);  // mostly off the screen
  GfxPutPixel(*gfx, -100, -100, 9);
  // -100 plus the viewport's 100 is 0, so the pixel lies in the corner of the screen, outside the
  // viewport.
  EXPECT_EQ(At(*gfx, 0, 0), 9);
  GfxPutPixel(*gfx, -101, 0, 9);  // beyond the left edge: nowhere
  EXPECT_EQ(gfx->pixels.size(), 640u * 480u);
}

// An image takes 4 header bytes plus, for each row, half its width rounded up, with both corners
// included. The size 65284 is still given and 65604 becomes 0. In the last case 32768 bytes times
// 65536 rows is 2^31, more than a signed 32-bit number holds.
TEST(GfxImage, SizeIsExactAndZeroAboveTheLimit) {
  auto gfx = OpenGfx();
  struct Case {
    int x1, y1, x2, y2;
    uint32_t size;
  } cases[] = {
      {0, 0, 0, 0, 5},             // one pixel: header and one byte
      {0, 0, 1, 0, 5},             // two pixels share a byte
      {0, 0, 2, 1, 8},             // 3 wide: 2 bytes a row
      {10, 10, 0, 0, 4 + 6 * 11},  // corners in any order
      {0, 0, 639, 203, 4 + 320 * 204},
      {0, 0, 639, 204, 0},  // 65604 bytes
      {0, 0, 639, 479, 0},
      {-32768, -32768, 32767, 32767, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GfxImageSize(*gfx, c.x1, c.y1, c.x2, c.y2), c.size)
        << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
  }
}

TEST(GfxImage, OperationsCombinePixelByPixel) {
  // Source colour 0b1010 onto each destination colour.
  struct Case {
    // Worked in bits for source 1010: XOR with 1100 gives 0110 = 6, OR with 0101 gives 1111 = 15,
    // AND with 1100 gives 1000 = 8, and the inverse is 0101 = 5. The operations 5 and -1 leave the
    // destination alone.
    int16_t op;
    uint8_t dst, expected;
  } cases[] = {{kImageCopy, 5, 10},   {kImageXor, 12, 6}, {kImageOr, 5, 15}, {kImageAnd, 12, 8},
               {kImageInverse, 3, 5}, {5, 3, 3},          {-1, 3, 3}};
  for (const Case& c : cases) {
    auto gfx = OpenGfx();
    GfxPutPixel(*gfx, 0, 0, 10);
    GfxPutPixel(*gfx, 1, 0, 10);
    GfxPutPixel(*gfx, 2, 0, 10);  // odd width: the last pixel is in a high nibble
    std::vector<uint8_t> image(GfxImageSize(*gfx, 0, 0, 2, 0));
    GfxGetImage(*gfx, 0, 0, 2, 0, image.data(), image.size());
    for (int x = 100; x < 103; ++x) GfxPutPixel(*gfx, x, 50, c.dst);
    GfxPutImage(*gfx, 100, 50, image.data(), image.size(), c.op);
    for (int x = 100; x < 103; ++x) EXPECT_EQ(At(*gfx, x, 50), c.expected) << "op " << c.op;
    // The last byte of the row has an unused half, which must not be drawn as a fourth pixel.
    EXPECT_EQ(At(*gfx, 103, 50), 0);
  }
}

TEST(GfxImage, RoundTripAndTwoXorsRestore) {
  auto gfx = OpenGfx();
  std::mt19937 rng(5);
  // C++ does not fix the order in which the three arguments are evaluated, so compilers may draw
  // different pictures. The test compares the picture only with itself.
  for (int i = 0; i < 5000; ++i) GfxPutPixel(*gfx, rng() % 640, rng() % 480, rng() % 16);
  GfxSetViewport(*gfx, 20, 30, 639, 479, true);  // images are viewport-relative too
  const uint32_t size = GfxImageSize(*gfx, 0, 0, 40, 30);
  std::vector<uint8_t> image(size);
  GfxGetImage(*gfx, 0, 0, 40, 30, image.data(), image.size());
  const std::vector<uint8_t> before = gfx->pixels;
  GfxPutImage(*gfx, 300, 200, image.data(), image.size(), kImageXor);
  EXPECT_FALSE(before == gfx->pixels);
  GfxPutImage(*gfx, 300, 200, image.data(), image.size(), kImageXor);
  EXPECT_TRUE(before == gfx->pixels);
  GfxPutImage(*gfx, 300, 200, image.data(), image.size(), kImageCopy);
  // Viewport offsets apply to both places: the copy starts at (20 + 300, 30 + 200) = (320, 230)
  // and its source at (20, 30).
  for (int y = 0; y <= 30; ++y) {
    for (int x = 0; x <= 40; ++x)
      ASSERT_EQ(At(*gfx, 320 + x, 230 + y), before[(30 + y) * 640 + 20 + x]);
  }
}

TEST(GfxImage, RefusesBuffersThatDoNotHoldTheImage) {
  auto gfx = OpenGfx();
  // 10 by 10 pixels need 4 + 5 * 10 = 54 bytes. The filling 0xAB shows whether the refused call
  // wrote anything.
  std::vector<uint8_t> image(GfxImageSize(*gfx, 0, 0, 9, 9), 0xAB);
  GfxGetImage(*gfx, 0, 0, 9, 9, image.data(), image.size() - 1);  // too small: untouched
  EXPECT_EQ(image[0], 0xAB);
  GfxGetImage(*gfx, 0, 0, 9, 9, image.data(), image.size());
  // 256 columns by 10 rows would need 4 + 128 * 10 = 1284 bytes, far more than the 54 at hand, so
  // the header has to be checked against the size.
  image[0] = 0xFF;  // the header now claims 256 columns
  const std::vector<uint8_t> before = gfx->pixels;
  GfxPutImage(*gfx, 0, 0, image.data(), image.size(), kImageCopy);
  // Three bytes do not even hold the header.
  GfxPutImage(*gfx, 0, 0, image.data(), 3, kImageCopy);
  EXPECT_TRUE(before == gfx->pixels);
}

TEST(GfxState, DefaultsAfterInit) {
  auto gfx = OpenGfx();
  EXPECT_TRUE(gfx->active);
  EXPECT_EQ(GfxMaxX(*gfx), 639);
  EXPECT_EQ(GfxMaxY(*gfx), 479);
  EXPECT_EQ(GfxMaxColor(*gfx), 15);
  EXPECT_EQ(gfx->color, 15);
  EXPECT_EQ(gfx->background, 0);
  EXPECT_EQ(GfxGetFillSettings(*gfx).pattern, kFillSolid);
  EXPECT_EQ(GfxGetFillSettings(*gfx).color, 15);
  EXPECT_EQ(gfx->viewport.x2, 639);
  EXPECT_EQ(gfx->viewport.y2, 479);
  EXPECT_TRUE(gfx->viewport.clip);
  for (uint8_t p : gfx->pixels) ASSERT_EQ(p, 0);
}

TEST(GfxState, RefusedSettingsKeepThePreviousOnes) {
  auto gfx = OpenGfx();
  GfxSetViewport(*gfx, 10, 20, 30, 40, false);
  // In turn: a negative left, a negative top, left beyond right, top beyond bottom, and a right
  // and a bottom edge one past the screen.
  const int16_t refused[][4] = {{-1, 0, 10, 10}, {0, -1, 10, 10}, {11, 0, 10, 10},
                                {0, 11, 10, 10}, {0, 0, 640, 10}, {0, 0, 10, 480}};
  // These calls ask for clipping while the viewport in force has it off, so a partly applied call
  // would show in the flag too.
  for (auto& v : refused) GfxSetViewport(*gfx, v[0], v[1], v[2], v[3], true);
  EXPECT_EQ(gfx->viewport.x1, 10);
  EXPECT_EQ(gfx->viewport.y2, 40);
  EXPECT_FALSE(gfx->viewport.clip);
  GfxSetFillStyle(*gfx, 12, 4);
  GfxSetFillStyle(*gfx, -1, 4);
  EXPECT_EQ(GfxGetFillSettings(*gfx).pattern, kFillSolid);
  EXPECT_EQ(GfxGetFillSettings(*gfx).color, 15);
  // 11 is the highest pattern accepted, directly below the refused 12.
  GfxSetFillStyle(*gfx, 11, 4);
  EXPECT_EQ(GfxGetFillSettings(*gfx).pattern, 11);
}

TEST(GfxState, ResultsOfInitAndClose) {
  Gfx gfx;
  gfx.adapter = Adapter::kNone;
  GfxStartup(gfx);
  GfxInit(gfx);
  EXPECT_FALSE(gfx.active);
  EXPECT_LT(GfxResult(gfx), 0);
  EXPECT_EQ(GfxResult(gfx), 0);  // reading resets it
  GfxClose(gfx);                 // outside graphics mode: only the result
  EXPECT_EQ(GfxResult(gfx), -1);
  // The same object is used again: a failed GfxInit does not prevent a later one, and GfxStartup
  // is not repeated.
  gfx.adapter = Adapter::kVga;
  GfxInit(gfx);
  EXPECT_EQ(GfxResult(gfx), 0);
  GfxPutPixel(gfx, 1, 1, 4);
  GfxClose(gfx);
  EXPECT_FALSE(gfx.active);
  EXPECT_EQ(GfxResult(gfx), 0);
  std::vector<uint8_t> copy;
  int w = 0, h = 0;
  EXPECT_FALSE(GfxCopyFramebuffer(gfx, copy, &w, &h));
  GfxPutPixel(gfx, 1, 1, 4);  // no graphics mode: nothing, and no crash
  GfxInit(gfx);
  // Index 641 is 1 * 640 + 1, the pixel set before GfxClose.
  EXPECT_EQ(gfx.pixels[641], 0);  // a fresh screen
}

TEST(GfxShared, ReaderThreadSeesWholeOperations) {
  auto gfx = OpenGfx();
  // Set before the reader thread starts, so both threads see it from the beginning.
  gfx->shared = true;
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  std::thread reader([&] {
    std::vector<uint8_t> copy;
    int w = 0, h = 0;
    while (!stop) {
      // A copy that is refused is simply tried again and does not count as torn.
      if (!GfxCopyFramebuffer(*gfx, copy, &w, &h)) continue;
      // Each bar fills the whole screen in one colour: a copy never mixes two.
      for (uint8_t p : copy) {
        if (p != copy[0]) {
          ++torn;
          break;
        }
      }
    }
  });
  const uint64_t start = GfxVersion(*gfx);
  for (int i = 0; i < 200; ++i) {
    // Consecutive bars differ in colour, so a copy taken in the middle of one would contain two
    // colours.
    GfxSetFillStyle(*gfx, kFillSolid, static_cast<int16_t>(i % 16));
    GfxBar(*gfx, 0, 0, 639, 479);
  }
  stop = true;
  reader.join();
  EXPECT_EQ(torn, 0);
  // Each of the 200 bars raises the version by exactly one, however many pixels it writes.
  EXPECT_EQ(GfxVersion(*gfx), start + 200);  // the fill settings alone change no picture
  // Colour and viewport affect only later drawing, so the version must stand still until the pixel
  // below is put.
  GfxSetColor(*gfx, 3);
  GfxSetViewport(*gfx, 1, 1, 5, 5, true);
  EXPECT_EQ(GfxVersion(*gfx), start + 200);
  GfxPutPixel(*gfx, 0, 0, 3);
  EXPECT_EQ(GfxVersion(*gfx), start + 201);
}

}  // namespace
}  // namespace ansiscope
