// The 16-colour graphics library: adapter detection, graphics mode and its drawing
// operations on an emulated EGA/VGA framebuffer.
#pragma once

#include <cstdint>

namespace ansiscope {

struct Console;

enum class Adapter { kVga, kEga, kNone };

struct Gfx {
  Adapter adapter = Adapter::kVga;  // what detection finds
  Console* console = nullptr;       // the text mode that graphics mode replaces
  bool active = false;              // in graphics mode
  int16_t result = 0;
};

// The library's start-up: defaults only.
void GfxStartup(Gfx& gfx);
int GfxRegisterDriver(Gfx& gfx);
void GfxInit(Gfx& gfx);
int GfxResult(Gfx& gfx);
void GfxClose(Gfx& gfx);

}  // namespace ansiscope
