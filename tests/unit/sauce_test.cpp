// The SAUCE record: finding it at the end of the file, its comment block, --info's errors.
#include "render/formats/sauce.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "process.h"
#include "sauce_bytes.h"

namespace ansiscope::testing {
namespace {

// The comment count is written as given and no comment block comes with it, so a case can count
// lines that its file does not hold. Fields not named here keep the defaults of SauceFields.
std::string Record(uint8_t comment_lines, const std::string& version = "00") {
  return SauceBytes({.version = version, .title = "Title", .comment_lines = comment_lines});
}

TEST(Sauce, FoundOnlyAsTheFilesLast128Bytes) {
  // One whole block: the five letters of COMNT and one line of 64 bytes, 69 in all. A count of 2
  // needs 5 + 2 * 64 = 133 bytes before the record, so this block under Record(2) is too short:
  // the record is still found, with no comments.
  const std::string comment = "COMNT" + std::string(64, 'c');
  struct Case {
    const char* name;
    std::string tail;
    bool found;
    size_t comments;
  } cases[] = {
      {"record at the end", "art\x1a" + Record(0), true, 0},
      {"record and one comment line", "art\x1a" + comment + Record(1), true, 1},
      {"comment count without its block", "art\x1a" + Record(2), true, 0},
      {"block shorter than the count", comment + Record(2), true, 0},
      {"other version", "art\x1a" + Record(0, "01"), false, 0},
      {"record followed by a byte", "art\x1a" + Record(0) + "x", false, 0},
      {"shorter than a record", "SAUCE00", false, 0},
  };
  // With a byte after the record, the file's last 128 bytes start at the "A" of SAUCE, so the mark
  // does not match.
  for (const Case& c : cases) {
    SauceRecord record;
    EXPECT_EQ(ParseSauce(c.tail, &record), c.found) << c.name;
    // The rows that expect no record check only the return value; their comment count of 0 is
    // never compared.
    if (c.found) {
      EXPECT_EQ(record.title, "Title") << c.name;
      EXPECT_EQ(record.comments.size(), c.comments) << c.name;
    }
  }
}

TEST(Sauce, InfoReadsAPipeThrough) {
  // 200 KB of art before the record: more than the end that a seekable file is read from.
  const std::string path = TempDir() + "/piped.ans";
  WriteFile(path, std::string(200000, 'x') + "\x1a" + "COMNT" + std::string(64, 'c') + Record(1));
  // Going through cat makes /dev/stdin a pipe, which cannot seek to its end. Standard error is
  // joined to the output so that a failure's message shows up in the expectations below.
  const std::string command =
      "cat '" + path + "' | '" + ANSISCOPE_BINARY + "' --info /dev/stdin 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buffer[4096];
  // Reads to the end before pclose, so that the child never blocks on a full pipe or writes to a
  // closed one.
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  // The shell reports the status of the pipeline's last command, so 0 here speaks for the --info
  // run and not for cat.
  EXPECT_EQ(pclose(pipe), 0) << out;
  EXPECT_NE(out.find("title: Title\n"), std::string::npos) << out;
  EXPECT_NE(out.find("comment: " + std::string(64, 'c')), std::string::npos) << out;
}

// 74 and 64 are EX_IOERR and EX_USAGE of sysexits.h: a named file that cannot be read, against no
// file named at all.
TEST(Sauce, InfoOnAFileThatCannotBeReadIsOneLineAndExit74) {
  ProcessResult run = RunAnsiscope({"--info", TempDir() + "/missing.ans"});
  EXPECT_EQ(run.exit_code, 74);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("missing.ans"), std::string::npos) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;

  run = RunAnsiscope({"--info"});
  EXPECT_EQ(run.exit_code, 64);
}

// A record with the fields set.
std::string FullRecord(const std::string& title, const std::string& date, uint32_t file_size,
                       uint8_t flags, uint8_t comment_lines = 0) {
  // Size, date and comment count go in unchecked, so a case can make them disagree with its file.
  // Flags of 5 are 101 in binary: bit 0 is iCE colour, and the 10 in bits 1 and 2 is the 9-pixel
  // spacing.
  return SauceBytes({.title = title,
                     .author = "an author",
                     .group = "a group",
                     .date = date,
                     .file_size = file_size,
                     .comment_lines = comment_lines,
                     .flags = flags,
                     .font = "IBM VGA"});
}

bool HasRawControl(const std::string& text) {
  // Unsigned, since bytes from 80h up would be negative as signed chars and count as controls; the
  // arrows and bullets expected in the reports are UTF-8 made of such bytes. Tab and carriage
  // return do count, only the line feed is let through.
  for (unsigned char c : text) {
    if ((c < 0x20 && c != '\n') || c == 0x7F) return true;
  }
  return false;
}

// --info says what the record holds, what is wrong with it and what will be done with it;
// no byte of the record reaches the terminal raw, in text or in JSON.
TEST(Sauce, InfoOnGoodTruncatedMismatchedAndHostileRecords) {
  const std::string dir = TempDir();
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> text;  // lines the text report holds
    std::vector<std::string> json;  // pieces the JSON report holds
  } cases[] = {
      {"good, iCE and 9-dot spacing",
       "art\x1a" + FullRecord("Harbour", "19960412", 3, 0x05),
       {"title: Harbour", "date: 1996-04-12", "ice colour: yes", "letter spacing: 9 pixels",
        "font name: IBM VGA", "colours: iCE colours (SAUCE)",
        "cell width: 9 dots in the window, 9 in pictures (SAUCE)",
        "aspect: 4:3 in the window, square pictures (default)"},
       {"\"title\":\"Harbour\"", "\"ice\":true", "\"picture_cell_width\":9", "\"problems\":[]",
        "\"version\":\"00\"", "\"tinfo3\":0", "\"tinfo4\":0"}},
      {"no record", "just art\r\n", {"no SAUCE record", "newline: dos"}, {"\"sauce\":null"}},
      {"cut short",
       "art\x1a" + FullRecord("Cut", "19960412", 3, 0).substr(0, 60),
       {"no SAUCE record", "problem: the record is cut short: 60 of its 128 bytes"},
       {"\"sauce\":null", "cut short"}},
      {"size and date that do not match",
       "art\x1a" + FullRecord("Sizes", "1996x412", 999, 0),
       {"date: 1996x412 (not a date)", "problem: the date is no date",
        "problem: it gives the file size as 999; the file has 3 bytes before it"},
       {"\"date_valid\":false", "999"}},
      {"comments counted but missing",
       "art\x1a" + FullRecord("Comments", "19960412", 3, 0, 2),
       {"problem: the comment lines it counts are missing"},
       {"comment lines it counts are missing"}},
      {"escape sequences in the title",
       "art\x1a" + FullRecord("\x1b]0;owned\x07\x1b[2J\x9b", "19960412", 3, 0),
       {"title: ←]0;owned•←[2J¢"},
       {"\"title\":\"←]0;owned•←[2J¢\""}},
      {"line feeds and no carriage return",
       "one\ntwo\n",
       {"newline: unix (line feeds and no carriage return)"},
       {"\"newline\":\"unix\""}},
  };
  // Each file is reported twice, as text and as JSON. Damaged or missing records still expect exit
  // code 0: they are findings of the report, not failures of the run.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir + "/art.ans";
    WriteFile(path, c.bytes);
    ProcessResult text = RunAnsiscope({"--info", path});
    EXPECT_EQ(text.exit_code, 0) << text.err;
    for (const std::string& line : c.text) {
      // The added line feed ties the text to the end of a line, so "date: 1996-04-12" with a
      // remark after it would not match. What stands before it on the line is left open.
      EXPECT_NE(text.out.find(line + "\n"), std::string::npos) << line << " in\n" << text.out;
    }
    EXPECT_FALSE(HasRawControl(text.out)) << text.out;
    ProcessResult json = RunAnsiscope({"--info=json", path});
    EXPECT_EQ(json.exit_code, 0) << json.err;
    // Exactly one line feed: the whole JSON report is a single line, which is why its pieces are
    // looked for without a line end.
    EXPECT_EQ(std::count(json.out.begin(), json.out.end(), '\n'), 1) << json.out;
    EXPECT_EQ(json.out.front(), '{');
    for (const std::string& piece : c.json) {
      EXPECT_NE(json.out.find(piece), std::string::npos) << piece << " in\n" << json.out;
    }
    EXPECT_FALSE(HasRawControl(json.out)) << json.out;
  }
}

}  // namespace
}  // namespace ansiscope::testing
