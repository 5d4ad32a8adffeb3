#include "output/wav.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <mutex>

#include "output/output_file.h"
#include "pc/devices.h"
#include "render/synth.h"

namespace ansiscope {

namespace {

constexpr size_t kHeaderBytes = 44;
constexpr long kRiffSizeOffset = 4;
constexpr long kDataSizeOffset = 40;
// The RIFF size field (36 + data bytes) must fit 32 bits: a little over 12 hours.
constexpr uint64_t kMaxSamples = (0xFFFFFFFFull - 36) / 2;
// Samples rendered and written at a time; rendering waits until this many are settled.
constexpr size_t kBlockSamples = 8192;

void PutLe16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

void PutLe32(uint8_t* p, uint32_t v) {
  PutLe16(p, v & 0xFFFF);
  PutLe16(p + 2, v >> 16);
}

std::array<uint8_t, kHeaderBytes> WavHeader(uint32_t data_bytes, uint32_t riff_bytes) {
  constexpr uint32_t kRate = SpeakerSynth::kSampleRate;
  std::array<uint8_t, kHeaderBytes> h{};
  auto tag = [&h](size_t at, const char* text) { std::copy(text, text + 4, h.begin() + at); };
  tag(0, "RIFF");
  PutLe32(&h[4], riff_bytes);
  tag(8, "WAVE");
  tag(12, "fmt ");
  PutLe32(&h[16], 16);         // format chunk size
  PutLe16(&h[20], 1);          // PCM
  PutLe16(&h[22], 1);          // mono
  PutLe32(&h[24], kRate);      // samples per second
  PutLe32(&h[28], kRate * 2);  // bytes per second
  PutLe16(&h[32], 2);          // bytes per sample frame
  PutLe16(&h[34], 16);         // bits per sample
  tag(36, "data");
  PutLe32(&h[40], data_bytes);
  return h;
}

class WavOutput final : public RunOutput, public SpeakerListener {
 public:
  explicit WavOutput(OutputTarget path) : path_(std::move(path)) {}

  bool Attach(PcDevices& m, std::string* error) override {
    if (!file_.Open(path_)) {
      *error = file_.error();
      return false;
    }
    // A pipe cannot be patched at the end: its sizes say "unknown length", as streams do.
    seekable_ = file_.seekable();
    const uint32_t placeholder = seekable_ ? 0 : 0xFFFFFFFF;
    const auto header = WavHeader(placeholder, placeholder);
    if (!file_.Write(header.data(), header.size())) {
      *error = file_.error();
      return false;
    }
    std::lock_guard lock(m.pc.port_mutex);
    m.pc.listeners.push_back(this);
    return true;
  }

  // Called with the port lock held, on whichever thread changed the speaker.
  void OnSpeaker(const SpeakerEvent& event) override {
    std::lock_guard lock(mutex_);
    if (done_) return;
    // Samples before the event's reach are final: write them out in whole blocks.
    uint64_t settled = SpeakerSynth::SettledSamples(event.units);
    if (settled >= synth_.samples_rendered() + kBlockSamples) Drain(settled);
    synth_.Push(event);
  }

  bool Finish(PcDevices& m, std::string* error) override {
    {
      std::lock_guard lock(m.pc.port_mutex);
      auto& listeners = m.pc.listeners;
      listeners.erase(std::remove(listeners.begin(), listeners.end(), this), listeners.end());
    }
    std::lock_guard lock(mutex_);
    if (!done_) Drain(SpeakerSynth::SamplesBefore(m.clock->NowUnits()));
    done_ = true;
    if (!error_.empty()) {
      file_.Abandon();
      *error = error_;
      return false;
    }
    if (seekable_) {
      const uint32_t data_bytes = static_cast<uint32_t>(synth_.samples_rendered() * 2);
      uint8_t size[4];
      PutLe32(size, data_bytes + 36);
      if (!file_.Seek(kRiffSizeOffset) || !file_.Write(size, 4)) return Failed(error);
      PutLe32(size, data_bytes);
      if (!file_.Seek(kDataSizeOffset) || !file_.Write(size, 4)) return Failed(error);
    }
    if (!file_.Commit()) return Failed(error);
    return true;
  }

 private:
  bool Failed(std::string* error) {
    *error = file_.error();
    return false;
  }

  // Renders and writes every sample before end_sample; stops for good at the first failure.
  void Drain(uint64_t end_sample) {
    if (end_sample > kMaxSamples) {
      error_ = path_.path + ": the run is too long for a WAV file";
      done_ = true;
      return;
    }
    while (size_t n = synth_.RenderUntilSample(end_sample, samples_.data(), samples_.size())) {
      const void* data = samples_.data();
      if constexpr (std::endian::native != std::endian::little) {
        for (size_t i = 0; i < n; ++i) PutLe16(&bytes_[2 * i], static_cast<uint16_t>(samples_[i]));
        data = bytes_.data();
      }
      if (!file_.Write(data, 2 * n)) {
        error_ = file_.error();
        done_ = true;
        return;
      }
    }
  }

  OutputTarget path_;
  OutputFile file_;
  bool seekable_ = true;
  std::mutex mutex_;  // events may come from the tick's thread, Finish from the main one
  bool done_ = false;
  std::string error_;
  SpeakerSynth synth_;
  std::array<int16_t, kBlockSamples> samples_{};
  std::array<uint8_t, 2 * kBlockSamples> bytes_{};
};

}  // namespace

std::unique_ptr<RunOutput> MakeWavOutput(OutputTarget path) {
  return std::make_unique<WavOutput>(std::move(path));
}

}  // namespace ansiscope
