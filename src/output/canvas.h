// --canvas=full: the whole drawing as one picture, the scrollback followed by the screen.
#pragma once

#include <cstdint>
#include <string>

#include "output/outputs.h"
#include "pc/console.h"
#include "render/font.h"
#include "render/scrollback.h"

namespace ansiscope {

// The one rule of full pictures: a row is blank when every cell of it shows nothing (a
// space, NUL or FFh on a black background, as Cell::ShowsNothing says), and the blank rows
// at the end of the drawing are left out, on the screen and scrolled off alike.
// Rows 1 to n of the screen, n being its last row that is not blank.
int ScreenRowsInUse(const ScreenSnapshot& screen, bool ice);
// The rows of the whole drawing, the scrollback then the screen, down to its last row that
// is not blank (0 when it has none).
size_t DrawingRowsInUse(const Scrollback& scrollback, const ScreenSnapshot& screen, bool ice);

// Renders and encodes cell row by cell row, so memory does not grow with the height.
// A drawing with nothing in it still gives one row of cells.
bool WriteCanvasPng(const OutputTarget& path, const Font& font, const Scrollback& scrollback,
                    const ScreenSnapshot& screen, const PictureLook& look, std::string* error);

// The raw bytes of one of its bands as written, for the picture's budget.
uint64_t CanvasPngBandBytes(const TextMode& mode, int cell_width, int scale);

}  // namespace ansiscope
