#include "output/gif_output.h"

#ifdef ANSISCOPE_HAVE_GIF

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "machine.h"
#include "output/dump.h"
#include "output/output_file.h"
#include "pc/timebase.h"
#include "render/font.h"
#include "render/palette.h"
#include "render/text_render.h"

namespace ansiscope {

namespace {

constexpr int kGraphicsWidth = 640;
constexpr int kCanvasHeight = 480;  // the tallest display; the header says what was used
constexpr uint64_t kUnitsPerCs = kUnitsPerSecond / 100;
constexpr uint64_t kBlinkPhaseUnits =
    kUnitsPerSecond * kBlinkPhaseNumerator / kBlinkPhaseDenominator;
// One blink phase in centiseconds, rounded: 16/70 s.
constexpr uint64_t kBlinkPhaseCs =
    (100 * kBlinkPhaseNumerator + kBlinkPhaseDenominator / 2) / kBlinkPhaseDenominator;
constexpr uint64_t kMaxDelayCs = 65535;  // what a frame's delay field holds
// After the colour table: where the loop extension goes once the end shows it is wanted.
// Until then a comment of the same length (19 bytes) holds its place.
constexpr uint64_t kLoopExtensionOffset = 6 + 7 + 16 * 3;
constexpr char kPlaceholderComment[] = "ansiscope: once";  // 15 bytes
constexpr uint8_t kLoopForever[19] = {0x21, 0xFF, 0x0B, 'N', 'E',  'T',  'S',  'C',  'A', 'P',
                                      'E',  '2',  '.',  '0', 0x03, 0x01, 0x00, 0x00, 0x00};

class GifOutput final : public RunOutput {
 public:
  GifOutput(std::string path, FontSource font, PictureLook look, uint64_t hold_ms)
      : path_(std::move(path)), font_source_(std::move(font)), look_(look), hold_ms_(hold_ms) {}

  ~GifOutput() override {
    if (gif_) EGifCloseFile(gif_, nullptr);
  }

  bool Attach(Machine& m, std::string* error) override {
    clock_ = m.clock;
    if (!clock_->SetAdvanceObserver(nullptr)) {
      *error = "--gif needs virtual time (--display=none)";
      return false;
    }
    const Font* font = font_source_(error);
    if (!font) return false;
    font_ = font;
    if (!file_.Open(path_)) {
      *error = file_.error();
      return false;
    }
    width_ = std::max(kGraphicsWidth, kColumns * look_.cell_width);
    canvas_size_ = static_cast<size_t>(width_) * kCanvasHeight;
    int gif_error = 0;
    gif_ = EGifOpen(this, &GifOutput::WriteBytes, &gif_error);
    if (!gif_) return Fail(error, "cannot start the GIF encoder");
    EGifSetGifVersion(gif_, true);
    GifColorType palette[16];
    for (int i = 0; i < 16; ++i) {
      palette[i] = {kPcPaletteRgb[i][0], kPcPaletteRgb[i][1], kPcPaletteRgb[i][2]};
    }
    // A file that can seek gets the tallest display the run showed, patched at the end; a
    // pipe, the tallest the run could show, written now.
    int screen_height = ShownHeight(kCanvasHeight, false);
    if (!file_.seekable()) {
      const int text = ShownHeight(kTextPixelHeight, true);
      screen_height = m.gfx.adapter == Adapter::kNone
                          ? text
                          : std::max(text, ShownHeight(CurrentDisplay(m).height, false));
    }
    ColorMapObject* map = GifMakeMapObject(16, palette);
    bool ok = map && EGifPutScreenDesc(gif_, width_, screen_height, 4, 0, map) == GIF_OK &&
              EGifPutComment(gif_, kPlaceholderComment) == GIF_OK;
    GifFreeMapObject(map);
    if (!ok) return Fail(error, "write failed");
    machine_ = &m;
    base_.assign(canvas_size_, 0);
    open_.assign(canvas_size_, 0);
    candidate_.assign(canvas_size_, 0);
    clock_->SetAdvanceObserver([this](uint64_t now, uint64_t target) { OnAdvance(now, target); });
    return true;
  }

  bool Finish(Machine&, std::string* error) override {
    clock_->SetAdvanceObserver(nullptr);
    const uint64_t now = clock_->NowUnits();
    uint64_t end_cs = now / kUnitsPerCs;
    if (!has_open_ || MayDiffer(now)) {
      uint64_t at_cs = has_open_ ? std::max(end_cs, open_start_cs_ + kGifMinFrameCs) : 0;
      Offer(now, at_cs);
      end_cs = std::max(end_cs, at_cs);
    }
    if (frames_ > 0) end_cs = std::max(end_cs, open_start_cs_ + kGifMinFrameCs);
    end_cs += (hold_ms_ + 5) / 10;
    // A final screen that blinks ends with one whole blink cycle, and the GIF loops.
    const bool loop = !captured_graphics_ && captured_blink_;
    if (loop) {
      for (int phase = 0; phase < 2; ++phase) {
        Offer(static_cast<uint64_t>(phase) * kBlinkPhaseUnits, end_cs);
        end_cs += kBlinkPhaseCs;
      }
    }
    WriteOpenFrame(end_cs - open_start_cs_);
    int gif_error = 0;
    int closed = EGifCloseFile(gif_, &gif_error);
    gif_ = nullptr;
    if (closed != GIF_OK || failed_) return Fail(error, "write failed");
    if (file_.seekable()) {
      // The logical screen is as tall as the tallest display the run showed.
      const int height = ShownHeight(max_height_, max_height_ == kTextPixelHeight);
      const uint8_t size[4] = {static_cast<uint8_t>(width_), static_cast<uint8_t>(width_ >> 8),
                               static_cast<uint8_t>(height), static_cast<uint8_t>(height >> 8)};
      if (!file_.Seek(6) || !file_.Write(size, sizeof size) ||
          (loop && (!file_.Seek(kLoopExtensionOffset) ||
                    !file_.Write(kLoopForever, sizeof kLoopForever)))) {
        *error = file_.error();
        return false;
      }
    }
    if (!file_.Commit()) {
      *error = file_.error();
      return false;
    }
    return true;
  }

 private:
  static int WriteBytes(GifFileType* gif, const GifByteType* bytes, int n) {
    auto* self = static_cast<GifOutput*>(gif->UserData);
    if (self->failed_ || !self->file_.Write(bytes, static_cast<size_t>(n))) {
      self->failed_ = true;
      return 0;
    }
    return n;
  }

  bool Fail(std::string* error, const char* what) {
    *error = file_.error().empty() ? path_ + ": " + what : file_.error();
    file_.Abandon();
    return false;
  }

  // The rows a display of this many rows takes in the GIF: stretched to the PC's 4:3 shape
  // when asked.
  int ShownHeight(int rows, bool text) const {
    if (!look_.stretch) return rows;
    return StretchedHeight(text ? kColumns * look_.cell_width : kGraphicsWidth, rows, text);
  }

  static int BlinkPhase(uint64_t units) { return static_cast<int>((units / kBlinkPhaseUnits) % 2); }

  // A cheap test whether the display at time units may differ from the last capture.
  bool MayDiffer(uint64_t units) {
    bool graphics = machine_->gfx.active;
    if (graphics != captured_graphics_) return true;
    if (graphics) return machine_->gfx.version != captured_version_;
    if (machine_->console.version.load() != captured_version_) return true;
    return captured_blink_ && BlinkPhase(units) != captured_phase_;
  }

  // Time runs on from now to target with the display as it stands: a frame for a change,
  // and one for each blink phase change within the stretch.
  void OnAdvance(uint64_t now, uint64_t target) {
    const uint64_t target_cs = target / kUnitsPerCs;
    for (uint64_t at = now;;) {
      if (!has_open_) {
        Offer(at, 0);  // the first frame shows from the start of the run
      } else if (MayDiffer(at)) {
        uint64_t at_cs = std::max(at / kUnitsPerCs, open_start_cs_ + kGifMinFrameCs);
        if (at_cs > target_cs) return;
        Offer(std::max(at, at_cs * kUnitsPerCs), at_cs);
      }
      if (captured_graphics_ || !captured_blink_) return;
      uint64_t toggle = (at / kBlinkPhaseUnits + 1) * kBlinkPhaseUnits;
      if (toggle >= target) return;
      at = toggle;
    }
  }

  // Renders the display as it shows at time units; when the picture differs from the open
  // frame, that frame is written and the new picture opens the next one at at_cs.
  void Offer(uint64_t units, uint64_t at_cs) {
    if (!Render(units)) return;
    if (has_open_ && candidate_height_ == open_height_ &&
        std::memcmp(candidate_.data(), open_.data(), canvas_size_) == 0) {
      return;
    }
    if (has_open_) WriteOpenFrame(at_cs - open_start_cs_);
    open_.swap(candidate_);
    open_cells_ = candidate_cells_;
    open_text_ = candidate_text_;
    open_height_ = candidate_height_;
    open_start_cs_ = at_cs;
    has_open_ = true;
  }

  // Renders the display as it shows at time units into candidate_; false when the text
  // cells are those of the open frame, so the picture cannot differ. Only the rows of
  // cells that differ from the open frame are drawn again.
  bool Render(uint64_t units) {
    Machine& m = *machine_;
    int height = 0;
    captured_graphics_ = m.gfx.active;
    captured_blink_ = false;
    if (captured_graphics_) {
      int w = 0;
      std::fill(candidate_.begin(), candidate_.end(), 0);
      GfxCopyFramebuffer(m.gfx, framebuffer_, &w, &height);
      for (int y = 0; y < height && y < kCanvasHeight; ++y) {
        std::memcpy(&candidate_[static_cast<size_t>(y) * width_],
                    &framebuffer_[static_cast<size_t>(y) * w], std::min(w, width_));
      }
      captured_version_ = m.gfx.version;
      candidate_text_ = false;
      candidate_height_ = height;
      max_height_ = std::max(max_height_, height);
      return true;
    }
    ConSnapshot(m.console, candidate_cells_);
    captured_version_ = candidate_cells_.version;
    captured_phase_ = BlinkPhase(units);
    for (auto& row : candidate_cells_.cells) {
      for (Cell& cell : row) {
        if (!cell.Blinks(look_.ice)) continue;
        captured_blink_ = true;
        if (captured_phase_ == 1) cell.ch = ' ';  // the hidden phase shows the background
      }
    }
    height = kTextPixelHeight;
    candidate_text_ = true;
    candidate_height_ = height;
    const bool incremental = has_open_ && open_text_;
    bool any_change = !incremental;
    if (incremental) candidate_ = open_;
    const CellLook look{look_.cell_width, true, look_.ice};
    const size_t row_pixels = static_cast<size_t>(width_) * kGlyphHeight;
    for (int r = 0; r < kRows; ++r) {
      if (incremental && std::memcmp(candidate_cells_.cells[r], open_cells_.cells[r],
                                     sizeof candidate_cells_.cells[r]) == 0) {
        continue;
      }
      any_change = true;
      RenderCellRow(*font_, candidate_cells_.cells[r], kColumns, look,
                    &candidate_[static_cast<size_t>(r) * row_pixels], width_);
    }
    if (!incremental) {
      std::fill(candidate_.begin() + static_cast<ptrdiff_t>(row_pixels * kRows), candidate_.end(),
                0);
    }
    max_height_ = std::max(max_height_, height);
    return any_change;
  }

  // Writes the open frame as the rectangle in which it differs from the frames before it,
  // its rows stretched where asked. A delay longer than one frame holds goes on in frames
  // of one unchanged pixel.
  void WriteOpenFrame(uint64_t delay_cs) {
    if (!has_open_ || failed_) return;
    int top = -1, bottom = -1, left = width_, right = -1;
    // The first frame, and one whose display has another height, is written whole.
    const bool whole = frames_ == 0 || (look_.stretch && open_height_ != written_height_);
    const int rows = frames_ == 0 ? max_height_ : kCanvasHeight;
    for (int y = 0; y < rows; ++y) {
      const uint8_t* a = &base_[static_cast<size_t>(y) * width_];
      const uint8_t* b = &open_[static_cast<size_t>(y) * width_];
      if (!whole && std::memcmp(a, b, static_cast<size_t>(width_)) == 0) continue;
      if (top < 0) top = y;
      bottom = y;
      int l = 0;
      while (l < width_ - 1 && a[l] == b[l] && !whole) ++l;
      int r = width_ - 1;
      while (r > l && a[r] == b[r] && !whole) --r;
      left = std::min(left, l);
      right = std::max(right, r);
    }
    // Source rows top..bottom as the GIF's rows: the picture rows that show them.
    int out_top = top, out_bottom = bottom;
    const int source_height = open_height_;
    const int shown_height = ShownHeight(source_height, open_text_);
    if (look_.stretch && top >= 0) {
      out_top = shown_height;
      out_bottom = -1;
      for (int d = 0; d < shown_height; ++d) {
        const int src = StretchSourceRow(d, source_height, shown_height);
        if (src >= top && src <= bottom) {
          out_top = std::min(out_top, d);
          out_bottom = std::max(out_bottom, d);
        }
      }
      if (out_bottom < 0) top = -1;
    }
    if (top < 0) out_top = out_bottom = left = right = 0;  // same as before: one pixel
    const int width = right - left + 1;
    bool ok = PutFrameHeader(std::min(delay_cs, kMaxDelayCs), left, out_top, width,
                             out_bottom - out_top + 1);
    for (int d = out_top; ok && d <= out_bottom; ++d) {
      const int src =
          look_.stretch && top >= 0 ? StretchSourceRow(d, source_height, shown_height) : d;
      ok = EGifPutLine(gif_, &open_[static_cast<size_t>(src) * width_ + left], width) == GIF_OK;
    }
    for (uint64_t left_cs = delay_cs; ok && left_cs > kMaxDelayCs;) {
      left_cs -= kMaxDelayCs;
      GifPixelType pixel = open_[0];
      ok = PutFrameHeader(std::min(left_cs, kMaxDelayCs), 0, 0, 1, 1) &&
           EGifPutLine(gif_, &pixel, 1) == GIF_OK;
    }
    if (!ok) failed_ = true;
    base_ = open_;
    written_height_ = open_height_;
    ++frames_;
    has_open_ = false;
  }

  bool PutFrameHeader(uint64_t delay_cs, int left, int top, int width, int height) {
    GraphicsControlBlock gcb = {};
    gcb.DisposalMode = DISPOSE_DO_NOT;
    gcb.DelayTime = static_cast<int>(delay_cs);
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    EGifGCBToExtension(&gcb, extension);
    return EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, 4, extension) == GIF_OK &&
           EGifPutImageDesc(gif_, left, top, width, height, false, nullptr) == GIF_OK;
  }

  std::string path_;
  FontSource font_source_;
  PictureLook look_;
  uint64_t hold_ms_;
  const Font* font_ = nullptr;
  OutputFile file_;
  GifFileType* gif_ = nullptr;
  bool failed_ = false;
  Machine* machine_ = nullptr;
  Clock* clock_ = nullptr;
  int width_ = kGraphicsWidth;
  size_t canvas_size_ = 0;
  std::vector<uint8_t> base_;       // the picture the written frames leave
  std::vector<uint8_t> open_;       // the frame being shown, not written until it ends
  std::vector<uint8_t> candidate_;  // a fresh rendering to compare with it
  std::vector<uint8_t> framebuffer_;
  ScreenSnapshot open_cells_;  // the text the open frame shows (blink applied)
  ScreenSnapshot candidate_cells_;
  bool open_text_ = false;
  bool candidate_text_ = false;
  int open_height_ = 0;  // the rows of the display each shows
  int candidate_height_ = 0;
  int written_height_ = 0;
  bool has_open_ = false;
  uint64_t open_start_cs_ = 0;
  uint64_t captured_version_ = 0;
  bool captured_graphics_ = false;
  bool captured_blink_ = false;
  int captured_phase_ = 0;
  int max_height_ = 0;
  uint64_t frames_ = 0;
};

}  // namespace

bool GifSupported() {
  return true;
}

std::unique_ptr<RunOutput> MakeGifOutput(const std::string& path, FontSource font, PictureLook look,
                                         uint64_t hold_ms) {
  return std::make_unique<GifOutput>(path, std::move(font), look, hold_ms);
}

}  // namespace ansiscope

#else

namespace ansiscope {

bool GifSupported() {
  return false;
}

std::unique_ptr<RunOutput> MakeGifOutput(const std::string&, FontSource, PictureLook, uint64_t) {
  return nullptr;
}

}  // namespace ansiscope

#endif
