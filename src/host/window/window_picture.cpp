/*
 * Places an art file's picture in the window, renders the rows in view and puts pixels on the
 * window's surface. After ArtViewStart, ArtViewDraw fits the rows to the window and records how
 * many it showed; ArtViewMove and ArtViewTitle work from that count. CanvasDraw then compares the
 * pixels with those it drew last, scales the changed bands through x_map and y_map into an ARGB
 * surface and blits them. Colour numbers need a palette set beforehand by CanvasInit or
 * CanvasSetPalette.
 */
#include "host/window/window_picture.h"

#include <algorithm>
#include <cmath>

#include "pc/console.h"
#include "render/palette.h"
#include "render/text_render.h"

namespace ansiscope {

// With rows of 16 lines, a 640-wide picture in a 1280x800 window is doubled, so 800 / (2 * 16) =
// 25 rows fit; a 1280-wide one in 640x400 is halved, so 400 * 1280 / 640 / 16 = 50 do. A row that
// would fit only in part is not counted.
int ArtRowsThatFit(int picture_w, int line_height, int rows, int out_w, int out_h) {
  if (picture_w <= 0 || line_height <= 0 || rows <= 0 || out_w <= 0 || out_h <= 0) return 1;
  int64_t fit;
  if (out_w >= picture_w) {
    fit = out_h / (static_cast<int64_t>(out_w / picture_w) * line_height);
  } else {
    // Scaled down to the window's width: out_h lines of the window show this many lines.
    fit = static_cast<int64_t>(out_h) * picture_w / out_w / line_height;
  }
  // One row is in view even when it is taller than the window. The test for rows <= 0 above keeps
  // the clamp's bounds in order.
  return static_cast<int>(std::clamp<int64_t>(fit, 1, rows));
}

// With 1000 rows and 33 shown, the last top is 967: from 960, a move of 33 stops there. A delta of
// 0 only brings top back into range.
int ArtTopMove(int top, int64_t delta, int rows, int shown) {
  const int64_t last = std::max(0, rows - shown);
  int64_t moved = std::max(top, 0);
  if (delta > 0) {
    // Compares delta with the distance left rather than adding first, so that a huge delta, meant
    // to reach an end, cannot overflow.
    moved = delta >= last - moved ? last : moved + delta;
  } else if (delta < 0) {
    moved = delta <= -moved ? 0 : moved + delta;
  }
  return static_cast<int>(std::min(moved, last));
}

std::string ArtViewRows(int top, int shown, int rows) {
  return "rows " + std::to_string(top + 1) + "-" + std::to_string(std::min(rows, top + shown)) +
         " of " + std::to_string(rows);
}

void WindowBaseSize(const TextMode& mode, int cell_width, bool square, int* width, int* height) {
  const int text_w = TextPixelWidth(mode, cell_width);
  const int text_h = TextPixelHeight(mode);
  if (square) {
    *width = text_w;
    *height = text_h;
    return;
  }
  // The height grows in step with the width: a 640-wide screen that stretches to 480 lines opens
  // at 720 x (720 * 480 / 640) = 720x540. The least width does not apply to square pixels, which
  // returned above.
  constexpr int kLeastWidth = 720;
  *width = std::max(kLeastWidth, text_w);
  *height = static_cast<int>(static_cast<int64_t>(*width) *
                             StretchedTextHeight(mode, text_w, text_h) / std::max(text_w, 1));
}

// Only the canvas's address is kept, so the canvas must outlive the view. With shown_rows back at
// 0, the next ArtViewDraw cannot take the view for one already drawn.
void ArtViewStart(ArtView& view, const ArtCanvas& canvas) {
  view = ArtView{};
  view.canvas = &canvas;
}

bool ArtViewMove(ArtView& view, int64_t rows) {
  // The sign turns because top counts down the picture while rows counts up. Before the first draw
  // shown_rows is 0, and one row stands in for it.
  const int top = ArtTopMove(view.top, -rows, view.canvas->rows, std::max(view.shown_rows, 1));
  if (top == view.top) return false;
  view.top = top;
  return true;
}

bool ArtViewDraw(ArtView& view, const Font& font, int cell_width, int out_w, int out_h,
                 bool blink_on, bool full, std::vector<uint8_t>& pixels, int* width, int* height) {
  const ArtCanvas& canvas = *view.canvas;
  const int line_height = ArtLineHeight(canvas);
  *width = canvas.columns * cell_width;
  const int shown = ArtRowsThatFit(*width, line_height, canvas.rows, out_w, out_h);
  *height = shown * line_height;
  // A window that grew may show more rows than are left below top: at 967 of 1000, with 50 now in
  // view, top goes back to 950.
  view.top = ArtTopMove(view.top, 0, canvas.rows, shown);
  // The size is already set when this returns false, but pixels are untouched. A changed top is
  // not looked at here, so after ArtViewMove the caller has to pass full.
  if (!full && shown == view.shown_rows && (!view.blinks || blink_on == view.shown_blink))
    return false;
  const GlyphView glyphs = ArtGlyphs(canvas, font);
  CellLook look = ArtLook(canvas, cell_width);
  look.blink_visible = blink_on;
  view.blinks = false;
  if (canvas.true_colour()) {
    const size_t line_pixels = static_cast<size_t>(*width);
    std::vector<uint8_t> rgb(3 * line_pixels);
    std::vector<Cell> scratch(static_cast<size_t>(canvas.columns));
    view.argb.resize(line_pixels * static_cast<size_t>(*height));
    for (int line = 0; line < *height; ++line) {
      RenderArtLineRgb(canvas, glyphs, view.top + line / line_height, line % line_height,
                       cell_width, scratch.data(), rgb.data());
      uint32_t* out = view.argb.data() + static_cast<size_t>(line) * line_pixels;
      for (size_t x = 0; x < line_pixels; ++x) {
        out[x] = 0xFF000000u | uint32_t{rgb[3 * x]} << 16 | uint32_t{rgb[3 * x + 1]} << 8 |
                 rgb[3 * x + 2];
      }
    }
    view.shown_rows = shown;
    view.shown_blink = blink_on;
    return true;
  }
  pixels.assign(static_cast<size_t>(*width) * *height, 0);
  for (int r = 0; r < shown; ++r) {
    const Cell* cells = ArtRow(canvas, view.top + r);
    // Stops looking at the first blinking cell, as one is enough to make the view redraw at each
    // turn of the phase.
    for (int c = 0; c < canvas.columns && !view.blinks; ++c)
      view.blinks = cells[c].Blinks(look.ice);
    RenderCellRow(glyphs, cells, canvas.columns, look,
                  pixels.data() + static_cast<size_t>(r) * line_height * *width,
                  static_cast<size_t>(*width));
  }
  view.shown_rows = shown;
  view.shown_blink = blink_on;
  return true;
}

std::string PacedLineTitle(unsigned baud) {
  return " - " + std::to_string(baud) + " bit/s (+ - End)";
}

std::string ArtViewTitle(const ArtView& view) {
  const ArtCanvas& canvas = *view.canvas;
  std::string title =
      canvas.format + " " + std::to_string(canvas.columns) + "x" + std::to_string(canvas.rows);
  if (view.shown_rows > 0 && view.shown_rows < canvas.rows)
    title += " - " + ArtViewRows(view.top, view.shown_rows, canvas.rows);
  return title;
}

#ifdef ANSISCOPE_HAVE_SDL2

namespace {

uint32_t Argb(const WindowCanvas& c, uint8_t colour) {
  return c.palette[colour & 0x0F];
}
uint32_t Argb(const WindowCanvas&, uint32_t argb) {
  return argb;
}
// The unused second argument only picks the overload, so that DrawPixels finds the buffer of its
// own pixel type.
std::vector<uint8_t>& Shown(WindowCanvas& c, uint8_t) {
  return c.shown;
}
std::vector<uint32_t>& Shown(WindowCanvas& c, uint32_t) {
  return c.shown_argb;
}

// Draws the destination pixels of source columns left..right, rows top..bottom.
template <typename Pixel>
void AddDestRect(WindowCanvas& c, const std::vector<Pixel>& pixels, int left, int top, int right,
                 int bottom) {
  // The maps never decrease, so a binary search finds the destination pixels of a source span:
  // with x_map 0, 0, 1, 1, column 1 covers pixels 2 and 3.
  auto x0 = std::lower_bound(c.x_map.begin(), c.x_map.end(), left) - c.x_map.begin();
  auto x1 = std::upper_bound(c.x_map.begin(), c.x_map.end(), right) - c.x_map.begin();
  auto y0 = std::lower_bound(c.y_map.begin(), c.y_map.end(), top) - c.y_map.begin();
  auto y1 = std::upper_bound(c.y_map.begin(), c.y_map.end(), bottom) - c.y_map.begin();
  // In a picture scaled down, a source row or column may have no destination pixel at all.
  if (x1 <= x0 || y1 <= y0) return;
  const int width = c.shown_w;
  for (auto dy = y0; dy < y1; ++dy) {
    const Pixel* src = pixels.data() + static_cast<size_t>(c.y_map[dy]) * width;
    auto* line = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(c.argb->pixels) +
                                             (c.rect.y + dy) * c.argb->pitch) +
                 c.rect.x;
    for (auto dx = x0; dx < x1; ++dx) line[dx] = Argb(c, src[c.x_map[dx]]);
  }
  c.rects.push_back({c.rect.x + static_cast<int>(x0), c.rect.y + static_cast<int>(y0),
                     static_cast<int>(x1 - x0), static_cast<int>(y1 - y0)});
}

}  // namespace

void CanvasInit(WindowCanvas& canvas) {
  for (int i = 0; i < 16; ++i) {
    canvas.palette[i] = 0xFF000000u | (uint32_t{kPcPaletteRgb[i][0]} << 16) |
                        (uint32_t{kPcPaletteRgb[i][1]} << 8) | kPcPaletteRgb[i][2];
  }
}

// Leaves the pixels on the window as they are: the numbers in shown still match, so new colours
// reach them only with a full draw.
void CanvasSetPalette(WindowCanvas& canvas, const uint8_t rgb[16][3]) {
  for (int i = 0; i < 16; ++i) {
    canvas.palette[i] =
        0xFF000000u | (uint32_t{rgb[i][0]} << 16) | (uint32_t{rgb[i][1]} << 8) | rgb[i][2];
  }
}

void CanvasFree(WindowCanvas& canvas) {
  if (canvas.argb) SDL_FreeSurface(canvas.argb);
  canvas.argb = nullptr;
}

namespace {

template <typename Pixel>
void DrawPixels(WindowCanvas& c, SDL_Window* window, const std::vector<Pixel>& pixels, int width,
                int height, bool full, bool square) {
  std::vector<Pixel>& shown = Shown(c, Pixel{});
  // Asked for at each draw, because SDL replaces the window's surface when the window is resized.
  // SDL owns it, so it is not freed here.
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (!surface) return;
  full = full || width != c.shown_w || height != c.shown_h || !c.argb || c.argb->w != surface->w ||
         c.argb->h != surface->h || shown.size() != pixels.size() ||
         c.shape_w != c.fitted_shape_w || c.shape_h != c.fitted_shape_h;
  if (full) {
    if (c.argb && (c.argb->w != surface->w || c.argb->h != surface->h)) CanvasFree(c);
    if (!c.argb) {
      c.argb =
          SDL_CreateRGBSurfaceWithFormat(0, surface->w, surface->h, 32, SDL_PIXELFORMAT_ARGB8888);
      if (!c.argb) return;
    }
    SDL_FillRect(c.argb, nullptr, 0xFF000000u);
    c.rect = FitPicture(width, height, surface->w, surface->h, square, c.shape_w, c.shape_h);
    c.fitted_shape_w = c.shape_w;
    c.fitted_shape_h = c.shape_h;
    // Destination pixel d shows source pixel floor((d + 1/2) * source / destination).
    c.x_map.resize(static_cast<size_t>(c.rect.w));
    c.y_map.resize(static_cast<size_t>(c.rect.h));
    // Samples at pixel centres: two source columns over three pixels give 0, 1, 1. The result
    // stays below width, since 2d + 1 is less than twice the destination's width.
    for (int d = 0; d < c.rect.w; ++d)
      c.x_map[d] = static_cast<int>((2LL * d + 1) * width / (2LL * c.rect.w));
    for (int d = 0; d < c.rect.h; ++d)
      c.y_map[d] = static_cast<int>((2LL * d + 1) * height / (2LL * c.rect.h));
    shown.assign(pixels.size(), static_cast<Pixel>(~Pixel{}));  // nothing matches: all drawn
    c.shown_w = width;
    c.shown_h = height;
  }
  // Bands of changed source rows, each with the columns that changed in it.
  c.rects.clear();
  // Neighbouring changed rows share one band with the union of their columns: changes in columns
  // 2-5 of row 3 and 8-9 of row 4 make one rectangle, columns 2-9.
  int band_top = -1, band_left = width, band_right = -1;
  auto close_band = [&](int bottom) {
    if (band_top < 0) return;
    AddDestRect(c, pixels, band_left, band_top, band_right, bottom - 1);
    band_top = -1;
    band_left = width;
    band_right = -1;
  };
  for (int y = 0; y < height; ++y) {
    const Pixel* now = pixels.data() + static_cast<size_t>(y) * width;
    Pixel* was = shown.data() + static_cast<size_t>(y) * width;
    if (std::equal(now, now + width, was)) {
      close_band(y);
      continue;
    }
    // The row is known to differ somewhere, so both searches below stop inside it.
    int left = 0, right = width - 1;
    while (now[left] == was[left]) ++left;
    while (now[right] == was[right]) --right;
    std::copy(now, now + width, was);
    if (band_top < 0) band_top = y;
    band_left = std::min(band_left, left);
    band_right = std::max(band_right, right);
  }
  // A band that reaches the last row has no unchanged row after it to close it.
  close_band(height);
  if (full) {
    c.rects.clear();
    c.rects.push_back({0, 0, surface->w, surface->h});
  }
  for (SDL_Rect& r : c.rects) {
    // SDL writes the clipped rectangle back through the destination argument; the copy keeps the
    // list intact for the update below.
    SDL_Rect copy = r;
    SDL_BlitSurface(c.argb, &copy, surface, &copy);
  }
  if (!c.rects.empty()) {
    SDL_UpdateWindowSurfaceRects(window, c.rects.data(), static_cast<int>(c.rects.size()));
  }
}

}  // namespace

void CanvasDraw(WindowCanvas& c, SDL_Window* window, const std::vector<uint8_t>& pixels, int width,
                int height, bool full, bool square) {
  // Emptying the other kind's buffer makes its size differ when that kind is next drawn, which
  // forces a full draw instead of a comparison with a picture long replaced.
  c.shown_argb.clear();
  DrawPixels(c, window, pixels, width, height, full, square);
}

void CanvasDraw(WindowCanvas& c, SDL_Window* window, const std::vector<uint32_t>& argb, int width,
                int height, bool full, bool square) {
  c.shown.clear();
  DrawPixels(c, window, argb, width, height, full, square);
}

#endif

}  // namespace ansiscope
