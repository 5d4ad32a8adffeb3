// The screen shown in the terminal as its exact picture: scaled by the largest whole factor
// that fits the terminal, placed from the screen's top-left cell, and brought up to date by
// sending again only the terminal rows whose pixels changed since the last frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/terminal/terminal_pixels.h"

namespace ansiscope {

struct PixelScreen {
  PixelTarget target;
  int cell_width_px = 0;  // the terminal's cell
  int cell_height_px = 0;
  int max_width_px = 0;  // the largest image the terminal draws (0: not said)
  int max_height_px = 0;
  // What the terminal shows now: the picture at 1x, its scale and the rows it covers.
  std::vector<uint8_t> shown;
  int shown_width = 0;
  int shown_height = 0;
  int shown_scale = 0;
  int shown_rows = 0;
  bool drawn = false;
  std::vector<uint8_t> dirty;  // per terminal row of the picture, reused
  PixelScratch scratch;
  std::string bytes;
};

void PixelScreenInit(PixelScreen& s, const PixelTarget& target, int cell_width_px,
                     int cell_height_px, int max_width_px = 0, int max_height_px = 0);
// The largest whole scale at which a width x height picture fits columns x rows cells (and
// the terminal's largest image); 0 when it does not fit even at 1x.
int PixelScale(const PixelScreen& s, int width, int height, int columns, int rows);
// The terminal rows a picture of `height` rows covers at a scale.
int PixelRows(const PixelScreen& s, int height, int scale);
// The bytes that bring the terminal to the picture (width x height colour numbers) at the
// scale, the cursor standing on the picture's top-left cell before and after: each changed
// band of terminal rows drawn from the cell at its left. full: every row again (the place
// moved, or the terminal was cleared). Empty when nothing changed.
const std::string& PixelFrame(PixelScreen& s, const uint8_t* pixels, int width, int height,
                              int scale, bool full);
// The bytes that take the picture off the terminal's image layer before text is drawn
// where it was (kitty keeps images apart from the text; other terminals need nothing).
std::string PixelClear(PixelScreen& s);

}  // namespace ansiscope
