// The page's files found by the one detection of the native host (DetectArtFormat): text
// for the program, or art drawn on a canvas; and that canvas's picture for a render and for
// the live player, in the file's own font and colours.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/web/web_options.h"
#include "render/formats/art_canvas.h"

namespace ansiscope {

// What a file of the page is.
enum class WebFileKind { kText, kArt, kPack };

// Decides by the file's bytes, its SAUCE record and the name the page gave; for art, loads
// the canvas (false with error set, one line, when it cannot be drawn).
bool LoadWebFile(const WebOptions& options, const std::string& bytes, WebFileKind* kind,
                 ArtCanvas* canvas, std::string* error);

// The canvas's picture at cell_width dots a cell, as colour numbers of its palette (pixels)
// or, for a true-colour canvas, 24-bit RGB (rgb, pixels empty).
void DrawArtPicture(const ArtCanvas& canvas, int cell_width, std::vector<uint8_t>* pixels,
                    std::vector<uint8_t>* rgb, int* width, int* height);

// Rows first to first + count - 1 of the canvas as RGBA words (the page's canvas's byte
// order), columns * cell_width wide.
void DrawArtRowsRgba(const ArtCanvas& canvas, int cell_width, int first, int count,
                     std::vector<uint32_t>* rgba);

}  // namespace ansiscope
