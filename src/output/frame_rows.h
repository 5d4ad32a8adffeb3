// The row work of an animation's frames: where two rows of pixels first and last differ,
// a row of cells in a blink phase, and a row of pixels scaled up.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "pc/console.h"

namespace ansiscope {

// Whether any cell of the row blinks; in the hidden phase its glyph becomes a space, so
// that it shows its background. Four cells are looked at a time.
inline bool HideBlinking(Cell* row, int columns, bool hidden) {
  constexpr uint64_t kBlinkBits = 0x8000800080008000ull;  // bit 7 of four attributes
  auto* bytes = reinterpret_cast<uint8_t*>(row);
  // Most rows blink nowhere: the whole row first, with no branch a word.
  uint64_t all = 0;
  int c = 0;
  for (; c + 4 <= columns; c += 4) {
    uint64_t four;
    std::memcpy(&four, bytes + 2 * c, 8);
    all |= four;
  }
  for (int k = c; k < columns; ++k) all |= row[k].attr << 8;
  if ((all & kBlinkBits) == 0) return false;
  bool any = false;
  c = 0;
  for (; c + 4 <= columns; c += 4) {
    uint64_t four;
    std::memcpy(&four, bytes + 2 * c, 8);
    if ((four & kBlinkBits) == 0) continue;
    any = true;
    if (!hidden) continue;
    for (int k = 0; k < 4; ++k) {
      if (row[c + k].Blinks()) row[c + k].ch = ' ';
    }
  }
  for (; c < columns; ++c) {  // the last cells of a width not a multiple of four
    if (!row[c].Blinks()) continue;
    any = true;
    if (hidden) row[c].ch = ' ';
  }
  return any;
}

// HideBlinking of a copy of the row in at out, read once: the copy and the test for
// blinking cells in one pass, the hiding only where one blinks.
inline bool CopyHidingBlinking(Cell* out, const Cell* in, int columns, bool hidden) {
  constexpr uint64_t kBlinkBits = 0x8000800080008000ull;
  const auto* from = reinterpret_cast<const uint8_t*>(in);
  auto* to = reinterpret_cast<uint8_t*>(out);
  uint64_t all = 0;
  int c = 0;
#if defined(__SSE2__)
  __m128i any = _mm_setzero_si128();
  for (; c + 8 <= columns; c += 8) {
    const __m128i eight = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 2 * c));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 2 * c), eight);
    any = _mm_or_si128(any, eight);
  }
  all = static_cast<uint64_t>(_mm_cvtsi128_si64(any)) |
        static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(any, any)));
#endif
  for (; c + 4 <= columns; c += 4) {
    uint64_t four;
    std::memcpy(&four, from + 2 * c, 8);
    std::memcpy(to + 2 * c, &four, 8);
    all |= four;
  }
  for (; c < columns; ++c) {
    out[c] = in[c];
    all |= static_cast<uint64_t>(in[c].attr) << 8;
  }
  if ((all & kBlinkBits) == 0) return false;
  return HideBlinking(out, columns, hidden);
}

// The first index at which a and b differ, n when they do not.
inline int FirstDifference(const uint8_t* a, const uint8_t* b, int n) {
  int i = 0;
#if defined(__SSE2__)
  for (; i + 16 <= n; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    const unsigned differ =
        ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y))) & 0xFFFF;
    if (differ != 0) return i + __builtin_ctz(differ);
  }
#endif
  for (; i + 8 <= n; i += 8) {
    uint64_t x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    if (x != y) return i + __builtin_ctzll(x ^ y) / 8;
  }
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

// The last index at which a and b differ, -1 when they do not.
inline int LastDifference(const uint8_t* a, const uint8_t* b, int n) {
  int i = n;
#if defined(__SSE2__)
  for (; i >= 16; i -= 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i - 16));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i - 16));
    const unsigned differ =
        ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y))) & 0xFFFF;
    if (differ != 0) return i - 16 + (31 - __builtin_clz(differ));
  }
#endif
  for (; i >= 8; i -= 8) {
    uint64_t x, y;
    std::memcpy(&x, a + i - 8, 8);
    std::memcpy(&y, b + i - 8, 8);
    if (x != y) return i - 1 - __builtin_clzll(x ^ y) / 8;
  }
  while (i > 0 && a[i - 1] == b[i - 1]) --i;
  return i - 1;
}

// The width pixels of line, each scale times across and the line scale times down, at to;
// returns where they end.
inline uint8_t* ScaledLine(uint8_t* to, const uint8_t* line, int width, int scale) {
  const size_t line_pixels = static_cast<size_t>(width) * static_cast<size_t>(scale);
  if (scale == 1) {
    std::memcpy(to, line, line_pixels);
    return to + line_pixels;
  }
  for (int x = 0; x < width; ++x) std::memset(to + static_cast<size_t>(x) * scale, line[x], scale);
  for (int k = 1; k < scale; ++k) std::memcpy(to + k * line_pixels, to, line_pixels);
  return to + line_pixels * scale;
}

}  // namespace ansiscope
