// Frames for the terminal: each one, played into a small model of a VT-style terminal,
// makes the terminal show exactly the snapshot, with the cursor where the console has it,
// puts the rows that scrolled off above it (into the terminal's history) in order, and
// writes only what changed.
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
  std::vector<std::vector<ModelCell>> history;  // lines scrolled off the top, oldest first
  int row = 0, column = 0;
  bool wrap_pending = false;
  int fg = -1, bg = -1, blink = 0;
  bool cursor_visible = true;
  int origin;  // where the user's cursor was at the start, moved up by every scroll
  std::string error;

  ModelTerminal(int c, int r, int start_row)
      : columns(c), rows(r), cells(c * r), row(start_row), origin(start_row) {}

  ModelCell& At(int r, int c) { return cells[r * columns + c]; }
  // A line of the screen, or above it (r < 0) of the history.
  const ModelCell& Line(int r, int c) const {
    return r < 0 ? history[history.size() + r][c] : cells[r * columns + c];
  }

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
      } else if (n >= 100 && n <= 107) {
        bg = 8 + Pc(n - 100);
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
    history.emplace_back(cells.begin(), cells.begin() + columns);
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

// Whether the terminal's line shows the row's cells (those that fit), in their colours.
bool LineShows(const ModelTerminal& t, int line, const Cell* row, const std::string& what,
               bool ice = false, int screen_columns = kDefaultColumns) {
  for (int c = 0; c < std::min(screen_columns, t.columns); ++c) {
    const auto& cell = t.Line(line, c);
    const Cell& want = row[c];
    uint8_t want_ch = want.ch == 0 ? ' ' : want.ch;
    if (cell.ch != want_ch || cell.fg != want.Foreground() || cell.bg != want.Background(ice) ||
        cell.blink != (want.Blinks(ice) ? 1 : 0)) {
      ADD_FAILURE() << what << ": cell " << c + 1 << " shows " << int(cell.ch) << " fg " << cell.fg
                    << " bg " << cell.bg << " blink " << cell.blink << ", want " << int(want_ch)
                    << " attr " << int(want.attr);
      return false;
    }
  }
  return true;
}

// The terminal shows the snapshot's top-left part from `top`, with its cursor there.
void ExpectShows(const ModelTerminal& t, const ScreenSnapshot& s, int top, const char* what) {
  ASSERT_EQ(t.error, "") << what;
  int rows = std::min(s.rows(), t.rows);
  for (int r = 0; r < rows; ++r) {
    if (!LineShows(t, top + r, s.cells[r], std::string(what) + ", row " + std::to_string(r + 1),
                   false, s.columns()))
      break;
  }
  EXPECT_EQ(t.row - top, std::min(s.row - 1, rows - 1)) << what;
  EXPECT_EQ(t.column, std::min(s.column - 1, std::min(s.columns(), t.columns) - 1)) << what;
  EXPECT_TRUE(t.cursor_visible) << what;
}

ScreenSnapshot Blank(int columns = kDefaultColumns, int rows = kDefaultRows) {
  ScreenSnapshot s;
  TextMode mode;
  mode.columns = columns;
  mode.rows = rows;
  s.Resize(mode);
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
          Cell& cell = s.cells[random() % kDefaultRows][random() % kDefaultColumns];
          cell.ch = static_cast<uint8_t>(random() % 256);
          cell.attr = static_cast<uint8_t>(random() % 4 == 0 ? random() % 256 : 0x07);
        }
        if (frame % 3 == 0) {  // the cursor at the edges too
          s.column = static_cast<uint8_t>(1 + random() % kDefaultColumns);
          s.row = static_cast<uint8_t>(1 + random() % kDefaultRows);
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
  for (int c = 0; c < kDefaultColumns; ++c)
    s.cells[c % kDefaultRows][c] = Cell{static_cast<uint8_t>('A' + c % 26), 0x1F};
  before.Feed(RenderFrame(r, s));
  for (Size size : {Size{60, 20}, Size{100, 40}}) {
    ModelTerminal t(size.columns, size.rows, size.rows / 2);  // the cursor somewhere
    for (auto& cell : t.cells) cell.ch = '?';
    RenderResize(r, size.columns, size.rows);
    t.Feed(RenderFrame(r, s));
    ExpectShows(t, s, 0, "after the resize");
    for (int row = std::min(kDefaultRows, size.rows); row < size.rows; ++row) {
      EXPECT_EQ(t.At(row, 0).ch, ' ') << "row " << row + 1 << " cleared";
    }
    if (size.rows > kDefaultRows) {
      t.Feed(RenderEnd(r));
      EXPECT_EQ(t.row, kDefaultRows);
    }
  }
}

// Rows scrolled off the screen, a few or many screens' worth between two frames, while
// cells change anywhere: after every frame the terminal's lines above the screen (its
// history, then its own lines above the screen) end with every row scrolled off so far,
// in order and in their colours, and the screen below them shows the snapshot. Whether
// the user's cursor starts at the top of the terminal or at its bottom.
TEST(TerminalRender, ScrolledRowsGoAboveTheScreenInOrder) {
  for (TerminalColours colours : {TerminalColours::k16, TerminalColours::kTrue}) {
    for (Size size : {Size{80, 25}, Size{80, 30}, Size{120, 40}, Size{60, 20}}) {
      for (int start_row : {0, size.rows - 1}) {
        SCOPED_TRACE(std::to_string(size.columns) + "x" + std::to_string(size.rows) + " from row " +
                     std::to_string(start_row + 1) +
                     (colours == TerminalColours::kTrue ? " 24-bit" : " 16 colours"));
        ModelTerminal t(size.columns, size.rows, start_row);
        TerminalRenderer r;
        RenderInit(r, colours, size.columns, size.rows);
        t.Feed(RenderStart(r));
        ScreenSnapshot s = Blank();
        std::mt19937 random(11);
        auto random_row = [&](Cell* row) {
          for (int c = 0; c < kDefaultColumns; ++c) {
            row[c] = Cell{static_cast<uint8_t>(random() % 256),
                          static_cast<uint8_t>(random() % 3 == 0 ? random() % 256 : 0x07)};
          }
        };
        std::vector<Cell> scrolled, all_scrolled;
        const int width = s.columns();
        for (int frame = 0; frame < 120; ++frame) {
          const int counts[] = {0, 0, 1, 1, 2, 3, 7, 24, 25, 60};
          const int count = counts[random() % 10];
          for (int k = 0; k < count; ++k) {
            if (random() % 2 == 0) random_row(s.cells[random() % kDefaultRows]);
            scrolled.insert(scrolled.end(), s.cells[0], s.cells[0] + width);
            for (int rr = 1; rr < kDefaultRows; ++rr)
              std::copy(s.cells[rr], s.cells[rr] + width, s.cells[rr - 1]);
            random_row(s.cells[kDefaultRows - 1]);
          }
          for (int e = 0; e < 5; ++e) {
            s.cells[random() % kDefaultRows][random() % kDefaultColumns] =
                Cell{static_cast<uint8_t>('a' + random() % 26), static_cast<uint8_t>(random())};
          }
          s.row = static_cast<uint8_t>(1 + random() % kDefaultRows);
          s.column = static_cast<uint8_t>(1 + random() % kDefaultColumns);
          t.Feed(RenderFrame(r, s, ScrolledRows{scrolled.data(), scrolled.size() / width, width}));
          all_scrolled.insert(all_scrolled.end(), scrolled.begin(), scrolled.end());
          scrolled.clear();
          const int all_rows = static_cast<int>(all_scrolled.size()) / width;
          // The screen stands as many rows below where it started as rows scrolled off.
          const int top = t.origin + all_rows;
          ExpectShows(t, s, top, "the screen");
          const int above = std::min<int>(all_rows, top + static_cast<int>(t.history.size()));
          ASSERT_EQ(above, all_rows) << "rows lost";
          for (int i = 0; i < above; ++i) {
            const size_t n = static_cast<size_t>(all_rows - above + i);
            ASSERT_TRUE(LineShows(t, t.origin + static_cast<int>(n),
                                  all_scrolled.data() + n * width,
                                  "scrolled row " + std::to_string(n + 1)));
          }
          if (HasFailure()) return;
        }
        // The end comes right below the screen.
        t.Feed(RenderEnd(r));
        EXPECT_EQ(t.row, t.origin + static_cast<int>(all_scrolled.size()) / width +
                             std::min(kDefaultRows, size.rows));
      }
    }
  }
}

// What a scroll costs: the rows the terminal already shows are not written again; a
// line feed moves them up and the new bottom row is drawn. A blank row in 07h: 95 bytes.
TEST(TerminalRender, AScrollOfOneRowWritesOnlyTheNewRow) {
  TerminalRenderer r;
  RenderInit(r, TerminalColours::k16, 80, 25);
  ModelTerminal t(80, 25, 0);
  t.Feed(RenderStart(r));
  ScreenSnapshot s = Blank();
  for (int row = 0; row < kDefaultRows; ++row) {
    for (int c = 0; c < 10; ++c) s.cells[row][c] = Cell{static_cast<uint8_t>('A' + row), 0x1E};
  }
  s.row = 25;
  s.column = 1;
  t.Feed(RenderFrame(r, s));
  Cell left[kDefaultColumns];
  std::copy(s.cells[0], s.cells[0] + kDefaultColumns, left);
  for (int row = 1; row < kDefaultRows; ++row)
    std::copy(s.cells[row], s.cells[row] + kDefaultColumns, s.cells[row - 1]);
  std::fill(s.cells[kDefaultRows - 1], s.cells[kDefaultRows - 1] + kDefaultColumns, Cell{});
  const std::string bytes = RenderFrame(r, s, ScrolledRows{left, 1, kDefaultColumns});
  EXPECT_EQ(bytes, "\x1b[0m\r\n\x1b[37;40m" + std::string(80, ' ') + "\r");
  t.Feed(bytes);
  ExpectShows(t, s, 0, "after the scroll");
  ASSERT_EQ(t.history.size(), 1u);
  EXPECT_TRUE(LineShows(t, -1, left, "the row in the history"));
}

// iCE colours: the blink bit is a bright background (SGR 100-107, or its 24-bit colour),
// and nothing blinks.
TEST(TerminalRender, IceColoursShowBrightBackgrounds) {
  for (TerminalColours colours : {TerminalColours::k16, TerminalColours::kTrue}) {
    TerminalRenderer r;
    RenderInit(r, colours, 80, 25, true);
    ModelTerminal t(80, 25, 0);
    t.Feed(RenderStart(r));
    ScreenSnapshot s = Blank();
    t.Feed(RenderFrame(r, s));
    s.cells[0][0] = Cell{'X', 0x9C};  // bright red on blue, blink bit set
    s.cells[0][1] = Cell{'Y', 0xF0};  // black on white, blink bit set
    const std::string bytes = RenderFrame(r, s);
    if (colours == TerminalColours::k16) {
      EXPECT_EQ(bytes, "\x1b[91;104mX\x1b[30;107mY\r");
    }
    t.Feed(bytes);
    EXPECT_TRUE(LineShows(t, 0, s.cells[0], "iCE", true));
    EXPECT_EQ(t.At(0, 0).bg, 9);
    EXPECT_EQ(t.At(0, 1).bg, 15);
    EXPECT_EQ(t.At(0, 1).blink, 0);
  }
}

}  // namespace
}  // namespace ansiscope::testing
