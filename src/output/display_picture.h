// The picture of what the display shows at the end of a run, as --png draws it: one
// function for the native picture and the page's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "render/font.h"
#include "render/text_render.h"

namespace ansiscope {

struct PcDevices;

// What the display shows, one colour number a pixel: the framebuffer in graphics mode,
// else the text screen in its visible blink phase with no cursor, in the font the source
// gives (asked only then). False with error set when there is no font.
struct DisplayPicture {
  std::vector<uint8_t> pixels;
  int width = 0, height = 0;
  bool text = false;
  TextMode mode;  // the text screen's, when text
};
// The height the picture is shown at on the PC's 4:3 monitor.
int StretchedPictureHeight(const DisplayPicture& picture);
bool TakeDisplayPicture(PcDevices& m, const FontSource& font, const CellLook& look,
                        DisplayPicture* out, std::string* error);

}  // namespace ansiscope
