#include "graphics/graphics.h"

#include "machine.h"

namespace ansiscope {

void EnterGraphics(Machine& m) {
  InterpreterState& st = m.interp;
  if (GfxRegisterDriver(m.gfx) < 0) st.GraphicsActive = false;
  GfxInit(m.gfx);
  st.GraphicsActive = GfxResult(m.gfx) == 0;
}

bool RunGraphicsCommand(Machine& m, uint8_t c) {
  (void)m;
  (void)c;
  return false;
}

uint16_t RandomBelow(GraphicsState& g, uint16_t n) {
  g.RandomSeed = g.RandomSeed * 134775813u + 1u;
  if (n == 0) return 0;
  return static_cast<uint16_t>((g.RandomSeed >> 16) % n);
}

}  // namespace ansiscope
