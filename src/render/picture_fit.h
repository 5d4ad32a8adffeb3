// Where a picture goes in a window or a page's canvas: the PC's 4:3 shape, sharp where it
// can be, or square pixels.
#pragma once

namespace ansiscope {

struct PictureRect {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const PictureRect&) const = default;
};

// Where a source_w x source_h picture goes in an out_w x out_h area, centred. Not square:
// at the shape shape_w:shape_h (the PC's 4:3 unless said), by whole multiples of the
// source when they come within 2% of that shape and fill at least 85% of the area's width
// at it, else by the largest rectangle of that shape. square: the source's own shape
// (square pixels), by the largest whole multiple that fits, else scaled down (never to
// nothing).
PictureRect FitPicture(int source_w, int source_h, int out_w, int out_h, bool square = false,
                       int shape_w = 4, int shape_h = 3);

}  // namespace ansiscope
