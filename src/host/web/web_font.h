// The font of the page's pictures: the VGA BIOS tables, compiled in at build time from the
// image the native host reads at run time (/usr/share/vgabios/vgabios.bin).
#pragma once

#include <cstdint>

#include "render/font.h"

namespace ansiscope {

extern const uint8_t kEmbeddedVgaFont[256][kGlyphHeight];

// The compiled-in tables as the renderer's Font.
const Font& EmbeddedFont();

}  // namespace ansiscope
