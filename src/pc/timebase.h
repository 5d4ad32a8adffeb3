// The host's time base: exact integer units of 1/1,193,182,000 s, so that both the
// PIT tick (65,536 clocks of 1,193,182 Hz) and the millisecond are whole numbers.
#pragma once

#include <cstdint>

namespace ansiscope {

inline constexpr uint64_t kPitHz = 1193182;
inline constexpr uint64_t kUnitsPerSecond = kPitHz * 1000;  // 1,193,182,000
inline constexpr uint64_t kUnitsPerMs = kPitHz;             // 1,193,182
inline constexpr uint64_t kUnitsPerTick = 65536ull * 1000;  // 65,536,000

// Time of tick k (k = 1, 2, ...) after start, in units.
constexpr uint64_t TickTimeUnits(uint64_t tick) {
  return tick * kUnitsPerTick;
}

}  // namespace ansiscope
