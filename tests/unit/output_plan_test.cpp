// The plan decided on trees held in memory (MemoryTargetFiles): which outputs are refused
// and why, which of two files on one output runs, where a link or a system place stops a
// path a pattern made, and that --jobs changes nothing.
#include "host/plan/output_plan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/plan/memory_targets.h"

namespace ansiscope {
namespace {

using Type = TargetFiles::Type;
using Place = TargetFiles::Place;

// An art file under a folder operand: "d/sub/x.ans" has %d "d/sub".
ArtItem Item(const std::string& path) {
  ArtItem item;
  item.place = ArtPlace::kPath;
  item.label = item.path = path;
  const size_t slash = path.find_last_of('/');
  item.file_name = slash == std::string::npos ? path : path.substr(slash + 1);
  item.stem = item.file_name.substr(0, item.file_name.find_last_of('.'));
  item.folder = slash == std::string::npos ? "" : path.substr(0, slash);
  return item;
}

struct Tree {
  MemoryTargetFiles files;
  PlanInputs inputs;
  // An art file shown, put in the tree.
  void Show(const std::string& path) {
    inputs.items.push_back(Item(path));
    inputs.read.push_back({files.AddFile(path), path, "a file to be shown"});
    inputs.several = inputs.items.size() > 1;
  }
  RunPlan Plan(const std::vector<std::pair<OutputKind, std::string>>& outputs, unsigned jobs = 1) {
    HostOptions options;
    options.jobs = jobs;
    for (const auto& [kind, pattern] : outputs) options.outputs[static_cast<int>(kind)] = pattern;
    return DecidePlan(options, inputs, files);
  }
};

std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& line : lines) all += line + "\n";
  return all;
}

TEST(OutputPlan, TheLaterOfTwoFilesOnOneOutputIsRefusedAndNamesBoth) {
  Tree tree;
  tree.Show("d/a/x.ans");
  tree.Show("d/b/x.ans");
  tree.Show("d/y.ans");
  tree.Show("d/y.asc");
  const RunPlan by_name = tree.Plan({{OutputKind::kPng, "%n.png"}});
  ASSERT_TRUE(by_name.refusals.empty()) << Joined(by_name.refusals);
  ASSERT_EQ(by_name.files.size(), 4u);
  EXPECT_EQ(by_name.files[0].refusal, "");
  EXPECT_EQ(by_name.files[1].refusal,
            "d/b/x.ans: refused: --png=x.png is already --png of d/a/x.ans");
  EXPECT_EQ(by_name.files[3].refusal, "d/y.asc: refused: --png=y.png is already --png of d/y.ans");
  // A folder not there yet: both claims are its name under the folder that is there.
  const RunPlan by_folder = tree.Plan({{OutputKind::kDump, "o/%d/%n.txt"}});
  EXPECT_EQ(by_folder.files[0].refusal, "");
  EXPECT_EQ(by_folder.files[1].refusal, "");
  EXPECT_EQ(by_folder.files[3].refusal,
            "d/y.asc: refused: --dump=o/d/y.txt is already --dump of d/y.ans");
  EXPECT_EQ(by_folder.files[0].outputs[0].target.make, (std::vector<std::string>{"o", "d", "a"}));
}

TEST(OutputPlan, AnOutputThatIsAnInputRefusesTheInvocation) {
  struct Case {
    const char* what;
    std::vector<std::pair<OutputKind, std::string>> outputs;
    const char* refusal;  // the first line
  } cases[] = {
      {"another file shown",
       {{OutputKind::kDump, "%d/%n.txt"}},
       "d/x.ans: --dump=d/x.txt is d/x.txt, a file to be shown: it would be overwritten"},
      {"a hard link to a file shown",
       {{OutputKind::kPng, "%d/%n.lnk"}},
       "d/x.ans: --png=d/x.lnk is d/x.txt, a file to be shown: it would be overwritten"},
      {"two outputs of one file",
       {{OutputKind::kDump, "%d/%n.out"}, {OutputKind::kPng, "%d/%n.out"}},
       "--dump and --png would both write d/x.out"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Tree tree;
    tree.Show("d/x.ans");
    tree.Show("d/x.txt");
    tree.files.AddHardLink("d/x.lnk", "d/x.txt");
    const RunPlan plan = tree.Plan(c.outputs);
    ASSERT_FALSE(plan.refusals.empty());
    EXPECT_EQ(plan.refusals[0], c.refusal);
  }
}

// A file shown from the working folder (/work here) has an empty %d: a pattern that
// leads with it stays relative, in the messages as where the output is written.
TEST(OutputPlan, AnEmptyLeadingFolderLeavesTheOutputRelative) {
  struct Case {
    const char* pattern;
    const char* path;     // the output's path, "" when the invocation is refused
    const char* refusal;  // the first line, "" when none
  } cases[] = {
      {"%d/%n.txt", "x.txt", ""},
      {"%d/work/%f", "work/x.ans", ""},
      {"%d%d/%f", "", "x.ans: --dump=x.ans is x.ans, a file to be shown: it would be overwritten"},
      {"/work/%d/%f", "",
       "x.ans: --dump=/work/x.ans is x.ans, a file to be shown: it would be overwritten"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    Tree tree;
    tree.Show("x.ans");
    const RunPlan plan = tree.Plan({{OutputKind::kDump, c.pattern}});
    EXPECT_EQ(plan.refusals.empty() ? "" : plan.refusals[0], c.refusal);
    if (*c.path) {
      ASSERT_EQ(plan.files.size(), 1u);
      ASSERT_EQ(plan.files[0].outputs.size(), 1u);
      EXPECT_EQ(plan.files[0].outputs[0].target.path, c.path);
    }
  }
  // Two outputs on one file: the line names it as it is written.
  Tree tree;
  tree.Show("x.ans");
  const RunPlan both =
      tree.Plan({{OutputKind::kDump, "%d/%n.out"}, {OutputKind::kPng, "%d/%n.out"}});
  ASSERT_FALSE(both.refusals.empty());
  EXPECT_EQ(both.refusals[0], "--dump and --png would both write x.out");
}

TEST(OutputPlan, LinksAndSystemPlaces) {
  struct Case {
    const char* what;
    std::string pattern;
    const char* refusal;  // "" when it goes through
    TargetKind kind = TargetKind::kNew;
  } cases[] = {
      {"a link a pattern made", "%d/%n.png",
       "d/x.ans: --png=d/x.png: a link, and a path a pattern made follows none"},
      {"a folder link a pattern made", "out/%d/%n.png",
       "d/x.ans: --png=out/d/x.png: out/d: a link, and a path a pattern made follows none"},
      {"the link the user wrote", "d/x.png", "", TargetKind::kReplace},
      {"/dev by a dot", "/dev/./x",
       "d/x.ans: --png=/dev/./x: in /dev: no file is made or replaced there"},
      {"/dev by ..", "/tmp/../dev/x",
       "d/x.ans: --png=/tmp/../dev/x: in /dev: no file is made or replaced there"},
      {"/dev through a link", "to-dev/x",
       "d/x.ans: --png=to-dev/x: in /dev: no file is made or replaced there"},
      {"a device the user wrote", "/dev/null", "", TargetKind::kStream},
      {"a FIFO a pattern made", "%d/%n.fifo",
       "d/x.ans: --png=d/x.fifo: not a regular file, met through a pattern"},
      {"a read-only file", "%d/%n.ro", "d/x.ans: --png=d/x.ro: read-only"},
      {"the kernel's files", "/proc/x",
       "d/x.ans: --png=/proc/x: on the kernel's own file system (/proc, /sys): nothing is written "
       "there"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Tree tree;
    tree.Show("d/x.ans");
    tree.files.AddFile("victim");
    tree.files.AddLink("d/x.png", "../victim");
    tree.files.AddFolder("elsewhere");
    tree.files.AddLink("out/d", "../elsewhere");
    tree.files.AddFolder("/tmp");
    tree.files.AddFolder("/dev", Place::kDevices);
    tree.files.AddFile("/dev/null", Type::kCharDevice);
    tree.files.AddFolder("/proc", Place::kKernel);
    tree.files.AddLink("to-dev", "../dev");
    tree.files.AddFile("d/x.fifo", Type::kFifo);
    tree.files.AddFile("d/x.ro", Type::kRegular, /*writable=*/false);
    const RunPlan plan = tree.Plan({{OutputKind::kPng, c.pattern}});
    EXPECT_EQ(plan.refusals.empty() ? "" : plan.refusals[0], c.refusal);
    if (*c.refusal == '\0') {
      ASSERT_EQ(plan.files.size(), 1u);
      EXPECT_EQ(plan.files[0].outputs[0].target.kind, c.kind);
    }
  }
}

// The plan's checks by property over many files: no output is an input, no two outputs
// of files that run share a file, and the plan is the same for every --jobs.
TEST(OutputPlan, NoOutputIsAnInputOrSharedAndJobsChangeNothing) {
  Tree tree;
  for (int i = 0; i < 60; ++i) {
    tree.Show("art/" + std::to_string(i % 7) + "/f" + std::to_string(i % 13) + ".ans");
  }
  tree.files.AddFile("art/3/f4.png");  // an earlier picture, replaced
  const std::vector<std::pair<OutputKind, std::string>> outputs = {
      {OutputKind::kPng, "%d/%n.png"}, {OutputKind::kDump, "dumps/%n.txt"}};
  const RunPlan one = tree.Plan(outputs, 1);
  ASSERT_TRUE(one.refusals.empty()) << Joined(one.refusals);
  std::map<std::string, int> claimed;
  for (const PlannedFile& file : one.files) {
    if (!file.refusal.empty()) continue;
    for (const PlannedOutput& output : file.outputs) {
      EXPECT_EQ(claimed[output.target.ClaimKey()]++, 0) << output.target.path;
      for (const InputFile& read : tree.inputs.read) {
        EXPECT_FALSE(output.target.exists && output.target.file == read.key) << output.target.path;
      }
    }
  }
  for (unsigned jobs : {2u, 8u, 15u}) {
    const RunPlan other = tree.Plan(outputs, jobs);
    ASSERT_EQ(other.files.size(), one.files.size());
    for (size_t i = 0; i < one.files.size(); ++i) {
      EXPECT_EQ(other.files[i].refusal, one.files[i].refusal);
      ASSERT_EQ(other.files[i].outputs.size(), one.files[i].outputs.size());
      for (size_t k = 0; k < one.files[i].outputs.size(); ++k) {
        EXPECT_EQ(other.files[i].outputs[k].target.ClaimKey(),
                  one.files[i].outputs[k].target.ClaimKey());
      }
    }
  }
}

}  // namespace
}  // namespace ansiscope
