// --baud for the clocks of real time (the window, the terminal, the page): when each byte
// of the file is due on the serial line.
#pragma once

#include <algorithm>
#include <cstdint>

#include "pc/timebase.h"

namespace ansiscope {

// What a host key does to a paced line: twice as fast, half as fast, or no pace for the
// rest of the file.
enum class LineChange { kFaster, kSlower, kToTheEnd };
// The line's fastest and slowest paces under the keys, in bits a second.
inline constexpr unsigned kLineFastestBaud = 921600;
inline constexpr unsigned kLineSlowestBaud = 300;
// The pace after a change; 0 (none) stays 0.
inline unsigned ChangedBaud(unsigned baud, LineChange change) {
  if (baud == 0 || change == LineChange::kToTheEnd) return 0;
  if (change == LineChange::kFaster) return std::min(kLineFastestBaud, baud * 2);
  return std::max(kLineSlowestBaud, baud / 2);
}

// The host keys of a paced line in the window and the terminal, as the BIOS key words they
// would type: + faster, - slower (on the main keys or the keypad), End to the end. While
// the line is paced they change it and never reach the PC.
inline constexpr uint16_t kEndKeyWord = 0x4F00;
inline bool LineKeyChange(uint16_t word, LineChange* change) {
  const uint8_t character = static_cast<uint8_t>(word & 0xFF);
  if (character == '+') {
    *change = LineChange::kFaster;
  } else if (character == '-') {
    *change = LineChange::kSlower;
  } else if (word == kEndKeyWord) {
    *change = LineChange::kToTheEnd;
  } else {
    return false;
  }
  return true;
}

struct LinePacing {
  unsigned baud = 0;  // 0: no pacing
  uint64_t bytes_fed = 0;
  uint64_t line_due_units = 0;       // when the last byte fed was due on the line
  uint64_t last_wait_end_units = 0;  // when the program's last wait ended
};

// The time the next byte is due, counted as fed. As in virtual time, each byte costs its
// own line time (the step of floor(k * 10 s / baud), so that no rounding accumulates) after
// the byte before it was due, or after the program's last wait if that ended later;
// counting from the last due time keeps the program's own work out of it.
inline uint64_t NextByteDueUnits(LinePacing& p) {
  auto line_time = [&p](uint64_t bytes) {
    return static_cast<uint64_t>(static_cast<unsigned __int128>(bytes) * 10u * kUnitsPerSecond /
                                 p.baud);
  };
  const uint64_t cost = line_time(p.bytes_fed + 1) - line_time(p.bytes_fed);
  ++p.bytes_fed;
  p.line_due_units = std::max(p.line_due_units, p.last_wait_end_units) + cost;
  return p.line_due_units;
}

}  // namespace ansiscope
