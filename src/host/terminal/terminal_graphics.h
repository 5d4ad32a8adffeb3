// Pictures of the graphics screen for a terminal that shows no images, made by libchafa:
// Unicode block and half-block symbols in the terminal's colours. The picture keeps the
// display's 4:3 shape and is scaled to fit the space given. (Terminals that show images get
// the exact pixels instead: terminal_pixels.h.)
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/terminal/terminal_render.h"

namespace ansiscope {

enum class PictureKind { kNone, kSymbols };

struct TerminalPicture {
  PictureKind kind = PictureKind::kNone;  // kNone: built without libchafa
  TerminalColours colours = TerminalColours::k16;
  int cell_width_px = 0;  // the terminal's cell in pixels (0: not known)
  int cell_height_px = 0;
  std::vector<uint8_t> rgb;  // the framebuffer in RGB, reused
  std::string bytes;         // the last picture, ready to print
  int rows = 0;              // its size in cells
  int columns = 0;
};

// How big the terminal's cells are (from TIOCGWINSZ on fd), for the picture's shape.
void PictureInit(TerminalPicture& p, TerminalColours colours, int fd);
void PictureFree(TerminalPicture& p);
// The framebuffer (colour numbers, width x height, shown at 4:3) as a picture of at most
// max_columns x max_rows cells; false without libchafa.
bool PictureMake(TerminalPicture& p, const uint8_t* pixels, int width, int height, int max_columns,
                 int max_rows);

}  // namespace ansiscope
