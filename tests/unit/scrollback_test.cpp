// The scrollback shared with a display thread and the bounded queue of rows for the
// terminal, fed by a real console on one thread and read on another: every row arrives
// once and in order, the screen and the count of rows above it always agree, and a full
// queue holds the program back without keeping the display from its snapshots.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "host/time/shared_scrollback.h"
#include "pc/console.h"

namespace ansiscope::testing {
namespace {

// The number a row written by WriteNumberedRows carries ("row 123"), -1 when none.
int RowNumber(const Cell* row) {
  char text[16] = {};
  for (int c = 0; c < 15; ++c) text[c] = static_cast<char>(row[c].ch);
  int n = -1;
  return std::sscanf(text, "row %d", &n) == 1 ? n : -1;
}

// Lines "row 0" to "row count-1", each in an attribute of its own, from the screen's top:
// row n scrolls off as the (n + 1)th once the screen is full.
void WriteNumberedRows(Console& con, int count) {
  for (int i = 0; i < count; ++i) {
    ConSetForeground(con, static_cast<uint8_t>(1 + i % 15));
    ConWriteText(con, "row " + std::to_string(i) + "\r\n");
  }
}

struct SharedConsole {
  Console con;
  SharedConsole() {
    ConStartup(con);
    con.shared = true;
  }
};

TEST(SharedScrollback, KeepsTheNewestRowsAndFeedsTheNextSink) {
  SharedScrollback shared(3);
  Scrollback next;
  shared.Reset(&next);
  for (int i = 0; i < 5; ++i) {
    Cell row[kDefaultColumns];
    row[0].ch = static_cast<uint8_t>('a' + i);
    shared.OnRowScrolledOff(row, kDefaultColumns);
  }
  EXPECT_EQ(shared.total(), 5u);
  EXPECT_EQ(shared.first(), 2u);
  Cell rows[3][kDefaultColumns];
  EXPECT_FALSE(shared.CopyRows(1, 2, rows[0], kDefaultColumns));  // row 1 is gone
  EXPECT_FALSE(shared.CopyRows(3, 3, rows[0], kDefaultColumns));  // row 5 is not there yet
  ASSERT_TRUE(shared.CopyRows(2, 3, rows[0], kDefaultColumns));
  EXPECT_EQ(rows[0][0].ch, 'c');
  EXPECT_EQ(rows[2][0].ch, 'e');
  // Copied at another width: cut, or padded with blanks.
  Cell narrow[2][40];
  ASSERT_TRUE(shared.CopyRows(3, 2, narrow[0], 40));
  EXPECT_EQ(narrow[1][0].ch, 'e');
  EXPECT_EQ(next.size(), 5u);  // the canvas picture's sink still gets every row
  shared.Reset(nullptr);
  EXPECT_EQ(shared.total(), 0u);
  EXPECT_EQ(shared.first(), 0u);
}

// While the console scrolls on its thread, every snapshot's top row is the row the count
// says, and the kept rows just above it are the ones that left before it: with the rows
// under a lock of their own, and under the console's alone.
TEST(SharedScrollback, SnapshotsAgreeWithTheRowsAboveThem) {
  for (const bool under_console_lock : {false, true}) {
    SCOPED_TRACE(under_console_lock ? "the console's lock" : "a lock of its own");
    SharedConsole shared;
    SharedScrollback scrollback(200);
    scrollback.Reset(nullptr, under_console_lock ? &shared.con.mutex : nullptr);
    shared.con.scroll_sink = &scrollback;
    constexpr int kLines = 3000;
    std::atomic<bool> done{false};
    std::thread program([&] {
      WriteNumberedRows(shared.con, kLines);
      done = true;
    });
    ScreenAndScrolled shot;
    int checks = 0;
    while (!done || checks == 0) {
      scrollback.Snapshot(shared.con, shot);
      if (shot.scrolled == 0) continue;
      ++checks;
      ASSERT_EQ(shot.first, shot.scrolled > 200 ? shot.scrolled - 200 : 0);
      const int top = RowNumber(shot.screen.cells[0]);
      // The top row is the next one to leave (or, at the very end, the screen's own).
      ASSERT_EQ(top, static_cast<int>(shot.scrolled)) << "after " << shot.scrolled << " rows";
      Cell above[kDefaultColumns];
      if (scrollback.CopyRows(shot.scrolled - 1, 1, above, kDefaultColumns)) {
        ASSERT_EQ(RowNumber(above), static_cast<int>(shot.scrolled) - 1);
        ASSERT_EQ(above[0].attr, 1 + (shot.scrolled - 1) % 15);
      }
    }
    program.join();
    EXPECT_EQ(scrollback.total(), static_cast<uint64_t>(kLines - kDefaultRows + 1));
    EXPECT_GT(checks, 0);
  }
}

// A queue of 8 rows between a console writing 2000 lines and a display thread that takes
// them a few at a time with its snapshots: no row lost, none twice, all in order, and the
// snapshots' counts match their screens even while the program waits for room.
TEST(ScrollQueue, HoldsTheProgramBackAndLosesNoRow) {
  SharedConsole shared;
  ScrollQueue queue(8);
  Scrollback next;
  queue.Reset(&shared.con.mutex, &next);
  shared.con.scroll_sink = &queue;
  constexpr int kLines = 2000;
  const uint64_t want = kLines - kDefaultRows + 1;
  std::thread program([&] { WriteNumberedRows(shared.con, kLines); });
  std::vector<Cell> rows;
  ScreenAndScrolled shot;
  uint64_t taken = 0;
  while (taken < want) {
    queue.Snapshot(shared.con, shot);
    ASSERT_EQ(shot.first, taken);          // the rows not yet taken wait in the queue
    ASSERT_LE(shot.scrolled - taken, 8u);  // the bound holds
    if (shot.scrolled > 0) {
      // The top row at the snapshot is the one after the last row queued.
      ASSERT_EQ(RowNumber(shot.screen.cells[0]), static_cast<int>(shot.scrolled));
    }
    taken += queue.Take(shot.scrolled, &rows);
  }
  program.join();
  ASSERT_EQ(queue.columns(), kDefaultColumns);
  ASSERT_EQ(rows.size(), want * kDefaultColumns);
  for (size_t i = 0; i < want; ++i) {
    const Cell* row = rows.data() + i * kDefaultColumns;
    ASSERT_EQ(RowNumber(row), static_cast<int>(i)) << "row " << i;
    ASSERT_EQ(row[0].attr, 1 + i % 15) << "row " << i;
  }
  EXPECT_EQ(next.size(), want);
  EXPECT_EQ(queue.pushed(), want);
}

// Once the display has stopped, a program waiting for room goes on, and later rows are
// dropped rather than waited for.
TEST(ScrollQueue, ClosingLetsAWaitingProgramGoOn) {
  SharedConsole shared;
  ScrollQueue queue(2);
  queue.Reset(&shared.con.mutex, nullptr);
  shared.con.scroll_sink = &queue;
  std::atomic<bool> done{false};
  std::thread program([&] {
    WriteNumberedRows(shared.con, 60);
    done = true;
  });
  // The program fills the queue and waits; the console's lock is free meanwhile.
  ScreenAndScrolled shot;
  for (int i = 0; i < 2000 && queue.pushed() < 2; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  queue.Snapshot(shared.con, shot);
  EXPECT_EQ(shot.scrolled, 2u);
  EXPECT_FALSE(done);
  queue.Close();
  program.join();
  EXPECT_TRUE(done);
  EXPECT_EQ(queue.pushed(), 2u);
  std::vector<Cell> rows;
  EXPECT_EQ(queue.Take(100, &rows), 2u);
  EXPECT_EQ(RowNumber(rows.data() + kDefaultColumns), 1);
}

}  // namespace
}  // namespace ansiscope::testing
