// The art scene's binary formats (BIN, XBin, ADF, IDF): not ANSI, not run through the
// program; each loader fills a canvas of cells, with the file's own font and palette where
// it carries them, for the picture writers, the window and the terminal to draw.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pc/console.h"
#include "render/font.h"
#include "render/text_render.h"

namespace ansiscope {

// Bounds, checked before anything is allocated: generous for real art (the widest packs
// run to a few hundred columns, the tallest to some tens of thousands of rows), and small
// enough that a hostile header cannot ask for more than 32 MiB of cells.
inline constexpr int kArtMaxColumns = 4096;
inline constexpr int kArtMaxRows = 100000;
inline constexpr size_t kArtMaxCells = size_t{1} << 24;
// Where a BIN's width is not given: the common 160 columns.
inline constexpr int kBinDefaultColumns = 160;

// The cells a file does not fill: black on black, whatever the font's glyph.
inline constexpr Cell kArtBlank{' ', 0x00};

enum class ArtFormat { kNone, kBin, kXBin, kAdf, kIdf };

// iCE colours, as the host decides in the end: the file's own word (its flag, its SAUCE,
// the format's nature), or forced on or off.
enum class IceColours { kAuto, kOn, kOff };

// What the loaders take from the file's SAUCE record (the host parses it).
struct ArtSauce {
  uint8_t data_type = 0;  // 5: BinaryText, 6: XBin
  uint8_t file_type = 0;  // for BinaryText, half the width in columns
  uint8_t flags = 0;      // bit 0: iCE colours
};

struct ArtCanvas {
  std::string format;  // "BIN", "XBin", "ADF" or "IDF", for messages and --info
  int columns = 0;
  int rows = 0;
  std::vector<Cell> cells;  // rows * columns, row-major; what a file lacks is kArtBlank
  // The file's own font: font_glyphs (256 or 512) glyphs of font_height (1 to 32) lines,
  // glyph g's line y at font[g * font_height + y]; font_height 0: none, the default font.
  int font_height = 0;
  int font_glyphs = 0;
  std::vector<uint8_t> font;
  uint8_t palette[16][3] = {};  // 8-bit RGB of colours 0 to 15
  bool own_palette = false;     // false: the PC's 16 colours
  bool ice = false;             // attribute bit 7 brightens the background, nothing blinks
};

// The binary format a file is in, or kNone for text (ANSI and the rest). An XBin's
// signature in head (the file's first bytes, when the caller has them) decides first, then
// SAUCE data type 5 (BIN) or 6 (XBin), then the name's extension (.bin, .xb, .xbin, .adf,
// .idf, any case).
ArtFormat DetectArtFormat(std::string_view file_name, const ArtSauce* sauce,
                          std::string_view head = {});
const char* ArtFormatName(ArtFormat format);

// Loaders, on the whole file's bytes (a SAUCE block at the end is left out by its
// signature); sauce null when the file has no record. False with error set to one line of
// plain text (never the file's bytes), canvas then empty. Data cut short fills what it has.
bool LoadBin(std::string_view file, const ArtSauce* sauce, IceColours ice, ArtCanvas* canvas,
             std::string* error);
bool LoadXBin(std::string_view file, const ArtSauce* sauce, IceColours ice, ArtCanvas* canvas,
              std::string* error);
bool LoadAdf(std::string_view file, const ArtSauce* sauce, IceColours ice, ArtCanvas* canvas,
             std::string* error);
bool LoadIdf(std::string_view file, const ArtSauce* sauce, IceColours ice, ArtCanvas* canvas,
             std::string* error);
// The loader of format (not kNone).
bool LoadArt(ArtFormat format, std::string_view file, const ArtSauce* sauce, IceColours ice,
             ArtCanvas* canvas, std::string* error);

// The bytes before the file's SAUCE block (its record, comments and the Ctrl-Z before them),
// or all of them when it has none.
std::string_view ArtData(std::string_view file);

// The glyphs to draw the canvas with: its own font, else default_font (which must outlive
// the view).
GlyphView ArtGlyphs(const ArtCanvas& canvas, const Font& default_font);
// Pixel lines of one row of cells.
int ArtLineHeight(const ArtCanvas& canvas);
// How the canvas's cells are shown in a still picture, cell_width 8 or 9.
CellLook ArtLook(const ArtCanvas& canvas, int cell_width);
inline const Cell* ArtRow(const ArtCanvas& canvas, int row) {
  return canvas.cells.data() + static_cast<size_t>(row) * canvas.columns;
}

}  // namespace ansiscope
