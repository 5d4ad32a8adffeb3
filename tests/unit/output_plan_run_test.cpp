// The plan end to end, each row run with --jobs=1 and --jobs=8 in a folder of its own:
// outputs that would destroy an input, a link, a file in /dev (in a private mount
// namespace, never the machine's own /dev) or a hard-linked file on a nearly full file
// system (a small tmpfs the row mounts in a namespace of its own). Each row checks the
// exit code, that every input keeps its bytes, where the bytes landed, and that no
// temporary file is left. Then a folder of 2,000 files with 40 colliding pairs gives the
// same outputs and messages for --jobs=1 and --jobs=15.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "process.h"
#include "zip_bytes.h"

namespace ansiscope::testing {
namespace {

namespace fs = std::filesystem;

// A note, so that --wav and --trace have something to hold.
const std::string kMusic = "\x1b[MT120L4C\x0e";

// compare clips the count to the length of text, so a file shorter than the prefix, even an empty
// one, gives false and doesn't throw.
bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// A file written, its folders made first.
void Put(const std::string& path, const std::string& data) {
  // Folders that are already there are no error, so a row can put several files in one folder. The
  // path needs a folder part; callers pass one under the row's folder.
  fs::create_directories(fs::path(path).parent_path());
  WriteFile(path, data);
}

// symlink_status looks at the link itself, so a link whose target is gone still counts, and a path
// that isn't there gives false.
bool IsLink(const std::string& path) {
  return fs::is_symlink(fs::symlink_status(path));
}

// One scenario. make builds the folder, the inputs are read, the command runs in that folder, and
// then the exit code, the inputs and landed are checked in that order. It all happens once for
// each jobs value, each time in a new folder, so make must not rely on an earlier run.
struct Row {
  const char* what;
  std::function<void(const std::string& dir)> make;
  // A shell snippet run in the row's folder, $A the binary and $J the jobs; "$ANS" stands
  // for "$A" --display=none --jobs=$J.
  std::string command;
  // Must not be 77: the test loop takes that code as a skipped row.
  int exit_code;
  // Paths relative to the row's folder, which must exist once make returns. A file the command is
  // meant to replace does not belong here.
  std::vector<std::string> inputs;  // files that keep their bytes
  // Checks of the row's own, made after the command; nullptr when the exit code and the inputs say
  // enough.
  std::function<void(const std::string& dir)> landed;
};

// Every temporary output file under dir.
std::vector<std::string> Temporaries(const std::string& dir) {
  std::vector<std::string> found;
  // The iterator doesn't descend into folder links, so what lies behind a link is looked at only
  // if it is also under dir by a real path.
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.path().filename().string().find(".tmp-") != std::string::npos) {
      found.push_back(entry.path());
    }
  }
  return found;
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  // Each search starts again from the beginning of the text, so a replacement that contained the
  // searched word would loop for ever. The one for "$ANS" holds only "$A" followed by a quote,
  // which does not match.
  for (size_t at; (at = text.find(from)) != std::string::npos;) text.replace(at, from.size(), to);
  return text;
}

const Row kRows[] = {
    {"an output that is another file shown",
     [](const std::string& d) {
       // %d/%n.txt turns d/x.ans into d/x.txt, which is itself one of the files shown.
       Put(d + "/d/x.ans", "x art");
       Put(d + "/d/x.txt", "x text");
     },
     "$ANS --dump=%d/%n.txt d",
     64,
     {"d/x.ans", "d/x.txt"},
     nullptr},
    {"an output that is another file shown, an art file",
     [](const std::string& d) {
       Put(d + "/d/a.ans", "a art");
       Put(d + "/d/a.asc", "a ascii art");
     },
     "$ANS --dump=%d/%n.asc d",
     64,
     {"d/a.ans", "d/a.asc"},
     nullptr},
    {"an output that is the pack shown",
     [](const std::string& d) {
       // The pack and its member share the stem p, so %n.zip comes out as p.zip, the file being
       // read.
       Put(d + "/p.zip", Zip({{"p.ans", "in a pack"}}));
     },
     "$ANS --dump=%n.zip p.zip",
     64,
     {"p.zip"},
     nullptr},
    {"a missing file over an existing output",
     [](const std::string& d) { Put(d + "/keep.png", "keep"); },
     "$ANS --png=keep.png MISTYPED.ANS",
     66,
     {"keep.png"},
     nullptr},
    {"two files on one output in a folder not there yet",
     [](const std::string& d) {
       // Both names give o/d/y.txt. As o does not exist yet, there is no file on disk by which the
       // two outputs could be seen to be the same.
       Put(d + "/d/y.ans", "first y");
       Put(d + "/d/y.asc", "second y");
     },
     "$ANS --dump=o/%d/%n.txt d",
     1,
     {"d/y.ans", "d/y.asc"},
     [](const std::string& d) {
       EXPECT_NE(ReadFile(d + "/o/d/y.txt").find("first y"), std::string::npos);
       EXPECT_NE(ReadFile(d + "/err.txt")
                     .find("d/y.asc: refused: --dump=o/d/y.txt is already "
                           "--dump of d/y.ans"),
                 std::string::npos);
     }},
    {"a planted link to a file outside",
     [](const std::string& d) {
       Put(d + "/dir/a.ans", "a");
       Put(d + "/victim", "victim");
       // A link's target is resolved from the link's own folder, so ../victim is the file beside
       // dir. The pattern makes dir/a.png from dir/a.ans and so meets the link.
       fs::create_symlink("../victim", d + "/dir/a.png");
     },
     "$ANS --png=%d/%n.png dir",
     64,
     {"dir/a.ans", "victim"},
     [](const std::string& d) { EXPECT_TRUE(IsLink(d + "/dir/a.png")); }},
    {"a planted link to a folder outside",
     [](const std::string& d) {
       Put(d + "/dir/a.ans", "a");
       fs::create_directories(d + "/outside");
       fs::create_directories(d + "/out");
       // Here the link is a folder in the middle of the path: out/%d becomes out/dir, which leads
       // to outside. No input lies there, so the row checks that outside stays empty.
       fs::create_symlink("../outside", d + "/out/dir");
     },
     "$ANS --png=out/%d/%n.png dir",
     64,
     {"dir/a.ans"},
     [](const std::string& d) { EXPECT_TRUE(fs::is_empty(d + "/outside")); }},
    {"the link the user wrote is written through",
     [](const std::string& d) {
       Put(d + "/a.ans", "a");
       Put(d + "/victim", "old");
       // The output path is spelled out with no pattern, so the link is followed. victim is left
       // out of the inputs because its bytes are meant to change.
       fs::create_symlink("victim", d + "/mine.png");
     },
     "$ANS --png=mine.png a.ans",
     0,
     {"a.ans"},
     [](const std::string& d) {
       EXPECT_TRUE(IsLink(d + "/mine.png"));
       EXPECT_TRUE(StartsWith(ReadFile(d + "/victim"), "\x89PNG"));
     }},
    {"standard output is the input",
     [](const std::string& d) { Put(d + "/t.ans", kMusic); },
     "$ANS --wav=- t.ans >> t.ans",
     64,
     {"t.ans"},
     nullptr},
    {"a folder holding x.ans and x.png",
     [](const std::string& d) {
       // x.png is an ordinary picture and not a file to be shown, so it may be replaced. Compare
       // the row with a pack named art.png, where the same pattern is refused.
       Put(d + "/f/x.ans", "x");
       Put(d + "/f/x.png", "an earlier picture");
     },
     "$ANS --png=%d/%n.png f",
     0,
     {"f/x.ans"},
     [](const std::string& d) { EXPECT_TRUE(StartsWith(ReadFile(d + "/f/x.png"), "\x89PNG")); }},
    {"two files of one name in two folders, by name",
     [](const std::string& d) {
       Put(d + "/d/a/x.ans", "from a");
       Put(d + "/d/b/x.ans", "from b");
     },
     "$ANS --dump=%n.txt d",
     1,
     {"d/a/x.ans", "d/b/x.ans"},
     [](const std::string& d) {
       // The pattern drops the folder, so both files want x.txt; the one from d/a comes first and
       // keeps it.
       EXPECT_NE(ReadFile(d + "/x.txt").find("from a"), std::string::npos);
       EXPECT_NE(ReadFile(d + "/err.txt")
                     .find("d/b/x.ans: refused: --dump=x.txt is already "
                           "--dump of d/a/x.ans"),
                 std::string::npos);
     }},
    {"two files of one name in two folders, by folder",
     [](const std::string& d) {
       Put(d + "/d/a/x.ans", "from a");
       Put(d + "/d/b/x.ans", "from b");
     },
     "$ANS --dump=%d/%n.txt d",
     0,
     {"d/a/x.ans", "d/b/x.ans"},
     [](const std::string& d) {
       EXPECT_NE(ReadFile(d + "/d/a/x.txt").find("from a"), std::string::npos);
       EXPECT_NE(ReadFile(d + "/d/b/x.txt").find("from b"), std::string::npos);
     }},
    {"a pack named like an output",
     [](const std::string& d) {
       Put(d + "/d/art.ans", "art");
       // The bytes are a zip whatever the name says, so this file is an input, and the picture of
       // art.ans would land on it.
       Put(d + "/d/art.png", Zip({{"inner.ans", "a pack named .png"}}));
     },
     "$ANS --png=%d/%n.png d",
     64,
     {"d/art.ans", "d/art.png"},
     nullptr},
    {"a pattern whose folder is not there",
     [](const std::string& d) { Put(d + "/x.ans", "x"); },
     "$ANS --png=out/%n.png --dump=out/deeper/%n.txt x.ans",
     0,
     {"x.ans"},
     [](const std::string& d) {
       EXPECT_TRUE(StartsWith(ReadFile(d + "/out/x.png"), "\x89PNG"));
       EXPECT_TRUE(fs::exists(d + "/out/deeper/x.txt"));
     }},
    {"the output folder renamed while the file runs",
     [](const std::string& d) { mkfifo((d + "/in.fifo").c_str(), 0600); },
     "$ANS --trace=out/%n.trace.txt - < in.fifo & pid=$!; exec 3> in.fifo; "
     "for i in $(seq 200); do ls out/*.tmp-* > /dev/null 2>&1 && break; sleep 0.02; done; "
     "mv out moved; printf '\\033[MT120L16C\\016' >&3; exec 3>&-; wait $pid",
     0,
     {},
     [](const std::string& d) {
       // The command waits for the temporary file to appear, at most 200 times 0.02 s, renames the
       // folder, and only then sends the tune. The result must follow the renamed folder, and out
       // must not be made again under its old name.
       EXPECT_EQ(ReadFile(d + "/moved/stdin.trace.txt"), "1 tone 1126\n3 off\n");
       EXPECT_FALSE(fs::exists(d + "/out"));
     }},
    {"a read-only output, for root too",
     [](const std::string& d) {
       Put(d + "/x.ans", "x");
       Put(d + "/ro.txt", "read-only");
       // Root can open a 0444 file for writing, so a failed open can't be what refuses it; the
       // mode has to be looked at.
       chmod((d + "/ro.txt").c_str(), 0444);
     },
     "$ANS --dump=ro.txt x.ans",
     64,
     {"x.ans", "ro.txt"},
     nullptr},
    {"a font that is a FIFO",
     [](const std::string& d) {
       Put(d + "/x.ans", "x");
       // Nothing ever writes to this FIFO. A plain blocking open for reading would wait for a
       // writer and hang the test, where the row expects an error.
       mkfifo((d + "/font.fifo").c_str(), 0600);
     },
     "$ANS --font=font.fifo --png x.ans",
     74,
     {"x.ans"},
     [](const std::string& d) { EXPECT_FALSE(fs::exists(d + "/x.png")); }},
    {"an output FIFO no one reads",
     [](const std::string& d) {
       Put(d + "/x.ans", "x");
       // The other direction: a blocking open for writing would wait for a reader that never
       // comes.
       mkfifo((d + "/out.fifo").c_str(), 0600);
     },
     "$ANS --dump=out.fifo x.ans",
     74,
     {"x.ans"},
     [](const std::string& d) {
       EXPECT_NE(ReadFile(d + "/err.txt").find("no one reads the FIFO"), std::string::npos);
     }},
    // In a mount namespace of the row's own, a scratch tmpfs on /dev: never the machine's.
    {"/dev by its spellings and by a link",
     [](const std::string& d) { Put(d + "/x.ans", "x"); },
     "A=\"$A\" unshare -m sh -c 'mount -t tmpfs tmpfs /dev || exit 77; mkdir /dev/sub; "
     "ln -s \"$(realpath --relative-to=. /dev)\" devlink; c=0; "
     "for p in /dev/./x /tmp/../dev/x devlink/x /dev/sub/x; do "
     "  $ANS --dump=$p x.ans; [ $? = 64 ] || c=1; done; ls -A /dev > dev.txt; exit $c'",
     0,
     {"x.ans"},
     [](const std::string& d) { EXPECT_EQ(ReadFile(d + "/dev.txt"), "sub\n"); }},
    // A small tmpfs, nearly full, in a mount namespace of the row's own.
    {"a hard-linked output on a nearly full file system",
     [](const std::string& d) {
       Put(d + "/m.ans", kMusic);
       fs::create_directories(d + "/small");
     },
     "A=\"$A\" unshare -m sh -c 'mount -t tmpfs -o size=200k tmpfs small || exit 77; "
     "printf old-content > small/k.wav; ln small/k.wav small/k2.wav; "
     "dd if=/dev/zero of=small/fill bs=1k count=188 2> /dev/null; "
     "$ANS --wav=small/k.wav m.ans; c=$?; cat small/k2.wav > kept.txt; "
     "ls -A small > listing.txt; exit $c'",
     74,
     {"m.ans"},
     [](const std::string& d) {
       // The tmpfs is visible only inside the row's namespace, so the command copies what is
       // checked into the row's folder. k2.wav is a second name for the same file as k.wav: had
       // the output been cut short or written in place, its old content would be gone here too.
       EXPECT_EQ(ReadFile(d + "/kept.txt"), "old-content");
       // Temporaries can't see into that tmpfs, so this listing is what shows that no temporary
       // file stayed behind. With 188 KiB of fill in 200 KiB, the sound runs out of room.
       EXPECT_EQ(ReadFile(d + "/listing.txt"), "fill\nk.wav\nk2.wav\n");
     }},
};

TEST(OutputPlanRun, EachRowWithOneJobAndWithEight) {
  for (const Row& row : kRows) {
    for (int jobs : {1, 8}) {
      SCOPED_TRACE(std::string(row.what) + ", --jobs=" + std::to_string(jobs));
      const std::string dir = TempDir();
      row.make(dir);
      std::map<std::string, std::string> before;
      // Read after make and before the command, so the comparison is with the bytes the row itself
      // put there.
      for (const std::string& input : row.inputs) before[input] = ReadFile(dir + "/" + input);
      // "$A" stays unexpanded for the shell. Rows that start an inner sh in single quotes pass A
      // on in its environment, since the inner shell is the one that expands it.
      const std::string ans = "\"$A\" --display=none --jobs=" + std::to_string(jobs);
      const std::string command = Replace(row.command, "$ANS", ans);
      // The braces put all of a row's commands under one pair of redirections and give the status
      // of the last one. out.txt and err.txt land in the row's folder because cd runs first.
      const int code =
          RunShell("cd " + ShellQuote(dir) + " && { " + command + "; } > out.txt 2> err.txt");
      // Comes from a row's own "mount ... || exit 77". The row's checks are passed over, as its
      // command never got as far as the program.
      if (code == 77) {
        std::cerr << "skipped: " << row.what << ": no mount namespace here (unshare -m, mount)\n";
        continue;
      }
      EXPECT_EQ(code, row.exit_code) << ReadFile(dir + "/err.txt");
      for (const auto& [input, bytes] : before) {
        EXPECT_EQ(ReadFile(dir + "/" + input), bytes) << input;
      }
      if (row.landed) row.landed(dir);
      EXPECT_EQ(Temporaries(dir), std::vector<std::string>{});
    }
  }
}

// Every file under dir, by its path below it, with its bytes.
std::map<std::string, std::string> TreeOf(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    // Keys are relative to dir, so trees from separate runs can be compared. Folders are left out.
    if (entry.is_regular_file()) files[fs::relative(entry.path(), dir)] = ReadFile(entry.path());
  }
  return files;
}

TEST(OutputPlanRun, TwoThousandFilesWithFortyCollidingPairsAreTheSameForEveryJobs) {
  const std::string dir = TempDir();
  // The number is unique across all 20 folders, so dropping the folder makes no clash:
  // art/5/f25.ans becomes out/f25.txt.
  for (int i = 0; i < 1960; ++i) {
    Put(dir + "/art/" + std::to_string(i % 20) + "/f" + std::to_string(i) + ".ans",
        "file " + std::to_string(i));
  }
  for (int i = 0; i < 40; ++i) {  // c<i>.ans and c<i>.asc: one %n.txt
    Put(dir + "/art/pairs/c" + std::to_string(i) + ".ans", "ans " + std::to_string(i));
    Put(dir + "/art/pairs/c" + std::to_string(i) + ".asc", "asc " + std::to_string(i));
  }
  std::map<std::string, std::string> trees[2];
  std::string errs[2];
  const int jobs[2] = {1, 15};
  for (int r = 0; r < 2; ++r) {
    // The exit code is 1 for both runs, because the second file of each pair is refused while the
    // rest are shown.
    EXPECT_EQ(RunShell("cd " + ShellQuote(dir) + " && \"$A\" --display=none --jobs=" +
                       std::to_string(jobs[r]) + " --dump=out/%n.txt art 2> err.txt"),
              1);
    trees[r] = TreeOf(dir + "/out");
    // The second run must start without out, or files left by the first could stand in for ones it
    // failed to write.
    fs::remove_all(dir + "/out");
    errs[r] = ReadFile(dir + "/err.txt");
  }
  // 1960 single files plus one output for each of the 40 pairs. The 2040 files shown are 1960 + 2
  // * 40, of which 40 are refused.
  EXPECT_EQ(trees[0].size(), 1960u + 40u);
  EXPECT_TRUE(trees[0] == trees[1]);
  // Compares the whole text, so the order of the messages must not depend on which job finishes
  // first.
  EXPECT_EQ(errs[0], errs[1]);
  EXPECT_NE(errs[0].find("ansiscope: 2040 files: 2000 shown, 40 refused\n"), std::string::npos)
      << errs[0];
  // The .ans file of a pair wins over the .asc. Indexing adds an empty entry if c7.txt is missing,
  // which fails this check; it comes after the size and tree comparisons, so it can't upset them.
  EXPECT_NE(trees[0]["c7.txt"].find("ans 7"), std::string::npos);
}

}  // namespace
}  // namespace ansiscope::testing
