/*
 * Handles the graphics mode state: start-up, the result code, closing, and the host's copy of the
 * framebuffer.
 */
#include "platform/gfx.h"

#include "platform/console.h"

namespace ansiscope {

namespace {
constexpr int16_t kGrNotDetected = -2;
constexpr int16_t kGrError = -1;
}  // namespace

void GfxStartup(Gfx& gfx) {
  gfx.active = false;
  gfx.result = 0;
}

int GfxRegisterDriver(Gfx& gfx) {
  (void)gfx;
  return 0;
}

void GfxInit(Gfx& gfx) {
  // No drawing yet: every adapter is reported as not detected.
  gfx.result = kGrNotDetected;
}

// Reading the code clears it, so a second call returns 0.
int GfxResult(Gfx& gfx) {
  int result = gfx.result;
  gfx.result = 0;
  return result;
}

void GfxClose(Gfx& gfx) {
  if (!gfx.active) {
    gfx.result = kGrError;
    return;
  }
  gfx.active = false;
  if (gfx.console) ConResetTextMode(*gfx.console);
}

bool GfxCopyFramebuffer(Gfx& gfx, std::vector<uint8_t>& out, int* width, int* height) {
  // Deferred, so that the mutex is taken only for a shared Gfx and still released on both returns.
  std::unique_lock<std::mutex> lock(gfx.mutex, std::defer_lock);
  if (gfx.shared) lock.lock();
  if (!gfx.active) return false;
  out = gfx.pixels;
  *width = gfx.width;
  *height = gfx.height;
  return true;
}

}  // namespace ansiscope
