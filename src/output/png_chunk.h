// The pieces of a PNG file every encoder here writes: big-endian numbers and a chunk
// (length, type, data, CRC).
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "output/output_file.h"

namespace ansiscope {

inline void PutBe32(uint8_t* out, uint32_t v) {
  out[0] = static_cast<uint8_t>(v >> 24);
  out[1] = static_cast<uint8_t>(v >> 16);
  out[2] = static_cast<uint8_t>(v >> 8);
  out[3] = static_cast<uint8_t>(v);
}

inline bool WritePngChunk(OutputFile& file, const char type[4], const uint8_t* data, size_t n) {
  uint8_t head[8];
  PutBe32(head, static_cast<uint32_t>(n));
  std::memcpy(head + 4, type, 4);
  uLong crc = crc32(0, head + 4, 4);
  if (n > 0) crc = crc32_z(crc, data, n);
  uint8_t tail[4];
  PutBe32(tail, static_cast<uint32_t>(crc));
  return file.Write(head, 8) && (n == 0 || file.Write(data, n)) && file.Write(tail, 4);
}

}  // namespace ansiscope
