// The 16-colour graphics library: adapter detection, graphics mode and its drawing
// operations on an emulated EGA/VGA framebuffer.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

namespace ansiscope {

struct Console;

enum class Adapter { kVga, kEga, kNone };

struct Gfx {
  Adapter adapter = Adapter::kVga;  // what detection finds
  Console* console = nullptr;       // the text mode that graphics mode replaces
  bool active = false;              // in graphics mode
  int16_t result = 0;

  // The framebuffer: one colour number (0 to 15) per pixel, row-major.
  int width = 640;
  int height = 480;
  std::vector<uint8_t> pixels;
  // Set by hosts that read the framebuffer from another thread.
  bool shared = false;
  std::mutex mutex;
  uint64_t version = 0;
};

// The library's start-up: defaults only.
void GfxStartup(Gfx& gfx);
int GfxRegisterDriver(Gfx& gfx);
void GfxInit(Gfx& gfx);
int GfxResult(Gfx& gfx);
void GfxClose(Gfx& gfx);

// Host side: a consistent copy of the framebuffer (width x height colour numbers) and
// its size; false when graphics mode is not on.
bool GfxCopyFramebuffer(Gfx& gfx, std::vector<uint8_t>& out, int* width, int* height);

}  // namespace ansiscope
