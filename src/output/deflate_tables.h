// The deflaters' hash tables, shared out among them. New tables are pages from the system,
// filled at once and zero, so that a small picture pays neither for clearing them nor for a
// fault on each page; a finished deflater's tables wait for the next deflater, so that a run
// of many pictures takes its pages once.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ansiscope {

// Tables of `slots` entries (one size for the whole process), and whether they are all
// zeros (new) or hold what the deflater before wrote. Throws std::bad_alloc.
int32_t* TakeDeflateTables(size_t slots, bool* zeroed);
// Back for the next deflater; never to the system.
void GiveDeflateTables(int32_t* tables);

}  // namespace ansiscope
