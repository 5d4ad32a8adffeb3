// --gif: the display over the whole run as an animated GIF, sampled in virtual time.
#pragma once

#include <memory>
#include <string>

#include "output/outputs.h"
#include "output/picture_budget.h"
#include "pc/console.h"
#include "render/font.h"

namespace ansiscope {

// Frames change at most every 1/50 s (GIF delays are centiseconds); blinking text
// alternates at the VGA rate of 16 frames of 70 Hz per phase.
inline constexpr uint64_t kGifMinFrameCs = 2;
inline constexpr uint64_t kBlinkPhaseNumerator = 16;  // seconds * 70 per phase
inline constexpr uint64_t kBlinkPhaseDenominator = 70;

// look: dots per cell, iCE colours, rows stretched to 4:3. hold_ms: the final screen held
// this much longer. A final screen that blinks ends with one blink cycle, and loops.
// The size of its frames for a run in this text mode (its scale and stretch in), and the
// pixels of the canvas it draws them on, for the picture's budget.
struct GifSize {
  PictureSize frame;
  uint64_t canvas_pixels = 0;
};
GifSize GifSizeOf(const TextMode& mode, const PictureLook& look);

std::unique_ptr<RunOutput> MakeGifOutput(const OutputTarget& path, FontSource font,
                                         PictureLook look, uint64_t hold_ms);

}  // namespace ansiscope
