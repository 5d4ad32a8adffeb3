/*
 * Sorts the bytes of a page's file into text, art or a pack, loads art onto a canvas and turns
 * that canvas into pixels. The sorting comes first and loads the canvas only for art; the two
 * drawing functions then read it without changing it. One draws the whole picture as colour
 * numbers or 24-bit RGB, the other a band of rows as RGBA words.
 */
#include "host/web/web_art.h"

#include <algorithm>

#include "host/web/web_font.h"
#include "render/formats/sauce.h"
#include "render/text_render.h"

namespace ansiscope {

bool LoadWebFile(const WebOptions& options, const std::string& bytes, WebFileKind* kind,
                 ArtCanvas* canvas, std::string* error) {
  SauceRecord record;
  ArtSauce sauce;
  const bool have_sauce = ParseSauce(bytes, &record);
  if (have_sauce) sauce = ArtSauceOf(record);
  // Detection gets a SAUCE record only when one was parsed, and at most the first kArtHeadBytes
  // bytes; substr shortens the count for a smaller file.
  const ArtFormat format = DetectArtFormat(options.name, have_sauce ? &sauce : nullptr,
                                           std::string_view(bytes).substr(0, kArtHeadBytes));
  *kind = format == ArtFormat::kNone   ? WebFileKind::kText
          : format == ArtFormat::kPack ? WebFileKind::kPack
                                       : WebFileKind::kArt;
  if (*kind == WebFileKind::kPack) {
    *error = "a ZIP pack: the page shows one file at a time (ansiscope shows a pack's files)";
    return false;
  }
  // Text counts as success with the canvas left as it was, so the caller must look at kind before
  // drawing.
  if (*kind == WebFileKind::kText) return true;
  const HostOptions& o = options.host;
  const IceColours ice = o.ice == Choice3::kOn    ? IceColours::kOn
                         : o.ice == Choice3::kOff ? IceColours::kOff
                                                  : IceColours::kAuto;
  return LoadArt(format, bytes, have_sauce ? &sauce : nullptr, ice, canvas, error);
}

void DrawArtPicture(const ArtCanvas& canvas, int cell_width, std::vector<uint8_t>* pixels,
                    std::vector<uint8_t>* rgb, int* width, int* height) {
  const GlyphView glyphs = ArtGlyphs(canvas, EmbeddedFont());
  const int line_height = ArtLineHeight(canvas);
  *width = canvas.columns * cell_width;
  *height = canvas.rows * line_height;
  const size_t line = static_cast<size_t>(*width);
  pixels->clear();
  rgb->clear();
  if (canvas.true_colour()) {
    rgb->assign(3 * line * static_cast<size_t>(*height), 0);
    std::vector<Cell> scratch(static_cast<size_t>(canvas.columns));
    for (int y = 0; y < *height; ++y) {
      RenderArtLineRgb(canvas, glyphs, y / line_height, y % line_height, cell_width, scratch.data(),
                       rgb->data() + 3 * line * static_cast<size_t>(y));
    }
    return;
  }
  pixels->assign(line * static_cast<size_t>(*height), 0);
  const CellLook look = ArtLook(canvas, cell_width);
  for (int r = 0; r < canvas.rows; ++r) {
    RenderCellRow(glyphs, ArtRow(canvas, r), canvas.columns, look,
                  pixels->data() + line * static_cast<size_t>(r * line_height), line);
  }
}

void DrawArtRowsRgba(const ArtCanvas& canvas, int cell_width, int first, int count,
                     std::vector<uint32_t>* rgba) {
  const GlyphView glyphs = ArtGlyphs(canvas, EmbeddedFont());
  const int line_height = ArtLineHeight(canvas);
  const size_t width = static_cast<size_t>(canvas.columns) * static_cast<size_t>(cell_width);
  const int lines = count * line_height;
  rgba->assign(width * static_cast<size_t>(lines), 0xFF000000u);
  // Room for three RGB bytes a dot; the palette path below reads only the first width bytes, one
  // colour number each.
  std::vector<uint8_t> line(3 * width);
  std::vector<Cell> scratch(static_cast<size_t>(canvas.columns));
  const CellLook look = ArtLook(canvas, cell_width);
  for (int y = 0; y < lines; ++y) {
    // y counts from the top of the band, so the caller must keep first to first + count - 1 within
    // the canvas's rows.
    const int row = first + y / line_height;
    uint32_t* out = rgba->data() + width * static_cast<size_t>(y);
    if (canvas.true_colour()) {
      RenderArtLineRgb(canvas, glyphs, row, y % line_height, cell_width, scratch.data(),
                       line.data());
      for (size_t x = 0; x < width; ++x) {
        // Red goes in the lowest byte: red 1, green 2 and blue 3 make 0xFF030201, which
        // little-endian memory holds as 1, 2, 3, 255.
        out[x] = 0xFF000000u | uint32_t{line[3 * x + 2]} << 16 | uint32_t{line[3 * x + 1]} << 8 |
                 line[3 * x];
      }
      continue;
    }
    RenderCellLine(glyphs, ArtRow(canvas, row), canvas.columns, y % line_height, look, line.data());
    for (size_t x = 0; x < width; ++x) {
      const uint8_t* c = canvas.palette[line[x] & 0x0F];
      out[x] = 0xFF000000u | uint32_t{c[2]} << 16 | uint32_t{c[1]} << 8 | c[0];
    }
  }
}

}  // namespace ansiscope
