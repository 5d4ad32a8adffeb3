/*
 * Runs a file to its end in virtual time and keeps the result: sound samples, exit code and final
 * picture. The constructor connects the machine to the clock, the trace and the recorder; Run then
 * either draws an art file or runs the program, finishes the sound and takes the picture. While
 * the program runs, its waits pass through SlicedVirtualClock, which returns to the page now and
 * then. Pictures go through Scale last, as colour numbers in picture_ or as 24-bit colours in
 * rgb_.
 */
#include "host/web/web_render.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "driver/driver.h"
#include "host/web/page_bridge.h"
#include "host/web/web_font.h"
#include "output/display_picture.h"
#include "render/palette.h"
#include "render/text_render.h"

namespace ansiscope {

namespace {

// Work between two returns to the page, and how often the clock looks at the time.
constexpr double kSliceMs = 30;
constexpr uint32_t kCallsPerLook = 512;
// Samples rendered at a time once the events can no longer change them, as --wav does.
constexpr uint64_t kBlockSamples = 8192;

}  // namespace

// ---- the sound -------------------------------------------------------------------------

void SampleRecorder::OnSpeaker(const SpeakerEvent& event) {
  // Samples before the event's reach are final: render them in whole blocks.
  const uint64_t settled = SpeakerSynth::SettledSamples(event.units);
  // Drains before the new event is pushed, and only when a block's worth is due: with 10000
  // samples rendered, 18000 settled waits and 18192 drains.
  if (settled >= synth_.samples_rendered() + kBlockSamples) Drain(settled);
  synth_.Push(event);
}

// Renders what is left after the last event, including a rest shorter than a block, so it belongs
// after the program's end.
void SampleRecorder::Finish(uint64_t end_units) {
  Drain(SpeakerSynth::SamplesBefore(end_units));
}

// Appends the samples from those already rendered up to end_sample. Past kMaxRenderSamples the end
// is pulled back and cut_ set, so later calls find nothing more to render.
void SampleRecorder::Drain(uint64_t end_sample) {
  if (end_sample > kMaxRenderSamples) {
    cut_ = true;
    end_sample = kMaxRenderSamples;
  }
  const uint64_t done = synth_.samples_rendered();
  if (end_sample <= done) return;
  const size_t at = samples_.size();
  samples_.resize(at + static_cast<size_t>(end_sample - done));
  synth_.RenderUntilSample(end_sample, samples_.data() + at, samples_.size() - at);
}

// ---- virtual time in slices --------------------------------------------------------------

void SlicedVirtualClock::Slice() {
  // Looks at the time on every 512th call only. The first look just starts the slice, a negative
  // start meaning none has begun.
  if (++calls_ % kCallsPerLook != 0) return;
  const double now = PageNowMs();
  if (slice_start_ms_ < 0) slice_start_ms_ = now;
  if (now - slice_start_ms_ < kSliceMs) return;
  PageSleep();
  // Read again after the sleep, so that the time the page took isn't counted as the program's
  // slice.
  slice_start_ms_ = PageNowMs();
}

void SlicedVirtualClock::Wait(uint64_t units) {
  inner_.Wait(units);
  Slice();
}

void SlicedVirtualClock::IdleUntilTick() {
  inner_.IdleUntilTick();
  Slice();
}

bool SlicedVirtualClock::WaitForKey() {
  // The answer is held over Slice, which may sleep before it is returned.
  const bool more = inner_.WaitForKey();
  Slice();
  return more;
}

void SlicedVirtualClock::BeforeInputByte() {
  inner_.BeforeInputByte();
  Slice();
}

// ---- the run ---------------------------------------------------------------------------

WebRender::WebRender(const WebOptions& options, std::string name, std::string bytes)
    : options_(options),
      name_(std::move(name)),
      bytes_(std::move(bytes)),
      files_(name_, bytes_),
      m_(&clock_, &files_) {
  // The run-time error's report line goes nowhere: the exit code tells the page.
  m_.runtime.write_stdout = [](const char*, size_t) {};
  setup_ = DecideSetupForBytes(options_.host, bytes_);
  PrepareMachine(m_, clock_, options_.host, setup_);
  // The clock, the machine's listeners and the scroll sink are given pointers to members of this
  // object, so it must stay in place while they are in use.
  clock_.inner().Attach(&m_);
  m_.pc.listeners.push_back(&trace_);
  m_.pc.listeners.push_back(&sound_);
  if (options_.host.canvas == CanvasKind::kFull) m_.console.scroll_sink = &canvas_rows_;
  // The PC's colours are the default; DrawArt replaces them with the canvas's own.
  std::memcpy(palette_, kPcPaletteRgb, sizeof palette_);
}

// Returns the program's exit code, or 0 for an art file drawn. Loading, a picture over the bound
// and lack of memory give -1, and memory running out is caught here for the drawing too.
int WebRender::Run() {
  try {
    if (!LoadWebFile(options_, bytes_, &kind_, &canvas_, &error_)) return -1;
    if (kind_ == WebFileKind::kArt) return DrawArt() ? 0 : -1;
    clock_.inner().TypeKeysDue();  // keys at tick 0 are typed ahead
    exit_code_ = RunProgram(m_, name_);
    // The end time comes from the clock rather than the last event, so a closing silence or a held
    // tone keeps its length.
    sound_.Finish(clock_.NowUnits());
    if (!TakePicture()) return -1;
  } catch (const std::bad_alloc&) {
    error_ = "the page has no memory left for this run";
    return -1;
  }
  return exit_code_;
}

// What --png draws (with canvas: "full", the whole drawing), stretched to 4:3 when asked
// and multiplied by the scale; false with error() set for a picture beyond the page's bound.
bool WebRender::TakePicture() {
  DisplayPicture shown;
  std::string error;
  TakeDisplayPicture(
      m_, [this](std::string*) { return &EmbeddedFont(setup_.screen.font); },
      CellLook{setup_.picture_cell_width, true, setup_.ice}, &shown, &error);
  // Only text has rows that scrolled off; a graphics screen gives the display's picture even when
  // the full canvas is asked for.
  if (shown.text && options_.host.canvas == CanvasKind::kFull) {
    TakeCanvas();
  } else {
    picture_ = std::move(shown.pixels);
    width_ = shown.width;
    height_ = shown.height;
    if (setup_.picture_stretch) {
      const int stretched = StretchedPictureHeight(shown);
      std::vector<uint8_t> rows(static_cast<size_t>(width_) * stretched);
      for (int y = 0; y < stretched; ++y) {
        const uint8_t* from =
            picture_.data() + static_cast<size_t>(StretchSourceRow(y, height_, stretched)) * width_;
        std::copy(from, from + width_, rows.data() + static_cast<size_t>(y) * width_);
      }
      picture_.swap(rows);
      height_ = stretched;
    }
  }
  return Scale();
}

bool WebRender::DrawArt() {
  format_ = canvas_.format;
  std::memcpy(palette_, canvas_.palette, sizeof palette_);
  // Multiplied in 64 bits and checked before drawing, so an oversized canvas neither wraps round
  // nor takes the memory first.
  const uint64_t pixels = uint64_t{static_cast<uint32_t>(canvas_.columns)} *
                          static_cast<uint32_t>(setup_.picture_cell_width) *
                          static_cast<uint32_t>(canvas_.rows) *
                          static_cast<uint32_t>(ArtLineHeight(canvas_));
  if (pixels > kMaxRenderPixels) {
    error_ = "the picture (" + std::to_string(canvas_.columns) + "x" +
             std::to_string(canvas_.rows) + " cells) is too large for the page";
    return false;
  }
  DrawArtPicture(canvas_, setup_.picture_cell_width, &picture_, &rgb_, &width_, &height_);
  return Scale();
}

bool WebRender::Scale() {
  const int scale = options_.host.scale;
  if (scale <= 1) return true;
  // The scale counts twice, once for each direction: 640x400 at 2 is 1024000 pixels.
  const uint64_t pixels = uint64_t{static_cast<uint32_t>(width_)} * height_ * scale * scale;
  if (pixels > kMaxRenderPixels) {
    error_ = "the picture (" + std::to_string(width_ * scale) + "x" +
             std::to_string(uint64_t{static_cast<uint32_t>(height_)} * scale) +
             ") is too large for the page";
    picture_.clear();
    rgb_.clear();
    return false;
  }
  // A pixel is one colour number, or three bytes of a 24-bit picture.
  std::vector<uint8_t>& picture = rgb_.empty() ? picture_ : rgb_;
  const size_t bytes = rgb_.empty() ? 1 : 3;
  std::vector<uint8_t> scaled(static_cast<size_t>(pixels) * bytes);
  const size_t scaled_width = static_cast<size_t>(width_) * scale * bytes;
  // Each source row is widened once and then copied down: at scale 3 the pixels A B become A A A B
  // B B, and the copy loop repeats that line twice more.
  for (int y = 0; y < height_; ++y) {
    uint8_t* to = scaled.data() + static_cast<size_t>(y) * scale * scaled_width;
    const uint8_t* from = picture.data() + static_cast<size_t>(y) * width_ * bytes;
    for (int x = 0; x < width_; ++x) {
      for (int k = 0; k < scale; ++k) {
        std::copy(from + x * bytes, from + (x + 1) * bytes,
                  to + (static_cast<size_t>(x) * scale + k) * bytes);
      }
    }
    for (int k = 1; k < scale; ++k) std::copy(to, to + scaled_width, to + k * scaled_width);
  }
  picture.swap(scaled);
  width_ *= scale;
  height_ *= scale;
  return true;
}

// canvas: "full" with the text display: the rows that scrolled off, then the screen's rows
// in use, drawn line by line as the native canvas picture draws them.
void WebRender::TakeCanvas() {
  ScreenSnapshot screen;
  ConSnapshot(m_.console, screen);
  const TextMode& mode = screen.mode;
  const int columns = mode.columns;
  const int cell_height = mode.char_height;
  const size_t kept = canvas_rows_.size();
  // At least one row, so that an empty drawing still gives a picture with a height.
  const size_t cell_rows = std::max<size_t>(1, DrawingRowsInUse(canvas_rows_, screen, setup_.ice));
  width_ = TextPixelWidth(mode, setup_.picture_cell_width);
  const uint64_t source_lines = cell_rows * static_cast<uint64_t>(cell_height);
  const uint64_t screen_lines = static_cast<uint64_t>(TextPixelHeight(mode));
  // Stretches the drawing in the same ratio as one screen, multiplying before dividing to keep the
  // fraction: if 400 screen lines become 480, 1600 drawing lines become 1920.
  const uint64_t lines = setup_.picture_stretch
                             ? source_lines *
                                   static_cast<uint64_t>(StretchedTextHeight(
                                       mode, width_, static_cast<int>(screen_lines))) /
                                   screen_lines
                             : source_lines;
  height_ = static_cast<int>(lines);
  picture_.assign(static_cast<size_t>(width_) * height_, 0);
  const Font& font = EmbeddedFont(setup_.screen.font);
  GlyphView glyphs = GlyphsOf(font);
  // Glyph lines beyond the cell's height are cut off.
  glyphs.height = std::min(font.height, cell_height);
  const CellLook look{setup_.picture_cell_width, true, setup_.ice, mode.double_width};
  std::vector<Cell> cells(static_cast<size_t>(columns));
  // No row has this number, so the first line loads its cells; the other lines of the same row
  // then reuse them.
  size_t cells_row = ~size_t{0};
  for (int line = 0; line < height_; ++line) {
    const int source = setup_.picture_stretch
                           ? StretchSourceRow(line, static_cast<int>(source_lines), height_)
                           : line;
    const size_t r = static_cast<size_t>(source / cell_height);
    if (r != cells_row) {
      cells_row = r;
      // Rows count through the kept ones into the screen: with 100 kept, row 103 is screen row 3.
      if (r < kept) {
        CopyRowCells(canvas_rows_.row(r), canvas_rows_.columns(), cells.data(), columns);
      } else {
        const Cell* row = screen.cells[static_cast<int>(r - kept)];
        std::copy(row, row + columns, cells.data());
      }
    }
    // Below a shorter font's glyphs the line stays 0, as natively.
    if (source % cell_height >= glyphs.height) continue;
    RenderCellLine(glyphs, cells.data(), columns, source % cell_height, look,
                   picture_.data() + static_cast<size_t>(line) * width_);
  }
}

}  // namespace ansiscope
