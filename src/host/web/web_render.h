// AnsiScope.render: the headless host in the page. The file runs in virtual time as with
// --display=none, and what --png, --trace and --wav would write is kept in memory.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "driver/machine.h"
#include "host/plan/file_setup.h"
#include "host/time/virtual_clock.h"
#include "host/web/web_art.h"
#include "host/web/web_options.h"
#include "output/trace.h"
#include "pc/memory_file.h"
#include "render/scrollback.h"
#include "render/synth.h"

namespace ansiscope {

// The speaker's sound over the run as --wav renders it (48 kHz mono), kept in memory up to
// kMaxRenderSamples; the rest is cut, so that a long run cannot exhaust the page's memory.
inline constexpr uint64_t kMaxRenderSamples = uint64_t{SpeakerSynth::kSampleRate} * 60 * 20;
// canvas: "full" keeps this many rows of those that scroll off (the oldest beyond are left
// out, as natively beyond 250,000), and no picture grows past kMaxRenderPixels.
inline constexpr size_t kWebCanvasRows = 4000;
inline constexpr uint64_t kMaxRenderPixels = uint64_t{1} << 28;

class SampleRecorder final : public SpeakerListener {
 public:
  void OnSpeaker(const SpeakerEvent& event) override;
  // Renders up to the time the run ended.
  void Finish(uint64_t end_units);
  const std::vector<int16_t>& samples() const { return samples_; }
  bool cut() const { return cut_; }

 private:
  void Drain(uint64_t end_sample);

  SpeakerSynth synth_;
  std::vector<int16_t> samples_;
  bool cut_ = false;
};

// Virtual time that gives the page its thread back every few milliseconds of work, so that
// a large file does not freeze the page while it renders.
class SlicedVirtualClock final : public ScriptedClock {
 public:
  VirtualClock& inner() { return inner_; }
  void SetKeys(std::vector<ScriptedKey> keys) override { inner_.SetKeys(std::move(keys)); }
  // The input is paced by the inner clock; the program asks this one whether it is.
  void SetBaud(unsigned baud) override {
    inner_.SetBaud(baud);
    paces_input_ = baud != 0;
  }
  uint64_t NowUnits() override { return inner_.NowUnits(); }
  uint64_t TicksDelivered() override { return inner_.TicksDelivered(); }
  void Wait(uint64_t units) override;
  void IdleUntilTick() override;
  bool WaitForKey() override;
  void BeforeInputByte() override;

 private:
  void Slice();

  VirtualClock inner_;
  uint32_t calls_ = 0;
  double slice_start_ms_ = -1;
};

class WebRender {
 public:
  WebRender(const WebOptions& options, std::string name, std::string bytes);
  // Runs the program to its end; returns its exit code, or -1 with error() set when the
  // page ran out of memory for it.
  int Run();

  const std::string& error() const { return error_; }
  int exit_code() const { return exit_code_; }
  // Colour numbers of palette(); empty for a picture of 24-bit colours (rgb() then).
  const std::vector<uint8_t>& picture() const { return picture_; }
  const std::vector<uint8_t>& rgb() const { return rgb_; }
  const uint8_t* palette() const { return &palette_[0][0]; }  // 16 RGB triplets
  // "text", or the format of a file drawn on a canvas ("BIN", "Tundra"...).
  const std::string& format() const { return format_; }
  // The whole drawing's picture left out rows that scrolled off beyond kWebCanvasRows.
  bool picture_cut() const { return canvas_rows_.dropped() > 0; }
  int width() const { return width_; }
  int height() const { return height_; }
  const std::string& trace() const { return trace_.text(); }
  const SampleRecorder& sound() const { return sound_; }

 private:
  bool TakePicture();
  void TakeCanvas();
  // A file drawn on a canvas, not run: its picture, as the native --png draws it.
  bool DrawArt();
  // The picture multiplied by the scale; false with error() set past the page's bound.
  bool Scale();

  WebOptions options_;
  FileSetup setup_;
  std::string name_, bytes_;  // the file the page handed over
  MemoryFile files_;
  SlicedVirtualClock clock_;
  Machine m_;
  TraceRecorder trace_;
  SampleRecorder sound_;
  Scrollback canvas_rows_{kWebCanvasRows};  // with canvas: "full"
  std::string error_;
  int exit_code_ = 0;
  std::vector<uint8_t> picture_;
  std::vector<uint8_t> rgb_;
  uint8_t palette_[16][3] = {};
  std::string format_ = "text";
  WebFileKind kind_ = WebFileKind::kText;
  ArtCanvas canvas_;
  int width_ = 0, height_ = 0;
};

}  // namespace ansiscope
