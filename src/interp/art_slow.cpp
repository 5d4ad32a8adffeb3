// ArtLoop's slow path: the elements that call out (a sequence the cache does not hold yet,
// an erase that leaves its row, a line feed that scrolls), one at a time on the loop's
// words in memory, and the loop's words to and from the record.
#include "interp/art_parts.h"

#if defined(__SSE2__)

namespace ansiscope::art {

namespace {

// The common step of an element that is no sequence: the attribute from the colours, the
// slots cleared.
void PlainStep(Words& w) {
  w.base = w.colours;
  w.slots_lo = _mm_setzero_si128();
  w.slots_hi = 0;
}

// The line feed: down a row, or on the bottom row the screen scrolls, and a break raised
// meanwhile (by the sink) ends the program after it, as the teletype's break test would.
void LineFeed(Machine& m, Words& w) {
  Console& con = m.console;
  if (RowOf(w.cursor) < con.mode.rows) {
    w.cursor += kRowUnit;
    return;
  }
  StoreConsole(con, w);
  ConScrollUpInBatch(con);  // every row marked
  if (con.break_requests.load(std::memory_order_relaxed) != 0) {
    StoreInterpreter(m, w);
    ConTakeBreakNow(con);
  }
  w.top_row = con.top_row;
}

// A sequence's effects: the common step of its characters, its slots, its command.
void CarryOut(Machine& m, Words& w, const Screen& s, const CachedSequence& e, const uint8_t* at) {
  w.base = w.colours;
  w.colours = (w.colours & e.colour_keep) | e.colour_set;
  const __m128i set = Load(kSlotMasks[e.count].data());
  w.slots_lo = _mm_or_si128(_mm_and_si128(set, Load(e.slots)), _mm_andnot_si128(set, w.slots_lo));
  uint32_t high;
  std::memcpy(&high, e.slots + 8, 4);
  w.slots_hi = (high & kHighSlotMasks[e.count]) | (w.slots_hi & ~kHighSlotMasks[e.count]);
  w.text_buffer ^= e.parity;
  w.last_at = at;
  w.saved = Pick(e.saves, w.cursor, w.saved);
  const uint32_t target =
      ((w.cursor & e.from_cursor) + (w.saved & e.from_saved) + e.add) & 0x00FF00FF;
  w.cursor = MoveTo(w.cursor, target, s.columns, s.rows);
  if (e.kind == kPositionOneParameter) {
    PositionOneParameter(w.cursor, w.slots_lo, s.columns, s.rows);
  } else if (e.kind != kMove) {
    // The console's own, with the record as the pipeline leaves it; the rows written so
    // far marked first, before a break may end the run.
    Console& con = m.console;
    FlushMarks(con, s.row_marks);
    StoreConsole(con, w);
    StoreInterpreter(m, w);
    RunTextCommand(m, at[e.letter]);
    w.cursor = static_cast<uint32_t>(con.column) | static_cast<uint32_t>(con.row) * kRowUnit;
    w.top_row = con.top_row;
    w.cells_written = con.cells_written;
  }
}

}  // namespace

// False when the record holds what the loop's words cannot.
bool LoadWords(Machine& m, Words& w) {
  const InterpreterState& st = m.interp;
  const Console& con = m.console;
  if (!ColourWordOf(st, con.attr, &w.colours) || st.SavedColumn > 255 || st.SavedRow > 255) {
    return false;
  }
  w.cursor = static_cast<uint32_t>(con.column) | static_cast<uint32_t>(con.row) * kRowUnit;
  w.saved = st.SavedColumn | st.SavedRow * kRowUnit;
  // A colour word whose common step gives the attribute's foreground and blink.
  w.base = (con.attr & 0x0Fu) | (con.attr & 0x80 ? kColourBlink : 0);
  w.cells_written = con.cells_written;
  w.top_row = con.top_row;
  w.slots_lo = Load(st.Params);
  std::memcpy(&w.slots_hi, st.Params + 8, 4);
  // The prefix step's clearing moves the text off the saved text's buffer.
  w.text_buffer = st.ParamText.buffer == st.SavedParamText.buffer ? st.ParamText.buffer ^ 1u
                                                                  : st.ParamText.buffer;
  return true;
}

// The rows marked since the last call to the console's marks, the marks then cleared.
void FlushMarks(Console& con, uint8_t* marks) {
  const int rows = con.mode.rows;
  if (marks[kAllRows] != 0) ConMarkAllRows(con);
  marks[kAllRows] = 0;
  for (int k = 0; k < 2 * rows; k += 16) {
    auto bits = static_cast<uint32_t>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(Load(marks + k), _mm_setzero_si128())) ^ 0xFFFF);
    if (bits == 0) continue;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(marks + k), _mm_setzero_si128());
    for (; bits != 0; bits &= bits - 1) {
      const int index = k + std::countr_zero(bits);
      ConMarkRingRow(con, index >= rows ? index - rows : index);
    }
  }
}

void StoreConsole(Console& con, const Words& w) {
  con.top_row = static_cast<uint8_t>(w.top_row);
  con.column = ColumnOf(w.cursor);
  con.row = RowOf(w.cursor);
  con.attr = static_cast<uint8_t>(AttributeOf(w.base, w.colours));
  con.cells_written = w.cells_written;
}

// The interpreter's fields back to the record, as the pipeline would have left them; the
// console's are StoreConsole's, within a batch (a shared screen's lock held).
void StoreInterpreter(Machine& m, const Words& w) {
  InterpreterState& st = m.interp;
  StoreColourWord(st, w.colours);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(st.Params), w.slots_lo);
  std::memcpy(st.Params + 8, &w.slots_hi, 4);
  st.SavedColumn = static_cast<uint16_t>(ColumnOf(w.saved));
  st.SavedRow = static_cast<uint16_t>(RowOf(w.saved));
  if (w.last_at == nullptr) return;
  // The last sequence's last parameter is the saved text, in the buffer before the one the
  // next sequence would take; the text is empty in that one.
  const LastParameter last = LastParameterOf(w.last_at);
  const auto saved = static_cast<uint8_t>(w.text_buffer ^ 1);
  std::memcpy(st.ParamBuffers[saved], last.digits, last.length);
  NumberReading reading;
  if (last.length != 0) {
    reading = {NumberReading::kDecimal, false,
               static_cast<int16_t>(static_cast<uint16_t>(last.magnitude & 0xFFFF)),
               last.magnitude};
  }
  st.SavedParamText = {saved, last.length, reading};
  st.ParamText = {static_cast<uint8_t>(w.text_buffer), 0, {}};
  st.ParamIndex = 1;
  st.InSequence = false;
  // The prefix step's closing of graphics, which are not open.
  m.gfx.result = kGfxNotInGraphicsMode;
  st.GraphicsActive = false;
}

// The element at at, whichever it is, with FeedChar's effect; returns the position after
// it, or null when it is for the character-at-a-time paths.
const uint8_t* SlowElement(Machine& m, Words& w, const Screen& s, SequenceCache& cache,
                           const uint8_t* at) {
  const BlockMasks masks = Classify(at);
  const int columns = s.columns;
  if (at[0] == kEscape) {
    if (at[1] != kBracket) return nullptr;
    CachedSequence worked_out;
    int letter = 2 + __builtin_ctzll((~masks.body >> 2) | (1ull << 63));
    if (letter < 16) {
      const Key key = KeyOf(at, letter);
      CachedSequence& e = cache.entries[HashOf(key)];
      if (HoldsAny(e, key)) {
        CarryOut(m, w, s, e, at);
        return at + letter + 1;
      }
      if (!WorkOut(at, letter, cache.table, worked_out)) return nullptr;
      if (worked_out.count <= 8) e = worked_out;
    } else {
      letter = 16;
      while (letter < kLongestSequence &&
             (static_cast<uint8_t>(at[letter] - '0') <= 9 || at[letter] == kSemicolon)) {
        ++letter;
      }
      if (!WorkOut(at, letter, cache.table, worked_out)) return nullptr;
    }
    CarryOut(m, w, s, worked_out, at);
    return at + letter + 1;
  }
  if (at[0] >= 32) {
    // Glyphs up to the row's end, then the wrap, as often as it takes.
    const int glyphs = std::min(kBlock, static_cast<int>(std::countr_zero(masks.controls)));
    PlainStep(w);
    const uint32_t attr = kAttributeOfColours[w.colours];
    for (int done = 0; done < glyphs;) {
      const int column = ColumnOf(w.cursor);
      const int take = std::min(glyphs - done, columns + 1 - column);
      const int index = w.top_row + RowOf(w.cursor) - 1;
      s.row_marks[index] = 1;
      StoreSpan(s.ring[index] + (column - 1), at + done, take, attr);
      w.cells_written += static_cast<uint64_t>(take);
      done += take;
      w.cursor += static_cast<uint32_t>(take);
      if (ColumnOf(w.cursor) > columns) {
        w.cursor = (w.cursor & ~0xFFFFu) | 1;
        LineFeed(m, w);
      }
    }
    return at + glyphs;
  }
  const uint8_t c = at[0];
  if (c == 7) return nullptr;  // the bell waits
  PlainStep(w);
  const uint32_t line_start = (w.cursor & ~0xFFFFu) | 1;
  if (c == 13) {
    w.cursor = line_start;
    if (at[1] != 10) return at + 1;
    LineFeed(m, w);
    return at + 2;
  }
  if (c == 10) {
    if (s.lf_starts_line) w.cursor = line_start;
    LineFeed(m, w);
  } else if (c == 8) {
    if (ColumnOf(w.cursor) > 1) --w.cursor;
  } else {
    const int index = w.top_row + RowOf(w.cursor) - 1;
    s.row_marks[index] = 1;
    s.ring[index][ColumnOf(w.cursor) - 1] = {c,
                                             static_cast<uint8_t>(kAttributeOfColours[w.colours])};
    ++w.cells_written;
    if (ColumnOf(++w.cursor) > columns) {
      w.cursor = line_start;
      LineFeed(m, w);
    }
  }
  return at + 1;
}

}  // namespace ansiscope::art

#endif
