#include "output/adler32.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ansiscope {

namespace {

constexpr uint32_t kBase = 65521;
// The most bytes after which the sums still fit in 32 bits before they are reduced.
constexpr size_t kMaxRun = 5552;

}  // namespace

uint32_t Adler32(uint32_t adler, const uint8_t* data, size_t n) {
  uint32_t s1 = adler & 0xFFFF;
  uint32_t s2 = adler >> 16;
  while (n > 0) {
    size_t run = n < kMaxRun ? n : kMaxRun;
    n -= run;
#if defined(__SSE2__)
    // Per 32 bytes b[0..31]: s2 += 32 * s1 + sum (32 - i) * b[i], s1 += sum b[i]. The s1 at
    // each block's start is s1 at the run's start plus the bytes before the block (sums).
    const size_t blocks = run / 32;
    if (blocks > 0) {
      const __m128i zero = _mm_setzero_si128();
      const __m128i weights_a = _mm_setr_epi16(32, 31, 30, 29, 28, 27, 26, 25);
      const __m128i weights_b = _mm_setr_epi16(24, 23, 22, 21, 20, 19, 18, 17);
      const __m128i weights_c = _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9);
      const __m128i weights_d = _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1);
      __m128i sums = zero;      // bytes so far in this run, two 64-bit lanes
      __m128i before = zero;    // the sums at each block's start, added up
      __m128i weighted = zero;  // sum (32 - i) * b[i], four 32-bit lanes
      for (size_t k = 0; k < blocks; ++k, data += 32) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16));
        before = _mm_add_epi32(before, sums);
        sums = _mm_add_epi32(sums, _mm_add_epi32(_mm_sad_epu8(x, zero), _mm_sad_epu8(y, zero)));
        weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpacklo_epi8(x, zero), weights_a));
        weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpackhi_epi8(x, zero), weights_b));
        weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpacklo_epi8(y, zero), weights_c));
        weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpackhi_epi8(y, zero), weights_d));
      }
      auto total = [](__m128i v) {
        v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0x4E));
        v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0xB1));
        return static_cast<uint32_t>(_mm_cvtsi128_si32(v));
      };
      const uint64_t bytes = total(sums);
      s2 = static_cast<uint32_t>(
          (s2 + 32 * (static_cast<uint64_t>(blocks) * s1 + total(before)) + total(weighted)) %
          kBase);
      s1 = static_cast<uint32_t>((s1 + bytes) % kBase);
      run -= blocks * 32;
    }
#endif
    for (; run > 0; --run) {
      s1 += *data++;
      s2 += s1;
    }
    s1 %= kBase;
    s2 %= kBase;
  }
  return s1 | (s2 << 16);
}

}  // namespace ansiscope
