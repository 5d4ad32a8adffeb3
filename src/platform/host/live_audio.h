// Live sound on the machine's audio device: 48 kHz mono through SDL's callback, whose
// sample clock drives the real-time engine's tick.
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
  // Null when there is no device (or no SDL): the engine then ticks from a steady timer.
  // The synthesiser it feeds listens to the speaker from now on.
  static std::unique_ptr<LiveAudio> Open(RealTimeEngine& engine, Machine& m);
  virtual uint32_t period_samples() const = 0;
  // Starts the callback; the engine's time 0 must already be set.
  virtual void Resume() = 0;
  // Stops the callback for good (the device goes silent); the synthesiser stays a listener.
  virtual void Close() = 0;
};

}  // namespace ansiscope
