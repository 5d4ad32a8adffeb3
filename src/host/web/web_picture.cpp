/*
 * Keeps an RGBA picture of the machine's screen, or of an art canvas, and redraws what changed
 * since the last frame. For the machine, Present compares versions, phases and scroll position
 * with those last shown, brings source_ (colour numbers) up to date from the framebuffer or the
 * text cells, and Scale carries the changed box over to rgba_ and dirty_. Art takes its own path
 * through PresentArt and is redrawn whole. SetLook must come before the first text frame, since
 * drawing reads its font. Clearing shown_valid_ makes the next frame a full one.
 */
#include "host/web/web_picture.h"

#include <algorithm>
#include <cmath>

#include "driver/machine.h"
#include "host/time/shared_scrollback.h"
#include "host/web/web_art.h"
#include "host/web/web_font.h"
#include "render/palette.h"
#include "render/scrollback.h"
#include "render/text_render.h"

namespace ansiscope {

namespace {

// Red goes in the lowest byte and alpha in the highest, so in little-endian memory the bytes lie
// as R, G, B, A. Only the low four bits of the colour count.
uint32_t Rgba(int colour) {
  const uint8_t* rgb = kPcPaletteRgb[colour & 0x0F];
  return 0xFF000000u | uint32_t{rgb[2]} << 16 | uint32_t{rgb[1]} << 8 | rgb[0];
}

}  // namespace

// Keeps a pointer to the font, which must outlive its use here. A width other than kGlyphWidth
// becomes kVgaCellWidth.
void WebPicture::SetLook(int cell_width, bool square, bool ice, const Font& font) {
  font_ = &font;
  cell_width_ = cell_width == kGlyphWidth ? kGlyphWidth : kVgaCellWidth;
  square_ = square;
  ice_ = ice;
  shown_valid_ = false;
}

void WebPicture::SetArt(const ArtCanvas* canvas) {
  art_ = canvas;
  art_top_ = 0;
  art_drawn_top_ = -1;
  shown_valid_ = false;
}

int WebPicture::ArtShownRows(int out_w, int out_h) const {
  const int width = art_->columns * cell_width_;
  const int line_height = ArtLineHeight(*art_);
  if (out_w <= 0 || out_h <= 0) return 1;
  // At the canvas's width (a whole multiple, or scaled down): the rows that fit its height.
  const int64_t fit = out_w >= width ? out_h / (static_cast<int64_t>(out_w / width) * line_height)
                                     : static_cast<int64_t>(out_h) * width / out_w / line_height;
  return static_cast<int>(std::clamp<int64_t>(fit, 1, art_->rows));
}

bool WebPicture::PresentArt(uint64_t frame, int out_w, int out_h) {
  const int shown = ArtShownRows(out_w, out_h);
  art_shown_rows_ = shown;
  // ScrollBack placed the top by the rows shown in the last frame; a new canvas size can change
  // that number, so the top is clamped again.
  art_top_ = std::clamp(art_top_, 0, std::max(0, art_->rows - shown));
  const bool blink_on = BlinkVisible(frame);
  // With iCE colours the art doesn't blink, so a change of phase alone needs no redraw.
  if (shown_valid_ && out_w == out_w_ && out_h == out_h_ && art_top_ == art_drawn_top_ &&
      (art_->ice || blink_on == art_drawn_blink_)) {
    return false;
  }
  DrawArtRowsRgba(*art_, cell_width_, art_top_, shown, &art_rows_);
  const int width = art_->columns * cell_width_;
  const int height = shown * ArtLineHeight(*art_);
  rect_ = FitPicture(width, height, out_w, out_h, true);
  rgba_.assign(static_cast<size_t>(out_w) * out_h, 0xFF000000u);
  for (int dy = 0; dy < rect_.h; ++dy) {
    // Sampling at the middle of the destination pixel keeps sy below height: 3 source rows over 6
    // give 0, 0, 1, 1, 2, 2.
    const int sy = static_cast<int>((2LL * dy + 1) * height / (2LL * rect_.h));
    const uint32_t* src = art_rows_.data() + static_cast<size_t>(sy) * width;
    uint32_t* line = rgba_.data() + static_cast<size_t>(rect_.y + dy) * out_w + rect_.x;
    for (int dx = 0; dx < rect_.w; ++dx) {
      line[dx] = src[(2LL * dx + 1) * width / (2LL * rect_.w)];
    }
  }
  out_w_ = out_w;
  out_h_ = out_h;
  art_drawn_top_ = art_top_;
  art_drawn_blink_ = blink_on;
  shown_valid_ = true;
  dirty_ = {0, 0, out_w, out_h};
  return true;
}

int WebPicture::ScrollBack(int rows) {
  if (art_) {
    // With 300 rows and 25 in view the last top is 275, so going back 10 puts row 265 at the top.
    const int last = std::max(0, art_->rows - art_shown_rows_);
    const int back = std::clamp(rows, 0, last);
    art_top_ = last - back;
    return back;
  }
  const uint64_t kept = scrollback_ ? std::min<uint64_t>(scrollback_->size(), 1 << 30) : 0;
  // Counts the dropped rows too, so that top names the same row after older ones are dropped: 500
  // dropped, 1000 kept and 20 back give top 1480.
  const uint64_t scrolled = scrollback_ ? scrollback_->dropped() + scrollback_->size() : 0;
  view_.back = std::min<uint64_t>(static_cast<uint64_t>(std::max(rows, 0)), kept);
  view_.top = scrolled - view_.back;
  return static_cast<int>(view_.back);
}

// More than a getter: for text it first brings view_ up to date with the rows that have scrolled
// off or been dropped since, so call it before relying on view_.back.
int WebPicture::ScrolledBack() {
  if (art_) return std::max(0, art_->rows - art_shown_rows_ - art_top_);
  if (!scrollback_) return 0;
  ScrollViewKeep(view_, scrollback_->dropped() + scrollback_->size(), scrollback_->dropped());
  return static_cast<int>(std::min<uint64_t>(view_.back, 1 << 30));
}

std::string WebPicture::ViewRows() {
  if (art_) {
    if (art_shown_rows_ >= art_->rows) return "";
    return "rows " + std::to_string(art_top_ + 1) + "-" +
           std::to_string(std::min(art_->rows, art_top_ + art_shown_rows_)) + " of " +
           std::to_string(art_->rows);
  }
  if (ScrolledBack() == 0) return "";
  return ScrollViewRows(view_, scrollback_->dropped() + scrollback_->size(), screen_.rows());
}

// Leaves in screen_ what is to be drawn, so callers must run it before they read screen_.
bool WebPicture::View(Machine& m) {
  ConSnapshot(m.console, screen_);
  const int back = ScrolledBack();
  // With 1000 rows kept and 10 back, first is 990: view rows 0 to 9 come from the scrollback, and
  // rows 10 to 24 of a 25-row screen show screen rows 0 to 14.
  if (back == 0) return true;
  // The rows scrolled off the top, then the screen's own, the cursor out of sight.
  const size_t first = scrollback_->size() - static_cast<size_t>(back);
  // Built in a copy, because writing into screen_ would overwrite rows still to be read for places
  // further down.
  ScreenSnapshot view = screen_;
  const int columns = screen_.columns();
  for (int r = 0; r < screen_.rows(); ++r) {
    const size_t index = first + static_cast<size_t>(r);
    if (index < scrollback_->size()) {
      CopyRowCells(scrollback_->row(index), scrollback_->columns(), view.cells[r], columns);
    } else {
      const int screen_row = static_cast<int>(index - scrollback_->size());
      std::copy(screen_.cells[screen_row], screen_.cells[screen_row] + columns, view.cells[r]);
    }
  }
  screen_ = view;
  return false;
}

bool WebPicture::Present(Machine& m, uint64_t frame, int out_w, int out_h) {
  if (art_) return PresentArt(frame, out_w, out_h);
  const bool blink_on = BlinkVisible(frame);
  const bool cursor_on = CursorVisible(frame);
  // The versions are read before the contents are copied, so a change made in between still
  // differs from the remembered version and is drawn at the next frame.
  const uint64_t con_version = m.console.version.load();
  const uint64_t gfx_version = GfxVersion(m.gfx);
  const bool geometry = out_w != out_w_ || out_h != out_h_ || !shown_valid_;
  if (!geometry && m.gfx.active == graphics_) {
    // Nothing the canvas shows can have changed.
    if (graphics_ && gfx_version == shown_gfx_version_) return false;
    if (!graphics_ && con_version == shown_con_version_ && cursor_on == shown_cursor_ &&
        (!has_blink_ || blink_on == shown_blink_) && view_.back == shown_scroll_)
      return false;
  }
  shown_con_version_ = con_version;
  shown_gfx_version_ = gfx_version;
  shown_blink_ = blink_on;
  shown_cursor_ = cursor_on;
  shown_scroll_ = view_.back;
  ChangedBox box;
  // If the copy fails the text screen is drawn instead. graphics_ then differs from gfx.active, so
  // the next call gets past the early return and tries again.
  graphics_ = m.gfx.active && GfxCopyFramebuffer(m.gfx, framebuffer_, &source_w_, &source_h_);
  if (graphics_) {
    box = DiffFramebuffer();
  } else {
    source_w_ = TextPixelWidth(m.console.mode, cell_width_);
    source_h_ = TextPixelHeight(m.console.mode);
  }
  // Text at its screen's shape on the monitor; graphics at 4:3.
  shape_w_ = graphics_ ? 4 : source_w_;
  shape_h_ = graphics_ ? 3 : StretchedTextHeight(m.console.mode, source_w_, source_h_);
  // Worked out here as well as in Scale, because a new shape can move or resize the picture while
  // the source keeps its size, and the maps must then be rebuilt.
  const PictureRect fit =
      FitPicture(source_w_, source_h_, out_w, out_h, square_, shape_w_, shape_h_);
  const bool full = geometry || source_w_ != shown_w_ || source_h_ != shown_h_ ||
                    graphics_ != shown_graphics_ || fit.x != rect_.x || fit.y != rect_.y ||
                    fit.w != rect_.w || fit.h != rect_.h;
  if (full) {
    // cells_ remembers what source_ holds, so the two are cleared together; otherwise unchanged
    // cells would be skipped and stay blank.
    source_.assign(static_cast<size_t>(source_w_) * source_h_, 0);
    cells_.Forget();
  }
  if (graphics_) {
    if (full) source_ = framebuffer_;
  } else {
    box = DrawCells(m, blink_on, cursor_on);
  }
  shown_w_ = source_w_;
  shown_h_ = source_h_;
  shown_graphics_ = graphics_;
  out_w_ = out_w;
  out_h_ = out_h;
  Scale(full, box);
  shown_valid_ = true;
  return dirty_.w > 0 && dirty_.h > 0;
}

// Only the cells whose look changed are drawn again.
WebPicture::ChangedBox WebPicture::DrawCells(Machine& m, bool blink_on, bool cursor_on) {
  // View stands first in the && because it fills screen_; the other way round it would be skipped
  // in the cursor's dark phase and old rows drawn.
  cursor_on = View(m) && cursor_on;
  ChangedBox box;
  rows_.resize(static_cast<size_t>(screen_.rows()));
  for (int r = 0; r < screen_.rows(); ++r) rows_[r] = screen_.cells[r];
  // Row 0 is passed for no cursor. The result tells Present whether a change of blink phase
  // matters.
  has_blink_ =
      cells_.Draw(*font_, rows_.data(), screen_.mode, CellLook{cell_width_, blink_on, ice_},
                  cursor_on ? screen_.row : 0, screen_.column, source_.data(), &box);
  return box;
}

// The rows and columns of the framebuffer that differ from what is shown.
WebPicture::ChangedBox WebPicture::DiffFramebuffer() {
  ChangedBox box;
  // Another size means a full redraw, for which Present copies the whole framebuffer.
  if (source_.size() != framebuffer_.size()) return box;
  const int width = source_w_;
  for (int y = 0; y < source_h_; ++y) {
    const uint8_t* now = framebuffer_.data() + static_cast<size_t>(y) * width;
    uint8_t* was = source_.data() + static_cast<size_t>(y) * width;
    if (std::equal(now, now + width, was)) continue;
    // Equal rows were skipped above, so both scans meet a differing pixel before they leave the
    // row.
    int l = 0, r = width - 1;
    while (now[l] == was[l]) ++l;
    while (now[r] == was[r]) --r;
    std::copy(now, now + width, was);
    box.Add(l, y, r, y);
  }
  return box;
}

// Uses the maps of the last full call for partial ones, so a change of size or fit must come with
// full set.
void WebPicture::Scale(bool full, ChangedBox box) {
  const int width = source_w_, height = source_h_;
  if (full) {
    rect_ = FitPicture(width, height, out_w_, out_h_, square_, shape_w_, shape_h_);
    x_map_.resize(static_cast<size_t>(rect_.w));
    y_map_.resize(static_cast<size_t>(rect_.h));
    // Destination pixel d shows source pixel floor((d + 1/2) * source / destination).
    for (int d = 0; d < rect_.w; ++d)
      x_map_[d] = static_cast<int>((2LL * d + 1) * width / (2LL * rect_.w));
    for (int d = 0; d < rect_.h; ++d)
      y_map_[d] = static_cast<int>((2LL * d + 1) * height / (2LL * rect_.h));
    rgba_.assign(static_cast<size_t>(out_w_) * out_h_, Rgba(0));
    box = ChangedBox{};
    box.Add(0, 0, width - 1, height - 1);
  }
  dirty_ = {};
  if (full) dirty_ = {0, 0, out_w_, out_h_};
  if (box.empty()) return;
  // The maps never decrease, so a binary search finds the destination pixels that show the box.
  // When 640 columns shrink to 320, pixel d shows column 2d + 1; a change in column 4 alone gives
  // x0 = x1 = 2, and nothing is drawn or marked dirty.
  const auto x0 = std::lower_bound(x_map_.begin(), x_map_.end(), box.left) - x_map_.begin();
  const auto x1 = std::upper_bound(x_map_.begin(), x_map_.end(), box.right) - x_map_.begin();
  const auto y0 = std::lower_bound(y_map_.begin(), y_map_.end(), box.top) - y_map_.begin();
  const auto y1 = std::upper_bound(y_map_.begin(), y_map_.end(), box.bottom) - y_map_.begin();
  if (x1 <= x0 || y1 <= y0) return;
  uint32_t palette[16];
  for (int i = 0; i < 16; ++i) palette[i] = Rgba(i);
  for (auto dy = y0; dy < y1; ++dy) {
    const uint8_t* src = source_.data() + static_cast<size_t>(y_map_[dy]) * width;
    uint32_t* line = rgba_.data() + static_cast<size_t>(rect_.y + dy) * out_w_ + rect_.x;
    for (auto dx = x0; dx < x1; ++dx) line[dx] = palette[src[x_map_[dx]] & 0x0F];
  }
  if (!full) {
    dirty_ = {rect_.x + static_cast<int>(x0), rect_.y + static_cast<int>(y0),
              static_cast<int>(x1 - x0), static_cast<int>(y1 - y0)};
  }
}

// Rounds up to the next multiple of the half period; a frame already on one gets the following
// multiple, not itself.
uint64_t WebPicture::NextPhaseFrame(uint64_t frame) const {
  if (art_) return art_->ice ? 0 : (frame / kBlinkHalfFrames + 1) * kBlinkHalfFrames;
  if (graphics_) return 0;
  return (frame / kCursorHalfFrames + 1) * kCursorHalfFrames;
}

void WebPicture::Snapshot(Machine& m, uint64_t frame, bool steady, std::vector<uint8_t>* pixels,
                          std::vector<uint8_t>* rgb, int* width, int* height) {
  rgb->clear();
  if (art_) {
    // The whole canvas, as --png draws it.
    DrawArtPicture(*art_, cell_width_, pixels, rgb, width, height);
    return;
  }
  if (m.gfx.active && GfxCopyFramebuffer(m.gfx, *pixels, width, height)) return;
  // View comes first here too, so that screen_ is filled even when steady rules the cursor out.
  // source_ is left alone, so a snapshot doesn't disturb what Present compares.
  const bool cursor_on = View(m) && !steady && CursorVisible(frame);
  *width = TextPixelWidth(screen_.mode, cell_width_);
  *height = TextPixelHeight(screen_.mode);
  pixels->resize(static_cast<size_t>(*width) * *height);
  RenderTextScreen(*font_, screen_, CellLook{cell_width_, steady || BlinkVisible(frame), ice_},
                   cursor_on, pixels->data());
}

}  // namespace ansiscope
