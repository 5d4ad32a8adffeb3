// A clock that a run's settings steer, whichever host keeps it: the keys typed at given
// ticks (--keys) and the serial line's pace (--baud). One set-up of a file's run gives both
// to the virtual clock, the real-time engine and the page's clocks alike.
#pragma once

#include <vector>

#include "host/keys/key_script.h"
#include "pc/clock.h"

namespace ansiscope {

class ScriptedClock : public Clock {
 public:
  // Keys at tick 0 are typed before the program starts; the rest as their ticks are handled.
  virtual void SetKeys(std::vector<ScriptedKey> keys) = 0;
  // Paces the input: byte k of the file is fed at k * 10 / baud seconds (0: no pacing).
  virtual void SetBaud(unsigned baud) = 0;
};

}  // namespace ansiscope
