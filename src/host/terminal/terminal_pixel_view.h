// The terminal host's exact picture: what the display shows (the framebuffer, or the text
// screen in the window's cells with its blink and cursor phases) made into colour numbers
// and brought to the terminal through PixelScreen, placed by the text renderer below the
// user's cursor, the rows that scroll off written above it as text.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "host/plan/file_setup.h"
#include "host/terminal/terminal_pixel_screen.h"
#include "host/terminal/terminal_probe.h"
#include "host/terminal/terminal_render.h"
#include "pc/console.h"
#include "render/font.h"

namespace ansiscope {

struct Gfx;

class PixelView {
 public:
  // Each file's show: the terminal as probed, the file's cells and colours.
  void Begin(const PixelTerminal& terminal, const FileSetup& setup, const FontSource& font);
  bool active() const { return screen_.target.protocol != PixelProtocol::kNone; }
  bool drawn() const { return screen_.drawn; }
  // The text shown as pixels turns its cursor or its blink: a frame is due.
  bool PhaseDue() const;
  // A new terminal size, in cells and (when known) pixels: the next picture goes in full.
  void Resized(int columns, int rows, int width_px, int height_px);
  // The bytes of the next picture (empty: nothing to send). False when the screen is to be
  // shown as text instead (no font, a terminal too small for the picture); pending: a
  // newer picture waits for its interval. steady: the last picture, as --png draws it.
  bool Draw(TerminalRenderer& r, Gfx& gfx, const ScreenSnapshot& screen, ScrolledRows scrolled,
            bool steady, bool* pending, std::string* bytes);
  // The last picture drawn went in full where it stands, the terminal cleared below it.
  bool moved() const { return moved_; }
  // The bytes that take the picture away for the text screen.
  std::string Leave(TerminalRenderer& r);

 private:
  uint64_t FrameNow() const;
  bool MakePicture(Gfx& gfx, const ScreenSnapshot& screen, bool steady, int* width, int* height);
  void Note(const std::string& line);

  PixelScreen screen_;
  FileSetup setup_;
  FontSource font_;
  std::vector<uint8_t> picture_;
  std::vector<uint8_t> stretched_;
  bool text_ = false;             // the picture shown is of the text screen
  bool moved_ = false;            // the last picture went in full
  uint64_t drawn_phase_ = ~0ull;  // the cursor's half-period it shows
  std::string note_;              // said once: why the picture is not shown
  std::chrono::steady_clock::time_point start_{};
  std::chrono::steady_clock::time_point sent_{};
};

}  // namespace ansiscope
