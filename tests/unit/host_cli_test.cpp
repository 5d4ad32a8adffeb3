// The real binary headless: option errors, --help and --version, --keys, the driver's
// failure table end to end, piped input, Ctrl-C and the report line on standard output.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "host/keys/key_script.h"
#include "output/dump.h"
#include "process.h"
#include "test_support.h"

namespace ansiscope::testing {
namespace {

// Counts line feeds, so a single line that lacks its final line feed gives 0, and so does an empty
// text. That is how the tests tell one finished line (1) from a cut one.
size_t Lines(const std::string& text) {
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST(HostCli, BadOptionsExit64WithOneLineNamingThem) {
  struct Case {
    std::vector<std::string> args;
    // The option's name as standard error must contain it. It is looked for as a substring, so the
    // rest of the wording is left open.
    std::string named;
  } cases[] = {
      {{"--bogus", "x.ans"}, "--bogus"},
      {{"--display=tv", "x.ans"}, "--display"},
      {{"--adapter", "cga", "x.ans"}, "--adapter"},
      {{"--audio=loud", "x.ans"}, "--audio"},
      {{"x.ans", "--adapter"}, "--adapter"},  // needs a value
      {{"--dump=", "x.ans"}, "--dump"},
      {{"--png=%x.png", "x.ans"}, "--png"},  // an escape the patterns do not have
      {{"-x", "x.ans"}, "-x"},
      {{"--gif", "--display=window", "x.ans"}, "--gif"},  // a conflict: 64, not 74
      {{"--help=yes"}, "--help"},
      {{"--keys=esc", "x.ans"}, "--keys"},
      {{"--keys=esc@1,", "x.ans"}, "--keys"},
      {{"--keys=#256@1", "x.ans"}, "--keys"},
      {{"--baud=12", "x.ans"}, "--baud"},
      {{"--png-level=0", "x.ans"}, "--png-level"},
      {{"--png-level=10", "x.ans"}, "--png-level"},
      {{"--png-level=6x", "x.ans"}, "--png-level"},
  };
  for (const Case& c : cases) {
    ProcessResult run = RunAnsiscope(c.args);
    std::string what = ::testing::PrintToString(c.args);
    EXPECT_EQ(run.exit_code, 64) << what;
    EXPECT_EQ(Lines(run.err), 1u) << what << ": " << run.err;
    EXPECT_EQ(run.err.back(), '\n') << what;
    EXPECT_NE(run.err.find(c.named), std::string::npos) << what << ": " << run.err;
    EXPECT_EQ(run.out, "") << what;
  }
}

TEST(HostCli, HelpAndVersionPrintToStandardOutput) {
  ProcessResult help = RunAnsiscope({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  // A search with rfind from position 0 can match at the very start or nowhere, which makes it a
  // prefix test.
  EXPECT_EQ(help.out.rfind("Usage: ansiscope ", 0), 0u) << help.out;
  EXPECT_EQ(help.err, "");
  ProcessResult version = RunAnsiscope({"--version"});
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.out.rfind("ansiscope ", 0), 0u);
  EXPECT_EQ(Lines(version.out), 1u);
  EXPECT_EQ(version.err, "");
}

TEST(KeyScript, ParsesKeysAndTicksInListOrder) {
  std::vector<ScriptedKey> keys;
  std::string error;
  // The list is deliberately out of tick order, because the result must keep the order written. A
  // "#" followed by digits is a character code (#65 gives 0x0041), while a bare "#" is the
  // character itself. The named keys carry the PC scan code in the high byte and the character in
  // the low one: esc is 0x011B, scan code 1 and character 27.
  ASSERT_TRUE(ParseKeyScript("esc@3,a@0,#0@3,space@2,enter@2,break@7,#65@1,~@9,#@4", &keys, &error))
      << error;
  struct Want {
    uint64_t tick;
    bool is_break;
    uint16_t word;
  } want[] = {{3, false, 0x011B}, {0, false, 'a'},    {3, false, 0},
              {2, false, 0x3920}, {2, false, 0x1C0D}, {7, true, 0},
              {1, false, 0x0041}, {9, false, '~'},    {4, false, '#'}};
  ASSERT_EQ(keys.size(), std::size(want));
  for (size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(keys[i].tick, want[i].tick) << i;
    EXPECT_EQ(keys[i].is_break, want[i].is_break) << i;
    // A break carries no key, so its word is not compared; the 0 in the table is filler.
    if (!want[i].is_break) {
      EXPECT_EQ(keys[i].word, want[i].word) << i;
    }
  }
}

TEST(KeyScript, RejectsMalformedLists) {
  // Near misses of the valid form: a missing key or tick, an empty item between or after commas,
  // trailing letters, and numbers just past a power of two (256 as a character, 4294967296 as a
  // tick). Names are case sensitive, and a blank has to be written as "space".
  for (const char* text :
       {"", "esc", "esc@", "@5", "xx@1", "#256@1", "#x@1", "#-1@1", "esc@-1", "esc@1x", ",", "a@1,",
        "a@1,,b@2", " @1", "@@1", "ESC@1", "a@4294967296", "\x80@1"}) {
    std::vector<ScriptedKey> keys;
    std::string error;
    EXPECT_FALSE(ParseKeyScript(text, &keys, &error)) << ::testing::PrintToString(text);
    EXPECT_FALSE(error.empty()) << text;
  }
}

TEST(VirtualClockKeys, KeysOfATickComeAfterItsHandler) {
  TestMachine t;
  std::vector<ScriptedKey> keys;
  std::string error;
  ASSERT_TRUE(ParseKeyScript("a@0,b@2,c@2,break@3", &keys, &error));
  t.clock.SetKeys(keys);
  // Types the keys of the current tick without letting time pass. Tick 0 has no tick delivery of
  // its own to bring its keys, so this call has to come before the first read.
  t.clock.TypeKeysDue();  // tick 0: typed ahead
  EXPECT_EQ(ConReadKey(t.m.console), 'a');
  EXPECT_FALSE(ConKeyWaiting(t.m.console));
  t.clock.IdleUntilTick();  // tick 1
  EXPECT_FALSE(ConKeyWaiting(t.m.console));
  t.clock.IdleUntilTick();  // tick 2
  EXPECT_EQ(ConReadKey(t.m.console), 'b');
  EXPECT_EQ(ConReadKey(t.m.console), 'c');
  // A read with an empty buffer lets time run to the next scripted key: the break.
  try {
    // The buffer is empty at tick 2, so this read delivers tick 3 itself. The break then leaves
    // the call as a ProgramEnded exception, and the next line is reached just when that fails.
    ConReadKey(t.m.console);
    ADD_FAILURE() << "the break did not end the program";
  } catch (const ProgramEnded& ended) {
    EXPECT_EQ(ended.exit_code, 255);
  }
  // Two ticks from the explicit idle calls and one from the blocked read. Reading keys that were
  // already waiting cost no time.
  EXPECT_EQ(t.clock.TicksDelivered(), 3u);
}

TEST(DumpFormat, HeaderGlyphsAndAttributes) {
  ScreenSnapshot screen;
  // Cells are indexed row first, then column, and hold the character and its attribute. Codes 0 to
  // 31 must come out as their code page 437 glyphs, not as control bytes.
  for (int c = 0; c < 32; ++c) screen.cells[0][c] = {static_cast<uint8_t>(c), 0x07};
  const uint8_t samples[] = {0x7F, 0xFF, 0x80, 0xB0, 0xDB, 0xE1, 0xFE, 'A'};
  for (size_t i = 0; i < std::size(samples); ++i) screen.cells[1][i] = {samples[i], 0x8F};
  screen.cells[24][79] = {'z', 0xF1};
  screen.column = 80;
  screen.row = 25;
  screen.attr = 0x9E;
  DisplayInfo display;
  display.graphics = true;
  display.height = 350;
  std::string dump = FormatDump(screen, display);
  std::vector<std::string> lines;
  // Splits the dump at its line feeds. A last line without one makes find return npos, and the
  // assertion leaves the test before that value is used as a length.
  for (size_t start = 0; start < dump.size();) {
    size_t end = dump.find('\n', start);
    ASSERT_NE(end, std::string::npos) << "every line ends in a line feed";
    lines.push_back(dump.substr(start, end - start));
    start = end + 1;
  }
  // 5 header lines, 25 rows of glyphs and 25 rows of attributes. Glyph row r is therefore lines[5
  // + r] and its attributes are lines[30 + r], so the bottom row, 24, is found at 29 and 54.
  ASSERT_EQ(lines.size(), 55u);
  EXPECT_EQ(lines[0], "ansiscope-dump 1");
  EXPECT_EQ(lines[1], "display graphics 640x350");
  EXPECT_EQ(lines[2], "cursor 80 25");
  EXPECT_EQ(lines[3], "attribute 9E");
  EXPECT_EQ(lines[4], "size 80 25");
  EXPECT_EQ(lines[5], " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼" + std::string(48, ' '));
  // Code 0xFF becomes a no-break space, distinct from the plain blanks that pad the row to 80
  // columns.
  EXPECT_EQ(lines[6], "⌂\u00a0Ç░█ß■A" + std::string(72, ' '));
  EXPECT_EQ(lines[29], std::string(79, ' ') + "z");
  std::string plain_attrs;
  for (int i = 0; i < 80; ++i) plain_attrs += "07";
  EXPECT_EQ(lines[30], plain_attrs);
  // Two hex digits a cell: the eight sample cells take 16 digits, and the next two show that the
  // ninth cell is back to the default 07.
  EXPECT_EQ(lines[31].substr(0, 18), "8F8F8F8F8F8F8F8F07");
  // Digit 156 is where the 79th cell starts (78 * 2), so this covers the last two cells of the
  // screen.
  EXPECT_EQ(lines[54].substr(156), "07F1");
  // The first line takes 17 bytes with its line feed, so the display line starts at offset 17. A
  // default DisplayInfo is text mode, which prints no size.
  EXPECT_EQ(FormatDump(screen, DisplayInfo{}).substr(17, 13), "display text\n");
}

TEST(ScreenText, TrailingBlanksAndRowsLeftOut) {
  ScreenSnapshot screen;
  screen.cells[0][0] = {'a', 0x07};
  screen.cells[2][3] = {0xDB, 0x1C};  // bright red on blue
  screen.cells[2][4] = {' ', 0x40};   // a blank with a background shows only in colour
  // The empty row 1 stays as a blank line because row 2 has content, while the rows below row 2
  // are dropped. The cell with attribute 0x40 is lost as well, since without colour it is a
  // trailing blank.
  EXPECT_EQ(FormatScreenText(screen, false), "a\n\n   █\n");
  // PC attributes and terminal colours number red and blue the other way round: 0x1C is bright red
  // (91) on blue (44), and background 4 of 0x40 is red (41). Cells of equal attribute share one
  // sequence, each row with content ends in a reset, and the empty row gets no codes.
  EXPECT_EQ(FormatScreenText(screen, true),
            "\x1b[0;37;40ma\x1b[0m\n\n\x1b[0;37;40m   \x1b[0;91;44m█\x1b[0;30;41m \x1b[0m\n");
}

class HostFiles : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = TempDir(); }
  // Writes the data under the fixture's folder and returns the full path, ready to be passed as an
  // argument.
  std::string Make(const std::string& name, const std::string& data) {
    std::string path = dir_ + "/" + name;
    WriteFile(path, data);
    return path;
  }
  std::string dir_;
};

// The final screen printed to standard output when no output option is given; a file
// that cannot be opened gets the program's own message and the host's line naming it.
TEST_F(HostFiles, FailureTableEndToEnd) {
  const std::string shown = Make("shown.ans", "shown\x1b[1;31m!");
  const std::string empty = Make("empty.ans", "");
  const std::string readonly = Make("readonly.ans", "read-only");
  const std::string spaced = Make("my art file.ans", "spaced");
  chmod(readonly.c_str(), 0444);
  mkdir((dir_ + "/empty").c_str(), 0755);
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string out;
    std::string err;
  } cases[] = {
      {"missing file",
       {dir_ + "/missing.ans"},
       "File Not Found.\n",
       "ansiscope: " + dir_ + "/missing.ans: No such file or directory\n"},
      {"an empty folder: no art files in it",
       {dir_ + "/empty"},
       "",
       "ansiscope: 0 files: 0 shown\n"},
      {"empty name after --",
       {"--", ""},
       "File Not Found.\n",
       "ansiscope: : No such file or directory\n"},
      {"empty file", {empty}, "", ""},
      {"the file", {shown}, "shown!\n", ""},
      {"a read-only file", {readonly}, "read-only\n", ""},
      {"a name with spaces is one name", {spaced}, "spaced\n", ""},
      {"an option after the file", {shown, "--adapter=ega"}, "shown!\n", ""},
      {"a word after -- is a file",
       {"--", dir_ + "/--adapter=ega"},
       "File Not Found.\n",
       "ansiscope: " + dir_ + "/--adapter=ega: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--display=none"};
    // The display option goes in front of the case's own words, because after a "--" it would be
    // taken for a file name.
    args.insert(args.end(), c.args.begin(), c.args.end());
    ProcessResult run = RunAnsiscope(args);
    // A file that cannot be found still ends with exit code 0; the difference shows in the two
    // output texts.
    EXPECT_EQ(run.exit_code, 0) << c.what << ": " << run.err;
    EXPECT_EQ(run.out, c.out) << c.what;
    EXPECT_EQ(run.err, c.err) << c.what;
  }
}

TEST_F(HostFiles, UnreadableFileIsNotFound) {
  const std::string path = Make("locked.ans", "secret");
  chmod(path.c_str(), 0);
  int fd = open(path.c_str(), O_RDONLY);
  if (fd >= 0) {
    close(fd);
    GTEST_SKIP() << "running with the right to read any file (root): mode 000 does not lock";
  }
  ProcessResult run = RunAnsiscope({"--display=none", path});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, "File Not Found.\n");
}

TEST_F(HostFiles, DumpOfTheScreenAfterCtrlZ) {
  // The literal is split because a hex escape takes in every hex digit that follows, and "c" and
  // "d" are such digits.
  const std::string path = Make("z.ans",
                                "\x1b[2;3Hab\x1a"
                                "cd");
  ProcessResult run = RunAnsiscope({"--display=none", "--dump=" + dir_ + "/out.txt", path});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, "");  // an output option: nothing printed
  std::string dump = ReadFile(dir_ + "/out.txt");
  // The header gives the column before the row. The text starts at row 2, column 3, and "ab" moves
  // the cursor to column 5; had "cd" after the Ctrl-Z been shown, it would be column 7.
  EXPECT_EQ(dump.substr(0, 65),
            "ansiscope-dump 1\ndisplay text\ncursor 5 2\nattribute 07\nsize 80 25\n");
  EXPECT_EQ(Lines(dump), 55u);
}

TEST(HostPipe, DevStdinShowsPipedInput) {
  std::string input = "piped\r\n";
  for (int i = 0; i < 2000; ++i) input += "line " + std::to_string(i) + "\r\n";  // > 64 KiB
  input += "last";
  ProcessResult run = RunAnsiscopeWithInput({"--display=none", "/dev/stdin"}, input);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  // The screen has 25 rows, so the early lines have scrolled away and just the end can be looked
  // for.
  EXPECT_NE(run.out.find("line 1998\nline 1999\nlast\n"), std::string::npos) << run.out;
}

TEST(HostPipe, NamedPipeKeepsWhatTheWriterSent) {
  // The existence test opens and closes the file before the text open: a pipe must stay
  // open in between, or a writer's data would be lost and the second open would hang.
  const std::string fifo = TempDir() + "/art.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::thread writer([&fifo] {
    int fd = -1;
    // Gives up after about 5 seconds (500 tries of 10 ms), so that the join below cannot hang if
    // no reader ever comes.
    for (int i = 0; i < 500 && fd < 0; ++i) {
      fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);  // fails until a reader is there
      if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (fd < 0) return;
    // Clears O_NONBLOCK, which was needed just for the open, so that the write is an ordinary
    // blocking one.
    fcntl(fd, F_SETFL, 0);
    // Leaves the program time to get past its existence test, so the data arrives after the point
    // where a closed pipe would have lost its writer.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    (void)!write(fd, "from a fifo", 11);
    // Closing the write end is what gives the program its end of file.
    close(fd);
  });
  ProcessResult run = RunAnsiscope({"--display=none", fifo});
  writer.join();
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_EQ(run.out, "from a fifo\n");
}

// Waits until the process blocks waiting for input: in read(2) or poll(2) (x86-64 numbers).
bool WaitUntilReading(int pid) {
  for (int i = 0; i < 500; ++i) {
    std::string syscall = ReadFile("/proc/" + std::to_string(pid) + "/syscall");
    // The file starts with the number of the system call the process is blocked in. The blank in
    // the pattern keeps longer numbers, such as 72, from passing for 7.
    if (syscall.rfind("0 ", 0) == 0 || syscall.rfind("7 ", 0) == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(HostPipe, CtrlCWhileWaitingForInput) {
  // One SIGINT while the read waits for a pipe that stays open ends the program there.
  RunningAnsiscope run = StartAnsiscope({"--display=none", "/dev/stdin"});
  ASSERT_GT(run.pid, 0);
  ASSERT_EQ(write(run.stdin_fd, "ab", 2), 2);
  // "ab" was in the pipe before this wait began, so a process blocked on standard input has
  // already taken it. The signal then meets a waiting read, not one about to return data.
  if (!WaitUntilReading(run.pid)) {
    // The child would wait on its open input, so it is killed and collected before the test is
    // skipped.
    kill(run.pid, SIGKILL);
    WaitAnsiscope(run);
    GTEST_SKIP() << "cannot see the process wait for input (/proc/PID/syscall)";
  }
  kill(run.pid, SIGINT);
  ProcessResult result = WaitAnsiscope(run, /*timeout_ms=*/5000);  // input still open
  EXPECT_EQ(result.exit_code, 255);
  EXPECT_EQ(result.out, "ab^C\n");
}

TEST(HostPipe, BreakStillPendingAtTheEndIsTaken) {
  // A break during a pause is not taken by the pause; the file ends right after it: the
  // end takes it, not the exit code 0 of a file shown.
  const std::string dir = TempDir();
  // The pause lasts 1000 ms. At the PC's 18.2 ticks a second, the break at tick 5 falls about 275
  // ms into it.
  WriteFile(dir + "/pause.ans", "ab\x1b[1000P");
  ProcessResult run = RunAnsiscope({"--display=none", "--keys=break@5", dir + "/pause.ans"});
  EXPECT_EQ(run.exit_code, 255);
  EXPECT_EQ(run.out, "ab^C\n");
}

TEST(HostReport, ReadErrorWritesTheReportLineToStandardOutput) {
  // Reading a process's own memory from offset 0 fails with EIO.
  ProcessResult run = RunAnsiscope({"--display=none", "--dump=/dev/null", "/proc/self/mem"});
  if (run.exit_code == 0) GTEST_SKIP() << "no /proc/self/mem here: " << run.out;
  EXPECT_EQ(run.exit_code, 154);
  EXPECT_EQ(run.out, "Runtime error 154 at 0000:0128.\r\n");
  EXPECT_EQ(run.err, "");
}

}  // namespace
}  // namespace ansiscope::testing
