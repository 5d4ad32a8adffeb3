// Outputs that cannot be written: a device that is always full and a folder that cannot be
// made (a file stands in its way). Every output kind ends with the host error, exit 74 and one line
// naming the path, after the program has run.
#include <gtest/gtest.h>

#include <string>

#include "process.h"

namespace ansiscope::testing {
namespace {

int Lines(const std::string& text) {
  int n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

TEST(FaultsOutputs, FullDeviceAndUnmakeableFolderEndWithTheHostError) {
  const std::string dir = TempDir();
  const std::string shown = dir + "/in.ans";
  // Long enough that the trace and the WAV overflow any stream buffer before the end.
  std::string music = "\x1b[G\x1b[G100;100;50O";
  for (int i = 0; i < 20; ++i) music += "\x1b[MT255L64" + std::string(200, 'C') + "\x0e";
  WriteFile(shown, music);
  WriteFile(dir + "/a-file", "in the way");
  for (const char* kind : {"dump", "png", "wav", "trace", "gif"}) {
    for (const std::string& path : {std::string("/dev/full"), dir + "/a-file/dir/out"}) {
      ProcessResult run =
          RunAnsiscope({"--display=none", std::string("--") + kind + "=" + path, shown});
      EXPECT_EQ(run.exit_code, 74) << kind << " " << path << ": " << run.err;
      EXPECT_EQ(Lines(run.err), 1) << kind << " " << path << ": " << run.err;
      EXPECT_NE(run.err.find(path), std::string::npos) << kind << ": " << run.err;
    }
  }
}

}  // namespace
}  // namespace ansiscope::testing
