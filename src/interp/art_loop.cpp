// ArtLoop: ArtRun's work at memory speed. Each block of 64 bytes is classified at once
// (the codes below 32; the digits and ";") so that finding where an element ends is a few
// operations on two masks rather than a chain of loads and compares through its bytes, and
// the next element's start never waits for the work of this one. The record's fields that
// every element reads or changes live in a few words in registers (the cursor, the saved
// position and the colours a word each) and go back to the record before anything else
// may see them. A sequence's meaning comes from the sequence cache, its effects as masks
// rather than branches; a run of glyphs goes into its row in stores that never read the
// cells back.
#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "driver/machine.h"
#include "interp/sequence_cache.h"
#include "interp/steps.h"

namespace ansiscope {

#if !defined(__SSE2__)

const uint8_t* ArtLoop(Machine&, const uint8_t* p, const uint8_t*) {
  return p;
}

#else

namespace {

constexpr uint8_t kSemicolon = ';';
constexpr size_t kBatchBytes = 4096;
constexpr int kBlock = 64;
// A sequence starts a new block past this: its text is then within the block's masks.
constexpr int kLastSequenceStart = kBlock - 16;
constexpr int kLongestSequence = 62;  // 2 + 10 x 5 digits + 9 ";" + the letter
// Bytes from a block's start that the loop may read: the block, and the longest sequence
// starting in it with a 16-byte load past that.
constexpr ptrdiff_t kBlockReach = kLastSequenceStart + kLongestSequence + 16 + 2;

// Bytes 0 to n - 1 set, for n of 0 to 16.
alignas(16) constexpr auto kPrefixMasks = [] {
  std::array<std::array<uint8_t, 16>, 17> masks{};
  for (int n = 0; n <= 16; ++n)
    for (int k = 0; k < n; ++k) masks[n][k] = 0xFF;
  return masks;
}();
// The slots 1 to 8 (16 bytes) that a sequence of n parameters sets, and 9 to 10.
alignas(16) constexpr auto kSlotMasks = [] {
  std::array<std::array<uint8_t, 16>, 11> masks{};
  for (int n = 0; n <= 10; ++n)
    for (int k = 0; k < 2 * n && k < 16; ++k) masks[n][k] = 0xFF;
  return masks;
}();
constexpr uint32_t kHighSlotMasks[11] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFFFF, 0xFFFFFFFF};

__m128i Load(const void* p) {
  return _mm_loadu_si128(static_cast<const __m128i*>(p));
}

// The block's codes below 32 and its digits and ";", a bit a byte.
struct BlockMasks {
  uint64_t controls;
  uint64_t body;
};
BlockMasks Classify(const uint8_t* q) {
  BlockMasks masks{0, 0};
  const __m128i top_control = _mm_set1_epi8(31);
  for (int k = 0; k < kBlock / 16; ++k) {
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

uint32_t HashOf(__m128i key) {
  const auto lo = static_cast<uint64_t>(_mm_cvtsi128_si64(key));
  const auto hi = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(key, key)));
  return static_cast<uint32_t>(((lo ^ hi) * 0x9E3779B97F4A7C15ull) >> (64 - SequenceCache::kBits));
}

// Whichever of a and b the mask (all ones or none) picks, without a branch.
uint32_t Pick(uint32_t mask, uint32_t a, uint32_t b) {
  return (a & mask) | (b & ~mask);
}
Cell* Pick(uint64_t mask, Cell* a, Cell* b) {
  return reinterpret_cast<Cell*>((reinterpret_cast<uintptr_t>(a) & mask) |
                                 (reinterpret_cast<uintptr_t>(b) & ~mask));
}

// Cells of chars[0..n) in one attribute in stores that may overlap (the same cells twice)
// and never read the cells: a load of cells that a recent store only partly covers would
// wait for that store. out has room for n cells and chars 16 bytes or more to read.
[[gnu::always_inline]] inline void StoreSpan(Cell* out, const uint8_t* chars, int n,
                                             uint32_t attr) {
  const __m128i attrs = _mm_set1_epi8(static_cast<char>(attr));
  auto cells8 = [&](int k) {
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(chars + k)), attrs);
  };
  if (n <= 4) {
    // Four cells, the first, the last and two between (some the same), or into a scratch
    // pair when there is none: no branch on how many, which is anyone's guess.
    Cell scratch[2];
    const uint64_t any = 0 - static_cast<uint64_t>(n != 0);
    Cell* const o = Pick(any, out, scratch);
    const int last = static_cast<int>(Pick(static_cast<uint32_t>(any), n - 1u, 1u));
    const int second = std::min(1, last), third = std::min(2, last);
    const auto a = static_cast<uint8_t>(attr);
    o[0] = {chars[0], a};
    o[second] = {chars[second], a};
    o[third] = {chars[third], a};
    o[last] = {chars[last], a};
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

// The record's fields the loop works on.
struct Local {
  uint32_t cursor;  // column | row << 16
  uint32_t saved;   // the saved position, alike
  uint32_t attr;
  uint32_t colours;                  // the colour word
  __m128i slots_lo;                  // slots 1 to 8
  uint32_t slots_hi;                 // slots 9 and 10
  uint32_t text_buffer;              // the buffer the next sequence's first parameter takes
  const uint8_t* last_at = nullptr;  // the last sequence carried out (null before the first)
  uint64_t cells_written = 0;        // since the console's count was taken
};

int ColumnOf(uint32_t cursor) {
  return static_cast<int>(cursor & 0xFFFF);
}
int RowOf(uint32_t cursor) {
  return static_cast<int>(cursor >> 16);
}

// False when the record holds what the loop's words cannot.
bool LoadLocal(Machine& m, Local& l) {
  const InterpreterState& st = m.interp;
  const Console& con = m.console;
  if (!ColourWordOf(st, con.attr, &l.colours) || st.SavedColumn > 255 || st.SavedRow > 255) {
    return false;
  }
  l.cursor = static_cast<uint32_t>(con.column) | static_cast<uint32_t>(con.row) * kRowUnit;
  l.saved = st.SavedColumn | st.SavedRow * kRowUnit;
  l.attr = con.attr;
  l.cells_written = con.cells_written;
  l.slots_lo = Load(st.Params);
  std::memcpy(&l.slots_hi, st.Params + 8, 4);
  // The prefix step's clearing moves the text off the saved text's buffer.
  l.text_buffer = st.ParamText.buffer == st.SavedParamText.buffer ? st.ParamText.buffer ^ 1u
                                                                  : st.ParamText.buffer;
  return true;
}

[[gnu::always_inline]] inline void StoreConsole(Console& con, const Local& l) {
  con.column = ColumnOf(l.cursor);
  con.row = RowOf(l.cursor);
  con.attr = static_cast<uint8_t>(l.attr);
  con.cells_written = l.cells_written;
}

// The interpreter's fields back to the record, as the pipeline would have left them; the
// console's are StoreConsole's, within a batch (a shared screen's lock held). By value, so
// that the loop's copy never leaves its registers.
[[gnu::noinline]] void StoreInterpreter(Machine& m, const Local l) {
  InterpreterState& st = m.interp;
  StoreColourWord(st, l.colours);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(st.Params), l.slots_lo);
  std::memcpy(st.Params + 8, &l.slots_hi, 4);
  st.SavedColumn = static_cast<uint16_t>(ColumnOf(l.saved));
  st.SavedRow = static_cast<uint16_t>(RowOf(l.saved));
  if (l.last_at == nullptr) return;
  // The last sequence's last parameter is the saved text, in the buffer before the one the
  // next sequence would take; the text is empty in that one.
  const LastParameter last = LastParameterOf(l.last_at);
  const auto saved = static_cast<uint8_t>(l.text_buffer ^ 1);
  std::memcpy(st.ParamBuffers[saved], last.digits, last.length);
  NumberReading reading;
  if (last.length != 0) {
    reading = {NumberReading::kDecimal, false,
               static_cast<int16_t>(static_cast<uint16_t>(last.magnitude & 0xFFFF)),
               last.magnitude};
  }
  st.SavedParamText = {saved, last.length, reading};
  st.ParamText = {static_cast<uint8_t>(l.text_buffer), 0, {}};
  st.ParamIndex = 1;
  st.InSequence = false;
  // The prefix step's closing of graphics, which are not open.
  m.gfx.result = kGfxNotInGraphicsMode;
  st.GraphicsActive = false;
}

// The cursor word of a target, if it is on the screen; else the cursor.
[[gnu::always_inline]] inline uint32_t MoveTo(uint32_t cursor, uint32_t target, int columns,
                                              int rows) {
  // Both tests, then one choice: which moves land on the screen is anyone's guess.
  const int on_screen =
      static_cast<int>(static_cast<unsigned>(ColumnOf(target) - 1) <
                       static_cast<unsigned>(columns)) &
      static_cast<int>(static_cast<unsigned>(RowOf(target) - 1) < static_cast<unsigned>(rows));
  return on_screen ? target : cursor;
}

#define SLOT(slots, index) static_cast<int16_t>(_mm_extract_epi16((slots), (index)))

// Positioning with one parameter: slot 2 is whatever the slots held. By value, as all the
// loop's calls take its words: one taken by reference would keep them all in memory.
[[gnu::noinline]] Local PositionOneParameter(Local l, int columns, int rows) {
  int first = SLOT(l.slots_lo, 0);
  int second = SLOT(l.slots_lo, 1);
  if (first < 1 && second < 1) {
    first = second = 1;
    l.slots_lo = _mm_insert_epi16(_mm_insert_epi16(l.slots_lo, 1, 0), 1, 1);
  }
  if (first < 1 && second > 0) {
    first = 1;
    l.slots_lo = _mm_insert_epi16(l.slots_lo, 1, 0);
  }
  const uint32_t target = static_cast<uint32_t>(second < 1 ? 1 : second & 0xFF) |
                          static_cast<uint32_t>(first & 0xFF) * kRowUnit;
  l.cursor = MoveTo(l.cursor, target, columns, rows);
  return l;
}

#undef SLOT

// The bottom row's line feed: the screen scrolls, and a break raised meanwhile (by the
// sink) ends the program after it, as the teletype's break test would. Returns the new
// top row.
[[gnu::noinline]] int ScrollUp(Machine& m, const Local l) {
  Console& con = m.console;
  StoreConsole(con, l);
  ConScrollUpInBatch(con);
  if (con.break_requests.load(std::memory_order_relaxed) != 0) {
    StoreInterpreter(m, l);
    ConTakeBreakNow(con);
  }
  return con.top_row;
}

// An erase: the console's own, with the record as the pipeline leaves it. Returns the
// cursor after it.
[[gnu::noinline]] uint32_t Erase(Machine& m, const Local l, uint8_t letter) {
  StoreConsole(m.console, l);
  StoreInterpreter(m, l);
  RunTextCommand(m, letter);
  return static_cast<uint32_t>(m.console.column) | static_cast<uint32_t>(m.console.row) * kRowUnit;
}

}  // namespace

const uint8_t* ArtLoop(Machine& m, const uint8_t* p, const uint8_t* end) {
  if (m.gfx.active || end - p <= kBlockReach) return p;
  InterpreterState& st = m.interp;
  Console& con = m.console;
  Local start;
  if (!LoadLocal(m, start)) return p;
  SequenceCache* const cache_memory = CacheOf(st);
  if (cache_memory == nullptr) return p;
  SequenceCache& cache = *cache_memory;
  CachedSequence* const entries = cache.entries;
  const uint8_t* const limit = end - kBlockReach;
  const int columns = con.mode.columns;
  const int rows = con.mode.rows;
  // Each screen row's cells by top_row + row - 1, twice round the ring.
  Cell* const* const ring = con.row_starts.get();
  int top_row = con.top_row;
  // The record's fields as plain words, which no call ever takes the address of: the calls
  // out take a Local made of them by value.
  uint32_t cursor = start.cursor, saved = start.saved, attr = start.attr;
  uint32_t colours = start.colours, slots_hi = start.slots_hi, text_buffer = start.text_buffer;
  __m128i slots_lo = start.slots_lo;
  const uint8_t* last_at = nullptr;
  uint64_t cells_written = start.cells_written;
  // The ring rows written, to go to the console's marks with the cursor.
  constexpr size_t kMarkWords = sizeof(Console::rows_written) / sizeof(uint64_t);
  uint64_t rows_written[kMarkWords] = {};
#define INLINE __attribute__((always_inline))
  auto local = [&]() INLINE {
    return Local{cursor,   saved,       attr,    colours,      slots_lo,
                 slots_hi, text_buffer, last_at, cells_written};
  };
  auto row_cells = [&]() INLINE {
    int index = top_row + RowOf(cursor) - 1;
    const int folded = index >= rows ? index - rows : index;
    rows_written[folded >> 6] |= uint64_t{1} << (folded & 63);
    return ring[index];
  };
  auto store_console = [&]() INLINE {
    StoreConsole(con, local());
    for (size_t k = 0; k < kMarkWords; ++k) {
      con.rows_written[k] |= rows_written[k];
      rows_written[k] = 0;
    }
  };
  auto line_feed = [&]() INLINE {
    if (RowOf(cursor) < rows) {
      cursor += kRowUnit;
    } else {
      top_row = ScrollUp(m, local());  // every row marked
    }
  };
  auto new_line = [&](uint32_t at) INLINE {
    cursor = at;
    line_feed();
  };
  // A sequence's effects: the common step of its characters, its slots, its command. Slots
  // 9 and 10 only from sequences outside the cache, which has none that set them.
  auto carry_out = [&](const CachedSequence& s, const uint8_t* at, bool high_slots) INLINE {
    attr = (kAttributeOfColours[colours] & 0x8F) |
           ((s.colour_set | (colours & s.colour_keep)) >> 4 & 0x70);
    colours = (colours & s.colour_keep) | s.colour_set;
    const __m128i set = Load(kSlotMasks[s.count].data());
    slots_lo = _mm_or_si128(_mm_and_si128(set, Load(s.slots)), _mm_andnot_si128(set, slots_lo));
    if (high_slots) {
      uint32_t high;
      std::memcpy(&high, s.slots + 8, 4);
      slots_hi = (high & kHighSlotMasks[s.count]) | (slots_hi & ~kHighSlotMasks[s.count]);
    }
    text_buffer ^= s.parity;
    last_at = at;
    saved = Pick(s.saves, cursor, saved);
    const uint32_t target =
        ((cursor & s.from_cursor) + (saved & s.from_saved) + s.add) & 0x00FF00FF;
    cursor = MoveTo(cursor, target, columns, rows);
    if (s.kind != kMove) [[unlikely]] {
      if (s.kind == kPositionOneParameter) {
        const Local after = PositionOneParameter(local(), columns, rows);
        cursor = after.cursor;
        slots_lo = after.slots_lo;
      } else {
        store_console();  // the rows written so far marked, before a break may end the run
        cursor = Erase(m, local(), at[s.letter]);
        top_row = con.top_row;
        cells_written = con.cells_written;
      }
    }
  };
  CachedSequence long_sequence;
  const uint8_t* q = p;  // the block's start
  bool stopped = false;
  while (!stopped && q < limit) {
    const uint8_t* const batch_end =
        limit - q > static_cast<ptrdiff_t>(kBatchBytes) ? q + kBatchBytes : limit;
    ConBatch batch(con);
    while (!stopped && q < batch_end) {
      // A break to take in, and a sounding speaker for the common step to stop, are the
      // character-at-a-time paths' to handle.
      if ((con.break_requests.load(std::memory_order_relaxed) |
           (m.pc.port61_bits.load(std::memory_order_relaxed) & 0x03u)) != 0) {
        stopped = true;
        break;
      }
      const BlockMasks masks = Classify(q);
      int pos = 0;
      for (;;) {
        if (q[pos] == kEscape) {
          if (pos > kLastSequenceStart) break;
          if (q[pos + 1] != kBracket) {
            stopped = true;
            break;
          }
          const uint8_t* const at = q + pos;
          // The letter: the first byte from 2 on that is neither digit nor ";" (one past
          // the block's end at most, where a bit is set to stop the search).
          const int letter = 2 + __builtin_ctzll((~masks.body >> (pos + 2)) | (1ull << 63));
          if (letter < 16) [[likely]] {
            const __m128i key = _mm_and_si128(Load(at), Load(kPrefixMasks[letter + 1].data()));
            CachedSequence& e = entries[HashOf(key)];
            if (_mm_movemask_epi8(_mm_cmpeq_epi8(key, Load(e.key))) != 0xFFFF) {
              if (!WorkOut(at, letter, cache.table, long_sequence)) {
                stopped = true;
                break;
              }
              if (long_sequence.count <= 8) e = long_sequence;
              carry_out(long_sequence, at, true);
            } else {
              carry_out(e, at, false);
            }
            pos += letter + 1;
            // Straight on to a sequence that follows at once, as they often do.
            if (q[pos] == kEscape) continue;
            if (pos >= kBlock) break;
          } else {
            int length = 16;
            while (length < kLongestSequence &&
                   (static_cast<uint8_t>(at[length] - '0') <= 9 || at[length] == kSemicolon)) {
              ++length;
            }
            if (!WorkOut(at, length, cache.table, long_sequence)) {
              stopped = true;
              break;
            }
            carry_out(long_sequence, at, true);
            pos += length + 1;
            if (pos >= kBlock) break;
          }
        }
        // The glyphs up to the next code below 32 (or the block's end); the common step of
        // the first holds for them all. As masks: whether there are any is anyone's guess.
        const int glyphs =
            std::min(kBlock - pos, static_cast<int>(std::countr_zero(masks.controls >> pos)));
        const uint32_t any = static_cast<uint32_t>(glyphs != 0) * 0xFFFFFFFFu;
        attr = Pick(any, static_cast<uint32_t>(kAttributeOfColours[colours]), attr);
        slots_lo = _mm_andnot_si128(_mm_set1_epi32(static_cast<int>(any)), slots_lo);
        slots_hi &= ~any;
        const int column = ColumnOf(cursor);
        if (column + glyphs <= columns) [[likely]] {
          StoreSpan(row_cells() + (column - 1), q + pos, glyphs, attr);
          cells_written += static_cast<uint64_t>(glyphs);
          cursor += static_cast<uint32_t>(glyphs);
        } else {
          // Up to the row's end, then the wrap, as often as it takes.
          for (int done = 0; done < glyphs;) {
            const int take = std::min(glyphs - done, columns + 1 - ColumnOf(cursor));
            StoreSpan(row_cells() + (ColumnOf(cursor) - 1), q + pos + done, take, attr);
            cells_written += static_cast<uint64_t>(take);
            done += take;
            cursor += static_cast<uint32_t>(take);
            if (ColumnOf(cursor) > columns) new_line((cursor & ~0xFFFFu) | 1);
          }
        }
        pos += glyphs;
        if (pos >= kBlock) break;
        const uint8_t c = q[pos];
        if (c == kEscape) continue;
        // A code below 32: the common step, then the teletype's control or glyph.
        if (c == 7) {
          stopped = true;  // the bell waits
          break;
        }
        attr = kAttributeOfColours[colours];
        slots_lo = _mm_setzero_si128();
        slots_hi = 0;
        ++pos;
        const uint32_t line_start = (cursor & ~0xFFFFu) | 1;
        if (c == 13) {
          cursor = line_start;
          if (q[pos] == 10) {
            line_feed();
            ++pos;
          }
        } else if (c == 10) {
          new_line(con.lf_starts_line ? line_start : cursor);
        } else if (c == 8) {
          if (ColumnOf(cursor) > 1) --cursor;
        } else {
          row_cells()[ColumnOf(cursor) - 1] = {c, static_cast<uint8_t>(attr)};
          ++cells_written;
          if (ColumnOf(++cursor) > columns) new_line(line_start);
        }
        if (pos >= kBlock) break;
      }
      q += pos;
    }
    store_console();  // within the batch: the last values the console gets from here
  }
#undef INLINE
  StoreInterpreter(m, local());
  return q;
}

#endif

}  // namespace ansiscope
