#include "graphics/graphics.h"

#include <new>

#include "driver/machine.h"

namespace ansiscope {

namespace {

int16_t P(const InterpreterState& st, int n) {
  return Slot(st, n);
}

void SetDrawingColor(Machine& m) {
  int16_t color = P(m.interp, 1);
  // Only values above the maximum fall back to 1; zero and negative ones go through unchanged.
  if (color > GfxMaxColor(m.gfx)) color = 1;
  GfxSetColor(m.gfx, color);
  GfxSetFillStyle(m.gfx, GfxGetFillSettings(m.gfx).pattern, color);
}

void RandomPixels(Machine& m) {
  const int16_t count = P(m.interp, 1);
  const int16_t color = P(m.interp, 2);
  GraphicsState& g = m.graphics;
  const uint16_t max_x = static_cast<uint16_t>(GfxMaxX(m.gfx));
  const uint16_t max_y = static_cast<uint16_t>(GfxMaxY(m.gfx));
  const uint16_t max_color = static_cast<uint16_t>(GfxMaxColor(m.gfx));
  // A zero or negative count draws nothing. Each pixel takes x, then y, then a colour only when
  // slot 2 is 0, so reordering these calls changes the picture a given seed produces.
  for (int i = 0; i < count; ++i) {
    const int16_t x = static_cast<int16_t>(RandomBelow(g, max_x));
    const int16_t y = static_cast<int16_t>(RandomBelow(g, max_y));
    const int16_t c = color != 0 ? color : static_cast<int16_t>(RandomBelow(g, max_color));
    GfxPutPixel(m.gfx, x, y, c);
  }
}

// A new buffer of exactly the library's size; the one it replaces is released.
void SaveImage(Machine& m) {
  InterpreterState& st = m.interp;
  const int16_t x1 = P(st, 1), y1 = P(st, 2), x2 = P(st, 3), y2 = P(st, 4);
  const uint32_t size = GfxImageSize(m.gfx, x1, y1, x2, y2);
  if (size == 0) {
    // Too large for the layout: nothing can be captured, so no image is held.
    st.SavedImage.reset();
    st.SavedImageSize = 0;
    return;
  }
  const bool refused = m.graphics.refuse_allocation && m.graphics.refuse_allocation(size);
  uint8_t* buffer = refused ? nullptr : new (std::nothrow) uint8_t[size]();
  if (buffer == nullptr) RunError(m.runtime, 203, ErrorSite::kSaveImageHeap);
  st.SavedImage.reset(buffer);
  st.SavedImageSize = size;
  GfxGetImage(m.gfx, x1, y1, x2, y2, st.SavedImage.get(), size);
}

}  // namespace

void EnterGraphics(Machine& m) {
  InterpreterState& st = m.interp;
  if (GfxRegisterDriver(m.gfx) < 0) st.GraphicsActive = false;
  GfxInit(m.gfx);
  // Read after GfxInit, so this result settles the flag whatever registration returned.
  st.GraphicsActive = GfxResult(m.gfx) == 0;
}

bool RunGraphicsCommand(Machine& m, uint8_t c) {
  InterpreterState& st = m.interp;
  Gfx& gfx = m.gfx;
  switch (c) {
    case 'm':
      SetDrawingColor(m);
      return true;
    case 'C':
      GfxClearViewport(gfx);
      return true;
    case 'E':
      GfxEllipse(gfx, P(st, 1), P(st, 2), P(st, 3), P(st, 4), P(st, 5), P(st, 6));
      return true;
    case 'O':
      GfxCircle(gfx, P(st, 1), P(st, 2), P(st, 3));
      return true;
    case 'A':
      GfxArc(gfx, P(st, 1), P(st, 2), P(st, 3), P(st, 4), P(st, 5));
      return true;
    case 'L':
      GfxLine(gfx, P(st, 1), P(st, 2), P(st, 3), P(st, 4));
      return true;
    case 'R':
      GfxRectangle(gfx, P(st, 1), P(st, 2), P(st, 3), P(st, 4));
      return true;
    case 'B':
      GfxBar3D(gfx, P(st, 1), P(st, 2), P(st, 3), P(st, 4), P(st, 5), P(st, 6) != 0);
      return true;
    case 'F':
      GfxFloodFill(gfx, P(st, 1), P(st, 2), P(st, 3));
      return true;
    case 'p':
      GfxPutPixel(gfx, P(st, 1), P(st, 2), P(st, 3));
      return true;
    case 'r':
      RandomPixels(m);
      return true;
    case 'V':
      GfxSetViewport(gfx, P(st, 1), P(st, 2), P(st, 3), P(st, 4), P(st, 6) == 0);
      return true;
    case 'S':
      SaveImage(m);
      return true;
    case 'I':
      // With no image held nothing is drawn, yet the letter still counts as a command.
      if (st.SavedImage) {
        GfxPutImage(gfx, P(st, 1), P(st, 2), st.SavedImage.get(), st.SavedImageSize, P(st, 3));
      }
      return true;
    case 'P':
      // The slot is reinterpreted as unsigned, so -1 asks for 65535.
      ConDelay(m.console, static_cast<uint16_t>(P(st, 1)));
      return true;
    default:
      return false;
  }
}

// Steps a linear congruential generator modulo 2^32 and reduces its high word to 0..n-1. From seed
// 1 the next seed is 134775814, whose high word is 2056, so n = 320 gives 136. The seed advances
// even when n is 0, which keeps the sequence in step.
uint16_t RandomBelow(GraphicsState& g, uint16_t n) {
  g.RandomSeed = g.RandomSeed * 134775813u + 1u;
  if (n == 0) return 0;
  return static_cast<uint16_t>((g.RandomSeed >> 16) % n);
}

}  // namespace ansiscope
