// The text console: teletype rules, cursor bounds, colour bits, the bell through the
// ports, the keyboard buffer and the break handling.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "output/dump.h"
#include "test_support.h"

namespace ansiscope::testing {
namespace {

// The exit code when the call ended the program, else -1.
int EndsWith(const std::function<void()>& call) {
  try {
    call();
  } catch (const ProgramEnded& ended) {
    return ended.exit_code;
  }
  return -1;
}

// Sends the text through ConPutChar one character at a time. The cast keeps codes above 127 from
// turning negative. When a pending break ends the program, the exception passes through here and
// the rest of the text is not written.
void Put(Console& con, std::string_view text) {
  for (char c : text) ConPutChar(con, static_cast<uint8_t>(c));
}

// The cursor wraps as soon as column 80 is written, not when the next character comes. So 80
// characters move it to row 2 and the LF then takes it to row 3. From column 79 of row 10, "abc"
// puts a and b at the end of that row and c in column 1 of row 11, leaving the cursor in column 2.
TEST(ConsoleTeletype, CursorAfterControlAndPlainCharacters) {
  struct Case {
    const char* what;
    uint8_t column, row;
    std::string input;
    uint8_t want_column, want_row;
  } cases[] = {
      {"80 characters, CR, LF", 1, 1, std::string(80, 'x') + "\r\n", 1, 3},
      {"wrap on the bottom row scrolls", 80, 25, "x", 1, 25},
      {"line feed on the bottom row keeps the column", 5, 25, "\n", 5, 25},
      {"line feed", 10, 4, "\n", 10, 5},
      {"carriage return", 10, 4, "\r", 1, 4},
      {"backspace at column 1", 1, 3, "\b", 1, 3},
      {"backspace", 7, 3, "\b\b", 5, 3},
      {"tab is a glyph", 1, 1, "\t", 2, 1},
      {"bell keeps the cursor", 12, 9, "\a", 12, 9},
      {"wrap in the middle", 79, 10, "abc", 2, 11},
  };
  for (const Case& c : cases) {
    TestMachine t;
    ConMoveTo(t.m.console, c.column, c.row);
    Put(t.m.console, c.input);
    EXPECT_EQ(ConColumn(t.m.console), c.want_column) << c.what;
    EXPECT_EQ(ConRow(t.m.console), c.want_row) << c.what;
  }
}

TEST(ConsoleTeletype, EightyCharactersThenCrLfLeaveAnEmptyRow) {
  TestMachine t;
  Put(t.m.console, std::string(80, 'x') + "\r\nnext");
  EXPECT_EQ(t.Row(1), std::string(80, 'x'));
  EXPECT_EQ(t.Row(2), "");
  EXPECT_EQ(t.Row(3), "next");
}

TEST(ConsoleTeletype, ScrollMovesRowsUpAndFillsInTheAttribute) {
  TestMachine t;
  for (int r = 1; r <= kDefaultRows; ++r) {
    ConMoveTo(t.m.console, 1, static_cast<uint8_t>(r));
    Put(t.m.console, "row" + std::to_string(r));
  }
  ConSetBackground(t.m.console, 1);
  ConMoveTo(t.m.console, 80, 25);
  Put(t.m.console, "!");
  EXPECT_EQ(t.Row(1), "row2");
  EXPECT_EQ(t.Row(23), "row24");
  EXPECT_EQ(t.Row(24), "row25" + std::string(74, ' ') + "!");
  EXPECT_EQ(t.Row(25), "");
  EXPECT_EQ(t.Attr(1, 25), 0x17);
  EXPECT_EQ(t.Attr(80, 25), 0x17);
  EXPECT_EQ(t.Attr(1, 24), 0x07);
}

TEST(ConsoleTeletype, BackspaceErasesNothingAndControlGlyphsAreStored) {
  TestMachine t;
  // Two backspaces bring the cursor back to column 1 with both letters still there. The tab is
  // then stored as glyph 9 over the a, and the b stays.
  Put(t.m.console, "ab\b\b\t");
  EXPECT_EQ(ConScreenRow(t.m.console, 1)[0].ch, 9);
  EXPECT_EQ(ConScreenRow(t.m.console, 1)[1].ch, 'b');
  EXPECT_EQ(ConColumn(t.m.console), 2);
}

// One bad coordinate rejects the whole move: (81, 5) leaves the row at 3 too, although 5 is a
// valid row.
TEST(Console, MoveToOutsideTheWindowMovesNothing) {
  struct Case {
    uint8_t column, row;
    bool moves;
  } cases[] = {{0, 5, false},   {81, 5, false}, {5, 0, false}, {5, 26, false},
               {255, 1, false}, {80, 25, true}, {1, 1, true},  {40, 12, true}};
  for (const Case& c : cases) {
    TestMachine t;
    // Starting at 3,3 tells a refused move from one that went to a corner or was clamped to an
    // edge.
    ConMoveTo(t.m.console, 3, 3);
    ConMoveTo(t.m.console, c.column, c.row);
    uint8_t want_column = c.moves ? c.column : 3, want_row = c.moves ? c.row : 3;
    EXPECT_EQ(ConColumn(t.m.console), want_column) << int(c.column) << "," << int(c.row);
    EXPECT_EQ(ConRow(t.m.console), want_row) << int(c.column) << "," << int(c.row);
  }
}

// The window in every text mode the host can set: moves stop at its last column and row,
// a glyph in the last column wraps, the bottom row scrolls, the clear fills it all, and
// the snapshot and the dump have its size; leaving graphics mode comes back to it.
TEST(ConsoleTextModes, EdgesScrollClearAndSize) {
  const TextMode modes[] = {{80, 25, 16, false}, {80, 25, 14, false},  {80, 43, 8, false},
                            {80, 50, 8, false},  {40, 25, 16, true},   {132, 25, 16, false},
                            {132, 50, 8, false}, {160, 25, 16, false}, {255, 255, 8, false}};
  for (const TextMode& mode : modes) {
    SCOPED_TRACE(::testing::Message()
                 << mode.columns << "x" << mode.rows << ":" << mode.char_height);
    TestMachine t(mode);
    Console& con = t.m.console;
    EXPECT_EQ(con.mode, mode);
    const auto last_column = static_cast<uint8_t>(mode.columns);
    const auto last_row = static_cast<uint8_t>(mode.rows);
    ConMoveTo(con, last_column, last_row);
    EXPECT_EQ(ConColumn(con), last_column);
    EXPECT_EQ(ConRow(con), last_row);
    if (mode.columns < kMaxColumns) {
      ConMoveTo(con, static_cast<uint8_t>(last_column + 1), 1);  // one past the last column
      EXPECT_EQ(ConColumn(con), last_column);
    }
    if (mode.rows < kMaxRows) {
      ConMoveTo(con, 1, static_cast<uint8_t>(last_row + 1));
      EXPECT_EQ(ConRow(con), last_row);
    }
    // The top row, then a glyph in the bottom-right cell: it wraps and scrolls.
    ConMoveTo(con, 1, 1);
    Put(con, "top");
    ConMoveTo(con, 1, 2);
    Put(con, "second");
    ConMoveTo(con, last_column, last_row);
    Put(con, "!");
    EXPECT_EQ(ConColumn(con), 1);
    EXPECT_EQ(ConRow(con), last_row);
    EXPECT_EQ(t.Row(1), "second");
    EXPECT_EQ(t.Row(mode.rows - 1), std::string(mode.columns - 1, ' ') + "!");
    EXPECT_EQ(t.Row(mode.rows), "");
    // A line feed on the bottom row scrolls too; one in the middle does not.
    Put(con, "\n");
    EXPECT_EQ(t.Row(1), "");
    EXPECT_EQ(t.Row(mode.rows - 2), std::string(mode.columns - 1, ' ') + "!");
    // A whole row of glyphs from column 1 wraps to the next row's start.
    ConMoveTo(con, 1, 3);
    Put(con, std::string(mode.columns, 'w'));
    EXPECT_EQ(ConColumn(con), 1);
    EXPECT_EQ(ConRow(con), 4);
    EXPECT_EQ(t.Row(3), std::string(mode.columns, 'w'));
    // The clear: every cell in the attribute, the cursor home.
    ConSetBackground(con, 4);
    ConClear(con);
    EXPECT_EQ(ConColumn(con), 1);
    EXPECT_EQ(ConRow(con), 1);
    ScreenSnapshot s;
    ConSnapshot(con, s);
    ASSERT_EQ(s.mode, mode);
    ASSERT_EQ(s.cells.columns(), mode.columns);
    ASSERT_EQ(s.cells.rows(), mode.rows);
    EXPECT_EQ(s.cells[mode.rows - 1][mode.columns - 1], (Cell{' ', 0x47}));
    EXPECT_EQ(s.cells[0][0], (Cell{' ', 0x47}));
    const std::string dump = FormatDump(s, DisplayInfo{});
    EXPECT_NE(
        dump.find("size " + std::to_string(mode.columns) + " " + std::to_string(mode.rows) + "\n"),
        std::string::npos);
    EXPECT_EQ(std::count(dump.begin(), dump.end(), '\n'), 5 + 2 * mode.rows);
    // Graphics mode and back: the chosen text mode, empty, the cursor home.
    EXPECT_EQ(t.Feed("abc\x1b[G10;10;100;100L\x1b[1;1Hx"), -1);
    EXPECT_FALSE(t.m.gfx.active);
    EXPECT_EQ(con.mode, mode);
    EXPECT_EQ(t.Row(1), "x");
    EXPECT_EQ(ConColumn(con), 2);
  }
}

// The start-up reads the BIOS: a mode other than 0-3 and 7 is set to mode 3, 80x25 in the
// card's own cells; without the EGA/VGA data the rows are 25 and the cells 8 lines.
TEST(ConsoleTextModes, StartUpReadsTheBios) {
  struct Case {
    VideoBiosData bios;
    TextMode want;
  } cases[] = {
      {{3, 132, 49, 8, true, 16}, {132, 50, 8, false}},
      {{1, 40, 24, 16, true, 16}, {40, 25, 16, true}},
      {{7, 80, 24, 14, true, 14}, {80, 25, 14, false}},
      {{0x13, 40, 24, 8, true, 14}, {80, 25, 14, false}},  // a graphics mode: mode 3 set
      {{0x55, 132, 24, 16, true, 16}, {80, 25, 16, false}},
      {{3, 80, 49, 8, false, 8}, {80, 25, 8, false}},  // no EGA/VGA: 25 rows of 8 lines
  };
  for (const Case& c : cases) {
    Console con;
    ConSetVideoBios(con, c.bios);
    ConStartup(con);
    EXPECT_EQ(con.mode, c.want) << int(c.bios.mode) << " " << int(c.bios.columns);
    ConMoveTo(con, static_cast<uint8_t>(c.want.columns), static_cast<uint8_t>(c.want.rows));
    EXPECT_EQ(ConColumn(con), c.want.columns);
  }
  EXPECT_EQ(VideoBiosFor({40, 25, 8, true}, true, 16).mode, 1);
  EXPECT_EQ(VideoBiosFor({132, 43, 8, false}, true, 16).rows_minus_one, 42);
  EXPECT_EQ(TextModeOf(VideoBiosFor({255, 255, 14, false}, true, 14)),
            (TextMode{255, 255, 14, false}));
}

// The attribute holds the foreground in bits 0-3, the background in bits 4-6 and blink in bit 7.
// Setting the foreground to 25h on 30h keeps background 3, takes 5 from the low bits and turns
// blink on for the high ones: B5h. Setting the background to 9 on 87h keeps only 9 AND 7 = 1: 97h.
TEST(Console, ForegroundAndBackgroundBits) {
  struct Case {
    bool foreground;  // else background
    uint8_t start, n, want;
  } cases[] = {
      {true, 0x07, 23, 0x87},                            // 17h: foreground 7 with blink
      {true, 0x47, 0x0F, 0x4F},                          // background kept
      {true, 0xC7, 0x0F, 0x4F},                          // bits 4-7 clear: blink off
      {true, 0x17, 0x10, 0x90},                          // foreground 0 with blink
      {true, 0x07, 0xFF, 0x8F},                          // high bits only switch blink on
      {true, 0x30, 0x25, 0xB5}, {false, 0x87, 9, 0x97},  // background n AND 7, blink kept
      {false, 0x1F, 0, 0x0F},   {false, 0xF0, 0xFF, 0xF0},
  };
  for (const Case& c : cases) {
    TestMachine t;
    t.m.console.attr = c.start;
    if (c.foreground) {
      ConSetForeground(t.m.console, c.n);
    } else {
      ConSetBackground(t.m.console, c.n);
    }
    EXPECT_EQ(t.m.console.attr, c.want)
        << (c.foreground ? "foreground " : "background ") << int(c.n) << " on " << int(c.start);
  }
}

// The cleared cells take the current attribute, not the default one, up to the last corner of the
// screen.
TEST(Console, ClearFillsInTheAttributeAndHomesTheCursor) {
  TestMachine t;
  Put(t.m.console, "text");
  t.m.console.attr = 0x1E;
  ConMoveTo(t.m.console, 30, 20);
  ConClear(t.m.console);
  EXPECT_EQ(t.Row(1), "");
  EXPECT_EQ(t.Attr(1, 1), 0x1E);
  EXPECT_EQ(t.Attr(80, 25), 0x1E);
  EXPECT_EQ(ConColumn(t.m.console), 1);
  EXPECT_EQ(ConRow(t.m.console), 1);
}

// Keeps the speaker events in order of arrival, so a test can check both the sound and the moment
// it changed.
class SpeakerLog final : public SpeakerListener {
 public:
  void OnSpeaker(const SpeakerEvent& event) override { events.push_back(event); }
  std::vector<SpeakerEvent> events;
};

TEST(Console, BellSoundsThroughTheTimerForItsLengthInVirtualTime) {
  TestMachine t;
  SpeakerLog log;
  t.m.pc.listeners.push_back(&log);
  PcOut(t.m.pc, kPortSystemControl, 0x30);  // other bits of port 61h survive the bell
  ConMoveTo(t.m.console, 4, 4);
  ConPutChar(t.m.console, 7);
  ASSERT_EQ(log.events.size(), 2u);
  EXPECT_TRUE(log.events[0].sounding);
  // The timer's input clock of about 1,193,182 Hz divided by 533h, which is 1331, gives a tone of
  // about 896 Hz.
  EXPECT_EQ(log.events[0].divisor, 0x533u);
  EXPECT_EQ(log.events[0].units, 0u);
  EXPECT_FALSE(log.events[1].sounding);
  EXPECT_EQ(log.events[1].units, 484 * kUnitsPerMs);
  EXPECT_EQ(t.clock.NowUnits(), 484 * kUnitsPerMs);
  // At about 18.2 ticks a second, 484 ms is 8.8 ticks, of which 8 are complete.
  EXPECT_EQ(t.clock.TicksDelivered(), 8u);  // ticks keep coming while it sounds
  EXPECT_EQ(PcIn(t.m.pc, kPortSystemControl), 0x30);
  EXPECT_EQ(ConScreenRow(t.m.console, 4)[3].ch, ' ');  // nothing written, cursor kept
  EXPECT_EQ(ConColumn(t.m.console), 4);
}

TEST(Console, SpeakerOffClearsOnlyTheGateBits) {
  // Bits 0 and 1 of the port gate the speaker. 33h becomes 30h, and the second half shows that one
  // gate bit alone is cleared as well.
  TestMachine t;
  PcOut(t.m.pc, kPortSystemControl, 0x33);
  ConSpeakerOff(t.m.console);
  EXPECT_EQ(PcIn(t.m.pc, kPortSystemControl), 0x30);
  PcOut(t.m.pc, kPortSystemControl, 0x01);
  ConSpeakerOff(t.m.console);
  EXPECT_EQ(PcIn(t.m.pc, kPortSystemControl), 0x00);
}

TEST(Console, DelayAdvancesTheClockExactlyAndDeliversTicks) {
  TestMachine t;
  ConDelay(t.m.console, 0);
  EXPECT_EQ(t.clock.NowUnits(), 0u);
  ConDelay(t.m.console, 1000);
  EXPECT_EQ(t.clock.NowUnits(), 1000 * kUnitsPerMs);
  // One second holds about 18.2 ticks, so 18 whole ones have been delivered.
  EXPECT_EQ(t.clock.TicksDelivered(), 18u);
  // The longest delay a 16-bit count can hold. The total must be exactly 1000 + 65535 ms, so no
  // rounding may build up from one delay to the next.
  ConDelay(t.m.console, 65535);
  EXPECT_EQ(t.clock.NowUnits(), 66535 * kUnitsPerMs);
}

// The sixteenth key is refused and lost; it does not push out an older one, as the reads in order
// show.
TEST(ConsoleKeyboard, HoldsFifteenKeysInOrder) {
  TestMachine t;
  for (int i = 0; i < 15; ++i) EXPECT_TRUE(ConTypeKey(t.m.console, 'a' + i)) << i;
  EXPECT_FALSE(ConTypeKey(t.m.console, 'z'));
  EXPECT_TRUE(ConKeyWaiting(t.m.console));
  EXPECT_TRUE(ConKeyWaiting(t.m.console));  // removes nothing
  for (int i = 0; i < 15; ++i) EXPECT_EQ(ConReadKey(t.m.console), 'a' + i);
  EXPECT_FALSE(ConKeyWaiting(t.m.console));
}

// A key is a scan code in the high byte and a character in the low byte. 4800h has no character,
// so it takes two reads: 0, then 48h. 011Bh has one, so a single read gives 27 and its scan code
// is dropped.
TEST(ConsoleKeyboard, ExtendedKeyGivesZeroThenItsScanCode) {
  TestMachine t;
  ConTypeKey(t.m.console, 0x4800);  // cursor up
  ConTypeKey(t.m.console, 0x011B);  // Escape
  EXPECT_EQ(ConReadKey(t.m.console), 0);
  EXPECT_TRUE(ConKeyWaiting(t.m.console));
  EXPECT_EQ(ConReadKey(t.m.console), 0x48);
  EXPECT_EQ(ConReadKey(t.m.console), 27);
  EXPECT_FALSE(ConKeyWaiting(t.m.console));
}

// The break is noticed after a character has been written: A reaches the screen, then the program
// ends and B is never sent. The k typed earlier is thrown away with the rest of the keyboard
// buffer.
TEST(ConsoleBreak, NextWriteEndsTheProgramWithCaretC) {
  TestMachine t;
  ConTypeKey(t.m.console, 'k');
  ConRaiseBreak(t.m.console);
  EXPECT_EQ(EndsWith([&] { Put(t.m.console, "AB"); }), 255);
  EXPECT_EQ(t.Row(1), "A^C");  // the write that found the flag, then ^C and a line end
  EXPECT_EQ(ConColumn(t.m.console), 1);
  EXPECT_EQ(ConRow(t.m.console), 2);
  EXPECT_TRUE(KbdEmpty(t.m.console.keyboard));
  EXPECT_EQ(t.report, "");  // no report line
}

// Asking for a key takes the break in: it answers yes and sets break_flag, but does not end the
// program. The read that follows does.
TEST(ConsoleBreak, KeyWaitingSeesKeyZeroAndTheReadEnds) {
  TestMachine t;
  ConRaiseBreak(t.m.console);
  EXPECT_EQ(EndsWith([&] { EXPECT_TRUE(ConKeyWaiting(t.m.console)); }), -1);
  EXPECT_TRUE(t.m.console.break_flag);
  EXPECT_EQ(EndsWith([&] { ConReadKey(t.m.console); }), 255);
  EXPECT_EQ(t.Row(1), "^C");
}

// A poll that finds one break lets the program go on, but a second break while the first still
// pends ends it there. It makes no difference whether the first was already taken in by a key
// check or a pause.
TEST(ConsoleBreak, SecondBreakWhileOnePendsEndsAtOnce) {
  struct Case {
    const char* what;
    std::function<void(TestMachine&)> between;  // runs after the first break
  } cases[] = {
      {"both raised before any console call", [](TestMachine&) {}},
      {"the first already taken in", [](TestMachine& t) { ConKeyWaiting(t.m.console); }},
      {"the first taken in by a pause", [](TestMachine& t) { ConDelay(t.m.console, 10); }},
  };
  for (const Case& c : cases) {
    TestMachine t;
    ConRaiseBreak(t.m.console);
    c.between(t);
    ConRaiseBreak(t.m.console);
    EXPECT_EQ(EndsWith([&] { ConPollBreak(t.m.console); }), 255) << c.what;
    EXPECT_EQ(t.Row(1), "^C") << c.what;
  }
}

TEST(ConsoleBreak, OneBreakTakenInByAPollWaitsForTheNextWrite) {
  TestMachine t;
  ConRaiseBreak(t.m.console);
  EXPECT_EQ(EndsWith([&] { ConPollBreak(t.m.console); }), -1);
  // The flag outlives the poll, which is how the later write still finds the break.
  EXPECT_TRUE(t.m.console.break_flag);
  EXPECT_EQ(EndsWith([&] { Put(t.m.console, "x"); }), 255);
}

// Rows that leave the top of the screen, in order.
class ScrolledRows final : public ScrollSink {
 public:
  std::string rows;
  void OnRowScrolledOff(const Cell* row, int columns) override {
    for (int c = 0; c < columns; ++c) {
      rows.push_back(static_cast<char>(row[c].ch));
      rows.push_back(static_cast<char>(row[c].attr));
    }
  }
};

TEST(ConsoleRun, WritesWhatConPutCharWritesCharacterByCharacter) {
  // Runs of glyphs, controls and bells from every cursor position, on a screen shared
  // with a display (the lock) and not: the same cells, cursor, scrolled rows and time as
  // ConPutChar, and the run stops before an Escape when asked.
  std::mt19937 rng(7);
  const std::string kinds = std::string("\r\n\b\a\t\x1b\x01\x1f") + "abc\xdb\xff ";
  for (int round = 0; round < 300; ++round) {
    std::string text;
    const int length = static_cast<int>(rng() % 400);
    for (int i = 0; i < length; ++i) {
      text.push_back(rng() % 3 == 0 ? kinds[rng() % kinds.size()]
                                    : static_cast<char>(32 + rng() % 224));
    }
    // The modes' widths around the 16-cell stores and the wrap: 40, 80, 81, 132, 255.
    const TextMode modes[] = {{80, 25, 16, false},
                              {40, 25, 16, true},
                              {81, 26, 16, false},
                              {132, 50, 8, false},
                              {255, 30, 8, false}};
    const TextMode& mode = modes[round % 5];
    const auto column = static_cast<uint8_t>(1 + rng() % mode.columns);
    const auto row = static_cast<uint8_t>(1 + rng() % mode.rows);
    const uint32_t stops = round % 2 ? 1u << 27 : 0;
    std::string screens[2];
    for (int batched = 0; batched < 2; ++batched) {
      TestMachine t(mode);
      ScrolledRows scrolled;
      t.m.console.scroll_sink = &scrolled;
      t.m.console.shared = round % 3 == 0;
      ConMoveTo(t.m.console, column, row);
      ConSetBackground(t.m.console, static_cast<uint8_t>(round % 8));
      const auto* chars = reinterpret_cast<const uint8_t*>(text.data());
      for (size_t i = 0; i < text.size();) {
        if (batched) {
          i += ConPutRun(t.m.console, chars + i, text.size() - i, stops);
          if (i == text.size()) break;
          ASSERT_TRUE(chars[i] == 7 || (chars[i] == 27 && stops != 0)) << round << " at " << i;
        }
        ConPutChar(t.m.console, chars[i++]);
      }
      ScreenSnapshot s;
      ConSnapshot(t.m.console, s);
      screens[batched].assign(reinterpret_cast<const char*>(s.cells[0]),
                              sizeof(Cell) * s.columns() * s.rows());
      screens[batched] += std::to_string(s.column) + "," + std::to_string(s.row) + "," +
                          std::to_string(t.clock.NowUnits()) + "|" + scrolled.rows;
      t.m.console.scroll_sink = nullptr;
    }
    EXPECT_TRUE(screens[0] == screens[1]) << "round " << round;
  }
}

}  // namespace
}  // namespace ansiscope::testing
