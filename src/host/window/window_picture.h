// The window's picture: where it goes in the window, the scrolled-back view's place in
// the drawing, and (with SDL) the colour numbers put on the window's surface where they
// changed. The placement and the view are kept apart from SDL for tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#ifdef ANSISCOPE_HAVE_SDL2
#include <SDL.h>
#endif

namespace ansiscope {

// Where a source_w x source_h picture goes in an out_w x out_h window, centred: a 4:3
// picture, by whole multiples of the source when they come within 2% of 4:3 and fill at
// least 85% of the window's 4:3 width, else by the largest 4:3 rectangle. square: the
// source's own shape (square pixels), by the largest whole multiple that fits, else
// scaled down.
struct PictureRect {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const PictureRect&) const = default;
};
PictureRect FitPicture(int source_w, int source_h, int out_w, int out_h, bool square = false);

// The view over the rows that scrolled off the top and the screen below them: how far
// above the live screen it stands, in rows.
struct ScrollView {
  uint64_t back = 0;  // 0: the live screen
};
// Moves the view by rows (up when positive), within the `kept` rows above the screen.
void ScrollViewMove(ScrollView& view, int64_t rows, uint64_t kept);
// Where the view stands, 1-based in the drawing's rows, with a screen below `scrolled`
// rows: "rows 101-125 of 300".
std::string ScrollViewRows(const ScrollView& view, uint64_t scrolled);

#ifdef ANSISCOPE_HAVE_SDL2

// The window's picture in ARGB, blitted onto the window's surface where it changed.
struct WindowCanvas {
  SDL_Surface* argb = nullptr;
  uint32_t palette[16] = {};
  PictureRect rect;
  std::vector<int> x_map, y_map;  // source column / row of each destination pixel
  std::vector<uint8_t> shown;     // the colour numbers on the window now
  int shown_w = 0, shown_h = 0;
  std::vector<SDL_Rect> rects;
};

void CanvasInit(WindowCanvas& canvas);
void CanvasFree(WindowCanvas& canvas);
// Puts the picture (width x height colour numbers) on the window, scaled by nearest pixels,
// touching only the parts that differ from the picture shown; full: all of it again.
void CanvasDraw(WindowCanvas& canvas, SDL_Window* window, const std::vector<uint8_t>& pixels,
                int width, int height, bool full, bool square);

#endif

}  // namespace ansiscope
