// An art file (BIN, XBin, ADF, IDF, PCBoard, Avatar, Tundra's 24-bit colours) in a terminal
// that shows images: --png's exact pixels in the window's cells, scaled by the largest whole
// factor whose width fits the terminal, written down the terminal a screenful at a time as
// its text would be, so that the rows above pass into the terminal's own history.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/terminal/terminal_probe.h"
#include "render/font.h"
#include "render/formats/art_canvas.h"

namespace ansiscope {

// The scale the canvas's picture (cell_width dots a cell) goes at in a terminal of `columns`
// cells; 0 when it is too wide even at 1x, with *why set to one line.
int ArtPixelScale(const PixelTerminal& terminal, const ArtCanvas& canvas, int cell_width,
                  int columns, std::string* why);

// Writes the picture through write, a screenful (rows - 1 terminal rows, or fewer where the
// terminal draws no taller image) a call, from the cursor's line down; each part makes its
// own room (line feeds that scroll the terminal) and leaves the cursor at the start of the
// line below it. write returns false to stop (a signal, a terminal gone); so does this.
bool WriteArtPixels(const PixelTerminal& terminal, const ArtCanvas& canvas, const Font& font,
                    int cell_width, int scale, int rows,
                    const std::function<bool(const std::string&)>& write);

}  // namespace ansiscope
