// The PC colour text console: a screen of CP437 cells with attributes in the text mode the
// video BIOS reports (80x25 unless the host set another before the program), the cursor,
// teletype output, the BIOS keyboard buffer and the Ctrl-Break flag.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "pc/short_text.h"

namespace ansiscope {

class Clock;
struct Pc;
struct Runtime;

// The screen's size in cells: mode 3's 80x25 unless a text mode says otherwise, within the
// bounds of the program's 8-bit cursor positions.
inline constexpr int kDefaultColumns = 80;
inline constexpr int kDefaultRows = 25;
inline constexpr int kMinColumns = 40;
inline constexpr int kMaxColumns = 255;
inline constexpr int kMinRows = 25;
inline constexpr int kMaxRows = 255;
inline constexpr uint8_t kDefaultAttribute = 0x07;

// A text mode as the adapter shows it: the window's cells, the scan lines of a character
// cell, and whether each dot is shown twice as wide (the 40-column modes).
struct TextMode {
  int columns = kDefaultColumns;
  int rows = kDefaultRows;
  int char_height = 16;  // 8, 14 or 16
  bool double_width = false;
  bool operator==(const TextMode&) const = default;
};

// The video BIOS's data that the console's start-up reads: the mode (0040:0049), the
// columns (0040:004A, what function 0Fh of interrupt 10h reports), and on an EGA or VGA the
// rows less one (0040:0084) and the character height (0040:0085).
struct VideoBiosData {
  uint8_t mode = 3;
  uint8_t columns = kDefaultColumns;
  uint8_t rows_minus_one = kDefaultRows - 1;
  uint8_t char_height = 16;
  bool ega_vga = true;             // without it the rows are 25 and the cells 8 lines
  uint8_t mode3_char_height = 16;  // what setting mode 3 gives on the card: 16 VGA, 14 EGA
  bool operator==(const VideoBiosData&) const = default;
};

// The window the console takes from the BIOS data: the whole screen; columns from the
// mode, rows from the EGA/VGA data (else 25); modes 0 and 1 are the 40-column ones.
TextMode TextModeOf(const VideoBiosData& bios);
// The BIOS data of a text mode on a card with (or without) the EGA/VGA data: mode 1 for
// 40 columns, mode 3 otherwise.
VideoBiosData VideoBiosFor(const TextMode& mode, bool ega_vga, int mode3_char_height);

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = kDefaultAttribute;
  bool operator==(const Cell&) const = default;

  // The attribute as the adapter shows it: foreground in bits 0-3, background in bits 4-6,
  // and bit 7 blinking the cell; with iCE colours (the adapter's blink disabled) bit 7
  // selects the bright backgrounds 8-15 instead and nothing blinks.
  uint8_t Foreground() const { return attr & 0x0F; }
  uint8_t Background(bool ice = false) const { return ice ? attr >> 4 : (attr >> 4) & 0x07; }
  bool Blinks(bool ice = false) const { return !ice && (attr & 0x80) != 0; }
  // Whether the cell shows only black: a blank glyph (space, NUL, FFh) on a black background,
  // whatever its foreground. Full pictures trim the rows of such cells at their end.
  bool ShowsNothing(bool ice = false) const {
    return (ch == ' ' || ch == 0 || ch == 0xFF) && Background(ice) == 0;
  }
};

// The cells of a text screen, row-major: grid[r][c] is row r, column c (0-based). Sized
// when its mode is, never per cell; a new grid is 80x25 blanks in 07h.
class CellGrid {
 public:
  CellGrid() { Resize(kDefaultColumns, kDefaultRows); }
  // Blank cells in 07h at the new size; the storage is reused when it is large enough.
  void Resize(int columns, int rows) {
    columns_ = columns;
    rows_ = rows;
    cells_.assign(static_cast<size_t>(columns) * static_cast<size_t>(rows), Cell{});
  }
  int columns() const { return columns_; }
  int rows() const { return rows_; }
  Cell* operator[](int r) { return cells_.data() + static_cast<size_t>(r) * columns_; }
  const Cell* operator[](int r) const { return cells_.data() + static_cast<size_t>(r) * columns_; }
  bool operator==(const CellGrid&) const = default;

 private:
  std::vector<Cell> cells_;
  int columns_ = 0;
  int rows_ = 0;
};

// Copies a row of from_columns cells into columns cells: cut, or blanks in 07h after it.
inline void CopyRowCells(const Cell* row, int from_columns, Cell* out, int columns) {
  const int kept = from_columns < columns ? from_columns : columns;
  for (int c = 0; c < kept; ++c) out[c] = row[c];
  for (int c = kept; c < columns; ++c) out[c] = Cell{};
}

// A consistent copy of the text screen, for hosts on other threads and for outputs.
struct ScreenSnapshot {
  TextMode mode;
  CellGrid cells;      // mode.rows rows of mode.columns cells
  uint8_t column = 1;  // 1-based
  uint8_t row = 1;     // 1-based
  uint8_t attr = kDefaultAttribute;
  uint64_t version = 0;
  uint64_t changes_looked = 0;  // the console's look it is up to date with (0: none)

  int columns() const { return mode.columns; }
  int rows() const { return mode.rows; }
  // The mode, and its cells blank.
  void Resize(const TextMode& new_mode) {
    mode = new_mode;
    cells.Resize(new_mode.columns, new_mode.rows);
  }
};

// Rows that scroll off the top of the screen go to the host, if it keeps them: `columns`
// cells, the screen's width.
class ScrollSink {
 public:
  virtual ~ScrollSink() = default;
  virtual void OnRowScrolledOff(const Cell* row, int columns) = 0;
};

// The BIOS keyboard buffer: key words (scan code in the high byte, character in the low).
struct KeyboardBuffer {
  static constexpr int kSlots = 16;  // one slot stays free: 15 keys
  std::mutex mutex;
  uint16_t words[kSlots] = {};
  int head = 0;
  int tail = 0;
};

bool KbdPush(KeyboardBuffer& kbd, uint16_t word);  // false when the buffer is full
bool KbdEmpty(KeyboardBuffer& kbd);
bool KbdPop(KeyboardBuffer& kbd, uint16_t& word);
void KbdFlush(KeyboardBuffer& kbd);

// The Ctrl-Break beep and the teletype bell: BIOS divisor 533h for 31/64 s.
inline constexpr uint16_t kBellDivisor = 0x533;
inline constexpr uint64_t kBellMs = 484;

struct Console {
  Console();

  // What the video BIOS reports; the host sets it (ConSetVideoBios) before the program.
  VideoBiosData bios;
  // The window, from the BIOS data at start-up.
  TextMode mode;
  // The screen's rows as a ring of mode.columns cells each: row r (1-based) is ring row
  // (top_row + r - 1) % mode.rows, so a scroll moves one index instead of the whole screen.
  // Read them with ConScreenRow. Allocated when the mode is set, never per character.
  std::unique_ptr<Cell[]> cells;
  size_t cell_capacity = 0;
  // Where each ring row starts, twice round the ring: screen row r (1-based) starts at
  // row_starts[top_row + r - 1], with no division or test on the way.
  std::unique_ptr<Cell*[]> row_starts;
  uint8_t top_row = 0;
  // 1-based, within the window (the whole screen); wider than a byte so that a step past
  // the 255th column is seen before it wraps.
  int column = 1;
  int row = 1;
  uint8_t attr = kDefaultAttribute;
  // Characters written into cells since the start, for a GIF that shows nothing of them.
  uint64_t cells_written = 0;
  // The ring rows written since ConSnapshotChanges last looked, a bit each (every bit once
  // the screen scrolled or was filled), and how many looks there were.
  uint64_t rows_written[(kMaxRows + 63) / 64] = {};
  uint64_t changes_looked = 0;
  uint8_t pending_scan = 0;  // scan code of an extended key, kept for the next read
  bool break_flag = false;
  // Breaks raised from other threads or a signal handler, taken in on the program's line.
  std::atomic<uint32_t> break_requests{0};
  // Called after a break is raised so that a blocked wait notices; must be signal-safe.
  void (*wake)(void* ctx) = nullptr;
  void* wake_ctx = nullptr;
  KeyboardBuffer keyboard;

  // The host's newline rule for files converted on Unix (--newline=unix): a line feed also
  // goes to column 1, as if a carriage return came before it.
  bool lf_starts_line = false;

  Pc* pc = nullptr;
  Clock* clock = nullptr;
  Runtime* runtime = nullptr;
  ScrollSink* scroll_sink = nullptr;

  // Set by hosts that read the screen from another thread: every change then takes the lock.
  bool shared = false;
  std::mutex mutex;
  std::atomic<uint64_t> version{0};
  // The program's line holds the lock for a batch of writes (ConBatch): its writes within
  // take it no more. Only the program's line reads or changes this.
  bool in_batch = false;
};

// A batch of the program's writes under one taking of a shared screen's lock, and one new
// version at its end: every console procedure may be called within, except those that
// wait (a bell, a delay, a key), which would hold the display off for the wait.
class ConBatch {
 public:
  explicit ConBatch(Console& con) : con_(con) {
    if (con_.shared) con_.mutex.lock();
    con_.in_batch = true;
  }
  ~ConBatch() {
    con_.in_batch = false;
    con_.version.store(con_.version.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    if (con_.shared) con_.mutex.unlock();
  }
  ConBatch(const ConBatch&) = delete;
  ConBatch& operator=(const ConBatch&) = delete;

 private:
  Console& con_;
};

// The console's start-up: mode 3 unless the BIOS reports a mode of 0-3 or 7, the window
// from the BIOS data, blank screen in 07h, cursor at 1,1.
void ConStartup(Console& con);
// Host side, before the program starts: the text mode the PC is in, as the BIOS reports
// it; the screen is made ready for it (blank, cursor home), as the start-up will find it.
void ConSetVideoBios(Console& con, const VideoBiosData& bios);

// The cells of screen row r (1-based), left to right.
inline Cell* ConScreenRow(Console& con, int r) {
  return con.row_starts[con.top_row + r - 1];
}
inline const Cell* ConScreenRow(const Console& con, int r) {
  return con.row_starts[con.top_row + r - 1];
}

// A write into ring row index (0-based, as cells are stored), and into every row.
inline void ConMarkRingRow(Console& con, int index) {
  con.rows_written[index >> 6] |= uint64_t{1} << (index & 63);
}
inline void ConMarkScreenRow(Console& con, int r) {
  int index = con.top_row + r - 1;
  if (index >= con.mode.rows) index -= con.mode.rows;
  ConMarkRingRow(con, index);
}
inline void ConMarkAllRows(Console& con) {
  for (uint64_t& word : con.rows_written) word = ~uint64_t{0};
}

void ConPutChar(Console& con, uint8_t c);
// Writes text[0..n) as ConPutChar writes each in turn, and returns how many it wrote: all
// of them, or fewer when the next is a bell (7), whose wait is the caller's, or a code
// below 32 whose bit is set in stop_before (the caller's own controls), or when a break
// is pending before a character, which the caller's ConPutChar of it takes in. The break
// test follows every span of cells in a row and every control; a break raised during
// one ends the program after it. A shared screen's lock is taken once per few thousand
// characters.
size_t ConPutRun(Console& con, const uint8_t* text, size_t n, uint32_t stop_before = 0);
void ConWriteText(Console& con, std::string_view text);
void ConNewLine(Console& con);
void ConMoveTo(Console& con, uint8_t column, uint8_t row);
uint8_t ConColumn(Console& con);
uint8_t ConRow(Console& con);
void ConClear(Console& con);
// The slow part of ConSetForeground: breaks to take in, or an attribute that changes.
void ConStoreAttribute(Console& con, uint8_t attr);
// Bits 4-7 clear: foreground n, blink off; else foreground n AND 15, blink on. Inline: the
// common step sets it for every character, and it rarely changes anything.
inline void ConSetForeground(Console& con, uint8_t n) {
  uint8_t attr = (n & 0xF0) == 0 ? static_cast<uint8_t>((con.attr & 0x70) | n)
                                 : static_cast<uint8_t>((con.attr & 0x70) | (n & 0x0F) | 0x80);
  if (attr == con.attr && con.break_requests.load(std::memory_order_relaxed) == 0) return;
  ConStoreAttribute(con, attr);
}
void ConSetBackground(Console& con, uint8_t n);
// Within a batch: ConSetBackground, ConMoveTo and a glyph (a code that the teletype
// stores as a cell) as ConPutChar writes it, without the break test, which is the
// caller's; inline for the interpreter's fast paths.
inline void ConSetBackgroundInBatch(Console& con, uint8_t n) {
  con.attr = static_cast<uint8_t>((con.attr & 0x8F) | ((n & 7) << 4));
}
// ConSetForeground with no break raised (the caller's test).
inline void ConSetForegroundInBatch(Console& con, uint8_t n) {
  const uint8_t blink = (n & 0xF0) == 0 ? 0 : 0x80;
  con.attr = static_cast<uint8_t>((con.attr & 0x70) | (n & 0x0F) | blink);
}
inline void ConMoveToInBatch(Console& con, uint8_t column, uint8_t row) {
  if (column < 1 || column > con.mode.columns || row < 1 || row > con.mode.rows) return;
  con.column = column;
  con.row = row;
}
void ConWrapInBatch(Console& con);
// The bottom row's line feed within a batch: the screen scrolls up a row (the top row to
// the sink), the new row blank in the attribute.
void ConScrollUpInBatch(Console& con);
inline void ConPutGlyphInBatch(Console& con, uint8_t c) {
  ConScreenRow(con, con.row)[con.column - 1] = {c, con.attr};
  ConMarkScreenRow(con, con.row);
  ++con.cells_written;
  if (++con.column > con.mode.columns) ConWrapInBatch(con);
}
void ConDelay(Console& con, uint16_t ms);
void ConSpeakerOff(Console& con);
bool ConKeyWaiting(Console& con);
// A break raised and not yet taken in, or taken in and not yet acted on: the next console
// write ends the program.
inline bool ConBreakPending(const Console& con) {
  return con.break_flag || con.break_requests.load(std::memory_order_relaxed) != 0;
}
uint8_t ConReadKey(Console& con);

// Takes in breaks raised elsewhere without the break test: the flag and key 0 in the
// buffer; a second break while one is pending ends the program. For waits outside the
// console (a blocked read of the shown file).
void ConPollBreak(Console& con);
// The break test on its own, for the host's places outside the console: a break raised or
// pending ends the program now ("^C", exit code 255).
void ConTakeBreakNow(Console& con);
// The read end of a pipe that every raised break writes a byte to (-1 if none could be
// made): a blocked read of the shown file waits on it too, so a break wakes it whichever
// thread the signal reached. One pipe for the process; it carries no state of a machine.
int ConBreakWakeFd();
// Host side: Ctrl-Break from any thread or a signal handler (async-signal-safe).
void ConRaiseBreak(Console& con);
// Host side: a key word typed; false when the buffer was full.
bool ConTypeKey(Console& con, uint16_t word);
void ConSnapshot(Console& con, ScreenSnapshot& out);
// The same for a caller that holds the console's lock (or reads on the program's line).
void ConCopyScreen(const Console& con, ScreenSnapshot& out);
// ConSnapshot into a snapshot taken before, copying only the rows that differ from it;
// changed[r] (one a row, resized to the screen's rows) says whether row r + 1 did. A
// snapshot of another size is taken whole, every row changed. A snapshot that this call
// brought up to date last is compared only in the rows written since.
void ConSnapshotChanges(Console& con, ScreenSnapshot& out, std::vector<uint8_t>& changed);
// Host side: the graphics library's return to text mode (screen cleared in 07h, cursor home).
void ConResetTextMode(Console& con);

}  // namespace ansiscope
