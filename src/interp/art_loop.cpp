// ArtLoop: ArtRun's work at memory speed. Each block of 63 bytes is classified at once
// (the codes below 32; the digits and ";") so that finding where an element ends is a few
// operations on two masks rather than a chain of loads and compares through its bytes, and
// the next element's start never waits for the work of this one. The loop over the blocks
// (Hot) calls nothing, so that the record's fields it works on stay in registers or its
// own frame; it stops before an element that needs a call (art_slow.cpp takes it) and goes
// on after it. A sequence's meaning comes from the sequence cache, its effects as masks
// rather than branches; a run of glyphs goes into its row in stores that never read the
// cells back.
#include "interp/art_parts.h"

namespace ansiscope {

#if !defined(__SSE2__)

const uint8_t* ArtLoop(Machine&, const uint8_t* p, const uint8_t*) {
  return p;
}

#else

namespace {

using namespace art;

// From q, whole elements of the kinds that need no call (sequences the cache holds but
// the erases, glyphs but at the bottom row's end, line ends but on the bottom row), until
// a block starts at or past stop. It calls nothing, so that its words stay in registers
// (or in the frame, which costs about as little); an element it does not take it leaves
// as it is.
#define INLINE __attribute__((always_inline))

[[gnu::noinline]] Reached Hot(Words& w, const Screen& s, const uint8_t* q, const uint8_t* stop) {
  uint32_t cursor = w.cursor, saved = w.saved, base = w.base, colours = w.colours;
  __m128i slots_lo = w.slots_lo;
  uint32_t slots_hi = w.slots_hi, text_buffer = w.text_buffer;
  const uint8_t* last_at = w.last_at;
  uint64_t cells_written = w.cells_written;
  int top_row = w.top_row;
  const int columns = s.columns, rows = s.rows;
  const uint32_t limits = LimitsOf(columns, rows);
  Cell* const* const ring = s.ring;
  const CachedSequence* const entries = s.entries;
  uint8_t* const marks = s.row_marks;
  // The slots as they were at slots_at; the sequences after it, up to the element at hand,
  // change them only when they are needed (settle), unless a glyph or a control cleared
  // them since, at cleared_at.
  const uint8_t* slots_at = q;
  const uint8_t* cleared_at = q;
  auto settle = [&](const uint8_t* to) INLINE {
    const uint8_t* p = slots_at;
    if (cleared_at > slots_at) {
      p = cleared_at;
      slots_lo = _mm_setzero_si128();
      slots_hi = 0;
    }
    // Every element from p to `to` is a sequence carried out here, whose entry the cache
    // still holds: nothing changes it while the loop runs.
    while (p < to) {
      int letter = 2;
      while (static_cast<uint8_t>(p[letter] - '0') <= 9 || p[letter] == kSemicolon) ++letter;
      const CachedSequence& e = entries[HashOf(KeyOf(p, letter))];
      const __m128i set = Load(kSlotMasks[e.count].data());
      slots_lo = _mm_or_si128(_mm_and_si128(set, Load(e.slots)), _mm_andnot_si128(set, slots_lo));
      p += letter + 1;
    }
    slots_at = to;
  };
  // A sequence's effects as a formula of its entry: the common step of its characters, its
  // colours, its cursor move; its slots when they are settled.
  auto carry_out_move = [&](const CachedSequence& e, const uint8_t* at) INLINE {
    base = colours;
    colours = (colours & e.colour_keep) | e.colour_set;
    text_buffer ^= e.parity;
    last_at = at;
    saved = Pick(e.saves, cursor, saved);
    const uint32_t target =
        ((cursor & e.from_cursor) + (saved & e.from_saved) + e.add) & 0x00FF00FF;
    cursor = MoveTo(cursor, target, limits);
  };
  Next next = Next::kDone;
  int pos = 0;
  while (q < stop) {
    // A break to take in, and a sounding speaker for the common step to stop, are the
    // character-at-a-time paths' to handle.
    if ((s.break_requests->load(std::memory_order_relaxed) |
         (s.port61_bits->load(std::memory_order_relaxed) & 0x03u)) != 0) {
      next = Next::kStop;
      goto out;
    }
    {
      const BlockMasks masks = Classify(q);
      // The block is 63 bytes: byte 63, the next block's first, stops every run of glyphs.
      const uint64_t controls = masks.controls | (1ull << 63);
      // The bytes that end a sequence's parameters; byte 63 among them, so that a
      // sequence running past the block's reach has its letter at 15 or later (the
      // slow path's), with no bit to set at each sequence.
      const uint64_t letters = ~masks.body | (1ull << 63);
      for (;;) {
        if (q[pos] == kEscape) {
          if (pos > kLastSequenceStart) break;
          // The letter: the first byte from 2 on that is neither digit nor ";". An Escape
          // with no "[" after it matches no entry (each key holds one), and the slow path
          // leaves it to the character-at-a-time paths.
          const int letter = 2 + __builtin_ctzll(letters >> (pos + 2));
          if (letter >= 16) [[unlikely]] {
            next = Next::kSlow;
            goto out;
          }
          const uint8_t* const at = q + pos;
          const Key key = KeyOf(at, letter);
          const CachedSequence& e = entries[HashOf(key)];
          if (!Holds(e, key)) [[unlikely]] {
            // Not held, or of another kind than kMove: the positioning with one parameter
            // and the erases that stay in their row here, the rest on the slow path.
            if (!HoldsAny(e, key) ||
                (e.kind == kEraseLine && !EraseStaysInRow(cursor, columns, rows))) {
              next = Next::kSlow;
              goto out;
            }
            carry_out_move(e, at);
            if (e.kind == kPositionOneParameter) {
              settle(at + letter + 1);
              PositionOneParameter(cursor, slots_lo, columns, rows);
            } else if (e.kind == kEraseLine) {
              // 80 spaces from column 1 and back: the row's first 80 cells, counted.
              const int index = top_row + RowOf(cursor) - 1;
              marks[index] = 1;
              FillCells(ring[index], 80, AttributeOf(base, colours));
              cells_written += 80;
            } else {
              FillCells(s.cells, columns * rows, AttributeOf(base, colours));
              top_row = 0;
              marks[kAllRows] = 1;
              cursor = 1 | kRowUnit;
            }
          } else {
            carry_out_move(e, at);
          }
          pos += letter + 1;
          if (pos >= kBlock) break;
          continue;
        }
        // The glyphs up to the next code below 32 (or the block's end); the common step of
        // the first holds for them all. As masks: whether there are any is anyone's guess.
        int glyphs = __builtin_ctzll(controls >> pos);
        const int column = ColumnOf(cursor);
        const int index = top_row + RowOf(cursor) - 1;
        const uint32_t any = static_cast<uint32_t>(glyphs != 0) * 0xFFFFFFFFu;
        base = Pick(any, colours, base);
        const uint32_t attr = kAttributeOfColours[colours];
        if (column + glyphs > columns) [[unlikely]] {
          // Up to the row's end and the wrap; the rest from the next row's start.
          if (RowOf(cursor) >= rows) {
            next = Next::kSlow;  // the wrap scrolls
            goto out;
          }
          glyphs = columns + 1 - column;
          marks[index] = 1;
          StoreSpan(ring[index] + (column - 1), q + pos, glyphs, attr);
          cells_written += static_cast<uint64_t>(glyphs);
          cursor = (cursor & ~0xFFFFu) + kRowUnit + 1;
          pos += glyphs;
          cleared_at = q + pos;
          if (pos >= kBlock) break;
          continue;
        }
        marks[glyphs != 0 ? index : kNoRow] = 1;
        StoreSpan(ring[index] + (column - 1), q + pos, glyphs, attr);
        cells_written += static_cast<uint64_t>(glyphs);
        cursor += static_cast<uint32_t>(glyphs);
        pos += glyphs;
        cleared_at = glyphs != 0 ? q + pos : cleared_at;
        if (pos >= kBlock) break;
        const uint8_t c = q[pos];
        if (c == kEscape) continue;
        // A code below 32: the common step, then the teletype's control or glyph.
        const uint32_t line_start = (cursor & ~0xFFFFu) | 1;
        const bool bottom = RowOf(cursor) >= rows;
        if (c == 13) {
          if (q[pos + 1] == 10) {
            if (bottom) [[unlikely]] {
              next = Next::kSlow;
              goto out;
            }
            cursor = line_start + kRowUnit;
            pos += 2;
          } else {
            cursor = line_start;
            pos += 1;
          }
        } else if (c == 10) {
          if (bottom) [[unlikely]] {
            next = Next::kSlow;
            goto out;
          }
          cursor = (s.lf_starts_line ? line_start : cursor) + kRowUnit;
          pos += 1;
        } else if (c == 8) {
          if (ColumnOf(cursor) > 1) --cursor;
          pos += 1;
        } else {
          if (c == 7 || ColumnOf(cursor) >= columns) [[unlikely]] {
            next = c == 7 ? Next::kStop : Next::kSlow;  // the bell waits; the wrap
            goto out;
          }
          marks[index] = 1;
          ring[index][ColumnOf(cursor) - 1] = {c, static_cast<uint8_t>(attr)};
          ++cells_written;
          ++cursor;
          pos += 1;
        }
        base = colours;
        cleared_at = q + pos;
        if (pos >= kBlock) break;
      }
    }
    // A block of sequences alone settles them, so that settling never goes far back.
    const uint8_t* const block = q;
    q += pos;
    pos = 0;
    if (cleared_at < block) settle(q);
  }
out:
  settle(q + pos);
  w.cursor = cursor;
  w.saved = saved;
  w.base = base;
  w.colours = colours;
  w.slots_lo = slots_lo;
  w.slots_hi = slots_hi;
  w.text_buffer = text_buffer;
  w.last_at = last_at;
  w.cells_written = cells_written;
  w.top_row = top_row;
  return {q + pos, next};
}

#undef INLINE

}  // namespace

const uint8_t* ArtLoop(Machine& m, const uint8_t* p, const uint8_t* end) {
  if (m.gfx.active || end - p <= kBlockReach) return p;
  InterpreterState& st = m.interp;
  Console& con = m.console;
  Words w;
  if (!LoadWords(m, w)) return p;
  SequenceCache* const cache = CacheOf(st);
  if (cache == nullptr) return p;
  alignas(16) uint8_t row_marks[kMarkBytes] = {};
  const Screen s{con.row_starts.get(), con.mode.columns, con.mode.rows,
                 con.lf_starts_line,   cache->entries,   &con.break_requests,
                 &m.pc.port61_bits,    row_marks,        con.cells.get()};
  const uint8_t* const limit = end - kBlockReach;
  const uint8_t* q = p;
  bool stopped = false;
  while (!stopped && q < limit) {
    const uint8_t* const batch_end =
        limit - q > static_cast<ptrdiff_t>(kBatchBytes) ? q + kBatchBytes : limit;
    ConBatch batch(con);
    for (;;) {
      const Reached r = Hot(w, s, q, batch_end);
      q = r.at;
      if (r.next == Next::kDone) break;
      const uint8_t* next = r.next == Next::kSlow ? SlowElement(m, w, s, *cache, q) : nullptr;
      if (next == nullptr) {
        stopped = true;
        break;
      }
      q = next;
    }
    // Within the batch: the last values the console gets from here.
    FlushMarks(con, row_marks);
    StoreConsole(con, w);
  }
  StoreInterpreter(m, w);
  return q;
}

#endif

}  // namespace ansiscope
