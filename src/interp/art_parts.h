// The parts of ArtLoop (art_loop.cpp) that its slow path (art_slow.cpp) shares: the
// blocks and their masks, the sequence cache's keys, the loop's words and what it reads,
// the stores of glyphs, and the steps both take. For the interpreter's fast paths only.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>

#include "driver/machine.h"
#include "interp/sequence_cache.h"
#include "interp/steps.h"

namespace ansiscope::art {

inline constexpr uint8_t kSemicolon = ';';
inline constexpr size_t kBatchBytes = 4096;
// A block is 63 bytes, classified with the byte after it.
inline constexpr int kBlock = 63;
// A sequence starts a new block past this: its text, of 16 bytes at most in the fast
// paths, is then within the 64 bytes classified.
inline constexpr int kLastSequenceStart = 48;
inline constexpr int kLongestSequence = 62;  // 2 + 10 x 5 digits + 9 ";" + the letter
// Bytes from a block's start that the loop may read: the block, and the longest sequence
// starting in it with a 16-byte load past that.
inline constexpr ptrdiff_t kBlockReach = kLastSequenceStart + kLongestSequence + 16 + 2;

// The bytes of a key that a sequence with its letter at n holds, bytes 0 to n, as the
// words of its two halves; for n of 0 to 15.
inline constexpr auto kKeyMasks = [] {
  std::array<std::array<uint64_t, 2>, 16> masks{};
  for (int n = 0; n < 16; ++n)
    for (int k = 0; k <= n; ++k) masks[n][k / 8] |= uint64_t{0xFF} << (8 * (k % 8));
  return masks;
}();
// The slots 1 to 8 (16 bytes) that a sequence of n parameters sets, and 9 to 10.
alignas(16) inline constexpr auto kSlotMasks = [] {
  std::array<std::array<uint8_t, 16>, 11> masks{};
  for (int n = 0; n <= 10; ++n)
    for (int k = 0; k < 2 * n && k < 16; ++k) masks[n][k] = 0xFF;
  return masks;
}();
inline constexpr uint32_t kHighSlotMasks[11] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFFFF, 0xFFFFFFFF};

[[gnu::always_inline]] inline __m128i Load(const void* p) {
  return _mm_loadu_si128(static_cast<const __m128i*>(p));
}

// The block's codes below 32 and its digits and ";", a bit a byte.
struct BlockMasks {
  uint64_t controls;
  uint64_t body;
};
[[gnu::always_inline]] inline BlockMasks Classify(const uint8_t* q) {
  BlockMasks masks{0, 0};
  const __m128i top_control = _mm_set1_epi8(31);
#pragma GCC unroll 4
  for (int k = 0; k < 4; ++k) {
    const __m128i x = Load(q + 16 * k);
    const __m128i low = _mm_cmpeq_epi8(_mm_max_epu8(x, top_control), top_control);
    const __m128i d = _mm_sub_epi8(x, _mm_set1_epi8('0'));
    const __m128i digit = _mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(9)), d);
    const __m128i body = _mm_or_si128(digit, _mm_cmpeq_epi8(x, _mm_set1_epi8(kSemicolon)));
    masks.controls |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(low)))
                      << (16 * k);
    masks.body |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(body))) << (16 * k);
  }
  return masks;
}

[[gnu::always_inline]] inline uint64_t Load64(const uint8_t* p) {
  uint64_t word;
  std::memcpy(&word, p, 8);
  return word;
}

// A sequence's key, the text from its Escape to its letter at p[letter] (under 16) and
// zeros after, as two words.
struct Key {
  uint64_t lo;
  uint64_t hi;
};
[[gnu::always_inline]] inline Key KeyOf(const uint8_t* p, int letter) {
  return {Load64(p) & kKeyMasks[letter][0], Load64(p + 8) & kKeyMasks[letter][1]};
}
[[gnu::always_inline]] inline uint32_t HashOf(Key key) {
  return static_cast<uint32_t>(((key.lo ^ key.hi) * 0x9E3779B97F4A7C15ull) >>
                               (64 - SequenceCache::kBits));
}
// Whether an entry holds the key of a sequence of kind kMove: in words, not a vector, as
// the key is made.
[[gnu::always_inline]] inline bool Holds(const CachedSequence& e, Key key) {
  return ((Load64(e.key) ^ key.lo) | (Load64(e.key + 8) ^ key.hi)) == 0;
}
// Whether it holds the key, of whichever kind.
inline constexpr uint64_t kOtherKindBit = 1ull << 63;
[[gnu::always_inline]] inline bool HoldsAny(const CachedSequence& e, Key key) {
  return ((Load64(e.key) ^ key.lo) | ((Load64(e.key + 8) ^ key.hi) & ~kOtherKindBit)) == 0;
}

// Whichever of a and b the mask (all ones or none) picks, without a branch.
inline uint32_t Pick(uint32_t mask, uint32_t a, uint32_t b) {
  return (a & mask) | (b & ~mask);
}

// Cells of chars[0..n) in one attribute in stores that may overlap (the same cells twice)
// and never read the cells: a load of cells that a recent store only partly covers would
// wait for that store. out has room for n cells and chars 16 bytes or more to read.
[[gnu::always_inline]] inline void StoreSpan(Cell* out, const uint8_t* chars, int n,
                                             uint32_t attr) {
  const __m128i attrs = _mm_set1_epi8(static_cast<char>(attr));
  auto cells8 = [&](int k) __attribute__((always_inline)) {
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(chars + k)), attrs);
  };
  if (n <= 4) {
    // The four cells of chars[0..4) as one word, cell k stored at min(k, n - 1) from the
    // last to the first, so that each of the n places ends with its own; into a scratch
    // four when there is none: no branch on how many, which is anyone's guess.
    Cell scratch[4];
    Cell* const o = n != 0 ? out : scratch;
    const unsigned last = (static_cast<unsigned>(n) - 1) & 3;
    const auto cells = static_cast<uint64_t>(_mm_cvtsi128_si64(cells8(0)));
    auto put = [&](unsigned at, int k) __attribute__((always_inline)) {
      const auto cell = static_cast<uint16_t>(cells >> (16 * k));
      std::memcpy(static_cast<void*>(o + at), &cell, 2);
    };
    put(last, 3);
    put(std::min(2u, last), 2);
    put(std::min(1u, last), 1);
    put(0, 0);
  } else if (n <= 8) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), cells8(0));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + n - 4), cells8(n - 4));
  } else {
    for (int k = 0; k + 8 < n; k += 8) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), cells8(k));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + n - 8), cells8(n - 8));
  }
}

// The record's fields the loop works on, as words.
struct Words {
  uint32_t cursor;  // column | row << 16
  uint32_t saved;   // the saved position, alike
  // The colour word at the last element's start, whose common step set the attribute's
  // foreground and blink (AttributeOf).
  uint32_t base;
  uint32_t colours;                  // the colour word
  __m128i slots_lo;                  // slots 1 to 8
  uint32_t slots_hi;                 // slots 9 and 10
  uint32_t text_buffer;              // the buffer the next sequence's first parameter takes
  const uint8_t* last_at = nullptr;  // the last sequence carried out (null before the first)
  uint64_t cells_written;            // the console's count
  int top_row;
};

// What the loop reads and never changes: the screen's shape and rows, the cache, the
// flags that stop it, and where it marks the rows it writes.
struct Screen {
  Cell* const* ring;  // each screen row's cells by top_row + row - 1, twice round the ring
  int columns;
  int rows;
  bool lf_starts_line;
  CachedSequence* entries;
  const std::atomic<uint32_t>* break_requests;
  const std::atomic<uint8_t>* port61_bits;
  uint8_t* row_marks;  // a byte for each index of ring, set when its row is written
  Cell* cells;         // the ring's cells, row after row
};

inline int ColumnOf(uint32_t cursor) {
  return static_cast<int>(cursor & 0xFFFF);
}
inline int RowOf(uint32_t cursor) {
  return static_cast<int>(cursor >> 16);
}

// The mark that a run of no glyphs sets, and the one that marks every row: past the ring's
// and past what FlushMarks reads of them.
inline constexpr int kNoRow = 2 * kMaxRows + 16, kAllRows = kNoRow + 1;
inline constexpr int kMarkBytes = kAllRows + 1;

// The erase of a line writes 80 spaces from column 1, then goes back: within the row when
// it has 80 columns or more and, at exactly 80, the wrap after the last does not scroll.
[[gnu::always_inline]] inline bool EraseStaysInRow(uint32_t cursor, int columns, int rows) {
  return columns > 80 || (columns == 80 && RowOf(cursor) < rows);
}

// Blanks in the attribute over out[0..n). Four stores a turn: a clear of the screen is
// 250 of them, and the loop's own count and branch would double its instructions.
[[gnu::always_inline]] inline void FillCells(Cell* out, int n, uint32_t attr) {
  const __m128i blanks = _mm_set1_epi16(static_cast<int16_t>(' ' | attr << 8));
  int k = 0;
  for (; k + 32 <= n; k += 32) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), blanks);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k + 8), blanks);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k + 16), blanks);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k + 24), blanks);
  }
  for (; k + 8 <= n; k += 8) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), blanks);
  for (; k < n; ++k) out[k] = {' ', static_cast<uint8_t>(attr)};
}

// The attribute: the foreground and blink of the common step of the last element, and
// the background that a colour command may have set since. Worked out only where it is
// seen, not for every sequence.
inline uint32_t AttributeOf(uint32_t base, uint32_t colours) {
  return (kAttributeOfColours[base] & 0x8Fu) | ((colours >> 4) & 0x70u);
}

// The screen's size as a cursor word: the columns and the rows, 255 at most.
inline uint32_t LimitsOf(int columns, int rows) {
  return static_cast<uint32_t>(columns) | static_cast<uint32_t>(rows) * kRowUnit;
}

// The cursor word of a target (each half 0 to 255), if it is on the screen; else the
// cursor. Both halves in one test and no branch, as which moves land on the screen is
// anyone's guess: with 0x3FFF added, a half has bit 14 set when it is 1 or more; with its
// limit then taken away, only when it is past the limit.
[[gnu::always_inline]] inline uint32_t MoveTo(uint32_t cursor, uint32_t target, uint32_t limits) {
  const uint32_t from_one = target + 0x3FFF3FFFu;
  const uint32_t past = from_one - limits;
  return ((~from_one | past) & 0x40004000u) == 0 ? target : cursor;
}
[[gnu::always_inline]] inline uint32_t MoveTo(uint32_t cursor, uint32_t target, int columns,
                                              int rows) {
  return MoveTo(cursor, target, LimitsOf(columns, rows));
}

// Where Hot stopped, and what comes there.
enum class Next : uint8_t {
  kDone,  // the stop reached
  kSlow,  // an element that needs a call out: SlowElement's
  kStop,  // one for the character-at-a-time paths
};
struct Reached {
  const uint8_t* at;
  Next next;
};

#define SLOT(slots, index) static_cast<int16_t>(_mm_extract_epi16((slots), (index)))

// Positioning with one parameter: slot 2 is whatever the slots held.
[[gnu::always_inline]] inline void PositionOneParameter(uint32_t& cursor, __m128i& slots_lo,
                                                        int columns, int rows) {
  int first = SLOT(slots_lo, 0);
  int second = SLOT(slots_lo, 1);
  if (first < 1 && second < 1) {
    first = second = 1;
    slots_lo = _mm_insert_epi16(_mm_insert_epi16(slots_lo, 1, 0), 1, 1);
  }
  if (first < 1 && second > 0) {
    first = 1;
    slots_lo = _mm_insert_epi16(slots_lo, 1, 0);
  }
  const uint32_t target = static_cast<uint32_t>(second < 1 ? 1 : second & 0xFF) |
                          static_cast<uint32_t>(first & 0xFF) * kRowUnit;
  cursor = MoveTo(cursor, target, columns, rows);
}

#undef SLOT

// False when the record holds what the loop's words cannot.
bool LoadWords(Machine& m, Words& w);
// The rows marked since the last call to the console's marks, the marks then cleared.
void FlushMarks(Console& con, uint8_t* marks);
void StoreConsole(Console& con, const Words& w);
// The interpreter's fields back to the record, as the pipeline would have left them; the
// console's are StoreConsole's, within a batch (a shared screen's lock held).
void StoreInterpreter(Machine& m, const Words& w);
// The element at at, whichever it is, with FeedChar's effect; returns the position after
// it, or null when it is for the character-at-a-time paths.
const uint8_t* SlowElement(Machine& m, Words& w, const Screen& s, SequenceCache& cache,
                           const uint8_t* at);

}  // namespace ansiscope::art

#endif
