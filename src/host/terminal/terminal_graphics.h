// Pictures of the graphics screen for the terminal, made by libchafa: sixels, the kitty
// or iTerm2 image protocols where the terminal speaks them and its cell size in pixels is
// known, else Unicode block and half-block symbols in the terminal's colours. The picture
// keeps the display's 4:3 shape and is scaled to fit the space given.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/terminal/terminal_render.h"

namespace ansiscope {

enum class PictureKind { kNone, kSymbols, kPixels };

struct TerminalPicture {
  PictureKind kind = PictureKind::kNone;  // kNone: built without libchafa
  void* term_info = nullptr;              // ChafaTermInfo*
  int pixel_mode = 0;                     // ChafaPixelMode
  TerminalColours colours = TerminalColours::k16;
  int cell_width_px = 0;  // the terminal's cell in pixels (0: not known)
  int cell_height_px = 0;
  std::vector<uint8_t> rgb;  // the framebuffer in RGB, reused
  std::string bytes;         // the last picture, ready to print
  int rows = 0;              // its size in cells
  int columns = 0;
};

// Asks libchafa what the terminal speaks (from the environment) and how big its cells
// are (from TIOCGWINSZ on fd).
void PictureInit(TerminalPicture& p, TerminalColours colours, int fd);
void PictureFree(TerminalPicture& p);
// The framebuffer (colour numbers, width x height, shown at 4:3) as a picture of at most
// max_columns x max_rows cells; false without libchafa.
bool PictureMake(TerminalPicture& p, const uint8_t* pixels, int width, int height, int max_columns,
                 int max_rows);
const char* PictureKindName(const TerminalPicture& p);
// What takes the last picture off the terminal before the next one or the text screen
// (kitty keeps images on a layer of their own, under or over the text): "" for the rest.
const char* PictureClearBytes(const TerminalPicture& p);

}  // namespace ansiscope
