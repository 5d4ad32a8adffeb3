// The SAUCE record: finding it at the end of the file, its comment block, --info's errors.
#include "host/sauce.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "process.h"

namespace ansiscope::testing {
namespace {

std::string Record(uint8_t comment_lines, const std::string& version = "00") {
  std::string r = "SAUCE" + version;
  r += std::string("Title") + std::string(30, ' ');
  r.resize(128, '\0');
  r[104] = static_cast<char>(comment_lines);
  return r;
}

TEST(Sauce, FoundOnlyAsTheFilesLast128Bytes) {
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
  for (const Case& c : cases) {
    SauceRecord record;
    EXPECT_EQ(ParseSauce(c.tail, &record), c.found) << c.name;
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
  const std::string command =
      "cat '" + path + "' | '" + ANSISCOPE_BINARY + "' --info /dev/stdin 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  EXPECT_EQ(pclose(pipe), 0) << out;
  EXPECT_NE(out.find("title: Title\n"), std::string::npos) << out;
  EXPECT_NE(out.find("comment: " + std::string(64, 'c')), std::string::npos) << out;
}

TEST(Sauce, InfoOnAFileThatCannotBeReadIsOneLineAndExit74) {
  ProcessResult run = RunAnsiscope({"--info", TempDir() + "/missing.ans"});
  EXPECT_EQ(run.exit_code, 74);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("missing.ans"), std::string::npos) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;

  run = RunAnsiscope({"--info"});
  EXPECT_EQ(run.exit_code, 64);
}

}  // namespace
}  // namespace ansiscope::testing
