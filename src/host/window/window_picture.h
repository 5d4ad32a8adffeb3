// The window's picture: where it goes in the window, the scrolled-back view's place in
// the drawing, and (with SDL) the colour numbers put on the window's surface where they
// changed. The placement and the view are kept apart from SDL for tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/time/shared_scrollback.h"
#include "pc/console.h"
#include "render/font.h"
#include "render/formats/art_canvas.h"
#include "render/picture_fit.h"
#include "render/text_render.h"

#ifdef ANSISCOPE_HAVE_SDL2
#include <SDL.h>
#endif

namespace ansiscope {

// An art file's picture in the window, at the scale its width takes (whole multiples in a
// wider window, else scaled down to fit): how many of its `rows` rows of line_height
// pixel lines fit an out_w x out_h window, at least one.
int ArtRowsThatFit(int picture_w, int line_height, int rows, int out_w, int out_h);
// The top row of the view over such a picture moved by delta rows (down the picture when
// positive), kept within the picture with `shown` rows in view.
int ArtTopMove(int top, int64_t delta, int rows, int shown);
// Where the view stands, 1-based: "rows 26-50 of 1000".
std::string ArtViewRows(int top, int shown, int rows);

// The size a window opens at (before the whole multiples that fit the desktop): the text
// screen's picture, with square pixels, or at its shape on the PC's monitor and at least
// 720 wide (720x540 for 80x25).
void WindowBaseSize(const TextMode& mode, int cell_width, bool square, int* width, int* height);

// The view over an art file's picture in the window.
struct ArtView {
  const ArtCanvas* canvas = nullptr;
  std::vector<uint32_t> argb;  // a true-colour canvas's view, 0xFFRRGGBB a pixel
  int top = 0;                 // the canvas row at the view's top
  int shown_rows = 0;          // rows in view when last drawn; 0: not drawn yet
  bool blinks = false;         // a blinking cell is in view
  bool shown_blink = true;     // the blink phase last drawn
};
void ArtViewStart(ArtView& view, const ArtCanvas& canvas);
// Moves the view by rows (up the picture when positive, as over the scrollback); true
// when it moved.
bool ArtViewMove(ArtView& view, int64_t rows);
// The view's rows, for an out_w x out_h window, into pixels (colour numbers, width x height;
// a true-colour canvas's into view.argb instead) when they differ from what was last drawn
// or when full; false when nothing changed.
bool ArtViewDraw(ArtView& view, const Font& font, int cell_width, int out_w, int out_h,
                 bool blink_on, bool full, std::vector<uint8_t>& pixels, int* width, int* height);
// "BIN 160x1000 - rows 1-33 of 1000", the rows once some are out of view.
std::string ArtViewTitle(const ArtView& view);
// The title's words for a paced line: " - 14400 bit/s (+ - End)".
std::string PacedLineTitle(unsigned baud);

#ifdef ANSISCOPE_HAVE_SDL2

// The window's picture in ARGB, blitted onto the window's surface where it changed.
struct WindowCanvas {
  SDL_Surface* argb = nullptr;
  uint32_t palette[16] = {};
  PictureRect rect;
  std::vector<int> x_map, y_map;     // source column / row of each destination pixel
  std::vector<uint8_t> shown;        // the colour numbers on the window now
  std::vector<uint32_t> shown_argb;  // or the colours, for a true-colour picture
  int shown_w = 0, shown_h = 0;
  std::vector<SDL_Rect> rects;
  // The shape the picture is shown at, square pixels aside: the PC's 4:3, or a text
  // screen's (StretchedTextHeight) when it is wider than a card's.
  int shape_w = 4, shape_h = 3;
  int fitted_shape_w = 0, fitted_shape_h = 0;
};

// The PC's colours, or a picture's own 16 (8-bit RGB).
void CanvasInit(WindowCanvas& canvas);
void CanvasSetPalette(WindowCanvas& canvas, const uint8_t rgb[16][3]);
void CanvasFree(WindowCanvas& canvas);
// Puts the picture (width x height colour numbers) on the window, scaled by nearest pixels,
// touching only the parts that differ from the picture shown; full: all of it again.
void CanvasDraw(WindowCanvas& canvas, SDL_Window* window, const std::vector<uint8_t>& pixels,
                int width, int height, bool full, bool square);
// The same with a colour a pixel (0xFFRRGGBB).
void CanvasDraw(WindowCanvas& canvas, SDL_Window* window, const std::vector<uint32_t>& argb,
                int width, int height, bool full, bool square);

#endif

}  // namespace ansiscope
