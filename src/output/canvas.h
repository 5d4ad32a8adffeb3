// --canvas=full: the whole drawing as one picture, the scrollback followed by the screen.
#pragma once

#include <cstdint>
#include <string>

#include "output/outputs.h"
#include "pc/console.h"
#include "render/font.h"
#include "render/scrollback.h"

namespace ansiscope {

// Its rows are DrawingRowsInUse's (render/scrollback.h), the rule the page's picture of
// the whole drawing keeps too.
// Renders and encodes cell row by cell row, so memory does not grow with the height.
// A drawing with nothing in it still gives one row of cells.
bool WriteCanvasPng(const OutputTarget& path, const Font& font, const Scrollback& scrollback,
                    const ScreenSnapshot& screen, const PictureLook& look, std::string* error);

// The raw bytes of one of its bands as written, for the picture's budget.
uint64_t CanvasPngBandBytes(const TextMode& mode, int cell_width, int scale);

}  // namespace ansiscope
