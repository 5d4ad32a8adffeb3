// The plan of a whole invocation, made before its first run: every file it reads (each
// operand, each art file under a folder, each pack and the members it shows, the files
// behind standard input and standard output, the font) and every output each file writes,
// resolved to the file itself (output_target.h). Every refusal is decided here, in operand
// order; nothing in the plan depends on --jobs.
// - An output that is a file the invocation reads, standard output that is one, two
//   outputs of one file on one file, a path a pattern made that meets a link, a FIFO or a
//   device, a place in /dev, /proc or /sys, a read-only file: the invocation is refused
//   (a line each, exit 64) and nothing runs.
// - Two files on one output: the later in operand order is refused (its line names both);
//   the others run.
// The seam for tests and fuzzing: DecidePlan takes what is read as a list and the file
// system as a TargetFiles, so it runs as well on a tree made in memory.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "host/options/options.h"
#include "host/plan/run_plan.h"
#include "host/sources/art_sources.h"
#include "output/output_target.h"

namespace ansiscope {

// A file the invocation reads, by identity, and how messages name it.
struct InputFile {
  FileKey key;
  std::string label;  // "art/x.ans", "pack.zip", "standard input", "the --font file"
  const char* what;   // "a file to be shown", "a pack being shown", ...
};

// Everything an invocation reads.
struct PlanInputs {
  std::vector<ArtItem> items;         // the files shown, in operand order (their bytes left out)
  std::vector<InputFile> read;        // every file read that is there, items included
  bool have_standard_output = false;  // standard output is a regular file: its identity
  FileKey standard_output;
  bool several = false;  // several FILEs, or one that holds several (a folder, a pack)
};

// One output of a file, resolved.
struct PlannedOutput {
  OutputKind kind;
  OutputTarget target;
};

// What one file writes, or why it is refused.
struct PlannedFile {
  std::string label;  // the item's, to find it again at its run
  std::vector<PlannedOutput> outputs;
  std::string refusal;  // not empty: not run, this line says why
};

// The files no output may be and the files outputs have claimed, known by the file
// itself. The plan fills it; what writes more outputs under the same rules (a site's many
// pages under one folder, resolved with the folder as the written part) asks it too.
class OutputClaims {
 public:
  void AddRead(const InputFile& read);
  void SetStandardOutput(const FileKey& key);
  // Why the target may not be written at all ("is art/x.ans, a file to be shown: it would
  // be overwritten"), or "".
  std::string Forbidden(const OutputTarget& target) const;
  // Who claimed the target's file first ("--png of art/x.ans"), or null; /dev/null is
  // never claimed.
  const std::string* Owner(const OutputTarget& target) const;
  void Claim(const OutputTarget& target, std::string owner);

 private:
  struct Read {
    std::string label;
    const char* what;
  };
  std::unordered_map<std::string, Read> read_;
  std::string standard_output_;
  std::unordered_map<std::string, std::string> owners_;
};

struct RunPlan {
  std::vector<PlannedFile> files;     // one for each item, in order
  std::vector<std::string> refusals;  // lines that refuse the whole invocation (exit 64)
  OutputClaims claims;                // every output of the files that run
};

// The plan from what is read and from a file system: every output of every item resolved
// and checked. The same inputs and files give the same plan whatever options.jobs says.
RunPlan DecidePlan(const HostOptions& options, const PlanInputs& inputs, TargetFiles& files);

// The invocation's inputs on disk: the operands walked as the runs will walk them.
PlanInputs ListInputs(const HostOptions& options);

// Both, on the real file system.
RunPlan MakeRunPlan(const HostOptions& options);

// The most refusal lines a refused invocation prints before it counts the rest.
inline constexpr size_t kMaxRefusalLines = 20;
// The lines a refused plan says: its first refusals, then how many more there were.
std::vector<std::string> RefusalLines(const RunPlan& plan);

}  // namespace ansiscope
