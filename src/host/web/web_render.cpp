#include "host/web/web_render.h"

#include <algorithm>
#include <new>

#include "driver/driver.h"
#include "host/web/page_bridge.h"
#include "host/web/web_font.h"
#include "output/display_picture.h"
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
  if (settled >= synth_.samples_rendered() + kBlockSamples) Drain(settled);
  synth_.Push(event);
}

void SampleRecorder::Finish(uint64_t end_units) {
  Drain(SpeakerSynth::SamplesBefore(end_units));
}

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
  if (++calls_ % kCallsPerLook != 0) return;
  const double now = PageNowMs();
  if (slice_start_ms_ < 0) slice_start_ms_ = now;
  if (now - slice_start_ms_ < kSliceMs) return;
  PageSleep();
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
  clock_.inner().Attach(&m_);
  m_.pc.listeners.push_back(&trace_);
  m_.pc.listeners.push_back(&sound_);
}

int WebRender::Run() {
  try {
    clock_.inner().TypeKeysDue();  // keys at tick 0 are typed ahead
    exit_code_ = RunProgram(m_, name_);
    sound_.Finish(clock_.NowUnits());
    TakePicture();
  } catch (const std::bad_alloc&) {
    error_ = "the page has no memory left for this run";
    return -1;
  }
  return exit_code_;
}

// What --png draws, stretched to 4:3 when asked.
void WebRender::TakePicture() {
  DisplayPicture shown;
  std::string error;
  TakeDisplayPicture(
      m_, [this](std::string*) { return &EmbeddedFont(setup_.screen.font); },
      CellLook{setup_.picture_cell_width, true, setup_.ice}, &shown, &error);
  picture_ = std::move(shown.pixels);
  width_ = shown.width;
  height_ = shown.height;
  if (!setup_.picture_stretch) return;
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

}  // namespace ansiscope
