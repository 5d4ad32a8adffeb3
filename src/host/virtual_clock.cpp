#include "host/virtual_clock.h"

#include <algorithm>

#include "machine.h"

namespace ansiscope {

void VirtualClock::SetKeys(std::vector<ScriptedKey> keys) {
  KeyScriptLoad(keys_, std::move(keys));
}

void VirtualClock::TypeKeysDue() {
  if (machine_) KeyScriptTypeDue(keys_, machine_->console, ticks_);
}

void VirtualClock::DeliverTick() {
  ++ticks_;
  if (machine_) PcTimerInterrupt(machine_->pc);
  TypeKeysDue();
}

void VirtualClock::AdvanceTo(uint64_t target_units) {
  if (on_advance_ && target_units > now_units_) on_advance_(now_units_, target_units);
  while (TickTimeUnits(ticks_ + 1) <= target_units) {
    now_units_ = TickTimeUnits(ticks_ + 1);
    DeliverTick();
  }
  now_units_ = std::max(now_units_, target_units);
}

void VirtualClock::Wait(uint64_t units) {
  AdvanceTo(now_units_ + units);
}

void VirtualClock::IdleUntilTick() {
  if (on_advance_) on_advance_(now_units_, TickTimeUnits(ticks_ + 1));
  now_units_ = TickTimeUnits(ticks_ + 1);
  DeliverTick();
}

bool VirtualClock::WaitForKey() {
  if (!KeyScriptPending(keys_)) return false;
  IdleUntilTick();
  return true;
}

void VirtualClock::BeforeInputByte() {
  if (baud_ == 0) return;
  // Byte k ends at k * 10 / baud seconds, kept exact by computing from the count.
  // Each byte costs 10 / baud seconds of line time before it is fed; the cost of byte k is
  // the step of floor(k * 10 s / baud), so that no rounding accumulates.
  uint64_t before = bytes_fed_ * 10 * kUnitsPerSecond / baud_;
  ++bytes_fed_;
  uint64_t after = bytes_fed_ * 10 * kUnitsPerSecond / baud_;
  AdvanceTo(now_units_ + (after - before));
}

}  // namespace ansiscope
