#include "output/gif_output.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <vector>

#include "output/dump.h"
#include "output/frame_rows.h"
#include "output/gif_frames.h"
#include "output/gif_writer.h"
#include "output/output_file.h"
#include "pc/devices.h"
#include "pc/timebase.h"
#include "render/cp437.h"
#include "render/font.h"
#include "render/palette.h"
#include "render/text_render.h"

namespace ansiscope {

namespace {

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
// A row of cells as bytes: character, then attribute, for each cell.
static_assert(sizeof(Cell) == 2 && offsetof(Cell, attr) == 1);
constexpr size_t kFlushBytes = 64 * 1024;  // the encoder's bytes go out past this
constexpr uint8_t kLoopForever[19] = {0x21, 0xFF, 0x0B, 'N', 'E',  'T',  'S',  'C',  'A', 'P',
                                      'E',  '2',  '.',  '0', 0x03, 0x01, 0x00, 0x00, 0x00};

// Screens' worth of characters after which a GIF of one frame leaves most of the run out.
constexpr uint64_t kManyScreens = 4;

class GifOutput final : public RunOutput {
 public:
  GifOutput(OutputTarget path, FontSource font, PictureLook look, uint64_t hold_ms)
      : path_(std::move(path)), font_source_(std::move(font)), look_(look), hold_ms_(hold_ms) {}

  bool Attach(PcDevices& m, std::string* error) override {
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
    // The text mode is set before the program starts; the canvas holds it and graphics.
    mode_ = m.console.mode;
    text_width_ = TextPixelWidth(mode_, look_.cell_width);
    text_height_ = TextPixelHeight(mode_);
    width_ = std::max(kGraphicsWidth, text_width_);
    canvas_height_ = std::max(kGraphicsHeight, text_height_);
    canvas_size_ = static_cast<size_t>(width_) * canvas_height_;
    open_cells_.Resize(mode_);
    candidate_cells_.Resize(mode_);
    row_blinks_.assign(static_cast<size_t>(mode_.rows), 0);
    fresh_.assign(static_cast<size_t>(mode_.rows), 0);
    cells_differ_.assign(static_cast<size_t>(mode_.rows), 0);
    // A file that can seek gets the tallest display the run showed, patched at the end; a
    // pipe, the tallest the run could show, written now.
    int screen_height =
        std::max(ShownHeight(kGraphicsHeight, false), ShownHeight(text_height_, true));
    if (!file_.seekable()) {
      const int text = ShownHeight(text_height_, true);
      screen_height = m.gfx.adapter == Adapter::kNone
                          ? text
                          : std::max(text, ShownHeight(CurrentDisplay(m).height, false));
    }
    scale_ = std::clamp(look_.extras.scale, 1, kPngMaxScale);
    gif_.Header(width_ * scale_, screen_height * scale_, kPcPaletteRgb);
    gif_.Comment(kPlaceholderComment);
    if (!Flush()) return Fail(error, "write failed");
    machine_ = &m;
    base_.assign(canvas_size_, 0);
    open_.assign(canvas_size_, 0);
    candidate_.assign(canvas_size_, 0);
    dirty_.assign(static_cast<size_t>(canvas_height_), kClean);
    dirty_top_ = canvas_height_;
    changes_.reserve(static_cast<size_t>(canvas_height_));
    clock_->SetAdvanceObserver([this](uint64_t now, uint64_t target) {
      OnAdvance(now, target);
      return Quiet(target);
    });
    return true;
  }

  bool Finish(PcDevices& m, std::string* error) override {
    clock_->SetAdvanceObserver(nullptr);
    const bool nothing_before_the_end = frames_ == 0;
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
    encoder_.Finish(gif_.bytes());
    gif_.Trailer();
    if (!Flush() || failed_) return Fail(error, "write failed");
    if (file_.seekable()) {
      // The logical screen is as tall as the tallest display the run showed.
      const int height = ShownHeight(max_height_, max_height_ == text_height_) * scale_;
      const int width = width_ * scale_;
      const uint8_t size[4] = {static_cast<uint8_t>(width), static_cast<uint8_t>(width >> 8),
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
    // The run drew over the screen many times and the GIF shows only its end: say why.
    const uint64_t screens = m.console.cells_written / (static_cast<uint64_t>(mode_.columns) *
                                                        static_cast<uint64_t>(mode_.rows));
    if (nothing_before_the_end && screens >= kManyScreens) {
      note_ = HarmlessText(path_.path) + ": one frame, though the run wrote " +
              std::to_string(screens) +
              " screens of characters with no pause between them (--baud=N feeds the file at N "
              "bits a second, as a modem did)";
    }
    return true;
  }

 private:
  // The encoder's bytes to the file; false once a write failed.
  bool Flush() {
    std::vector<uint8_t>& bytes = gif_.bytes();
    if (!failed_ && !bytes.empty() && !file_.Write(bytes.data(), bytes.size())) failed_ = true;
    bytes.clear();
    return !failed_;
  }

  bool Fail(std::string* error, const char* what) {
    *error = file_.error().empty() ? path_.path + ": " + what : file_.error();
    file_.Abandon();
    return false;
  }

  // The rows a display of this many rows takes in the GIF: stretched to the PC's 4:3 shape
  // when asked.
  int ShownHeight(int rows, bool text) const {
    if (!look_.stretch) return rows;
    return text ? StretchedTextHeight(mode_, text_width_, rows)
                : StretchedGraphicsHeight(kGraphicsWidth);
  }

  static int BlinkPhase(uint64_t units) { return static_cast<int>((units / kBlinkPhaseUnits) % 2); }

  // A cheap test whether the display at time units may differ from the last capture.
  bool MayDiffer(uint64_t units) {
    bool graphics = machine_->gfx.active;
    if (graphics != captured_graphics_) return true;
    if (graphics) return machine_->gfx.version != captured_version_;
    if (CellsMayDiffer()) return true;
    return captured_blink_ && BlinkPhase(units) != captured_phase_;
  }

  // Whether the text's cells may differ from the last rendering's, by the rows the console
  // marked written since its look: a cursor move or a colour alone shows nothing.
  bool CellsMayDiffer() const {
    const Console& con = machine_->console;
    uint64_t any_rows = 0;
    if (con.version.load() == captured_version_) return false;
    if (screen_.changes_looked == 0 || screen_.changes_looked != con.changes_looked ||
        !(screen_.mode == con.mode)) {
      return true;
    }
    for (uint64_t word : con.rows_written) any_rows |= word;
    return any_rows != 0;
  }

  // When a step from target on may show something: not before the open frame may end, nor,
  // while the text stays undrawn, before it blinks (or ever), unless a change is due.
  Clock::AdvanceQuiet Quiet(uint64_t target) {
    Clock::AdvanceQuiet quiet;
    if (!has_open_) return quiet;
    quiet.until = (open_start_cs_ + kGifMinFrameCs) * kUnitsPerCs;
    if (captured_graphics_ || machine_->gfx.active || MayDiffer(target)) return quiet;
    quiet.undrawn_until =
        captured_blink_ ? (target / kBlinkPhaseUnits + 1) * kBlinkPhaseUnits : UINT64_MAX;
    return quiet;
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
    bool same = has_open_ && candidate_height_ == open_height_;
    if (same && whole_candidate_) {
      same = std::memcmp(candidate_.data(), open_.data(), canvas_size_) == 0;
    } else if (same) {
      for (const RowChange& c : changes_) {
        const size_t at = static_cast<size_t>(c.y) * width_ + static_cast<size_t>(c.left);
        const int n = c.right - c.left + 1;
        if (FirstDifference(c.row + c.left, &open_[at], n) != n) {
          same = false;
          break;
        }
      }
    }
    if (same) {
      // The new cells draw the same picture: they stand for the open frame from now on.
      if (candidate_text_) TakeCandidateCells();
      return;
    }
    if (has_open_) WriteOpenFrame(at_cs - open_start_cs_);
    if (whole_candidate_) {
      open_.swap(candidate_);
      MarkDirty(0, canvas_height_ - 1, 0, width_ - 1);
    } else {
      for (const RowChange& c : changes_) {
        const size_t at = static_cast<size_t>(c.y) * width_ + static_cast<size_t>(c.left);
        std::memcpy(&open_[at], c.row + c.left, static_cast<size_t>(c.right - c.left + 1));
        MarkDirty(c.y, c.y, c.left, c.right);
      }
    }
    if (candidate_text_) TakeCandidateCells();
    open_text_ = candidate_text_;
    open_height_ = candidate_height_;
    open_framebuffer_width_ = candidate_framebuffer_width_;
    open_start_cs_ = at_cs;
    has_open_ = true;
  }

  // The candidate's cells as the open frame's: whole, or the rows found to differ.
  void TakeCandidateCells() {
    if (whole_candidate_) {
      open_cells_ = candidate_cells_;
    } else {
      const size_t row_bytes = static_cast<size_t>(mode_.columns) * sizeof(Cell);
      for (int r = 0; r < mode_.rows; ++r) {
        if (!cells_differ_[r]) continue;
        std::memcpy(static_cast<void*>(open_cells_.cells[r]), candidate_cells_.cells[r], row_bytes);
      }
    }
    std::fill(cells_differ_.begin(), cells_differ_.end(), 0);
  }

  // Columns left to right of rows y0 to y1 of the open frame may differ from what the
  // written frames left.
  void MarkDirty(int y0, int y1, int left, int right) {
    for (int y = y0; y <= y1; ++y) {
      Span& d = dirty_[static_cast<size_t>(y)];
      d = {std::min(d.left, left), std::max(d.right, right)};
    }
    dirty_top_ = std::min(dirty_top_, y0);
    dirty_bottom_ = std::max(dirty_bottom_, y1);
  }

  // Renders the display as it shows at time units: the whole picture into candidate_, or,
  // when the open frame shows the same kind of display, only the spans of rows that may
  // differ from it (changes_). False when nothing can differ.
  bool Render(uint64_t units) {
    PcDevices& m = *machine_;
    captured_graphics_ = m.gfx.active;
    captured_blink_ = false;
    changes_.clear();
    if (captured_graphics_) return RenderGraphics();
    // Rows whose cells have not changed since the last text rendering are as that rendering
    // left them, unless they hold a blinking cell and the blink phase changed.
    ConSnapshotChanges(m.console, screen_, changed_);
    captured_version_ = screen_.version;
    const int phase = BlinkPhase(units);
    const bool every_row = !screen_rendered_;
    const bool blinking_rows = phase != captured_phase_ && text_blinks_;
    screen_rendered_ = true;
    captured_phase_ = phase;
    const int rows = mode_.rows, columns = mode_.columns;
    if (!every_row && !blinking_rows &&
        std::memchr(changed_.data(), 1, changed_.size()) == nullptr) {
      // No cell changed, nor one that blinks: the candidate would be the open frame's picture.
      captured_blink_ = text_blinks_;
      return false;
    }
    const size_t row_bytes = static_cast<size_t>(columns) * sizeof(Cell);
    bool blinks = false;
    for (int r = 0; r < rows; ++r) {
      fresh_[r] = every_row || changed_[r] || (blinking_rows && row_blinks_[r]);
      if (fresh_[r]) {
        Cell* row = candidate_cells_.cells[r];
        if (look_.ice) {
          std::memcpy(static_cast<void*>(row), screen_.cells[r], row_bytes);
        } else {
          row_blinks_[r] = CopyHidingBlinking(row, screen_.cells[r], columns, phase == 1);
        }
      }
      blinks = blinks || row_blinks_[r];
    }
    captured_blink_ = blinks;
    text_blinks_ = captured_blink_;
    candidate_text_ = true;
    candidate_height_ = text_height_;
    candidate_framebuffer_width_ = 0;
    max_height_ = std::max(max_height_, text_height_);
    const CellLook look{look_.cell_width, true, look_.ice, mode_.double_width};
    const int cell_height = mode_.char_height;
    const int cell_pixels = TextCellPixels(mode_, look_.cell_width);
    const size_t row_pixels = static_cast<size_t>(width_) * cell_height;
    whole_candidate_ = !(has_open_ && open_text_);
    if (whole_candidate_) {
      // The picture may be narrower than the canvas (and shorter): the rest is colour 0.
      std::fill(candidate_.begin(), candidate_.end(), 0);
      for (int r = 0; r < rows; ++r) {
        RenderCellRow(*font_, candidate_cells_.cells[r], columns, look,
                      &candidate_[static_cast<size_t>(r) * row_pixels], width_);
      }
      return true;
    }
    // Only the cells from the first to the last that differ in each row are drawn again;
    // the open frame shows the last rendering's cells, so only fresh rows can differ.
    const int row_byte_count = static_cast<int>(row_bytes);
    for (int r = 0; r < rows; ++r) {
      if (!fresh_[r]) continue;
      const Cell* now = candidate_cells_.cells[r];
      const Cell* shown = open_cells_.cells[r];
      const auto* now_bytes = reinterpret_cast<const uint8_t*>(now);
      const auto* shown_bytes = reinterpret_cast<const uint8_t*>(shown);
      const int first_byte = FirstDifference(now_bytes, shown_bytes, row_byte_count);
      if (first_byte == row_byte_count) continue;
      cells_differ_[r] = 1;
      const int first = first_byte / 2;
      const int last = LastDifference(now_bytes, shown_bytes, row_byte_count) / 2;
      const int left = first * cell_pixels;
      uint8_t* top_line = &candidate_[static_cast<size_t>(r) * row_pixels];
      RenderCellRow(*font_, now + first, last - first + 1, look, top_line + left, width_);
      for (int y = 0; y < cell_height; ++y) {
        changes_.push_back({r * cell_height + y, left, (last + 1) * cell_pixels - 1,
                            top_line + static_cast<size_t>(y) * width_});
      }
    }
    return !changes_.empty();
  }

  // The framebuffer as the candidate: against an open frame of the same framebuffer, the
  // rows that differ from it (read in place); else the whole picture into candidate_.
  bool RenderGraphics() {
    Gfx& gfx = machine_->gfx;
    screen_rendered_ = false;
    std::unique_lock<std::mutex> lock(gfx.mutex, std::defer_lock);
    if (gfx.shared) lock.lock();
    const int w = gfx.width, height = gfx.height;
    captured_version_ = gfx.version;
    candidate_text_ = false;
    candidate_height_ = height;
    candidate_framebuffer_width_ = w;
    max_height_ = std::max(max_height_, height);
    const int rows = std::min(height, canvas_height_);
    const int columns = std::min(w, width_);
    whole_candidate_ =
        !(has_open_ && !open_text_ && open_height_ == height && open_framebuffer_width_ == w);
    if (whole_candidate_) {
      std::fill(candidate_.begin(), candidate_.end(), 0);
      for (int y = 0; y < rows; ++y) {
        std::memcpy(&candidate_[static_cast<size_t>(y) * width_],
                    &gfx.pixels[static_cast<size_t>(y) * w], static_cast<size_t>(columns));
      }
      return true;
    }
    for (int y = 0; y < rows; ++y) {
      const uint8_t* now = &gfx.pixels[static_cast<size_t>(y) * w];
      const uint8_t* shown = &open_[static_cast<size_t>(y) * width_];
      const int left = FirstDifference(now, shown, columns);
      if (left == columns) continue;
      // The row's pixels are taken now: the framebuffer may change before they are copied.
      uint8_t* copy = &candidate_[static_cast<size_t>(y) * width_];
      std::memcpy(copy, now, static_cast<size_t>(columns));
      changes_.push_back({y, left, LastDifference(now, shown, columns), copy});
    }
    return !changes_.empty();
  }

  // Writes the open frame as the rectangle in which it differs from the frames before it,
  // its rows stretched where asked. A delay longer than one frame holds goes on in frames
  // of one unchanged pixel. Only the rows changed since the last frame are compared.
  void WriteOpenFrame(uint64_t delay_cs) {
    if (!has_open_ || failed_) return;
    int top = -1, bottom = -1, left = width_, right = -1;
    // The first frame, and one whose display has another height, is written whole.
    const bool whole = frames_ == 0 || (look_.stretch && open_height_ != written_height_);
    if (whole) {
      const int rows = frames_ == 0 ? max_height_ : canvas_height_;
      if (rows > 0) {
        top = 0;
        bottom = rows - 1;
        left = 0;
        right = width_ - 1;
      }
    } else {
      for (int y = dirty_top_; y <= dirty_bottom_; ++y) {
        const Span d = dirty_[static_cast<size_t>(y)];
        if (d.left > d.right) continue;
        const size_t at = static_cast<size_t>(y) * width_ + static_cast<size_t>(d.left);
        const int n = d.right - d.left + 1;
        const int l = FirstDifference(&base_[at], &open_[at], n);
        if (l == n) continue;
        if (top < 0) top = y;
        bottom = y;
        left = std::min(left, d.left + l);
        right = std::max(right, d.left + LastDifference(&base_[at], &open_[at], n));
      }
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
    encoder_.BeginFrame(static_cast<uint16_t>(std::min(delay_cs, kMaxDelayCs)), left * scale_,
                        out_top * scale_, width * scale_, (out_bottom - out_top + 1) * scale_);
    // The rows written in place into the encoder's batch.
    const size_t line_pixels = static_cast<size_t>(width) * scale_;
    uint8_t* to = encoder_.PixelRoom(line_pixels * scale_ * (out_bottom - out_top + 1));
    for (int d = out_top; d <= out_bottom; ++d) {
      const int src =
          look_.stretch && top >= 0 ? StretchSourceRow(d, source_height, shown_height) : d;
      to = ScaledLine(to, &open_[static_cast<size_t>(src) * width_ + left], width, scale_);
    }
    for (uint64_t left_cs = delay_cs; left_cs > kMaxDelayCs;) {
      left_cs -= kMaxDelayCs;
      const uint8_t pixel = open_[0];
      encoder_.BeginFrame(static_cast<uint16_t>(std::min(left_cs, kMaxDelayCs)), 0, 0, 1, 1);
      encoder_.Pixels(&pixel, 1);
    }
    encoder_.TakeEncoded(gif_.bytes());
    if (gif_.bytes().size() >= kFlushBytes) Flush();
    // What the written frames leave is now the open frame: only its changed rows differ.
    if (whole) {
      base_ = open_;
    } else {
      for (int y = dirty_top_; y <= dirty_bottom_; ++y) {
        const Span d = dirty_[static_cast<size_t>(y)];
        if (d.left > d.right) continue;
        const size_t at = static_cast<size_t>(y) * width_ + static_cast<size_t>(d.left);
        std::memcpy(&base_[at], &open_[at], static_cast<size_t>(d.right - d.left + 1));
      }
    }
    if (dirty_top_ <= dirty_bottom_) {
      std::fill(dirty_.begin() + dirty_top_, dirty_.begin() + dirty_bottom_ + 1, kClean);
    }
    dirty_top_ = canvas_height_;
    dirty_bottom_ = -1;
    written_height_ = open_height_;
    ++frames_;
    has_open_ = false;
  }

  OutputTarget path_;
  FontSource font_source_;
  PictureLook look_;
  uint64_t hold_ms_;
  const Font* font_ = nullptr;
  OutputFile file_;
  GifWriter gif_;  // the header, comments and trailer; the frames' bytes taken in between
  GifFrameEncoder encoder_;
  bool failed_ = false;
  PcDevices* machine_ = nullptr;
  Clock* clock_ = nullptr;
  int width_ = kGraphicsWidth;
  int canvas_height_ = kGraphicsHeight;  // the tallest display; the header says what was used
  TextMode mode_;                        // the text mode's picture
  int text_width_ = 0;
  int text_height_ = 0;
  int scale_ = 1;  // each pixel drawn scale_ x scale_
  size_t canvas_size_ = 0;
  std::vector<uint8_t> base_;       // the picture the written frames leave
  std::vector<uint8_t> open_;       // the frame being shown, not written until it ends
  std::vector<uint8_t> candidate_;  // a fresh rendering to compare with it
  // The columns of each row of open_ that may differ from base_ (none: left > right), and
  // the range of rows they lie in.
  struct Span {
    int left;
    int right;
  };
  static constexpr Span kClean = {1 << 30, -1};
  std::vector<Span> dirty_;
  int dirty_top_ = kGraphicsHeight;
  int dirty_bottom_ = -1;
  // A span of a candidate's row that may differ from the open frame, columns left to right.
  struct RowChange {
    int y;
    int left;
    int right;
    const uint8_t* row;  // the candidate's pixels of row y
  };
  std::vector<RowChange> changes_;
  bool whole_candidate_ = false;  // candidate_ holds the whole picture, not changes_
  ScreenSnapshot open_cells_;     // the text the open frame shows (blink applied)
  ScreenSnapshot candidate_cells_;
  ScreenSnapshot screen_;              // the text screen as the last text rendering read it
  bool screen_rendered_ = false;       // that rendering was the last
  std::vector<uint8_t> row_blinks_;    // which of its rows hold a blinking cell
  std::vector<uint8_t> changed_;       // the rows the last snapshot found changed
  std::vector<uint8_t> fresh_;         // the rows the candidate took anew
  std::vector<uint8_t> cells_differ_;  // the rows of candidate_cells_ not as open_cells_
  bool open_text_ = false;
  bool candidate_text_ = false;
  int open_height_ = 0;  // the rows of the display each shows
  int candidate_height_ = 0;
  int open_framebuffer_width_ = 0;  // 0 for text
  int candidate_framebuffer_width_ = 0;
  int written_height_ = 0;
  bool has_open_ = false;
  uint64_t open_start_cs_ = 0;
  uint64_t captured_version_ = 0;
  bool captured_graphics_ = false;
  bool captured_blink_ = false;
  bool text_blinks_ = false;  // whether a cell blinked at the last text rendering
  int captured_phase_ = 0;
  int max_height_ = 0;
  uint64_t frames_ = 0;
};

}  // namespace

GifSize GifSizeOf(const TextMode& mode, const PictureLook& look) {
  const int text_width = TextPixelWidth(mode, look.cell_width);
  const int text_height = TextPixelHeight(mode);
  const uint64_t width = static_cast<uint64_t>(std::max(kGraphicsWidth, text_width));
  const uint64_t canvas_height = static_cast<uint64_t>(std::max(kGraphicsHeight, text_height));
  // As the frames are shown: the taller of the graphics and the text display.
  const int shown = look.stretch ? std::max(StretchedGraphicsHeight(kGraphicsWidth),
                                            StretchedTextHeight(mode, text_width, text_height))
                                 : static_cast<int>(canvas_height);
  const uint64_t scale = static_cast<uint64_t>(std::clamp(look.extras.scale, 1, kPngMaxScale));
  return {{width * scale, static_cast<uint64_t>(shown) * scale}, width * canvas_height};
}

std::unique_ptr<RunOutput> MakeGifOutput(const OutputTarget& path, FontSource font,
                                         PictureLook look, uint64_t hold_ms) {
  return std::make_unique<GifOutput>(path, std::move(font), look, hold_ms);
}

}  // namespace ansiscope
