// --display=window: the emulated PC in an SDL2 window, with live sound and the keyboard.
// The pieces below are the window's picture rules, kept apart from SDL for tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "host/host.h"
#include "host/window/window_keys.h"
#include "pc/console.h"
#include "render/text_render.h"

namespace ansiscope {

// The SDL2 window; true from WindowDisplayAvailable when a display server answers.
std::unique_ptr<Host> MakeWindowHost(const HostOptions& options);
bool WindowDisplayAvailable();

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

// The scrolled-back view over the rows that scrolled off the top and the screen below
// them: how far above the live screen it stands, in rows, and the words that say where it
// is ("rows 101-125 of 300").
struct ScrollView {
  uint64_t back = 0;  // 0: the live screen
  // Moves by rows (up when positive) within the rows kept, `kept` of them above the screen.
  void Scroll(int64_t rows, uint64_t kept);
  void End() { back = 0; }
};
// Rows a-b of n, 1-based from the drawing's first row, for a screen below `scrolled` rows.
std::string ScrollViewRows(const ScrollView& view, uint64_t scrolled);

}  // namespace ansiscope
