// The art scene's formats that are not ANSI (BIN, XBin, ADF, IDF, and the BBS formats
// PCBoard, Avatar/0 and Tundra): not run through the program; each loader fills a canvas of
// cells, with the file's own font, palette or 24-bit colours where it carries them, for the
// picture writers, the window, the terminal and the web to draw. Every loader is a pure
// function of the file's bytes.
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
// The most of an art file that is read: a canvas at its bounds, and its SAUCE.
inline constexpr size_t kArtFileMaxBytes = 2 * kArtMaxCells + (64 << 10);
// Where a BIN's width is not given: the common 160 columns.
inline constexpr int kBinDefaultColumns = 160;

// The cells a file does not fill: black on black, whatever the font's glyph.
inline constexpr Cell kArtBlank{' ', 0x00};

// kNone: text, run by the program (ANSI and the rest); kPack: a ZIP pack, whose members are
// the art.
enum class ArtFormat { kNone, kBin, kXBin, kAdf, kIdf, kPcBoard, kAvatar, kTundra, kPack };

// The most of a file's start that detection looks at (an ADF's palette and its font's first
// glyphs).
inline constexpr size_t kArtHeadBytes = 1024;

// iCE colours, as the host decides in the end: the file's own word (its flag, its SAUCE,
// the format's nature), or forced on or off.
enum class IceColours { kAuto, kOn, kOff };

// What the loaders take from the file's SAUCE record (the host parses it).
struct ArtSauce {
  uint8_t data_type = 0;  // 1: Character, 5: BinaryText, 6: XBin
  uint8_t file_type = 0;  // for BinaryText, half the width in columns; for Character, its kind
  uint8_t flags = 0;      // bit 0: iCE colours
  uint16_t width = 0;     // TInfo1: a Character file's width in columns (0: not given)
};
inline constexpr uint8_t kSauceCharacter = 1;
inline constexpr uint8_t kSauceBinaryText = 5;
inline constexpr uint8_t kSauceXBin = 6;
// Character file types.
inline constexpr uint8_t kSauceAnsiMation = 2;
inline constexpr uint8_t kSaucePcBoard = 4;
inline constexpr uint8_t kSauceAvatar = 5;
inline constexpr uint8_t kSauceTundra = 8;

struct ArtCanvas {
  std::string format;  // "BIN", "XBin", "PCBoard"..., for messages and --info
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
  // Where the size and iCE came from, for --info: "header", "SAUCE", "the format", "the
  // file" (its length, or the rows it writes), "option" or "default".
  const char* columns_from = "default";
  const char* rows_from = "the file";
  const char* ice_from = "default";
  // Where the file's colours go past 16 (Tundra): each cell's own, 0xRRGGBB, foreground at
  // rgb[2 * i] and background at rgb[2 * i + 1]; the attributes then count for nothing.
  // Empty for a canvas of 16 colours.
  std::vector<uint32_t> rgb;
  bool true_colour() const { return !rgb.empty(); }
};

// The format a file is in, decided in one place for files, pack members, standard input and
// the web: the signatures in head (the file's first bytes, up to kArtHeadBytes, when the
// caller has them: XBin, ZIP, Tundra), then the headers (IDF's, ADF's palette and blank
// space glyph), then SAUCE (data types 5 and 6; Character files of type PCBoard, Avatar),
// then the name's extension (.bin .xb .xbin .adf .idf .pcb .avt .tnd, any case); else text.
ArtFormat DetectArtFormat(std::string_view file_name, const ArtSauce* sauce,
                          std::string_view head = {});
// "BIN", "XBin", "ADF", "IDF", "PCBoard", "Avatar", "Tundra", "ZIP" or "text".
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
// The BBS formats, drawn as a terminal would: SAUCE's width (TInfo1) or 80 columns, lines
// wrapped there, the rows as far down as the file writes.
bool LoadPcBoard(std::string_view file, const ArtSauce* sauce, IceColours ice, ArtCanvas* canvas,
                 std::string* error);
bool LoadAvatar(std::string_view file, const ArtSauce* sauce, IceColours ice, ArtCanvas* canvas,
                std::string* error);
bool LoadTundra(std::string_view file, const ArtSauce* sauce, IceColours ice, ArtCanvas* canvas,
                std::string* error);
// The loader of format (not kNone or kPack).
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

// Whether cell i shows nothing but black: a blank glyph (space, NUL, FFh) on a black
// background, whatever its foreground.
bool ArtCellShowsNothing(const ArtCanvas& canvas, size_t i);
// The rows of the canvas down to the last that shows something (at least one): the one rule
// that trims the blank rows at the end of every full picture.
int ArtRowsInUse(const ArtCanvas& canvas);
// Cuts the canvas to ArtRowsInUse.
void TrimArtRows(ArtCanvas* canvas);

// Pixel line y of canvas row `row` of a true-colour canvas as 24-bit RGB: columns *
// cell_width pixels, 3 bytes each, into out; the glyphs drawn by the cell renderer.
// cells is scratch of at least columns cells.
void RenderArtLineRgb(const ArtCanvas& canvas, const GlyphView& glyphs, int row, int y,
                      int cell_width, Cell* cells, uint8_t* out);

}  // namespace ansiscope
