#include "host/terminal/terminal_graphics.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "render/cp437.h"
#include "render/palette.h"

#ifdef ANSISCOPE_HAVE_CHAFA
#include <chafa.h>
#endif

namespace ansiscope {

#ifdef ANSISCOPE_HAVE_CHAFA

namespace {

// The largest cell box of the display's 4:3 shape inside max_columns x max_rows.
void FitCells(const TerminalPicture& p, int max_columns, int max_rows, int* columns, int* rows) {
  // Height of a cell over its width: the measured one, else the usual 2.
  double cell_shape =
      p.cell_width_px > 0 ? static_cast<double>(p.cell_height_px) / p.cell_width_px : 2.0;
  int w = max_columns;
  int h = static_cast<int>(w * 3.0 / 4.0 / cell_shape + 0.5);
  if (h > max_rows) {
    h = max_rows;
    w = static_cast<int>(h * cell_shape * 4.0 / 3.0 + 0.5);
  }
  *columns = std::clamp(w, 1, max_columns);
  *rows = std::clamp(h, 1, max_rows);
}

// The PC colour nearest to a packed RGB colour (the cells' colours are the image's own
// except where a cell mixes more than two).
int NearestPcColour(int rgb) {
  int best = 0, best_distance = 1 << 30;
  for (int c = 0; c < 16; ++c) {
    int dr = ((rgb >> 16) & 0xFF) - kPcPaletteRgb[c][0];
    int dg = ((rgb >> 8) & 0xFF) - kPcPaletteRgb[c][1];
    int db = (rgb & 0xFF) - kPcPaletteRgb[c][2];
    int distance = dr * dr + dg * dg + db * db;
    if (distance < best_distance) {
      best = c;
      best_distance = distance;
    }
  }
  return best;
}

// The canvas's cells as glyphs with SGR colours, rows ended by carriage return and line
// feed, the last row not.
void PrintSymbols(TerminalPicture& p, ChafaCanvas* canvas) {
  int fg = -1, bg = -1;
  for (int y = 0; y < p.rows; ++y) {
    if (y > 0) p.bytes += "\r\n";
    for (int x = 0; x < p.columns; ++x) {
      gint cell_fg = 0, cell_bg = 0;
      chafa_canvas_get_colors_at(canvas, x, y, &cell_fg, &cell_bg);
      int want_bg = NearestPcColour(cell_bg < 0 ? 0 : cell_bg);
      int want_fg = cell_fg < 0 ? want_bg : NearestPcColour(cell_fg);
      if (want_fg != fg || want_bg != bg) {
        p.bytes += "\x1b[";
        if (want_fg != fg) AppendColour(p.bytes, p.colours, want_fg, false);
        if (want_fg != fg && want_bg != bg) p.bytes.push_back(';');
        if (want_bg != bg) AppendColour(p.bytes, p.colours, want_bg, true);
        p.bytes.push_back('m');
        fg = want_fg;
        bg = want_bg;
      }
      AppendUtf8(p.bytes, chafa_canvas_get_char_at(canvas, x, y));
    }
  }
  p.bytes += "\x1b[0m";
}

}  // namespace

void PictureInit(TerminalPicture& p, TerminalColours colours, int fd) {
  PictureFree(p);
  p.kind = PictureKind::kSymbols;
  // The same colours as the text screen: the 16 PC colours need no more than 16 indices.
  // libchafa picks the symbols and their two colours in RGB; the colours are then printed
  // as PC colours, in the 16 ANSI colours or 24-bit as the text screen is.
  p.colours = colours;
  struct winsize size = {};
  if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0 &&
      size.ws_xpixel > 0 && size.ws_ypixel > 0) {
    p.cell_width_px = size.ws_xpixel / size.ws_col;
    p.cell_height_px = size.ws_ypixel / size.ws_row;
  }
}

void PictureFree(TerminalPicture& p) {
  p.kind = PictureKind::kNone;
}

bool PictureMake(TerminalPicture& p, const uint8_t* pixels, int width, int height, int max_columns,
                 int max_rows) {
  if (p.kind == PictureKind::kNone || width <= 0 || height <= 0) return false;
  p.rgb.resize(static_cast<size_t>(width) * height * 3);
  for (size_t i = 0, n = static_cast<size_t>(width) * height; i < n; ++i) {
    const uint8_t* rgb = kPcPaletteRgb[pixels[i] & 15];
    p.rgb[i * 3] = rgb[0];
    p.rgb[i * 3 + 1] = rgb[1];
    p.rgb[i * 3 + 2] = rgb[2];
  }
  FitCells(p, max_columns, max_rows, &p.columns, &p.rows);

  ChafaCanvasConfig* config = chafa_canvas_config_new();
  chafa_canvas_config_set_geometry(config, p.columns, p.rows);
  chafa_canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_TRUECOLOR);
  chafa_canvas_config_set_pixel_mode(config, CHAFA_PIXEL_MODE_SYMBOLS);
  if (p.cell_width_px > 0) {
    chafa_canvas_config_set_cell_geometry(config, p.cell_width_px, p.cell_height_px);
  }
  // Blocks and half blocks: every terminal font has them, and flat colour areas stay flat.
  ChafaSymbolMap* symbols = chafa_symbol_map_new();
  chafa_symbol_map_add_by_tags(
      symbols, static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_BLOCK | CHAFA_SYMBOL_TAG_SPACE |
                                            CHAFA_SYMBOL_TAG_HALF));
  chafa_canvas_config_set_symbol_map(config, symbols);
  chafa_canvas_config_set_dither_mode(config, CHAFA_DITHER_MODE_NONE);
  ChafaCanvas* canvas = chafa_canvas_new(config);
  chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGB8, p.rgb.data(), width, height, width * 3);
  p.bytes.clear();
  PrintSymbols(p, canvas);
  chafa_canvas_unref(canvas);
  chafa_symbol_map_unref(symbols);
  chafa_canvas_config_unref(config);
  return true;
}

#else  // no libchafa: the text screen goes on being shown

void PictureInit(TerminalPicture& p, TerminalColours, int) {
  p.kind = PictureKind::kNone;
}
void PictureFree(TerminalPicture& p) {
  p.kind = PictureKind::kNone;
}
bool PictureMake(TerminalPicture&, const uint8_t*, int, int, int, int) {
  return false;
}

#endif

}  // namespace ansiscope
