// Every wait of the program goes through one clock. The headless host advances a virtual
// clock and delivers ticks on the program's own thread; the real-time hosts block on the
// wall or audio clock while another thread delivers the ticks.
#pragma once

#include <cstddef>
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
  // Of the next `most` bytes of a paced file, how many may be fed at once with no call a
  // byte: their line time passes with nothing due in it (no tick, no limit, nothing for
  // the observer to see). *while_undrawn (at least as many): how many may be so long as
  // the screen stays undrawn before the last of them. 0 where every byte takes
  // BeforeInputByte.
  virtual size_t QuietInputBytes(size_t most, size_t* while_undrawn) {
    (void)most;
    *while_undrawn = 0;
    return 0;
  }
  // The line time of n such bytes passes: the same as n calls of BeforeInputByte.
  virtual void PassQuietInputBytes(size_t n) { (void)n; }
  // The program may have drawn on the text screen since the observer last looked: what it
  // said of an undrawn screen holds no more.
  virtual void ScreenDrawnOn() {}

  // Where time runs only in steps (virtual time), what the screen shows between two steps
  // can be watched: the observer runs before time moves on from now to target. It returns
  // when it next has something to watch: a step whose target is earlier than `until`
  // shows it nothing, nor one earlier than `undrawn_until` while the text screen's cells
  // stay as they were at this call (0: every step).
  struct AdvanceQuiet {
    uint64_t until = 0;
    uint64_t undrawn_until = 0;
  };
  using AdvanceObserver = std::function<AdvanceQuiet(uint64_t now, uint64_t target)>;
  virtual bool SetAdvanceObserver(AdvanceObserver observer) {
    (void)observer;
    return false;
  }

 protected:
  bool paces_input_ = false;  // set by a clock whose BeforeInputByte takes time
};

}  // namespace ansiscope
