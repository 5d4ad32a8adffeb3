// Adler-32, the check of a zlib stream (a PNG's pixels), 32 bytes a step with SSE2 where
// there is SSE2: the same value as zlib's adler32, several times as fast on pictures.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ansiscope {

// The check of data[0..n) continued from adler (1 for a fresh stream).
uint32_t Adler32(uint32_t adler, const uint8_t* data, size_t n);

}  // namespace ansiscope
