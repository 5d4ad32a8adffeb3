// The process's exit codes besides the program's own, in one place: the reference lists
// them for users, and scripts tell a bad command line from a lost output by them.
#pragma once

namespace ansiscope {

inline constexpr int kExitFailure = 1;   // a file not drawn; among several, one or more failed
inline constexpr int kExitUsage = 64;    // a bad option, value or conflict; no FILE; a refused plan
inline constexpr int kExitNoInput = 66;  // one FILE that cannot be opened, outputs asked for
inline constexpr int kExitHostFailure = 74;  // an output could not be written
// Virtual time ran out before the run ended (--timeout, or the clock's end), as timeout(1).
inline constexpr int kExitOutOfTime = 124;
inline constexpr int kExitSignalBase = 128;  // 128 + N after signal N

}  // namespace ansiscope
