// An art file's canvas as text for a terminal or a pipe: its rows in UTF-8 (the CP437
// glyphs; a terminal has no way to show the file's own font) and, when asked, its colours
// as SGR sequences.
#pragma once

#include <string>

#include "render/formats/art_canvas.h"

namespace ansiscope {

enum class ArtTextColours {
  kNone,  // the glyphs only
  k16,    // the 16 ANSI colours (bright backgrounds with iCE colours)
  kTrue,  // 24-bit SGR with the canvas's own palette
};

// Rows first to first + count - 1 (within the canvas), each cut to max_columns cells and
// ended by a line feed. Cells that show nothing are left off the end of a row; with
// colours, each row starts from the default attributes and goes back to them at its end.
void AppendArtText(std::string& out, const ArtCanvas& canvas, int first, int count, int max_columns,
                   ArtTextColours colours);

// The canvas's rows down to the last that shows something.
int ArtTextRows(const ArtCanvas& canvas, ArtTextColours colours);
// The whole canvas with its trailing empty rows left out, as a final screen is printed.
std::string ArtText(const ArtCanvas& canvas, ArtTextColours colours);

}  // namespace ansiscope
