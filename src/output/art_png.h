// Art canvases (BIN, XBin, ADF, IDF, PCBoard, Avatar, Tundra) as indexed PNG pictures:
// palette entry n is the canvas's colour n, so a pixel's value is its colour number; a
// canvas of 24-bit colours (Tundra's past 16) as a 24-bit PNG.
#pragma once

#include <string>

#include "output/png_writer.h"
#include "render/font.h"
#include "render/formats/art_canvas.h"

namespace ansiscope {

// columns * cell_width by rows * the glyphs' height pixels, cell_width 8 or 9 (the ninth
// column of C0h-DFh as for text); blinking cells in their visible phase. Rendered and
// deflated band by band, so memory does not grow with the height. threads as for
// PngBandWriter::Begin; png_level as PngEncoding's. False with error set to one line
// naming the path.
bool WriteArtPng(const OutputTarget& path, const ArtCanvas& canvas, const Font& default_font,
                 int cell_width, std::string* error, unsigned threads = 0,
                 int png_level = kPngLevelDefault, const PngExtras& extras = {});

// The raw bytes of one of its bands as written, for the picture's budget.
uint64_t ArtPngBandBytes(const ArtCanvas& canvas, int cell_width, int scale);

}  // namespace ansiscope
