// Every wait of the program goes through one clock. The headless host advances a virtual
// clock and delivers ticks on the program's own thread; the real-time hosts block on the
// wall or audio clock while another thread delivers the ticks.
#pragma once

#include <cstdint>
#include <functional>

namespace ansiscope {

class Clock {
 public:
  virtual ~Clock() = default;
  // Current time in units of 1/1,193,182,000 s since the start.
  virtual uint64_t NowUnits() = 0;
  // Ticks delivered so far (the tick being handled counts).
  virtual uint64_t TicksDelivered() = 0;
  // A busy wait of the given length: ticks keep being delivered while it lasts.
  virtual void Wait(uint64_t units) = 0;
  // One pass of a polling loop found nothing to do: let time run on to the next tick
  // (real time: until the next tick, a key or a break, whichever comes first).
  virtual void IdleUntilTick() = 0;
  // The keyboard is empty and a key is needed: let time run until one arrives.
  // Returns false when no key can ever arrive (a scripted run that has no more keys).
  virtual bool WaitForKey() = 0;
  // A byte of the shown file is about to be fed: the host may pace the input here. Called
  // only while PacesInput(): otherwise the file is fed in runs, with no call per byte.
  virtual void BeforeInputByte() {}
  bool PacesInput() const { return paces_input_; }

  // Where time runs only in steps (virtual time), what the screen shows between two steps
  // can be watched: the observer runs before time moves on from now to target. False
  // where time runs by itself, so there is nothing to watch.
  using AdvanceObserver = std::function<void(uint64_t now, uint64_t target)>;
  virtual bool SetAdvanceObserver(AdvanceObserver observer) {
    (void)observer;
    return false;
  }

 protected:
  bool paces_input_ = false;  // set by a clock whose BeforeInputByte takes time
};

}  // namespace ansiscope
