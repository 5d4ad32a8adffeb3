#include "pc/console.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "pc/clock.h"
#include "pc/pc.h"
#include "pc/runtime.h"
#include "pc/timebase.h"

namespace ansiscope {

namespace {

// Takes the console's lock only when another thread reads the screen.
class ScreenGuard {
 public:
  explicit ScreenGuard(Console& con) : con_(con), lock_(con.shared && !con.in_batch) {
    if (lock_) con_.mutex.lock();
  }
  ~ScreenGuard() {
    // Only the program's line writes the screen: a plain store publishes the new version
    // without a locked read-modify-write on every character.
    con_.version.store(con_.version.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    if (lock_) con_.mutex.unlock();
  }

 private:
  Console& con_;
  const bool lock_;
};

static_assert(sizeof(Cell) == 2 && offsetof(Cell, ch) == 0 && offsetof(Cell, attr) == 1);

// A cell as the two bytes it is in memory, read as one 16-bit word.
uint16_t CellBits(uint8_t ch, uint8_t attr) {
  return std::endian::native == std::endian::little ? static_cast<uint16_t>(ch | (attr << 8))
                                                    : static_cast<uint16_t>((ch << 8) | attr);
}

void FillRow(Cell* row, int columns, uint8_t attr) {
  int c = 0;
#if defined(__SSE2__)
  // Four stores a pass: a clear of a large screen is all stores, no loop to speak of.
  const __m128i blanks = _mm_set1_epi16(static_cast<int16_t>(CellBits(' ', attr)));
  for (; c + 32 <= columns; c += 32) {
    auto* at = reinterpret_cast<__m128i*>(row + c);
    _mm_storeu_si128(at, blanks);
    _mm_storeu_si128(at + 1, blanks);
    _mm_storeu_si128(at + 2, blanks);
    _mm_storeu_si128(at + 3, blanks);
  }
  for (; c + 8 <= columns; c += 8) _mm_storeu_si128(reinterpret_cast<__m128i*>(row + c), blanks);
#endif
  for (; c < columns; ++c) row[c] = {' ', attr};
}

void FillScreen(Console& con, uint8_t attr) {
  FillRow(con.cells.get(), con.mode.columns * con.mode.rows, attr);
  con.top_row = 0;
  ConMarkAllRows(con);
}

// The top row leaves (to the sink, if any) and comes back as the new bottom row.
void ScrollUp(Console& con) {
  Cell* leaving = con.cells.get() + static_cast<size_t>(con.top_row) * con.mode.columns;
  if (con.scroll_sink) con.scroll_sink->OnRowScrolledOff(leaving, con.mode.columns);
  con.top_row = static_cast<uint8_t>(con.top_row + 1 == con.mode.rows ? 0 : con.top_row + 1);
  FillRow(leaving, con.mode.columns, con.attr);
  ConMarkAllRows(con);  // every row is another's now
}

void LineFeed(Console& con) {
  if (con.row >= con.mode.rows) {
    ScrollUp(con);
  } else {
    ++con.row;
  }
}

// The BIOS beep: channel 2 at 533h, gate on for 31/64 s, then port 61h as it was.
void Beep(Console& con) {
  if (!con.pc) return;
  uint8_t saved = PcIn(*con.pc, kPortSystemControl);
  PcOut(*con.pc, kPortTimerControl, 0xB6);
  PcOut(*con.pc, kPortTimer2Data, kBellDivisor & 0xFF);
  PcOut(*con.pc, kPortTimer2Data, kBellDivisor >> 8);
  PcOut(*con.pc, kPortSystemControl, saved | 0x03);
  if (con.clock) con.clock->Wait(kBellMs * kUnitsPerMs);
  PcOut(*con.pc, kPortSystemControl, saved);
}

void Teletype(Console& con, uint8_t c) {
  switch (c) {
    case 7:
      Beep(con);
      return;
    case 8: {
      ScreenGuard guard(con);
      if (con.column > 1) --con.column;
      return;
    }
    case 10: {
      ScreenGuard guard(con);
      if (con.lf_starts_line) con.column = 1;
      LineFeed(con);
      return;
    }
    case 13: {
      ScreenGuard guard(con);
      con.column = 1;
      return;
    }
    default: {
      ScreenGuard guard(con);
      ConScreenRow(con, con.row)[con.column - 1] = {c, con.attr};
      ConMarkScreenRow(con, con.row);
      ++con.cells_written;
      if (++con.column > con.mode.columns) {
        con.column = 1;
        LineFeed(con);
      }
      return;
    }
  }
}

[[noreturn]] void EndOnBreak(Console& con) {
  con.break_flag = false;
  KbdFlush(con.keyboard);
  Teletype(con, '^');
  Teletype(con, 'C');
  Teletype(con, 13);
  Teletype(con, 10);
  // Interrupt 23h: the runtime ends the program with code 255 and no report.
  Halt(*con.runtime, 255);
}

// Takes in breaks raised elsewhere: the flag, and key word 0 in the buffer as the BIOS
// does. A break raised while an earlier one is still pending ends the program at once.
[[gnu::noinline]] void TakeRaisedBreaks(Console& con) {
  uint32_t n = con.break_requests.exchange(0, std::memory_order_acq_rel);
  if (n == 0) return;
  bool already_pending = con.break_flag;
  con.break_flag = true;
  KbdPush(con.keyboard, 0x0000);
  if ((already_pending || n >= 2) && con.runtime) EndOnBreak(con);
}

// Runs on every character: one relaxed load when no break was raised.
inline void TakeBreaks(Console& con) {
  if (con.break_requests.load(std::memory_order_relaxed) != 0) TakeRaisedBreaks(con);
}

inline void BreakTest(Console& con) {
  TakeBreaks(con);
  if (con.break_flag && con.runtime) EndOnBreak(con);
}

// The window from the BIOS data, the storage made large enough for it (and for mode 3,
// which the start-up may set), the screen blank in 07h with the cursor home.
void ApplyBios(Console& con) {
  con.mode = TextModeOf(con.bios);
  const size_t needed = static_cast<size_t>(std::max(con.mode.columns, kDefaultColumns)) *
                        static_cast<size_t>(std::max(con.mode.rows, kDefaultRows));
  if (con.cell_capacity < needed) {
    con.cells.reset(new Cell[needed]);
    con.cell_capacity = needed;
  }
  if (!con.row_starts) con.row_starts.reset(new Cell*[2 * kMaxRows]);
  for (int k = 0; k < 2 * con.mode.rows; ++k) {
    con.row_starts[k] = con.cells.get() + static_cast<size_t>(k % con.mode.rows) * con.mode.columns;
  }
  FillScreen(con, kDefaultAttribute);
  con.column = 1;
  con.row = 1;
}

}  // namespace

TextMode TextModeOf(const VideoBiosData& bios) {
  TextMode mode;
  mode.columns = std::max<int>(bios.columns, 1);
  mode.rows = bios.ega_vga ? std::min(bios.rows_minus_one + 1, kMaxRows) : kDefaultRows;
  mode.char_height = bios.ega_vga ? bios.char_height : 8;
  mode.double_width = bios.mode <= 1;
  return mode;
}

VideoBiosData VideoBiosFor(const TextMode& mode, bool ega_vga, int mode3_char_height) {
  VideoBiosData bios;
  bios.mode = mode.columns <= 40 ? 1 : 3;
  bios.columns = static_cast<uint8_t>(std::clamp(mode.columns, 1, kMaxColumns));
  bios.rows_minus_one = static_cast<uint8_t>(std::clamp(mode.rows, 1, kMaxRows) - 1);
  bios.char_height = static_cast<uint8_t>(mode.char_height);
  bios.ega_vga = ega_vga;
  bios.mode3_char_height = static_cast<uint8_t>(mode3_char_height);
  return bios;
}

Console::Console() {
  ApplyBios(*this);
}

void ConSetVideoBios(Console& con, const VideoBiosData& bios) {
  ScreenGuard guard(con);
  con.bios = bios;
  ApplyBios(con);
}

void ConStartup(Console& con) {
  ScreenGuard guard(con);
  const uint8_t mode = con.bios.mode;
  if (mode > 3 && mode != 7) {
    // Mode 3: 80x25 colour text, in the card's own cells.
    con.bios.mode = 3;
    con.bios.columns = kDefaultColumns;
    con.bios.rows_minus_one = kDefaultRows - 1;
    con.bios.char_height = con.bios.mode3_char_height;
  }
  ApplyBios(con);
  con.attr = kDefaultAttribute;  // the cell under the cursor, blink cleared
  con.pending_scan = 0;
  con.break_flag = false;
}

void ConWrapInBatch(Console& con) {
  con.column = 1;
  LineFeed(con);
}

void ConScrollUpInBatch(Console& con) {
  ScrollUp(con);
}

void ConPutChar(Console& con, uint8_t c) {
  Teletype(con, c);
  BreakTest(con);
}

namespace {

// Characters written under one taking of a shared screen's lock: the display waits at
// most that long for it, and the lock costs nothing per character.
constexpr size_t kLockedRun = 4096;

// The codes below 32 that the teletype acts on: bell, backspace, line feed and carriage
// return. Every other code is stored as a glyph.
constexpr uint32_t kTeletypeControls = (1u << 7) | (1u << 8) | (1u << 10) | (1u << 13);

// Whether the teletype stores c as a glyph and the run goes on: not one of its own
// controls nor one of the caller's.
bool IsGlyph(uint8_t c, uint32_t stops) {
  return c >= 32 || ((stops >> c) & 1) == 0;
}

// The end of the glyphs that start at text[i] (a glyph), at most up to end; text holds n
// bytes, so that the search may read ahead of end up to n.
size_t GlyphSpanEnd(const uint8_t* text, size_t i, size_t end, size_t n, uint32_t stops) {
  size_t j = i + 1;
  for (;;) {
#if defined(__SSE2__)
    const __m128i top_control = _mm_set1_epi8(31);
    while (j < end && j + 16 <= n) {
      const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + j));
      const __m128i low = _mm_cmpeq_epi8(_mm_max_epu8(chars, top_control), top_control);
      const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(low));
      if (mask != 0) {
        j += static_cast<size_t>(std::countr_zero(mask));
        break;
      }
      j += 16;
    }
#else
    (void)n;
#endif
    while (j < end && text[j] >= 32) ++j;
    if (j >= end) return end;
    if (!IsGlyph(text[j], stops)) return j;
    ++j;  // a control glyph (tab and the like): on with the search
  }
}

// Cells of chars[0..n) in one attribute: the characters interleaved with it, in stores
// that may overlap (the same cells twice) rather than a loop per cell. chars may be read
// up to readable bytes, and the row holds room cells from out: a short run then goes in
// one 16-cell store, the cells past it written back as they were.
void StoreCells(Cell* out, const uint8_t* chars, size_t n, uint8_t attr, size_t readable,
                size_t room) {
#if defined(__SSE2__)
  const __m128i attrs = _mm_set1_epi8(static_cast<char>(attr));
  auto store16 = [&](size_t k) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chars + k));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_unpacklo_epi8(c, attrs));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k + 8), _mm_unpackhi_epi8(c, attrs));
  };
  if (n >= 16) {
    size_t k = 0;
    for (; k + 16 <= n; k += 16) store16(k);
    if (k < n) store16(n - 16);
    return;
  }
  if (readable >= 16 && room >= 16) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chars));
    const __m128i count = _mm_set1_epi16(static_cast<int16_t>(n));
    const __m128i keep_lo = _mm_cmpgt_epi16(count, _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7));
    const __m128i keep_hi = _mm_cmpgt_epi16(count, _mm_setr_epi16(8, 9, 10, 11, 12, 13, 14, 15));
    auto* lo = reinterpret_cast<__m128i*>(out);
    auto* hi = reinterpret_cast<__m128i*>(out + 8);
    const __m128i old_lo = _mm_loadu_si128(lo);
    const __m128i old_hi = _mm_loadu_si128(hi);
    _mm_storeu_si128(lo, _mm_or_si128(_mm_and_si128(keep_lo, _mm_unpacklo_epi8(c, attrs)),
                                      _mm_andnot_si128(keep_lo, old_lo)));
    _mm_storeu_si128(hi, _mm_or_si128(_mm_and_si128(keep_hi, _mm_unpackhi_epi8(c, attrs)),
                                      _mm_andnot_si128(keep_hi, old_hi)));
    return;
  }
  if (n >= 8) {
    auto store8 = [&](size_t k) {
      const __m128i c = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(chars + k));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_unpacklo_epi8(c, attrs));
    };
    store8(0);
    store8(n - 8);
    return;
  }
#else
  (void)readable;
  (void)room;
#endif
  for (size_t k = 0; k < n; ++k) {
    const uint16_t cell = CellBits(chars[k], attr);
    std::memcpy(static_cast<void*>(out + k), &cell, sizeof cell);
  }
}

}  // namespace

namespace {

// Writes the cells and controls of text[i..limit), text holding n bytes, and returns
// whether it stopped before a bell or a caller's control; it also stops after the span
// of cells or the control during which a break was raised.
bool PutSpans(Console& con, const uint8_t* text, size_t n, size_t& i, size_t limit,
              uint32_t stops) {
  while (i < limit) {
    const uint8_t c = text[i];
    if (IsGlyph(c, stops)) {
      // Up to the end of the row at most: the wrap rule comes after the last cell.
      const size_t room = static_cast<size_t>(con.mode.columns + 1 - con.column);
      const size_t end = GlyphSpanEnd(text, i, std::min(limit, i + room), n, stops);
      StoreCells(ConScreenRow(con, con.row) + (con.column - 1), text + i, end - i, con.attr, n - i,
                 room);
      ConMarkScreenRow(con, con.row);
      con.column += static_cast<int>(end - i);
      con.cells_written += end - i;
      i = end;
      if (con.column > con.mode.columns) {
        con.column = 1;
        LineFeed(con);
      }
    } else if (c == 13) {
      con.column = 1;
      ++i;
    } else if (c == 10) {
      if (con.lf_starts_line) con.column = 1;
      LineFeed(con);
      ++i;
    } else if (c == 8) {
      if (con.column > 1) --con.column;
      ++i;
    } else {
      return true;
    }
    if (con.break_requests.load(std::memory_order_relaxed) != 0) return false;
  }
  return false;
}

}  // namespace

size_t ConPutRun(Console& con, const uint8_t* text, size_t n, uint32_t stop_before) {
  const uint32_t stops = kTeletypeControls | stop_before;
  size_t i = 0;
  while (i < n && !ConBreakPending(con)) {
    bool at_control;
    {
      ScreenGuard guard(con);
      at_control = PutSpans(con, text, n, i, std::min(n, i + kLockedRun), stops);
    }
    if (at_control) return i;
    // The break test of the last write: a break raised while it was made ends the
    // program here, as ConPutChar's test would have after that character.
    BreakTest(con);
  }
  return i;
}

void ConWriteText(Console& con, std::string_view text) {
  const auto* chars = reinterpret_cast<const uint8_t*>(text.data());
  for (size_t i = 0; i < text.size();) {
    i += ConPutRun(con, chars + i, text.size() - i);
    if (i < text.size()) ConPutChar(con, chars[i++]);  // a bell, or the break's character
  }
}

void ConNewLine(Console& con) {
  ConPutChar(con, 13);
  ConPutChar(con, 10);
}

void ConMoveTo(Console& con, uint8_t column, uint8_t row) {
  if (column < 1 || column > con.mode.columns || row < 1 || row > con.mode.rows) return;
  ScreenGuard guard(con);
  con.column = column;
  con.row = row;
}

uint8_t ConColumn(Console& con) {
  return static_cast<uint8_t>(con.column);
}
uint8_t ConRow(Console& con) {
  return static_cast<uint8_t>(con.row);
}

void ConClear(Console& con) {
  ScreenGuard guard(con);
  FillScreen(con, con.attr);
  con.column = 1;
  con.row = 1;
}

void ConStoreAttribute(Console& con, uint8_t attr) {
  TakeBreaks(con);
  if (attr == con.attr) return;
  ScreenGuard guard(con);
  con.attr = attr;
}

void ConSetBackground(Console& con, uint8_t n) {
  ScreenGuard guard(con);
  con.attr = static_cast<uint8_t>((con.attr & 0x8F) | ((n & 7) << 4));
}

void ConDelay(Console& con, uint16_t ms) {
  if (ms == 0 || !con.clock) return;
  con.clock->Wait(static_cast<uint64_t>(ms) * kUnitsPerMs);
  TakeBreaks(con);
}

void ConSpeakerOff(Console& con) {
  // The common step calls this for every character: skip the port's lock while it is off.
  if (!con.pc || (con.pc->port61_bits.load(std::memory_order_relaxed) & 0x03) == 0) return;
  uint8_t value = PcIn(*con.pc, kPortSystemControl);
  if ((value & 0x03) != 0) PcOut(*con.pc, kPortSystemControl, value & 0xFC);
}

bool ConKeyWaiting(Console& con) {
  TakeBreaks(con);
  return con.pending_scan != 0 || !KbdEmpty(con.keyboard);
}

uint8_t ConReadKey(Console& con) {
  TakeBreaks(con);
  uint8_t key;
  if (con.pending_scan != 0) {
    key = con.pending_scan;
    con.pending_scan = 0;
  } else {
    uint16_t word = 0;
    while (!KbdPop(con.keyboard, word)) {
      if (!con.clock || !con.clock->WaitForKey()) {
        word = 0;
        break;
      }
      TakeBreaks(con);
    }
    key = static_cast<uint8_t>(word & 0xFF);
    if (key == 0) con.pending_scan = static_cast<uint8_t>(word >> 8);
  }
  BreakTest(con);
  return key;
}

void ConPollBreak(Console& con) {
  TakeBreaks(con);
}

void ConTakeBreakNow(Console& con) {
  BreakTest(con);
}

namespace {
std::atomic<int> g_break_wake_write{-1};
}  // namespace

int ConBreakWakeFd() {
  static const int kReadFd = [] {
    int fds[2];
    if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) return -1;
    g_break_wake_write.store(fds[1]);
    return fds[0];
  }();
  return kReadFd;
}

void ConRaiseBreak(Console& con) {
  con.break_requests.fetch_add(1, std::memory_order_acq_rel);
  // Acquire: the pipe made on another thread is seen whole before it is written.
  int wake_fd = g_break_wake_write.load(std::memory_order_acquire);
  if (wake_fd >= 0) {
    const uint8_t byte = 1;
    ssize_t written = ::write(wake_fd, &byte, 1);  // a full pipe already wakes the reader
    (void)written;
  }
  if (con.wake) con.wake(con.wake_ctx);
}

bool ConTypeKey(Console& con, uint16_t word) {
  bool stored = KbdPush(con.keyboard, word);
  if (con.wake) con.wake(con.wake_ctx);
  return stored;
}

void ConResetTextMode(Console& con) {
  ScreenGuard guard(con);
  FillScreen(con, kDefaultAttribute);
  con.column = 1;
  con.row = 1;
}

}  // namespace ansiscope
