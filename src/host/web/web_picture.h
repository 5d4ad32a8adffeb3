// What the player's canvas shows, drawn by the rules of the window: the text screen in
// cells of 9 or 8 dots with the blink and cursor phases of a 70 Hz frame, or the graphics
// framebuffer; scaled by nearest pixels to the canvas's device pixels, by whole multiples
// where they fit, at 4:3 or square, and redrawn only where it changed.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "host/time/shared_scrollback.h"
#include "pc/console.h"
#include "render/font.h"
#include "render/formats/art_canvas.h"
#include "render/picture_fit.h"
#include "render/text_render.h"

namespace ansiscope {

struct Machine;
class Scrollback;

class WebPicture {
 public:
  // The cells' dots, the window's shape, iCE colours and the run's glyphs.
  void SetLook(int cell_width, bool square, bool ice, const Font& font);
  // Shows an art file's canvas instead of the machine's screen (null: the screen again):
  // as many of its rows as fit the canvas at its width, from the top; ScrollBack then
  // counts rows above its last view, so that 0 (End) is its bottom.
  void SetArt(const ArtCanvas* canvas);
  // The rows that scrolled off the top, for scrolling back (null: none kept).
  void SetScrollback(const Scrollback* scrollback) { scrollback_ = scrollback; }
  // Shows the text screen scrolled back by rows (0: the live screen); returns the rows it
  // could go back, at most as many as are kept. The view then stays on those rows while
  // more scroll off, until it is moved again.
  int ScrollBack(int rows);
  // How far back the view stands now, and where: "rows 101-125 of 300" ("" when live).
  int ScrolledBack();
  std::string ViewRows();

  // Frame `frame` of the display on a canvas of out_w x out_h device pixels. True when a
  // pixel of the canvas changed; dirty() then bounds the change.
  bool Present(Machine& m, uint64_t frame, int out_w, int out_h);
  const uint32_t* rgba() const { return rgba_.data(); }  // out_w x out_h, RGBA bytes
  PictureRect dirty() const { return dirty_; }
  // The first frame after `frame` at which the blink or cursor phase changes what the screen
  // shows; 0 when only the program can change it (graphics).
  uint64_t NextPhaseFrame(uint64_t frame) const;

  // The display's picture as colour numbers: in the phases of frame, or (steady) in the
  // visible blink phase without the cursor, as the PNG shows text. An art canvas of 24-bit
  // colours goes to rgb instead (3 bytes a pixel), pixels then empty; else rgb is emptied.
  void Snapshot(Machine& m, uint64_t frame, bool steady, std::vector<uint8_t>* pixels,
                std::vector<uint8_t>* rgb, int* width, int* height);

 private:
  // A rectangle of source pixels that changed, inclusive; empty until one is added.
  using ChangedBox = PixelBox;

  // The text screen as shown: the console's, or scrolled back; false when scrolled back
  // (no cursor then).
  bool View(Machine& m);
  ChangedBox DrawCells(Machine& m, bool blink_on, bool cursor_on);
  ChangedBox DiffFramebuffer();
  void Scale(bool full, ChangedBox box);
  bool PresentArt(uint64_t frame, int out_w, int out_h);
  int ArtShownRows(int out_w, int out_h) const;

  const ArtCanvas* art_ = nullptr;
  int art_top_ = 0;         // the canvas row at the view's top
  int art_shown_rows_ = 1;  // rows in view when last drawn
  int art_drawn_top_ = -1;  // what the rgba shows
  bool art_drawn_blink_ = false;
  std::vector<uint32_t> art_rows_;

  int cell_width_ = 9;
  const Font* font_ = nullptr;  // SetLook gives it before the first frame
  bool ice_ = false;
  bool square_ = false;
  const Scrollback* scrollback_ = nullptr;
  ScrollView view_;
  ScreenSnapshot screen_;

  // What the canvas shows now, as colour numbers; the framebuffer as last copied.
  std::vector<uint8_t> source_, framebuffer_;
  int source_w_ = 0, source_h_ = 0;
  int shape_w_ = 4, shape_h_ = 3;  // the shape the source is shown at, square pixels aside
  int shown_w_ = 0, shown_h_ = 0;
  bool graphics_ = false, shown_graphics_ = false;
  TextCells cells_;                // what each text cell in source_ shows
  std::vector<const Cell*> rows_;  // the shown screen's rows
  bool has_blink_ = false;
  bool shown_valid_ = false;
  uint64_t shown_con_version_ = ~0ull, shown_gfx_version_ = ~0ull;
  bool shown_blink_ = false, shown_cursor_ = false;
  uint64_t shown_scroll_ = ~0ull;

  int out_w_ = 0, out_h_ = 0;
  PictureRect rect_;
  std::vector<int> x_map_, y_map_;  // source column / row of each destination pixel
  std::vector<uint32_t> rgba_;
  PictureRect dirty_;
};

}  // namespace ansiscope
