// --display=window: the emulated PC in an SDL2 window, with live sound and the keyboard.
// The pieces below are the window's picture rules, kept apart from SDL for tests.
#pragma once

#include <cstddef>
#include <cstdint>

#include <memory>

#include "host/host.h"
#include "pc/console.h"
#include "render/font.h"

namespace ansiscope {

// The SDL2 window; true from WindowDisplayAvailable when a display server answers.
std::unique_ptr<Host> MakeWindowHost(const HostOptions& options);
bool WindowDisplayAvailable();

// VGA text mode: 9-dot cells, 70 frames a second; characters blink every 16 frames
// (a period of 32), the cursor every 8 (a period of 16).
inline constexpr int kVgaCellWidth = 9;
inline constexpr int kVgaRefreshHz = 70;
inline constexpr int kBlinkHalfFrames = 16;
inline constexpr int kCursorHalfFrames = 8;
// The cursor of mode 3 covers scan lines 13 and 14 of the 16.
inline constexpr int kCursorFirstLine = 13;
inline constexpr int kCursorLastLine = 14;

inline bool BlinkVisible(uint64_t frame) {
  return (frame / kBlinkHalfFrames) % 2 == 0;
}
inline bool CursorVisible(uint64_t frame) {
  return (frame / kCursorHalfFrames) % 2 == 0;
}

// The text screen as the adapter shows it: colour numbers, 80 x cell_width by 400 pixels.
// cell_width 9 repeats the eighth column for the line-graphics codes C0h-DFh and leaves it
// background otherwise; blinking cells show only their background in the hidden phase;
// the cursor, when shown, takes the foreground colour of its cell.
void RenderTextCell(const Font& font, const Cell& cell, int cell_width, bool blink_visible,
                    bool cursor_here, uint8_t* out, size_t stride);
void RenderTextFrame(const Font& font, const ScreenSnapshot& screen, int cell_width,
                     bool blink_visible, bool cursor_visible, uint8_t* out);

// Where a source_w x source_h picture goes in an out_w x out_h window: a 4:3 picture,
// by whole multiples of the source when they come within 2% of 4:3 and fill at least
// 85% of the window's 4:3 width, else by the largest 4:3 rectangle; centred.
struct PictureRect {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const PictureRect&) const = default;
};
PictureRect FitPicture(int source_w, int source_h, int out_w, int out_h);

// An SDL key as the BIOS keyboard buffer gets it (scan code << 8 | character), 0 when the
// key types nothing by itself. ctrl / alt: modifiers held.
uint16_t BiosKeyWord(int sdl_scancode, int sdl_keycode, bool ctrl, bool alt, bool shift);
// The scan code of an SDL scancode on the PC keyboard (0: none).
uint8_t PcScanCode(int sdl_scancode);

}  // namespace ansiscope
