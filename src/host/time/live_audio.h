// Live sound on the machine's audio device: 48 kHz mono through a device callback, whose
// sample clock drives the real-time engine's tick. The device itself is a display
// library's (the window host's SDL audio); the engine sees only this.
#pragma once

#include <cstdint>
#include <memory>

namespace ansiscope {

struct Machine;
class RealTimeEngine;

inline constexpr uint32_t kLiveAudioPeriodSamples = 512;  // 10.7 ms at 48 kHz

class LiveAudio {
 public:
  virtual ~LiveAudio() = default;
  virtual uint32_t period_samples() const = 0;
  // Starts the callback; the engine's time 0 must already be set.
  virtual void Resume() = 0;
  // Stops the callback for good (the device goes silent); the synthesiser stays a listener.
  virtual void Close() = 0;
};

// Opens the device for the engine; null when there is none (the engine then ticks from a
// steady timer). The synthesiser it feeds listens to the speaker from then on.
using LiveAudioOpener = std::unique_ptr<LiveAudio> (*)(RealTimeEngine& engine, Machine& m);

}  // namespace ansiscope
