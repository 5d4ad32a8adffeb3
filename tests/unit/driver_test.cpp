// The driver's failure table through the file layer's seam, the first argument, and the
// runtime's shut-down path with its report line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"

namespace ansiscope::testing {
namespace {

// Leading separators are skipped, and the word then runs to the next separator or to 255
// characters. Quotes are ordinary characters, so a quoted name breaks at its first space.
TEST(FirstArgument, SplitsAtCodesUpTo32WithoutQuoting) {
  struct Case {
    std::string line, want;
  } cases[] = {
      {"", ""},
      {"   ", ""},
      {"a.ans", "a.ans"},
      {"a.ans b.ans", "a.ans"},
      {"  \t a.ans", "a.ans"},
      {"a.ans\tb.ans", "a.ans"},
      {"a.ans\x01rest", "a.ans"},
      {"\"my file\".ans", "\"my"},
      {"a\x7f\xe9.ans", "a\x7f\xe9.ans"},  // codes above 32 belong to the word
      {std::string(300, 'n'), std::string(255, 'n')},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FirstArgument(c.line).View(), c.want) << ::testing::PrintToString(c.line);
  }
}

// The files are set up first and Run then builds the machine on them. Members are destroyed in
// reverse order, so fs must stay declared before t, which holds a pointer to it.
struct DriverRun {
  FakeFiles fs;
  std::unique_ptr<TestMachine> t;
  int exit_code = -1;
  void Run(const std::string& command_line) {
    t = std::make_unique<TestMachine>(Adapter::kVga, &fs);
    exit_code = t->Run(command_line);
  }
};

TEST(Driver, FailuresBeforeTheFileIsShownReportFileNotFound) {
  struct Case {
    const char* what;
    std::string command_line;
    FakeFiles::File file;
  } cases[] = {
      {"no argument", "", {}},
      {"missing file", "other.ans", {}},
      {"open refused", "f.ans", {.data = "x", .open_errno = EACCES}},
      {"close fails", "f.ans", {.data = "x", .close_errno = EIO}},
  };
  for (const Case& c : cases) {
    DriverRun run;
    // The case's file is stored as f.ans in each run; the missing-file case fails because its
    // command line names other.ans.
    run.fs.files["f.ans"] = c.file;
    run.Run(c.command_line);
    // These failures count as a normal end: exit code 0, a message on the screen and nothing in
    // the runtime's report.
    EXPECT_EQ(run.exit_code, 0) << c.what;
    EXPECT_EQ(run.t->Row(1), "File Not Found.") << c.what;
    EXPECT_EQ(ConColumn(run.t->m.console), 1) << c.what;
    EXPECT_EQ(ConRow(run.t->m.console), 2) << c.what;
    EXPECT_EQ(run.t->report, "") << c.what;
  }
}

TEST(Driver, FileNotFoundIsWrittenAtTheCursorInTheCurrentColours) {
  TestMachine t;
  t.Feed("abc\x1b[44m");
  // ShowFile is called directly, without a whole program run, so that the text and colour fed
  // before it are still in effect.
  ShowFile(t.m, FirstArgument("/nonexistent/x.ans"));
  EXPECT_EQ(t.Row(1), "abcFile Not Found.");  // not cleared
  // Column 4 is the first cell after "abc". The high digit of 0x17 is the background and the low
  // digit the unchanged foreground 7.
  EXPECT_EQ(t.Attr(4, 1), 0x17);              // ANSI 44 is the PC's background 1
  EXPECT_EQ(ConRow(t.m.console), 2);
}

// Once the existence test has passed, a failure is no longer File Not Found: its DOS code becomes
// the exit code and appears in the report, with 0110 as the place of a failed open and 0128 of a
// failed read.
TEST(Driver, ErrorsWhileShowingEndWithTheReportLineAndTheCode) {
  struct Case {
    const char* what;
    FakeFiles::File file;
    int want_exit;
    std::string want_report;
    std::string want_row1;
  } cases[] = {
      {"open fails after the existence test",
       {.data = "Hello", .reopen_errno = EMFILE},
       4,
       "Runtime error 004 at 0000:0110.\r\n",
       ""},
      {"read error mid-file",
       {.data = "Hello, world", .error_at = 5, .chunk = 5},
       154,
       "Runtime error 154 at 0000:0128.\r\n",
       "Hello"},
      {"read error of another kind",
       {.data = std::string(300, 'z'), .error_at = 200, .read_errno = EINVAL, .chunk = 100},
       162,
       "Runtime error 162 at 0000:0128.\r\n",
       std::string(80, 'z')},
      {"read error at once",
       {.data = "x", .error_at = 0, .read_errno = EISDIR},
       5,
       "Runtime error 005 at 0000:0128.\r\n",
       ""},
  };
  // In the third case two reads of 100 characters succeed and the one at offset 200 fails. The 200
  // characters fill two and a half rows, so row 1 holds 80 of them.
  for (const Case& c : cases) {
    DriverRun run;
    run.fs.files["f.ans"] = c.file;
    run.Run("f.ans");
    EXPECT_EQ(run.exit_code, c.want_exit) << c.what;
    EXPECT_EQ(run.t->report, c.want_report) << c.what;
    EXPECT_EQ(run.t->Row(1), c.want_row1) << c.what;  // what was handled stays
  }
}

TEST(Driver, ShowsEveryByteUpToTheFirstCtrlZWithoutTranslation) {
  struct Case {
    // In "AB\rC\nD" the CR returns to column 1, where C replaces A. The LF goes down without
    // returning, so D lands in column 2 of row 2.
    std::string data;
    std::string row1, row2;
  } cases[] = {
      {"", "", ""},
      {"\x1a"
       "abc",
       "", ""},
      {"abc\x1a"
       "def",
       "abc", ""},
      {"AB\rC\nD", "CB", " D"},  // CR and LF reach the console as they are
      {"one\r\ntwo", "one", "two"},
  };
  for (const Case& c : cases) {
    // The size of the host's reads must not show: single bytes, 128 at a time and the whole file
    // at once give the same screen.
    for (size_t chunk : {size_t{1}, size_t{128}, SIZE_MAX}) {
      DriverRun run;
      run.fs.files["f.ans"] = {.data = c.data, .chunk = chunk};
      run.Run("f.ans");
      EXPECT_EQ(run.exit_code, 0);
      EXPECT_EQ(run.t->Row(1), c.row1) << ::testing::PrintToString(c.data) << " chunk " << chunk;
      EXPECT_EQ(run.t->Row(2), c.row2) << ::testing::PrintToString(c.data) << " chunk " << chunk;
    }
  }
}

TEST(Driver, NothingAfterCtrlZIsRead) {
  DriverRun run;
  std::string data = std::string(200, 'a') + "\x1a" + std::string(1 << 20, 'b');
  run.fs.files["f.ans"] = {.data = data, .chunk = 64};
  run.Run("f.ans");
  EXPECT_EQ(run.exit_code, 0);
  // Ctrl-Z is at offset 200. Reads of 64 bytes end at 64, 128, 192 and 256, so the fourth read
  // brings it in and no fifth may follow.
  EXPECT_LE(run.fs.bytes_given, 256u);
}

TEST(Driver, BreakWhileTheReadWaitsForInput) {
  // One Ctrl-C or two: the program ends at the read that waits; nothing else would take it
  // while no byte comes.
  for (int breaks : {1, 2}) {
    DriverRun run;
    // The first read gives "abc"; the next one, at offset 3, is interrupted before "def" can
    // arrive.
    run.fs.files["f.ans"] = {.data = "abcdef", .chunk = 3, .eintr_reads = 1, .eintr_at = 3};
    // The hook is set before Run has created the machine. It captures run by reference and looks
    // up run.t when the interruption happens, by which time the machine exists.
    run.fs.on_eintr = [&run, breaks] {
      for (int i = 0; i < breaks; ++i) ConRaiseBreak(run.t->m.console);
    };
    run.Run("f.ans");
    EXPECT_EQ(run.exit_code, 255) << breaks;
    EXPECT_EQ(run.t->Row(1), "abc^C") << breaks;
    EXPECT_EQ(run.t->report, "") << breaks;
  }
}

TEST(Driver, BreakRaisedOnAnotherThreadWakesABlockedRead) {
  // Real-time hosts run the program on its own thread: the signal may reach another one.
  int fds[2];
  // The write end stays open in this thread, so after "ab" the program's read blocks instead of
  // meeting the end of the file.
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], "ab", 2), 2);
  TestMachine t;
  t.m.console.shared = true;  // this thread watches the screen
  std::atomic<int> exit_code{-1};
  // The path under /proc/self/fd lets the program open the pipe by name like any other file.
  std::thread program([&] { exit_code = t.Run("/proc/self/fd/" + std::to_string(fds[0])); });
  ScreenSnapshot screen;
  // Waits up to a second for the b in the second cell of the top row, which shows that both bytes
  // have been handled.
  for (int i = 0; i < 100; ++i) {
    ConSnapshot(t.m.console, screen);
    if (screen.cells[0][1].ch == 'b') break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // blocked in the read by now
  ConRaiseBreak(t.m.console);
  ConRaiseBreak(t.m.console);
  // Allows up to five seconds for the program to end. The limit keeps a missed wake-up from
  // hanging the test, since closing the write end afterwards still lets join return.
  for (int i = 0; i < 500 && exit_code == -1; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  close(fds[1]);  // ends the read if the breaks did not
  program.join();
  close(fds[0]);
  EXPECT_EQ(exit_code, 255);
  // Read after the join, when the program no longer touches the screen. Two breaks leave a single
  // ^C.
  EXPECT_EQ(t.Row(1), "ab^C");
}

// The site's upper 16 bits are printed before the colon and the lower 16 after it, so 0x00020264
// becomes 0002:0264. Codes are padded to three digits.
TEST(Runtime, ReportLineFormat) {
  struct Case {
    int code;
    uint32_t site;
    const char* want;
  } cases[] = {
      {2, 0x0110, "Runtime error 002 at 0000:0110.\r\n"},
      {154, 0x013A, "Runtime error 154 at 0000:013A.\r\n"},
      {203, 0x00020264, "Runtime error 203 at 0002:0264.\r\n"},
      {5, 0xABCDEF01, "Runtime error 005 at ABCD:EF01.\r\n"},
  };
  for (const Case& c : cases) {
    char line[64];
    size_t n = FormatReportLine(c.code, c.site, line);
    // The string is built from the returned length, so the test does not depend on a terminating
    // zero.
    EXPECT_EQ(std::string(line, n), c.want);
  }
}

// The context of one exit handler. It borrows the runtime and the log, and keeps in previous the
// head that was registered before it.
struct ChainLog {
  Runtime* rt;
  std::vector<std::string>* log;
  ExitProc previous;
  const char* name;
};

void LoggingHandler(void* ctx) {
  auto* self = static_cast<ChainLog*>(ctx);
  // Taken off before it runs; it puts the previous head back itself.
  self->log->push_back(std::string(self->name) + (self->rt->exit_head ? " head set" : ""));
  // This step links the chain: with second's previous pointing to first, the runtime finds first
  // as the next handler. Without it, first would be skipped.
  self->rt->exit_head = self->previous;
}

TEST(Runtime, ExitChainRunsLastRegisteredFirstThenTheReport) {
  Runtime rt;
  std::vector<std::string> log;
  // Each write becomes its own log entry, so the expected log also requires the report line to
  // arrive in one piece and after both handlers.
  rt.write_stdout = [&](const char* bytes, size_t n) { log.emplace_back(bytes, n); };
  RuntimeInit(rt);
  ChainLog first{&rt, &log, rt.exit_head, "first"};
  rt.exit_head = {&LoggingHandler, &first};
  ChainLog second{&rt, &log, rt.exit_head, "second"};
  rt.exit_head = {&LoggingHandler, &second};
  int code = -1;
  try {
    // 258 is 0x102, and its low 8 bits are 2, which is both the exit code and the number in the
    // report.
    RunError(rt, 258, ErrorSite::kReadShownFile);  // the code keeps 8 bits
  } catch (const ProgramEnded& ended) {
    code = ended.exit_code;
  }
  EXPECT_EQ(code, 2);
  EXPECT_EQ(log,
            (std::vector<std::string>{"second", "first", "Runtime error 002 at 0000:013A.\r\n"}));
}

TEST(Runtime, HaltWritesNoReport) {
  Runtime rt;
  std::string out;
  rt.write_stdout = [&](const char* bytes, size_t n) { out.append(bytes, n); };
  RuntimeInit(rt);
  int code = -1;
  try {
    // Halt ends through the same exception as RunError and passes its code on, but no report line
    // follows.
    Halt(rt, 255);
  } catch (const ProgramEnded& ended) {
    code = ended.exit_code;
  }
  EXPECT_EQ(code, 255);
  EXPECT_EQ(out, "");
}

}  // namespace
}  // namespace ansiscope::testing
