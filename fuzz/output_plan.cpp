// The output plan on trees held in memory: random folders, files, links, hard links,
// FIFOs, devices, read-only files and system places; random files shown (on disk and in a
// pack) and random output patterns. Whatever the plan lets run: no output lands on a file
// the invocation reads, no two outputs land on one file, and the plan is the same for every
// --jobs. Where an output lands is worked out apart from the plan, by walking the tree as a
// writer would (MemoryTargetFiles::Destination).
#include "host/plan/output_plan.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "fuzz_machine.h"
#include "host/plan/memory_targets.h"
#include "host/sources/art_names.h"

namespace {

using namespace ansiscope;
using Type = TargetFiles::Type;
using Place = TargetFiles::Place;

// Few names, so that paths meet: art and pictures of one stem, folders, system places.
const char* const kNames[] = {"a",     "b",     "d",   "o",   "x.ans", "x.png", "x.txt", "y.ans",
                              "x.asc", "p.zip", "sub", "dev", "proc",  "tmp",   "..",    "."};
const char* const kPieces[] = {"%n",     "%f", "%d",          "%%",        "/",    ".png",  ".txt",
                               "o",      "..", ".",           "a",         "x",    "d/",    "/dev/",
                               "/proc/", "-",  "/dev/stdout", "/dev/null", "sub/", "/work/"};

// A path of one to three names; with dots, "." and ".." among them and maybe absolute (a
// file shown is neither: its %d holds no such component, as the walk of operands makes it).
std::string Path(FuzzedDataProvider& in, bool dots) {
  std::string path = dots && in.ConsumeBool() && in.ConsumeBool() ? "/" : "";
  const int parts = in.ConsumeIntegralInRange(1, 3);
  for (int i = 0; i < parts; ++i) {
    const char* name = kNames[in.ConsumeIntegralInRange<size_t>(0, std::size(kNames) - 1)];
    if (!dots && name[0] == '.') name = "a";
    path += (i ? "/" : "") + std::string(name);
  }
  return path;
}

void BuildTree(FuzzedDataProvider& in, MemoryTargetFiles& files) {
  const int ops = in.ConsumeIntegralInRange(0, 12);
  for (int i = 0; i < ops; ++i) {
    const std::string path = Path(in, true);
    switch (in.ConsumeIntegralInRange(0, 8)) {
      case 0:
        files.AddFolder(path);
        break;
      case 1:
        files.AddFile(path);
        break;
      case 2:
        files.AddFile(path, Type::kFifo);
        break;
      case 3:
        files.AddFile(path, Type::kCharDevice);
        break;
      case 4:
        files.AddFile(path, Type::kRegular, false);
        break;
      case 5:
        files.AddHardLink(path, Path(in, true));
        break;
      case 6:
        files.AddLink(path, Path(in, true));
        break;
      case 7:
        files.AddFolder(path, Place::kDevices);
        break;
      default:
        files.AddFolder(path, Place::kKernel);
        break;
    }
  }
}

// A file shown: on disk under the working folder, or a member of a pack there.
void AddShown(FuzzedDataProvider& in, MemoryTargetFiles& files, PlanInputs& inputs) {
  const std::string path = Path(in, false);
  ArtItem item;
  const size_t slash = path.find_last_of('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  item.file_name = SafeNamePart(name);
  item.stem = SafeNamePart(StemOf(name));
  if (in.ConsumeBool()) {
    item.place = ArtPlace::kPath;
    item.label = item.path = path;
    item.folder = slash == std::string::npos ? "" : path.substr(0, slash);
    inputs.read.push_back({files.AddFile(path), path, "a file to be shown"});
  } else {
    item.place = ArtPlace::kMemory;
    item.label = "p.zip:" + name;
    item.folder = "p";
    inputs.read.push_back({files.AddFile("p.zip"), "p.zip", "a pack being shown"});
  }
  inputs.items.push_back(item);
}

std::string Pattern(FuzzedDataProvider& in) {
  std::string pattern;
  const int pieces = in.ConsumeIntegralInRange(1, 6);
  for (int i = 0; i < pieces; ++i) {
    pattern += kPieces[in.ConsumeIntegralInRange<size_t>(0, std::size(kPieces) - 1)];
  }
  return pattern;
}

// The plan as a line per file: its refusal, or each output's kind and claim.
std::string Canonical(const RunPlan& plan) {
  std::string out;
  for (const std::string& line : plan.refusals) out += "! " + line + "\n";
  for (const PlannedFile& file : plan.files) {
    out += file.label + " " + file.refusal;
    for (const PlannedOutput& output : file.outputs) {
      out += " " + std::to_string(static_cast<int>(output.kind)) + "=" + output.target.ClaimKey();
    }
    out += "\n";
  }
  return out;
}

void CheckPlan(const RunPlan& plan, const PlanInputs& inputs, MemoryTargetFiles& files) {
  if (!plan.refusals.empty()) return;  // nothing runs
  FUZZ_CHECK(plan.files.size() == inputs.items.size());
  std::set<std::string> read;
  for (const InputFile& input : inputs.read) read.insert("F" + std::to_string(input.key.inode));
  std::set<std::string> landed;
  for (const PlannedFile& file : plan.files) {
    if (!file.refusal.empty()) continue;
    for (const PlannedOutput& output : file.outputs) {
      const OutputTarget& target = output.target;
      if (!target.failure.empty() || target.null_device) continue;
      if (target.kind == TargetKind::kDescriptor) {
        const TargetFiles::Node node = files.LookDescriptor(target.descriptor);
        FUZZ_CHECK(node.error != 0 || !read.count("F" + std::to_string(node.key.inode)));
        continue;
      }
      const std::string where = files.Destination(target.path);
      if (where.empty()) continue;
      FUZZ_CHECK(!read.count(where));
      FUZZ_CHECK(landed.insert(where).second);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  MemoryTargetFiles files;
  files.AddFolder("/dev", Place::kDevices);
  files.AddFile("/dev/null", Type::kCharDevice);
  files.AddFolder("/proc", Place::kKernel);
  BuildTree(in, files);
  PlanInputs inputs;
  const int shown = in.ConsumeIntegralInRange(1, 6);
  for (int i = 0; i < shown; ++i) AddShown(in, files, inputs);
  inputs.several = inputs.items.size() > 1 || in.ConsumeBool();
  if (in.ConsumeBool()) {  // standard output on a file of the tree
    const std::string path = Path(in, false);
    files.SetDescriptor(1, path);
    const TargetFiles::Node node = files.LookDescriptor(1);
    if (node.error == 0 && node.type == Type::kRegular) {
      inputs.have_standard_output = true;
      inputs.standard_output = node.key;
    }
  }
  HostOptions options;
  for (int k = 0; k < kPathOutputKinds; ++k) {
    if (in.ConsumeBool()) options.outputs[k] = Pattern(in);
  }
  const RunPlan plan = DecidePlan(options, inputs, files);
  CheckPlan(plan, inputs, files);
  const std::string one = Canonical(plan);
  for (unsigned jobs : {2u, 64u}) {
    options.jobs = jobs;
    FUZZ_CHECK(Canonical(DecidePlan(options, inputs, files)) == one);
  }
  return 0;
}
