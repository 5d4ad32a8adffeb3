// The emulated text screen drawn into the user's terminal: each frame is one byte string
// that rewrites only the cells that changed since the last frame, then puts the terminal's
// cursor where the console has it. The screen sits in the rows below the user's cursor,
// reached by relative moves only, so nothing above it is touched. Rows that scroll off the
// screen's top are written above it, where the terminal's own scrolling takes them into
// its history, as the text of a program that prints them would go. Each character goes as
// the Unicode of its glyph in the run's code page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/time/shared_scrollback.h"
#include "pc/console.h"
#include "render/cp437.h"
#include "render/sgr.h"

namespace ansiscope {

// COLORTERM=truecolor or 24bit: the terminal says it takes 24-bit colour.
TerminalColours ColoursFromEnvironment(const char* colorterm);

// The terminal's current colours and blink; -1 where not known.
struct TerminalSgr {
  int fg = -1;
  int bg = -1;
  int blink = -1;
};

// What the terminal shows, as the renderer last left it: a grid of the screen's size.
struct TerminalView {
  bool drawn = false;  // false: the next frame draws every visible cell
  CellGrid cells;
  std::vector<bool> stale = std::vector<bool>(kDefaultRows);  // rows whose cells are not
                                                              // known (new lines)
  int cursor_row = 0;                                         // 0-based, from the screen's top row
  int cursor_column = 0;  // 0-based; -1 when not known (after the last column)
  TerminalSgr sgr;
  int room_rows = 1;    // rows from the top row down that the terminal is known to have
  int used_rows = 0;    // rows the screen or a picture has covered
  bool rehome = false;  // the next frame starts again at the terminal's top-left
};

struct TerminalRenderer {
  TerminalColours colours = TerminalColours::k16;
  bool ice = false;                      // the blink bit as a bright background, nothing blinking
  int screen_columns = kDefaultColumns;  // the emulated screen's size
  int screen_rows = kDefaultRows;
  int terminal_columns = kDefaultColumns;
  int terminal_rows = kDefaultRows;
  int visible_columns = kDefaultColumns;  // the top-left part that fits
  int visible_rows = kDefaultRows;
  // Each character's text: the glyphs' code page's (CodePageToUnicode), CP437's by default.
  const uint16_t* unicode = kCp437ToUnicode;
  TerminalView view;
  std::string frame;              // reused between frames
  std::vector<Cell> row_scratch;  // a scrolled row at the screen's width
};

// Sizes and colours; a size of 0 or less counts as the screen's (80x25 unless said).
void RenderInit(TerminalRenderer& r, TerminalColours colours, int terminal_columns,
                int terminal_rows, bool ice = false, int screen_columns = kDefaultColumns,
                int screen_rows = kDefaultRows);
// A new terminal size: the next frame draws everything again from the terminal's top-left
// corner, on a cleared terminal.
void RenderResize(TerminalRenderer& r, int terminal_columns, int terminal_rows);
// True when the terminal cannot show the whole screen.
bool RenderClipped(const TerminalRenderer& r);

// The bytes that make room for the screen below the user's cursor and clear it there.
const std::string& RenderStart(TerminalRenderer& r);
// The rows that scrolled off the screen's top since the last frame, oldest first, as they
// were when they left.
struct ScrolledRows {
  const Cell* cells = nullptr;  // count rows of `columns` cells
  size_t count = 0;
  int columns = kDefaultColumns;
};

// The bytes that bring the terminal to the snapshot (empty when nothing changed). The
// scrolled rows go first: each is drawn on the screen's top row (where the terminal most
// often shows it already), which then leaves the screen as it moves down a row; line
// feeds on the terminal's bottom line make the room, scrolling what is above into the
// terminal's history.
const std::string& RenderFrame(TerminalRenderer& r, const ScreenSnapshot& screen,
                               ScrolledRows scrolled = {});
// A line on the terminal's row below the screen (or the picture), the music's word: the
// terminal's last row where it has none below, whose cells are drawn again once the line
// goes. Empty text takes the line away. The cursor and the colours stay as they were.
const std::string& RenderStatus(TerminalRenderer& r, const std::string& text);
// The bytes that end the show: attributes reset, cursor shown, on the line below the screen.
const std::string& RenderEnd(TerminalRenderer& r);
// A picture of rows x columns cells (graphics mode) about to be printed over the screen:
// the bytes that write the scrolled rows above the screen as RenderFrame does, make room
// for the picture and go to the screen's top-left cell.
const std::string& RenderPictureStart(TerminalRenderer& r, int rows, ScrolledRows scrolled = {});
// The picture was printed from the top-left cell, its rows ended by line feeds and its
// last row not: where the cursor is and that the next text frame draws everything.
void RenderPictureEnd(TerminalRenderer& r, int rows, int columns);
// The picture of `rows` rows was printed between a save and a restore of the cursor.
void RenderPictureRestored(TerminalRenderer& r, int rows);

}  // namespace ansiscope
