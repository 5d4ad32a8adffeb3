// The one speaker synthesiser: turns the stream of SpeakerEvent into 48 kHz mono int16
// samples of a band-limited square wave. The WAV writer pulls it in virtual time; the
// live audio callback pulls it on its own thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "pc/pc.h"
#include "pc/timebase.h"

namespace ansiscope {

class SpeakerSynth final : public SpeakerListener {
 public:
  static constexpr uint32_t kSampleRate = 48000;
  // Level of the square wave's half-waves (silence is 0). A quarter of full scale leaves room
  // for the band-limited edges' overshoot (peaks of about 1.2 A, 4/pi A for the highest
  // tones) and for a mixer downstream.
  static constexpr int32_t kAmplitude = 8000;
  // Length of the band-limited step, in samples: an edge changes kTaps / 2 samples before
  // its time and kTaps / 2 after.
  static constexpr int kTaps = 32;

  SpeakerSynth();
  SpeakerSynth(const SpeakerSynth&) = delete;
  SpeakerSynth& operator=(const SpeakerSynth&) = delete;

  // Any thread: queues a change of the speaker's sound. Events come in time order.
  void Push(const SpeakerEvent& event);
  void OnSpeaker(const SpeakerEvent& event) override { Push(event); }

  // The pulling thread (one at a time): the next n samples, taking the events pushed so far
  // as all there are. An event pushed later for a time already rendered sounds at the
  // earliest time still open.
  void Render(int16_t* out, size_t n);
  // The pulling thread: renders on up to (not including) sample end_sample, at most max
  // samples; returns how many it wrote (0 when end_sample is already reached).
  size_t RenderUntilSample(uint64_t end_sample, int16_t* out, size_t max);
  // The same up to time units: every sample whose time lies before it.
  size_t RenderUntil(uint64_t units, int16_t* out, size_t max) {
    return RenderUntilSample(SamplesBefore(units), out, max);
  }
  // Samples rendered so far: the index of the next one. Readable from any thread.
  uint64_t samples_rendered() const { return rendered_.load(std::memory_order_acquire); }

  // Sample n lies at n * kUnitsPerSecond / kSampleRate units.
  static uint64_t SamplesBefore(uint64_t units);
  // Samples that no event at or after time units can change any more.
  static uint64_t SettledSamples(uint64_t units);

 private:
  static constexpr size_t kChunk = 512;

  void RenderChunk(int16_t* out, size_t n);
  void TakePushedEvents();
  void PlaceEdge(uint64_t units, int32_t height);

  std::mutex mutex_;                  // guards pushed_
  std::vector<SpeakerEvent> pushed_;  // events from the pushing threads, not yet taken

  // Rendering state, touched by the pulling thread only.
  std::deque<SpeakerEvent> pending_;
  std::atomic<uint64_t> rendered_{0};
  uint64_t last_event_units_ = 0;
  int32_t level_ = 0;         // the square wave's ideal level just before the next sample
  int32_t target_level_ = 0;  // the ideal level after every edge placed so far
  bool tone_ = false;
  uint64_t tone_start_units_ = 0;
  uint64_t half_period_units_ = 0;
  uint64_t next_edge_ = 0;       // index of the tone's next edge after its start
  uint64_t touched_until_ = 0;   // no edge placed so far reaches this sample or later
  std::vector<float> residual_;  // band-limited minus ideal steps, from the chunk's start on
  std::vector<int32_t> steps_;   // ideal steps, from the chunk's start on
};

}  // namespace ansiscope
