#include "host/terminal/terminal_pixel_view.h"

#include <algorithm>

#include "host/runs/run_messages.h"
#include "pc/gfx.h"
#include "render/text_render.h"

namespace ansiscope {

namespace {

using std::chrono::steady_clock;

// The exact picture costs more to make and to send than text: at most this often (only
// its changed rows go again).
constexpr std::chrono::milliseconds kPixelPictureInterval{40};

}  // namespace

void PixelView::Begin(const PixelTerminal& terminal, const FileSetup& setup,
                      const FontSource& font) {
  PixelScreenInit(screen_, terminal.target, terminal.cell_width_px, terminal.cell_height_px,
                  terminal.max_width_px, terminal.max_height_px);
  setup_ = setup;
  font_ = font;
  start_ = steady_clock::now();
  drawn_phase_ = ~0ull;
  text_ = false;
}

// The VGA frame since the show began: the blink's and the cursor's phases.
uint64_t PixelView::FrameNow() const {
  const auto ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(steady_clock::now() - start_);
  return static_cast<uint64_t>(ns.count()) * kVgaRefreshHz / 1000000000u;
}

bool PixelView::PhaseDue() const {
  return screen_.drawn && text_ && FrameNow() / kCursorHalfFrames != drawn_phase_;
}

void PixelView::Resized(int columns, int rows, int width_px, int height_px) {
  // Cells of another size (the font zoomed) change the picture's scale.
  if (columns > 0 && rows > 0 && width_px > 0 && height_px > 0) {
    screen_.cell_width_px = width_px / columns;
    screen_.cell_height_px = height_px / rows;
  }
  screen_.drawn = false;
}

void PixelView::Note(const std::string& line) {
  if (!note_.empty()) return;
  note_ = line;
  ProcessMessages().Line(line);
}

// What the display shows as colour numbers: the framebuffer, or the text screen with the
// window's cells and phases (steady: as --png, no cursor, the blink shown).
bool PixelView::MakePicture(Gfx& gfx, const ScreenSnapshot& screen, bool steady, int* width,
                            int* height) {
  text_ = false;
  if (GfxCopyFramebuffer(gfx, picture_, width, height)) return true;
  std::string error;
  const Font* font = font_ ? font_(&error) : nullptr;
  if (!font) {
    Note(error + "; the terminal shows text instead of the picture");
    return false;
  }
  const uint64_t frame = FrameNow();
  const CellLook look{setup_.window_cell_width, steady || BlinkVisible(frame), setup_.ice};
  *width = TextPixelWidth(screen.mode, look.cell_width);
  *height = TextPixelHeight(screen.mode);
  picture_.resize(static_cast<size_t>(*width) * *height);
  RenderTextScreen(*font, screen, look, !steady && CursorVisible(frame), picture_.data());
  text_ = true;
  drawn_phase_ = frame / kCursorHalfFrames;
  return true;
}

bool PixelView::Draw(TerminalRenderer& r, Gfx& gfx, const ScreenSnapshot& screen,
                     ScrolledRows scrolled, bool steady, bool* pending, std::string* bytes) {
  bytes->clear();
  *pending = false;
  int width = 0, height = 0;
  if (!MakePicture(gfx, screen, steady, &width, &height)) return false;
  if (setup_.picture_stretch) {
    const int stretched =
        text_ ? StretchedTextHeight(screen.mode, width, height) : StretchedGraphicsHeight(width);
    stretched_.resize(static_cast<size_t>(width) * stretched);
    for (int y = 0; y < stretched; ++y) {
      const uint8_t* from =
          picture_.data() + static_cast<size_t>(StretchSourceRow(y, height, stretched)) * width;
      std::copy(from, from + width, stretched_.data() + static_cast<size_t>(y) * width);
    }
    picture_.swap(stretched_);
    height = stretched;
  }
  // A row stays free below the picture: an image protocol may put the cursor there.
  const int scale = PixelScale(screen_, width, height, r.terminal_columns, r.terminal_rows - 1);
  if (scale == 0) {
    Note("the terminal's " + std::to_string(r.terminal_columns * screen_.cell_width_px) + "x" +
         std::to_string((r.terminal_rows - 1) * screen_.cell_height_px) +
         " pixels are too few for the " + std::to_string(width) + "x" + std::to_string(height) +
         " picture: it shows text");
    return false;
  }
  // The rows that scrolled off the text screen go above it, into the terminal's history.
  const ScrolledRows above = text_ ? scrolled : ScrolledRows{};
  const bool moved = above.count > 0 || !screen_.drawn || r.view.rehome;
  moved_ = false;
  const auto now = steady_clock::now();
  *pending = !steady && !moved && now - sent_ < kPixelPictureInterval;
  if (*pending) return true;
  const int rows = PixelRows(screen_, height, scale);
  *bytes = "\x1b[?25l";
  if (moved) {
    // The picture comes again in full where it now stands, nothing of the old beside it.
    *bytes += PixelClear(screen_);
    if (!r.view.rehome) *bytes += RenderPictureStart(r, 1) + "\x1b[J";
  }
  *bytes += RenderPictureStart(r, rows + 1, above);
  if (moved) *bytes += "\x1b[J";
  const std::string& picture = PixelFrame(screen_, picture_.data(), width, height, scale, moved);
  RenderPictureRestored(r, rows);
  sent_ = now;
  moved_ = moved;
  if (!moved && picture.empty()) {
    bytes->clear();
  } else {
    *bytes += picture;
  }
  return true;
}

std::string PixelView::Leave(TerminalRenderer& r) {
  std::string bytes = RenderPictureStart(r, 1);
  bytes += "\x1b[J\x1b[?25h" + PixelClear(screen_);
  RenderPictureRestored(r, 0);
  return bytes;
}

}  // namespace ansiscope
