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
  if (target_units > now_units_) Observe(target_units);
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
  Observe(next);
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
  // Each byte costs 10 / baud seconds of line time before it is fed; the cost of byte k is
  // the step of floor(k * 10 s / baud), so that no rounding accumulates.
  const uint64_t before = fed_line_units_;
  ++bytes_fed_;
  fed_line_units_ = LineUnits(bytes_fed_);
  AdvanceTo(now_units_ + (fed_line_units_ - before));
}

size_t VirtualClock::QuietInputBytes(size_t most, size_t* while_undrawn) {
  *while_undrawn = 0;
  if (baud_ == 0 || most == 0) return 0;
  // The latest time a byte may end at: before the next tick and not past the limit, and
  // before the observer's next look, or its next look at a screen that stays undrawn.
  const uint64_t last = std::min(TickTimeUnits(ticks_ + 1) - 1, limit_units_);
  if (!on_advance_) {
    *while_undrawn = BytesEndingBy(last, most);
    return *while_undrawn;
  }
  const uint64_t undrawn = screen_undrawn_
                               ? std::max(observer_quiet_.until, observer_quiet_.undrawn_until)
                               : observer_quiet_.until;
  if (undrawn == 0) return 0;
  *while_undrawn = BytesEndingBy(std::min(last, undrawn - 1), most);
  if (observer_quiet_.until == 0 || *while_undrawn == 0) return 0;
  return std::min(*while_undrawn, BytesEndingBy(std::min(last, observer_quiet_.until - 1), most));
}

size_t VirtualClock::BytesEndingBy(uint64_t last, size_t most) const {
  if (last <= now_units_) return 0;
  // Byte bytes_fed_ + j ends at now + LineUnits(bytes_fed_ + j) - LineUnits(bytes_fed_):
  // the most bytes x in all for which that is at most last, from LineUnits(x) <= y exactly
  // when x * 10 s < (y + 1) * baud.
  const uint64_t line_limit = (last - now_units_) + fed_line_units_ + 1;
  constexpr uint64_t kPerByte = 10 * kUnitsPerSecond;
  uint64_t bytes_within;
  if (line_limit <= (UINT64_MAX - kPerByte) / baud_) {
    bytes_within = (line_limit * baud_ + kPerByte - 1) / kPerByte - 1;
  } else {
    const unsigned __int128 product = static_cast<unsigned __int128>(line_limit) * baud_;
    bytes_within = static_cast<uint64_t>((product + kPerByte - 1) / kPerByte - 1);
  }
  if (bytes_within <= bytes_fed_) return 0;
  return static_cast<size_t>(std::min<uint64_t>(bytes_within - bytes_fed_, most));
}

void VirtualClock::PassQuietInputBytes(size_t n) {
  const uint64_t before = fed_line_units_;
  bytes_fed_ += n;
  fed_line_units_ = LineUnits(bytes_fed_);
  now_units_ += fed_line_units_ - before;
}

}  // namespace ansiscope
