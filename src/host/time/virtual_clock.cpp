#include "host/time/virtual_clock.h"

#include <algorithm>

#include "driver/machine.h"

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

uint64_t VirtualClock::IdleTicksBefore(uint64_t target_units) const {
  if (!machine_ || !MusicTickIdle(*machine_)) return 0;
  // Only the chains whose every step is known: the idle player, then the BIOS's return.
  Pc& pc = machine_->pc;
  const InterruptVector bios = PcBiosUserTick(pc);
  const bool known =
      pc.user_tick == bios || (pc.user_tick == InterruptVector{&MusicTick, machine_} &&
                               machine_->music.SavedTickVector == bios);
  if (!known) return 0;
  uint64_t last = target_units / kUnitsPerTick;  // the last tick due by the target
  if (KeyScriptPending(keys_)) last = std::min(last, keys_.keys[keys_.next].tick);
  // The last one is delivered as usual: the keys of its tick, and what the program sees.
  return last > ticks_ + 1 ? last - ticks_ - 1 : 0;
}

void VirtualClock::EndAtLimit(Limit kind) {
  limit_reached_ = kind;
  Halt(machine_->runtime, 0);
}

void VirtualClock::AdvanceTo(uint64_t target_units) {
  const bool past_limit = target_units > limit_units_;
  if (past_limit) target_units = limit_units_;
  if (on_advance_ && target_units > now_units_) on_advance_(now_units_, target_units);
  while (TickTimeUnits(ticks_ + 1) <= target_units) {
    // A long pause while the player is idle costs one step, not one a tick.
    if (const uint64_t idle = IdleTicksBefore(target_units)) {
      PcCountIdleTicks(machine_->pc, idle, /*chain_ends_in_bios=*/true);
      ticks_ += idle;
    }
    now_units_ = TickTimeUnits(ticks_ + 1);
    DeliverTick();
  }
  now_units_ = std::max(now_units_, target_units);
  if (past_limit && machine_) EndAtLimit(limit_kind_);
}

void VirtualClock::Wait(uint64_t units) {
  // The clock saturates at the end of its range instead of wrapping.
  AdvanceTo(units > UINT64_MAX - now_units_ ? UINT64_MAX : now_units_ + units);
}

void VirtualClock::IdleUntilTick() {
  const uint64_t next = TickTimeUnits(ticks_ + 1);
  if (next > limit_units_ && machine_) {
    AdvanceTo(next);  // ends the run at the limit
  }
  if (on_advance_) on_advance_(now_units_, next);
  now_units_ = next;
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
