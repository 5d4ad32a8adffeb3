// The 16-colour graphics library: adapter detection, graphics mode and its drawing
// operations on an emulated EGA/VGA framebuffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace ansiscope {

struct Console;

enum class Adapter { kVga, kEga, kNone };

// Results the library reports through GfxResult.
inline constexpr int16_t kGfxOk = 0;
inline constexpr int16_t kGfxNotInGraphicsMode = -1;  // not in graphics mode
inline constexpr int16_t kGfxNoAdapter = -2;          // no adapter the driver can drive
inline constexpr int16_t kGfxRefused = -3;            // a refused argument

// Fill patterns: 0 fills with the background colour, 1 is solid; 2 to 11 are hatchings.
inline constexpr int16_t kFillBackground = 0;
inline constexpr int16_t kFillSolid = 1;
inline constexpr int16_t kLastFillStyle = 11;

// Saved images: a 4-byte header (width - 1, height - 1, little-endian 16-bit words), then
// the rows top to bottom, two pixels per byte (the left one in the high nibble).
inline constexpr size_t kImageHeaderBytes = 4;
inline constexpr size_t kLargestImageBytes = 65535;

struct GfxViewport {
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // screen coordinates, inclusive
  bool clip = true;
};

struct GfxFillSettings {
  int16_t pattern = kFillSolid;
  int16_t color = 15;
};

// One span of the flood fill's explicit stack: a seed pixel to expand.
struct GfxFillSeed {
  int16_t x, y;
};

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

  // Drawing state, set to the defaults by GfxInit.
  int aspect = 10000;  // vertical radius = radius * aspect / 10000
  int16_t color = 15;
  int16_t background = 0;
  GfxFillSettings fill;
  GfxViewport viewport;

  // The work area of the flood fill, kept between fills so that a fill allocates once.
  std::vector<uint8_t> fill_done;  // one flag per pixel: already filled
  std::vector<GfxFillSeed> fill_stack;
};

// The library's start-up: defaults only.
void GfxStartup(Gfx& gfx);
int GfxRegisterDriver(Gfx& gfx);
// Detects the adapter and enters graphics mode with the defaults; the outcome is the result.
void GfxInit(Gfx& gfx);
int GfxResult(Gfx& gfx);
void GfxClose(Gfx& gfx);

int GfxMaxX(const Gfx& gfx);
int GfxMaxY(const Gfx& gfx);
int GfxMaxColor(const Gfx& gfx);

void GfxSetColor(Gfx& gfx, int16_t color);
GfxFillSettings GfxGetFillSettings(const Gfx& gfx);
void GfxSetFillStyle(Gfx& gfx, int16_t pattern, int16_t color);
void GfxSetViewport(Gfx& gfx, int16_t x1, int16_t y1, int16_t x2, int16_t y2, bool clip);
void GfxClearViewport(Gfx& gfx);

// Coordinates below are relative to the viewport's top-left corner.
void GfxPutPixel(Gfx& gfx, int16_t x, int16_t y, int16_t color);
void GfxLine(Gfx& gfx, int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void GfxRectangle(Gfx& gfx, int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void GfxBar(Gfx& gfx, int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void GfxBar3D(Gfx& gfx, int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t depth, bool top);
void GfxCircle(Gfx& gfx, int16_t x, int16_t y, int16_t radius);
// Angles in degrees, counter-clockwise from 3 o'clock.
void GfxArc(Gfx& gfx, int16_t x, int16_t y, int16_t start_deg, int16_t end_deg, int16_t radius);
void GfxEllipse(Gfx& gfx, int16_t x, int16_t y, int16_t start_deg, int16_t end_deg, int16_t rx,
                int16_t ry);
void GfxFloodFill(Gfx& gfx, int16_t x, int16_t y, int16_t border);

// Bytes of the saved-image layout for the region; 0 when that exceeds 65535.
uint32_t GfxImageSize(const Gfx& gfx, int16_t x1, int16_t y1, int16_t x2, int16_t y2);
// Copies the region into buffer; refused (nothing written) when buffer_bytes is too small.
void GfxGetImage(Gfx& gfx, int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t* buffer,
                 size_t buffer_bytes);
// Operations of GfxPutImage.
enum GfxImageOp : int16_t {
  kImageCopy = 0,
  kImageXor = 1,
  kImageOr = 2,
  kImageAnd = 3,
  kImageInverse = 4
};
// Draws an image whose top-left corner goes to (x, y); a buffer whose header does not fit
// buffer_bytes, or an operation above 4, draws nothing.
void GfxPutImage(Gfx& gfx, int16_t x, int16_t y, const uint8_t* buffer, size_t buffer_bytes,
                 int16_t op);

// Host side: a consistent copy of the framebuffer (width x height colour numbers) and
// its size; false when graphics mode is not on.
bool GfxCopyFramebuffer(Gfx& gfx, std::vector<uint8_t>& out, int* width, int* height);
// Host side: the change counter, read consistently with the framebuffer.
uint64_t GfxVersion(Gfx& gfx);

}  // namespace ansiscope
