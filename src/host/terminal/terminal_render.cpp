#include "host/terminal/terminal_render.h"

#include <algorithm>
#include <cstring>

#include "render/cp437.h"

namespace ansiscope {

namespace {

// Gaps of unchanged cells longer than this are always jumped over.
constexpr int kMaxBridgeCells = 8;

int NumberLength(int n) {
  int len = 1;
  while (n >= 10) {
    n /= 10;
    ++len;
  }
  return len;
}

// ESC [ n letter, with n left out when it is 1.
void AppendCsi(std::string& out, int n, char letter) {
  out += "\x1b[";
  if (n != 1) AppendNumber(out, n);
  out.push_back(letter);
}

int CsiLength(int n, char) {
  return 3 + (n != 1 ? NumberLength(n) : 0);
}

int GlyphLength(const TerminalRenderer& r, uint8_t ch) {
  const uint16_t u = r.unicode[ch];
  return u < 0x80 ? 1 : u < 0x800 ? 2 : 3;
}

// The SGR sequence that takes the terminal from its state to the attribute.
void AppendSgr(std::string& out, TerminalColours colours, bool ice, TerminalSgr& state,
               uint8_t attr) {
  const Cell cell{0, attr};
  int fg = cell.Foreground(), bg = cell.Background(ice), blink = cell.Blinks(ice) ? 1 : 0;
  if (fg == state.fg && bg == state.bg && blink == state.blink) return;
  out += "\x1b[";
  bool first = true;
  auto separate = [&] {
    if (!first) out.push_back(';');
    first = false;
  };
  if (blink != state.blink) {
    separate();
    out += blink ? "5" : "25";
  }
  if (fg != state.fg) {
    separate();
    AppendColour(out, colours, fg, false);
  }
  if (bg != state.bg) {
    separate();
    AppendColour(out, colours, bg, true);
  }
  out.push_back('m');
  state = TerminalSgr{fg, bg, blink};
}

int SgrLength(const TerminalRenderer& r, TerminalSgr state, uint8_t attr) {
  std::string scratch;
  AppendSgr(scratch, r.colours, r.ice, state, attr);
  return static_cast<int>(scratch.size());
}

// The column part of a move within a row.
void AppendColumnMove(std::string& out, int from, int to) {
  if (from == to) return;
  if (to == 0) {
    out.push_back('\r');
    return;
  }
  int absolute = CsiLength(to + 1, 'G');
  if (from >= 0) {
    int steps = to > from ? to - from : from - to;
    if (CsiLength(steps, 'C') <= absolute) {
      AppendCsi(out, steps, to > from ? 'C' : 'D');
      return;
    }
  }
  AppendCsi(out, to + 1, 'G');
}

int ColumnMoveLength(int from, int to) {
  std::string scratch;
  AppendColumnMove(scratch, from, to);
  return static_cast<int>(scratch.size());
}

void MoveTo(TerminalRenderer& r, int row, int column) {
  TerminalView& v = r.view;
  if (v.cursor_row == row && v.cursor_column == column) return;
  if (row == v.cursor_row + 1 && column == 0) {
    // Never on the terminal's bottom line: the room below the screen was made first.
    r.frame += "\r\n";
  } else {
    if (row < v.cursor_row) AppendCsi(r.frame, v.cursor_row - row, 'A');
    if (row > v.cursor_row) AppendCsi(r.frame, row - v.cursor_row, 'B');
    AppendColumnMove(r.frame, v.cursor_column, column);
  }
  v.cursor_row = row;
  v.cursor_column = column;
}

void PutCell(TerminalRenderer& r, int row, int column, const Cell& cell) {
  AppendSgr(r.frame, r.colours, r.ice, r.view.sgr, cell.attr);
  AppendUtf8(r.frame, r.unicode[cell.ch]);
  r.view.cells[row][column] = cell;
  // After the terminal's last column the cursor waits to wrap: its column is not known.
  r.view.cursor_column = column + 1 < r.terminal_columns ? column + 1 : -1;
}

// Makes sure that the rows down to `rows` exist below the screen's top row: line feeds
// scroll the terminal when the screen would reach past its bottom.
void EnsureRoom(TerminalRenderer& r, int rows) {
  TerminalView& v = r.view;
  if (v.room_rows >= rows) return;
  MoveTo(r, v.room_rows - 1, 0);
  // Reset first: a terminal that fills new lines with the current background leaves none.
  r.frame += "\x1b[0m";
  v.sgr = TerminalSgr{-1, -1, 0};
  for (int i = v.room_rows; i < rows; ++i) r.frame += "\r\n";
  v.cursor_row = rows - 1;
  v.cursor_column = 0;
  v.room_rows = rows;
}

// The screen starts again at the terminal's top-left corner, on a cleared terminal.
void Rehome(TerminalRenderer& r) {
  TerminalView& v = r.view;
  r.frame += "\x1b[0m\x1b[H\x1b[J";
  v.rehome = false;
  v.drawn = false;
  v.cursor_row = v.cursor_column = 0;
  v.sgr = TerminalSgr{-1, -1, 0};
  v.room_rows = r.terminal_rows;
  v.used_rows = 0;
}

// The bytes of rewriting the unchanged cells from the cursor up to `column` on its row,
// against those of jumping there: true when rewriting is no dearer.
bool BridgeIsCheaper(const TerminalRenderer& r, int row, int column, const Cell& next) {
  const TerminalView& v = r.view;
  if (v.cursor_row != row || v.cursor_column < 0 || v.cursor_column >= column) return false;
  if (!v.drawn || v.stale[row]) return false;
  if (column - v.cursor_column > kMaxBridgeCells) return false;
  TerminalSgr probe = v.sgr;
  int bridge = 0;
  std::string scratch;
  for (int c = v.cursor_column; c < column; ++c) {
    scratch.clear();
    AppendSgr(scratch, r.colours, r.ice, probe, v.cells[row][c].attr);
    bridge += static_cast<int>(scratch.size()) + GlyphLength(r, v.cells[row][c].ch);
  }
  bridge += SgrLength(r, probe, next.attr);
  int jump = ColumnMoveLength(v.cursor_column, column) + SgrLength(r, v.sgr, next.attr);
  return bridge <= jump;
}

// Brings one visible row of the terminal to `cells`; returns how many jumps it took.
int DrawRow(TerminalRenderer& r, int row, const Cell* cells) {
  TerminalView& v = r.view;
  const bool all = !v.drawn || v.stale[row];
  int runs = 0;
  for (int column = 0; column < r.visible_columns; ++column) {
    const Cell& cell = cells[column];
    if (!all && v.cells[row][column] == cell) continue;
    if (v.cursor_row != row || v.cursor_column != column) {
      if (BridgeIsCheaper(r, row, column, cell)) {
        for (int c = v.cursor_column; c < column; ++c) PutCell(r, row, c, v.cells[row][c]);
      } else {
        MoveTo(r, row, column);
        ++runs;
      }
    }
    PutCell(r, row, column, cell);
  }
  v.stale[row] = false;
  return runs;
}

// Each scrolled row on the screen's top row, which then leaves the screen: the screen
// moves down a row, its new bottom row not known until drawn.
int AppendScrolled(TerminalRenderer& r, ScrolledRows scrolled) {
  TerminalView& v = r.view;
  int runs = 0;
  for (size_t i = 0; i < scrolled.count; ++i) {
    EnsureRoom(r, 1);
    // A row of another width than the screen's is drawn cut or padded to it.
    const Cell* row_cells = scrolled.cells + i * static_cast<size_t>(scrolled.columns);
    if (scrolled.columns != r.screen_columns) {
      r.row_scratch.resize(static_cast<size_t>(r.screen_columns));
      CopyRowCells(row_cells, scrolled.columns, r.row_scratch.data(), r.screen_columns);
      row_cells = r.row_scratch.data();
    }
    runs += DrawRow(r, 0, row_cells);
    for (int row = 1; row < r.visible_rows; ++row) {
      std::copy(v.cells[row], v.cells[row] + r.screen_columns, v.cells[row - 1]);
      v.stale[row - 1] = v.stale[row];
    }
    v.stale[r.visible_rows - 1] = true;
    --v.cursor_row;
    --v.room_rows;
    v.used_rows = std::max(v.used_rows - 1, 0);
  }
  return runs;
}

}  // namespace

TerminalColours ColoursFromEnvironment(const char* colorterm) {
  if (colorterm &&
      (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0)) {
    return TerminalColours::kTrue;
  }
  return TerminalColours::k16;
}

namespace {

void SetSize(TerminalRenderer& r, int terminal_columns, int terminal_rows) {
  r.terminal_columns = terminal_columns > 0 ? terminal_columns : r.screen_columns;
  r.terminal_rows = terminal_rows > 0 ? terminal_rows : r.screen_rows;
  r.visible_columns = std::min(r.screen_columns, r.terminal_columns);
  r.visible_rows = std::min(r.screen_rows, r.terminal_rows);
}

// A view of the screen's size, nothing known in it.
void ClearView(TerminalRenderer& r) {
  r.view = TerminalView{};
  r.view.cells.Resize(r.screen_columns, r.screen_rows);
  r.view.stale.assign(static_cast<size_t>(r.screen_rows), false);
}

}  // namespace

void RenderInit(TerminalRenderer& r, TerminalColours colours, int terminal_columns,
                int terminal_rows, bool ice, int screen_columns, int screen_rows) {
  r.colours = colours;
  r.ice = ice;
  r.screen_columns = std::max(screen_columns, 1);
  r.screen_rows = std::max(screen_rows, 1);
  ClearView(r);
  SetSize(r, terminal_columns, terminal_rows);
}

void RenderResize(TerminalRenderer& r, int terminal_columns, int terminal_rows) {
  SetSize(r, terminal_columns, terminal_rows);
  // A terminal that changed size has moved its lines about (reflow, lines taken back from
  // or given to its history): where the screen's top row went is no longer known.
  r.view.drawn = false;
  r.view.rehome = true;
}

bool RenderClipped(const TerminalRenderer& r) {
  return r.visible_columns < r.screen_columns || r.visible_rows < r.screen_rows;
}

const std::string& RenderStart(TerminalRenderer& r) {
  r.frame.clear();
  // The attributes reset first, so that the erase leaves the terminal's own colours.
  r.frame += "\x1b[0m\r\x1b[J";
  ClearView(r);
  r.view.sgr.blink = 0;
  return r.frame;
}

const std::string& RenderFrame(TerminalRenderer& r, const ScreenSnapshot& screen,
                               ScrolledRows scrolled) {
  if (screen.columns() != r.screen_columns || screen.rows() != r.screen_rows) {
    // Another size of screen: everything is drawn again from the top-left corner.
    r.screen_columns = screen.columns();
    r.screen_rows = screen.rows();
    const bool rehome = r.view.rehome;
    ClearView(r);
    r.view.rehome = rehome;
    SetSize(r, r.terminal_columns, r.terminal_rows);
  }
  TerminalView& v = r.view;
  r.frame.clear();
  if (v.rehome) Rehome(r);
  int runs = AppendScrolled(r, scrolled);
  EnsureRoom(r, r.visible_rows);
  for (int row = 0; row < r.visible_rows; ++row) runs += DrawRow(r, row, screen.cells[row]);
  v.drawn = true;
  v.used_rows = std::max(v.used_rows, r.visible_rows);
  int cursor_row = std::clamp(screen.row - 1, 0, r.visible_rows - 1);
  int cursor_column = std::clamp(screen.column - 1, 0, r.visible_columns - 1);
  MoveTo(r, cursor_row, cursor_column);
  // A cursor that runs across the screen while a big frame is drawn is only noise.
  if (runs > 1) r.frame.insert(0, "\x1b[?25l").append("\x1b[?25h");
  return r.frame;
}

const std::string& RenderStatus(TerminalRenderer& r, const std::string& text) {
  TerminalView& v = r.view;
  r.frame.clear();
  if (r.terminal_rows < 2) return r.frame;
  const int row = std::clamp(v.used_rows, 1, r.terminal_rows - 1);
  EnsureRoom(r, row + 1);
  const int cursor_row = v.cursor_row, cursor_column = v.cursor_column;
  const TerminalSgr sgr = v.sgr;
  r.frame += "\0337";  // the cursor and its colours, back at the end
  MoveTo(r, row, 0);
  r.frame += "\x1b[0m\x1b[2K";
  r.frame.append(text, 0, static_cast<size_t>(std::max(r.terminal_columns - 1, 0)));
  r.frame += "\0338";
  v.cursor_row = cursor_row;
  v.cursor_column = cursor_column;
  v.sgr = sgr;
  // Over the screen's own last row: drawn again by the next frame.
  if (row < r.visible_rows && static_cast<size_t>(row) < v.stale.size()) v.stale[row] = true;
  return r.frame;
}

const std::string& RenderEnd(TerminalRenderer& r) {
  TerminalView& v = r.view;
  r.frame.clear();
  int last_row = std::max(v.used_rows - 1, 0);
  if (v.cursor_row < last_row) AppendCsi(r.frame, last_row - v.cursor_row, 'B');
  if (v.cursor_row > last_row) AppendCsi(r.frame, v.cursor_row - last_row, 'A');
  r.frame += "\x1b[0m\r\n\x1b[?25h";
  ClearView(r);
  return r.frame;
}

const std::string& RenderPictureStart(TerminalRenderer& r, int rows, ScrolledRows scrolled) {
  r.frame.clear();
  if (r.view.rehome) Rehome(r);
  AppendScrolled(r, scrolled);
  EnsureRoom(r, std::clamp(rows, 1, r.terminal_rows));
  MoveTo(r, 0, 0);
  r.frame += "\x1b[0m";
  return r.frame;
}

void RenderPictureEnd(TerminalRenderer& r, int rows, int columns) {
  TerminalView& v = r.view;
  v.drawn = false;
  v.sgr = TerminalSgr{};
  v.room_rows = std::max(v.room_rows, rows);
  v.used_rows = std::max(v.used_rows, rows);
  v.cursor_row = std::max(rows - 1, 0);
  v.cursor_column = columns < r.terminal_columns ? columns : -1;
}

void RenderPictureRestored(TerminalRenderer& r, int rows) {
  TerminalView& v = r.view;
  v.used_rows = std::max(v.used_rows, rows);
  v.drawn = false;
  v.sgr = TerminalSgr{};
  v.cursor_row = 0;
  v.cursor_column = 0;
}

}  // namespace ansiscope
