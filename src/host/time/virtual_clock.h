// Virtual time for the headless host: the program's own work takes no time, only waits
// advance the clock, and ticks are delivered on the program's own thread.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "host/keys/key_script.h"
#include "host/time/scripted_clock.h"
#include "pc/timebase.h"

namespace ansiscope {

struct Machine;

class VirtualClock final : public ScriptedClock {
 public:
  void Attach(Machine* machine) { machine_ = machine; }
  // Keys at tick 0 are typed at once; the rest go in as their ticks are handled.
  void SetKeys(std::vector<ScriptedKey> keys) override;
  void TypeKeysDue();
  // Every byte of the file costs 10 / baud seconds.
  void SetBaud(unsigned baud) override {
    baud_ = baud;
    paces_input_ = baud != 0;
    fed_line_units_ = baud != 0 ? LineUnits(bytes_fed_) : 0;
  }

  uint64_t NowUnits() override { return now_units_; }
  uint64_t TicksDelivered() override { return ticks_; }
  void Wait(uint64_t units) override;
  void IdleUntilTick() override;
  bool WaitForKey() override;
  void BeforeInputByte() override;
  size_t QuietInputBytes(size_t most, size_t* while_undrawn) override;
  void PassQuietInputBytes(size_t n) override;
  void ScreenDrawnOn() override { screen_undrawn_ = false; }

  uint64_t bytes_fed() const { return bytes_fed_; }

  // The most virtual time the run may take: a wait that would pass it ends there, and the
  // program ends through its exit chain (its outputs whole up to that moment). The clock
  // never wraps: the end of its range is a limit too.
  enum class Limit { kNone, kTimeout, kLength, kEndOfTime };
  void SetLimit(uint64_t units, Limit kind) {
    limit_units_ = std::min(units, kEndOfTimeUnits);
    limit_kind_ = units >= kEndOfTimeUnits ? Limit::kEndOfTime : kind;
  }
  Limit limit_reached() const { return limit_reached_; }
  // Called before time moves on from now to target: the display is what it will be
  // throughout that stretch (an animation writer samples it here).
  bool SetAdvanceObserver(AdvanceObserver observer) override {
    on_advance_ = std::move(observer);
    observer_quiet_ = {};
    screen_undrawn_ = false;
    return true;
  }

 private:
  void AdvanceTo(uint64_t target_units);
  // The observer, for a step from now to target that it asks to see.
  void Observe(uint64_t target_units) {
    if (on_advance_ && target_units >= observer_quiet_.until) {
      observer_quiet_ = on_advance_(now_units_, target_units);
      screen_undrawn_ = true;
    }
  }
  // How many bytes from the next may end at or before last; 0 when last is not after now.
  size_t BytesEndingBy(uint64_t last, size_t most) const;
  // The line time of the first `bytes` bytes of the file (in 64 bits while they fit).
  uint64_t LineUnits(uint64_t bytes) const {
    constexpr uint64_t kPerByte = 10 * kUnitsPerSecond;
    if (bytes <= UINT64_MAX / kPerByte) return bytes * kPerByte / baud_;
    return static_cast<uint64_t>(static_cast<unsigned __int128>(bytes) * kPerByte / baud_);
  }
  void DeliverTick();
  // Ticks due by target that can be counted at once: the player idle and no key due.
  uint64_t IdleTicksBefore(uint64_t target_units) const;
  [[noreturn]] void EndAtLimit(Limit kind);

  Machine* machine_ = nullptr;
  uint64_t now_units_ = 0;
  uint64_t ticks_ = 0;
  KeyScriptPlayer keys_;
  unsigned baud_ = 0;
  // The last tick whose time the clock can hold without wrapping.
  static constexpr uint64_t kEndOfTimeUnits = (UINT64_MAX / kUnitsPerTick - 1) * kUnitsPerTick;
  uint64_t limit_units_ = kEndOfTimeUnits;
  Limit limit_kind_ = Limit::kEndOfTime;
  Limit limit_reached_ = Limit::kNone;
  uint64_t bytes_fed_ = 0;
  uint64_t fed_line_units_ = 0;  // LineUnits(bytes_fed_)
  AdvanceObserver on_advance_;
  AdvanceQuiet observer_quiet_;  // what it said at its last call
  bool screen_undrawn_ = false;  // and the screen not drawn on since
};

}  // namespace ansiscope
