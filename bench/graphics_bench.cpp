// The graphics library in process, without the file parsing around it: flood fills of the
// whole screen, 1,000,000 random pixels (unshared and with the host lock) and 10,000 circles.
#include <chrono>
#include <cstdio>
#include <memory>

#include "graphics/graphics.h"
#include "pc/gfx.h"

using namespace ansiscope;

namespace {

// Opens a new graphics state for each adapter and runs the fills, the pixels and the circles on it
// in turn, so each load draws over what the one before left. The random pixels run twice with just
// the shared flag changed, and the ratio of the two times shows what locking costs. SecondsOf
// reads the clock when it is called, so it has to come straight after the work it measures.
double SecondsOf(const std::chrono::steady_clock::time_point& start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The adapter is set before GfxStartup and GfxInit so that both run with it in place. The caller
// owns the result.
std::unique_ptr<Gfx> Open(Adapter adapter) {
  auto gfx = std::make_unique<Gfx>();
  gfx->adapter = adapter;
  GfxStartup(*gfx);
  GfxInit(*gfx);
  return gfx;
}

double RandomPixels(Gfx& gfx, int count) {
  // A new state for each call: the locked run does not carry on from where the unshared run left
  // its generator.
  GraphicsState g;
  const auto max_x = static_cast<uint16_t>(GfxMaxX(gfx));
  const auto max_y = static_cast<uint16_t>(GfxMaxY(gfx));
  const auto max_color = static_cast<uint16_t>(GfxMaxColor(gfx));
  const auto start = std::chrono::steady_clock::now();
  // The limits were read before the clock started, but the three RandomBelow draws for each pixel
  // are part of the measured time.
  for (int i = 0; i < count; ++i) {
    const auto x = static_cast<int16_t>(RandomBelow(g, max_x));
    const auto y = static_cast<int16_t>(RandomBelow(g, max_y));
    GfxPutPixel(gfx, x, y, static_cast<int16_t>(RandomBelow(g, max_color)));
  }
  return SecondsOf(start);
}

}  // namespace

int main() {
  for (Adapter adapter : {Adapter::kVga, Adapter::kEga}) {
    auto gfx = Open(adapter);
    const int pixels = gfx->width * gfx->height;
    std::printf("%s %dx%d\n", adapter == Adapter::kVga ? "vga" : "ega", gfx->width, gfx->height);

    constexpr int kFills = 200;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kFills; ++i) {
      // Colours run from 1 to 14 and start again (i = 13 gives 14, i = 14 gives 1), so each fill
      // changes the colour of the one before and none uses the 15 passed to GfxFloodFill.
      GfxSetFillStyle(*gfx, kFillSolid, static_cast<int16_t>(1 + i % 14));
      GfxFloodFill(*gfx, 320, 100, 15);
    }
    const double fill_s = SecondsOf(start) / kFills;
    std::printf("  flood fill, whole screen: %.3f ms per fill, %.2f ns per pixel\n", fill_s * 1e3,
                fill_s * 1e9 / pixels);

    constexpr int kPixels = 1000000;
    const double unshared_s = RandomPixels(*gfx, kPixels);
    // Set for the second pixel run alone; it is cleared again before the circles, which are timed
    // without the lock.
    gfx->shared = true;
    const double shared_s = RandomPixels(*gfx, kPixels);
    gfx->shared = false;
    std::printf(
        "  1,000,000 random pixels: %.1f ms (%.1f ns each); with the host lock %.1f ms (%.2fx)\n",
        unshared_s * 1e3, unshared_s * 1e9 / kPixels, shared_s * 1e3, shared_s / unshared_s);

    constexpr int kCircles = 10000;
    uint32_t seed = 1;
    auto next = [&seed](uint32_t n) {
      // The seed starts from 1 for each adapter, so both get the same sequence of numbers. The
      // result is below n, and with n at most 640 it fits an int16_t.
      seed = seed * 1103515245u + 12345u;
      return static_cast<int16_t>((seed >> 16) % n);
    };
    start = std::chrono::steady_clock::now();
    for (int i = 0; i < kCircles; ++i) {
      GfxSetColor(*gfx, static_cast<int16_t>(i % 16));
      GfxCircle(*gfx, next(640), next(480), static_cast<int16_t>(1 + next(239)));
    }
    const double circles_s = SecondsOf(start);
    std::printf("  10,000 circles, radii 1 to 239: %.1f ms (%.2f us each)\n", circles_s * 1e3,
                circles_s * 1e6 / kCircles);
  }
  return 0;
}
