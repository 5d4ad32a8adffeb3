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

constexpr int kCanvasWidth = 640;
constexpr int kCanvasHeight = 480;  // the tallest display; the header says what was used
constexpr uint64_t kUnitsPerCs = kUnitsPerSecond / 100;
constexpr uint64_t kBlinkPhaseUnits =
    kUnitsPerSecond * kBlinkPhaseNumerator / kBlinkPhaseDenominator;

class GifOutput final : public RunOutput {
 public:
  GifOutput(std::string path, FontSource font)
      : path_(std::move(path)), font_source_(std::move(font)) {}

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
    int screen_height = kCanvasHeight;
    if (!file_.seekable()) {
      screen_height = m.gfx.adapter == Adapter::kNone
                          ? kTextPixelHeight
                          : std::max(kTextPixelHeight, CurrentDisplay(m).height);
    }
    ColorMapObject* map = GifMakeMapObject(16, palette);
    bool ok = map && EGifPutScreenDesc(gif_, kCanvasWidth, screen_height, 4, 0, map) == GIF_OK;
    GifFreeMapObject(map);
    if (!ok) return Fail(error, "write failed");
    machine_ = &m;
    base_.assign(kCanvasSize, 0);
    open_.assign(kCanvasSize, 0);
    candidate_.assign(kCanvasSize, 0);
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
    uint64_t last_cs = end_cs - open_start_cs_;
    if (frames_ > 0) last_cs = std::max(last_cs, kGifMinFrameCs);
    WriteOpenFrame(last_cs);
    int gif_error = 0;
    int closed = EGifCloseFile(gif_, &gif_error);
    gif_ = nullptr;
    if (closed != GIF_OK || failed_) return Fail(error, "write failed");
    // The logical screen is as tall as the tallest display the run showed.
    uint8_t size[4] = {kCanvasWidth & 0xFF, kCanvasWidth >> 8, static_cast<uint8_t>(max_height_),
                       static_cast<uint8_t>(max_height_ >> 8)};
    if ((file_.seekable() && (!file_.Seek(6) || !file_.Write(size, sizeof size))) ||
        !file_.Commit()) {
      *error = file_.error();
      return false;
    }
    return true;
  }

 private:
  static constexpr size_t kCanvasSize = static_cast<size_t>(kCanvasWidth) * kCanvasHeight;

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
    if (has_open_ && std::memcmp(candidate_.data(), open_.data(), kCanvasSize) == 0) return;
    if (has_open_) WriteOpenFrame(at_cs - open_start_cs_);
    open_.swap(candidate_);
    open_cells_ = candidate_cells_;
    open_text_ = candidate_text_;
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
        std::memcpy(&candidate_[static_cast<size_t>(y) * kCanvasWidth],
                    &framebuffer_[static_cast<size_t>(y) * w], std::min(w, kCanvasWidth));
      }
      captured_version_ = m.gfx.version;
      candidate_text_ = false;
    } else {
      ConSnapshot(m.console, candidate_cells_);
      captured_version_ = candidate_cells_.version;
      captured_phase_ = BlinkPhase(units);
      for (auto& row : candidate_cells_.cells) {
        for (Cell& cell : row) {
          if (!cell.Blinks()) continue;
          captured_blink_ = true;
          if (captured_phase_ == 1) cell.ch = ' ';  // the hidden phase shows the background
        }
      }
      height = kTextPixelHeight;
      candidate_text_ = true;
      const bool incremental = has_open_ && open_text_;
      bool any_change = !incremental;
      if (incremental) candidate_ = open_;
      for (int r = 0; r < kRows; ++r) {
        if (incremental && std::memcmp(candidate_cells_.cells[r], open_cells_.cells[r],
                                       sizeof candidate_cells_.cells[r]) == 0) {
          continue;
        }
        any_change = true;
        RenderCellRow(*font_, candidate_cells_.cells[r], kColumns, CellLook{},
                      &candidate_[static_cast<size_t>(r) * kCellRowPixels], kCanvasWidth);
      }
      if (!incremental) {
        std::fill(candidate_.begin() + kTextPixelWidth * kTextPixelHeight, candidate_.end(), 0);
      }
      max_height_ = std::max(max_height_, height);
      return any_change;
    }
    max_height_ = std::max(max_height_, height);
    return true;
  }

  // Writes the open frame as the rectangle in which it differs from the frames before it.
  void WriteOpenFrame(uint64_t delay_cs) {
    if (!has_open_ || failed_) return;
    int top = -1, bottom = -1, left = kCanvasWidth, right = -1;
    const int rows = frames_ == 0 ? max_height_ : kCanvasHeight;  // the first frame is whole
    for (int y = 0; y < rows; ++y) {
      const uint8_t* a = &base_[static_cast<size_t>(y) * kCanvasWidth];
      const uint8_t* b = &open_[static_cast<size_t>(y) * kCanvasWidth];
      if (frames_ > 0 && std::memcmp(a, b, kCanvasWidth) == 0) continue;
      if (top < 0) top = y;
      bottom = y;
      int l = 0;
      while (l < kCanvasWidth - 1 && a[l] == b[l] && frames_ > 0) ++l;
      int r = kCanvasWidth - 1;
      while (r > l && a[r] == b[r] && frames_ > 0) --r;
      left = std::min(left, l);
      right = std::max(right, r);
    }
    if (top < 0) top = bottom = left = right = 0;  // same as before: one unchanged pixel
    GraphicsControlBlock gcb = {};
    gcb.DisposalMode = DISPOSE_DO_NOT;
    gcb.DelayTime = static_cast<int>(std::min<uint64_t>(delay_cs, 65535));
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    EGifGCBToExtension(&gcb, extension);
    const int width = right - left + 1;
    bool ok = EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, 4, extension) == GIF_OK &&
              EGifPutImageDesc(gif_, left, top, width, bottom - top + 1, false, nullptr) == GIF_OK;
    for (int y = top; ok && y <= bottom; ++y) {
      ok = EGifPutLine(gif_, &open_[static_cast<size_t>(y) * kCanvasWidth + left], width) == GIF_OK;
    }
    if (!ok) failed_ = true;
    base_ = open_;
    ++frames_;
    has_open_ = false;
  }

  std::string path_;
  FontSource font_source_;
  const Font* font_ = nullptr;
  OutputFile file_;
  GifFileType* gif_ = nullptr;
  bool failed_ = false;
  Machine* machine_ = nullptr;
  Clock* clock_ = nullptr;
  std::vector<uint8_t> base_;       // the picture the written frames leave
  std::vector<uint8_t> open_;       // the frame being shown, not written until it ends
  std::vector<uint8_t> candidate_;  // a fresh rendering to compare with it
  std::vector<uint8_t> framebuffer_;
  ScreenSnapshot open_cells_;  // the text the open frame shows (blink applied)
  ScreenSnapshot candidate_cells_;
  bool open_text_ = false;
  bool candidate_text_ = false;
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

std::unique_ptr<RunOutput> MakeGifOutput(const std::string& path, FontSource font) {
  return std::make_unique<GifOutput>(path, std::move(font));
}

}  // namespace ansiscope

#else

namespace ansiscope {

bool GifSupported() {
  return false;
}

std::unique_ptr<RunOutput> MakeGifOutput(const std::string&, FontSource) {
  return nullptr;
}

}  // namespace ansiscope

#endif
