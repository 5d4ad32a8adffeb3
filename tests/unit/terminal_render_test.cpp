// Frames for the terminal: each one, played into a small model of a VT-style terminal,
// makes the terminal show exactly the snapshot, with the cursor where the console has it,
// and writes only what changed.
#include "host/terminal/terminal_render.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "output/dump.h"
#include "render/cp437.h"
#include "render/palette.h"

namespace ansiscope::testing {
namespace {

// What a terminal does with the renderer's bytes: carriage return, line feed (scrolling at
// the bottom), CSI A B C D G J m, DEC private modes, UTF-8 glyphs with the wait before
// wrapping at the last column. Anything else is a fault of the renderer.
struct ModelTerminal {
  int columns, rows;
  struct ModelCell {
    uint8_t ch = ' ';
    int fg = -1, bg = -1, blink = 0;
  };
  std::vector<ModelCell> cells;
  int row = 0, column = 0;
  bool wrap_pending = false;
  int fg = -1, bg = -1, blink = 0;
  bool cursor_visible = true;
  int origin;  // where the user's cursor was at the start, moved up by every scroll
  std::string error;

  ModelTerminal(int c, int r, int start_row)
      : columns(c), rows(r), cells(c * r), row(start_row), origin(start_row) {}

  ModelCell& At(int r, int c) { return cells[r * columns + c]; }

  static int Pc(int ansi) { return ((ansi & 1) << 2) | (ansi & 2) | ((ansi & 4) >> 2); }

  void Sgr(const std::vector<int>& p) {
    for (size_t i = 0; i < p.size(); ++i) {
      int n = p[i];
      if (n == 0) {
        fg = bg = -1;
        blink = 0;
      } else if (n == 5) {
        blink = 1;
      } else if (n == 25) {
        blink = 0;
      } else if (n >= 30 && n <= 37) {
        fg = Pc(n - 30);
      } else if (n >= 90 && n <= 97) {
        fg = 8 + Pc(n - 90);
      } else if (n >= 40 && n <= 47) {
        bg = Pc(n - 40);
      } else if ((n == 38 || n == 48) && i + 4 < p.size() && p[i + 1] == 2) {
        int found = -2;
        for (int k = 0; k < 16; ++k) {
          if (kPcPaletteRgb[k][0] == p[i + 2] && kPcPaletteRgb[k][1] == p[i + 3] &&
              kPcPaletteRgb[k][2] == p[i + 4]) {
            found = k;
          }
        }
        (n == 38 ? fg : bg) = found;
        i += 4;
      } else {
        error = "SGR " + std::to_string(n);
      }
    }
  }

  void LineFeed() {
    if (row + 1 < rows) {
      ++row;
      return;
    }
    --origin;
    cells.erase(cells.begin(), cells.begin() + columns);
    cells.resize(columns * rows);
  }

  void Glyph(uint32_t code_point) {
    int ch = -1;
    for (int c = 0; c < 256; ++c) {
      if (kCp437ToUnicode[c] == code_point) {
        ch = c;
        break;
      }
    }
    if (ch < 0) error = "unknown glyph";
    if (wrap_pending) {
      error = "a glyph written past the last column";
      wrap_pending = false;
      column = 0;
      LineFeed();
    }
    ModelCell& cell = At(row, column);
    cell.ch = static_cast<uint8_t>(code_point == 0x20 ? ' ' : ch);
    cell.fg = fg;
    cell.bg = bg;
    cell.blink = blink;
    if (column + 1 < columns) {
      ++column;
    } else {
      wrap_pending = true;
    }
  }

  void Feed(const std::string& bytes) {
    size_t i = 0;
    while (i < bytes.size() && error.empty()) {
      uint8_t b = static_cast<uint8_t>(bytes[i]);
      if (b == '\r') {
        column = 0;
        wrap_pending = false;
        ++i;
      } else if (b == '\n') {
        wrap_pending = false;
        LineFeed();
        ++i;
      } else if (b == 0x1b) {
        if (i + 1 >= bytes.size() || bytes[i + 1] != '[') {
          error = "ESC without [";
          return;
        }
        i += 2;
        bool priv = i < bytes.size() && bytes[i] == '?';
        if (priv) ++i;
        std::vector<int> p;
        std::string digits;
        while (i < bytes.size() && (isdigit(static_cast<uint8_t>(bytes[i])) || bytes[i] == ';')) {
          if (bytes[i] == ';') {
            p.push_back(digits.empty() ? 0 : std::stoi(digits));
            digits.clear();
          } else {
            digits += bytes[i];
          }
          ++i;
        }
        if (!digits.empty() || !p.empty()) p.push_back(digits.empty() ? 0 : std::stoi(digits));
        char final_byte = i < bytes.size() ? bytes[i++] : '?';
        int n = p.empty() || p[0] == 0 ? 1 : p[0];
        if (priv) {
          if (p.size() == 1 && p[0] == 25 && (final_byte == 'h' || final_byte == 'l')) {
            cursor_visible = final_byte == 'h';
          } else {
            error = "private mode";
          }
          continue;
        }
        wrap_pending = false;
        switch (final_byte) {
          case 'A':
            row = std::max(0, row - n);
            break;
          case 'B':
            row = std::min(rows - 1, row + n);
            break;
          case 'C':
            column = std::min(columns - 1, column + n);
            break;
          case 'D':
            column = std::max(0, column - n);
            break;
          case 'G':
            column = std::min(columns - 1, n - 1);
            break;
          case 'H':
            if (!p.empty()) error = "CUP with a position";
            row = column = 0;
            origin = 0;  // the renderer starts again at the top-left corner
            break;
          case 'J':
            for (int r = row; r < rows; ++r) {
              for (int c = (r == row ? column : 0); c < columns; ++c) At(r, c) = ModelCell{};
            }
            break;
          case 'm':
            Sgr(p.empty() ? std::vector<int>{0} : p);
            break;
          default:
            error = std::string("CSI ") + final_byte;
        }
      } else {
        uint32_t cp = b;
        int more = 0;
        if (b >= 0xF0) {
          cp = b & 7;
          more = 3;
        } else if (b >= 0xE0) {
          cp = b & 15;
          more = 2;
        } else if (b >= 0xC0) {
          cp = b & 31;
          more = 1;
        } else if (b < 0x20 || b == 0x7f) {
          error = "control byte " + std::to_string(b);
          return;
        }
        ++i;
        for (int k = 0; k < more && i < bytes.size(); ++k, ++i) {
          cp = (cp << 6) | (static_cast<uint8_t>(bytes[i]) & 0x3F);
        }
        Glyph(cp);
      }
    }
  }
};

// The terminal shows the snapshot's top-left part from `top`, with its cursor there.
void ExpectShows(const ModelTerminal& t, const ScreenSnapshot& s, int top, const char* what) {
  ASSERT_EQ(t.error, "") << what;
  int rows = std::min(kRows, t.rows), columns = std::min(kColumns, t.columns);
  int bad = 0;
  for (int r = 0; r < rows && bad < 3; ++r) {
    for (int c = 0; c < columns && bad < 3; ++c) {
      const auto& cell = t.cells[(top + r) * t.columns + c];
      const Cell& want = s.cells[r][c];
      uint8_t want_ch = want.ch == 0 ? ' ' : want.ch;
      if (cell.ch != want_ch || cell.fg != (want.attr & 15) || cell.bg != ((want.attr >> 4) & 7) ||
          cell.blink != (want.attr >> 7)) {
        ADD_FAILURE() << what << ": cell " << c + 1 << "," << r + 1 << " shows " << int(cell.ch)
                      << " fg " << cell.fg << " bg " << cell.bg << " blink " << cell.blink
                      << ", want " << int(want_ch) << " attr " << int(want.attr);
        ++bad;
      }
    }
  }
  EXPECT_EQ(t.row - top, std::min(s.row - 1, rows - 1)) << what;
  EXPECT_EQ(t.column, std::min(s.column - 1, columns - 1)) << what;
  EXPECT_TRUE(t.cursor_visible) << what;
}

ScreenSnapshot Blank() {
  ScreenSnapshot s;
  for (auto& row : s.cells) {
    for (Cell& cell : row) cell = Cell{' ', 0x07};
  }
  return s;
}

struct Size {
  int columns, rows;
};

// A run of random edits, from single cells to whole rows, each followed by a frame.
TEST(TerminalRender, EveryFrameLeavesTheTerminalShowingTheScreen) {
  for (TerminalColours colours : {TerminalColours::k16, TerminalColours::kTrue}) {
    for (Size size : {Size{80, 25}, Size{80, 30}, Size{120, 40}, Size{60, 20}}) {
      SCOPED_TRACE(std::to_string(size.columns) + "x" + std::to_string(size.rows) +
                   (colours == TerminalColours::kTrue ? " 24-bit" : " 16 colours"));
      // The user's cursor is on the terminal's last line: making room scrolls.
      ModelTerminal t(size.columns, size.rows, size.rows - 1);
      TerminalRenderer r;
      RenderInit(r, colours, size.columns, size.rows);
      t.Feed(RenderStart(r));
      ScreenSnapshot s = Blank();
      std::mt19937 random(7);
      for (int frame = 0; frame < 300; ++frame) {
        int edits = frame % 10 == 0 ? 400 : 1 + static_cast<int>(random() % 12);
        for (int e = 0; e < edits; ++e) {
          Cell& cell = s.cells[random() % kRows][random() % kColumns];
          cell.ch = static_cast<uint8_t>(random() % 256);
          cell.attr = static_cast<uint8_t>(random() % 4 == 0 ? random() % 256 : 0x07);
        }
        if (frame % 3 == 0) {  // the cursor at the edges too
          s.column = static_cast<uint8_t>(1 + random() % kColumns);
          s.row = static_cast<uint8_t>(1 + random() % kRows);
        }
        t.Feed(RenderFrame(r, s));
        ExpectShows(t, s, t.origin, "after a frame");
        if (HasFailure()) return;
      }
    }
  }
}

// The bytes of small frames, as a terminal receives them: relative moves, only the SGR
// parameters that change, 16 colours in the ANSI order (PC blue 1 is ANSI 4, brown 6 is
// yellow), bright colours as 90-97, blink as 5 and 25.
TEST(TerminalRender, SmallChangesWriteFewBytes) {
  struct Edit {
    int column, row;  // 1-based
    uint8_t ch, attr;
  };
  struct FrameCase {
    const char* name;
    TerminalColours colours;
    std::vector<Edit> edits;
    std::string want;
  };
  const FrameCase cases[] = {
      {"nothing changed", TerminalColours::k16, {}, ""},
      {"one cell, new colours",
       TerminalColours::k16,
       {{40, 10, 'X', 0x1E}},
       "\x1b[9B\x1b[39C\x1b[93;44mX\x1b[9A\r"},
      {"one cell, colours as before", TerminalColours::k16, {{10, 1, 'y', 0x07}}, "\x1b[9Cy\r"},
      {"brown, red and blink",
       TerminalColours::k16,
       {{1, 1, 'a', 0x06}, {2, 1, 'b', 0x94}},
       "\x1b[33ma\x1b[5;31;44mb\r"},
      {"24-bit colour",
       TerminalColours::kTrue,
       {{1, 2, 0xDB, 0x1E}},
       "\r\n\x1b[38;2;255;255;85;48;2;0;0;170m\xe2\x96\x88\x1b[A\r"},
      {"a short gap is written over, not jumped",
       TerminalColours::k16,
       {{1, 1, 'a', 0x07}, {3, 1, 'c', 0x07}},
       "a c\r"},
  };
  for (const FrameCase& c : cases) {
    TerminalRenderer r;
    RenderInit(r, c.colours, 80, 25);
    RenderStart(r);
    ScreenSnapshot s = Blank();
    RenderFrame(r, s);
    for (const Edit& e : c.edits) s.cells[e.row - 1][e.column - 1] = Cell{e.ch, e.attr};
    EXPECT_EQ(RenderFrame(r, s), c.want) << c.name;
  }
  // The cursor alone: one move, nothing drawn.
  TerminalRenderer r;
  RenderInit(r, TerminalColours::k16, 80, 25);
  RenderStart(r);
  ScreenSnapshot s = Blank();
  RenderFrame(r, s);
  s.column = 80;
  s.row = 25;
  EXPECT_EQ(RenderFrame(r, s), "\x1b[24B\x1b[79C");
}

// The end leaves the terminal's cursor, shown, at the start of the line below the screen,
// the attributes reset; the start clears nothing above the user's cursor.
TEST(TerminalRender, StartAndEndKeepWhatIsAroundTheScreen) {
  ModelTerminal t(80, 30, 3);
  t.At(2, 0).ch = 'p';  // the user's prompt line above
  TerminalRenderer r;
  RenderInit(r, TerminalColours::k16, 80, 30);
  t.Feed(RenderStart(r));
  ScreenSnapshot s = Blank();
  s.cells[24][79] = Cell{'z', 0x4F};
  s.row = 5;
  t.Feed(RenderFrame(r, s));
  t.Feed(RenderEnd(r));
  ASSERT_EQ(t.error, "");
  EXPECT_EQ(t.At(2, 0).ch, 'p');
  EXPECT_EQ(t.At(3 + 24, 79).ch, 'z');
  EXPECT_EQ(t.row, 3 + 25);
  EXPECT_EQ(t.column, 0);
  EXPECT_TRUE(t.cursor_visible);
  EXPECT_EQ(t.fg, -1);
  EXPECT_EQ(t.bg, -1);
  EXPECT_EQ(t.blink, 0);
}

// After the terminal changed size its lines may have moved anywhere: the next frame draws
// the whole screen again from the terminal's top-left corner, and the end comes right
// below it.
TEST(TerminalRender, AResizedTerminalIsDrawnAgainFromItsTop) {
  TerminalRenderer r;
  RenderInit(r, TerminalColours::k16, 80, 30);
  ModelTerminal before(80, 30, 29);
  before.Feed(RenderStart(r));
  ScreenSnapshot s = Blank();
  for (int c = 0; c < kColumns; ++c)
    s.cells[c % kRows][c] = Cell{static_cast<uint8_t>('A' + c % 26), 0x1F};
  before.Feed(RenderFrame(r, s));
  for (Size size : {Size{60, 20}, Size{100, 40}}) {
    ModelTerminal t(size.columns, size.rows, size.rows / 2);  // the cursor somewhere
    for (auto& cell : t.cells) cell.ch = '?';
    RenderResize(r, size.columns, size.rows);
    t.Feed(RenderFrame(r, s));
    ExpectShows(t, s, 0, "after the resize");
    for (int row = std::min(kRows, size.rows); row < size.rows; ++row) {
      EXPECT_EQ(t.At(row, 0).ch, ' ') << "row " << row + 1 << " cleared";
    }
    if (size.rows > kRows) {
      t.Feed(RenderEnd(r));
      EXPECT_EQ(t.row, kRows);
    }
  }
}

}  // namespace
}  // namespace ansiscope::testing
