/*
 * Decides where the outputs of each input go, and refuses the run or a single file when a write
 * would hit something read, standard output's file or another output. ListInputs collects the
 * items and the keys of the files behind them; DecidePlan makes the checks on the whole run and,
 * if these pass, has a Planner take the items in order. All items share one set of claims, so
 * their order matters: the earlier file keeps a disputed output.
 */
#include "host/plan/output_plan.h"

#include <sys/stat.h>
#include <unistd.h>

#include <unordered_map>

#include "render/cp437.h"

namespace ansiscope {

namespace {

// The colon keeps the two numbers apart: device 1, inode 23 gives "F1:23" and device 12, inode 3
// gives "F12:3".
std::string KeyText(const FileKey& key) {
  return "F" + std::to_string(key.device) + ":" + std::to_string(key.inode);
}

// The enum's value is the index into kOutputOptions, so the two must stay in the same order.
std::string Option(OutputKind kind) {
  return "--" + std::string(kOutputOptions[static_cast<int>(kind)].option);
}

// "--png=out/x.png", the path made harmless.
std::string Named(const PlannedOutput& output) {
  return Option(output.kind) + "=" + HarmlessText(output.target.path);
}

// The checks of one file's outputs, in order; adds lines to plan->refusals, or sets the
// file's own refusal when an earlier file has one of its outputs.
class Planner {
 public:
  Planner(const HostOptions& options, const PlanInputs& inputs, TargetFiles& files, RunPlan* plan)
      : options_(options), files_(files), plan_(plan) {
    // The files read must be in the claims before the first Add, because Check asks about them.
    for (const InputFile& read : inputs.read) plan->claims.AddRead(read);
    if (inputs.have_standard_output) plan->claims.SetStandardOutput(inputs.standard_output);
  }

  // Resolves and checks each output, compares the outputs with each other, then with earlier
  // files, and claims them last. Lines in plan_->refusals concern the whole run; planned.refusal
  // stops this file only.
  void Add(const ArtItem& item) {
    FileRun run = MakeFileRun(options_, item);
    PlannedFile planned;
    planned.label = run.label;
    for (int k = 0; k < kOutputKinds; ++k) {
      if (run.outputs[k].empty()) continue;
      PlannedOutput output{static_cast<OutputKind>(k), {}};
      std::string why;
      // An output that cannot be resolved is reported and left out, and the loop goes on, so that
      // one run names as many problems as it can.
      if (!ResolveTarget(files_, run.outputs[k], run.fixed_bytes[k], &output.target, &why)) {
        Refuse(run.label + ": " + Option(output.kind) + "=" + HarmlessText(run.outputs[k]) + ": " +
               HarmlessText(why));
        continue;
      }
      Check(run, output);
      planned.outputs.push_back(std::move(output));
    }
    // Two outputs of the file on one file; then an earlier file's output.
    for (size_t i = 0; i < planned.outputs.size(); ++i) {
      const PlannedOutput& output = planned.outputs[i];
      // Nothing is lost when several outputs go to the null device, so it takes no part in
      // clashes.
      if (output.target.null_device) continue;
      const std::string key = output.target.ClaimKey();
      // Looking only at earlier outputs names each pair once: three outputs on one file give three
      // lines.
      for (size_t j = 0; j < i; ++j) {
        if (planned.outputs[j].target.null_device) continue;
        if (planned.outputs[j].target.ClaimKey() == key) {
          Refuse(Option(planned.outputs[j].kind) + " and " + Option(output.kind) +
                 " would both write " + HarmlessText(output.target.path));
        }
      }
      const std::string* owner = plan_->claims.Owner(output.target);
      // Only the first clash is kept. If a.ans and a.bin both lead to a.png, the first gets it and
      // the second is refused.
      if (owner && planned.refusal.empty()) {
        planned.refusal = run.label + ": refused: " + Named(output) + " is already " + *owner;
      }
    }
    // Claiming waits until all outputs have been compared; otherwise a file could meet its own
    // claim as another's. A refused file claims nothing, which leaves its other outputs free for
    // later files.
    if (planned.refusal.empty()) {
      for (const PlannedOutput& output : planned.outputs) {
        plan_->claims.Claim(output.target, Option(output.kind) + " of " + run.label);
      }
    }
    plan_->files.push_back(std::move(planned));
  }

 private:
  // What one resolved output may not be.
  void Check(const FileRun& run, const PlannedOutput& output) {
    const OutputTarget& target = output.target;
    // Said once for the run, since the same option would bring the same line for file after file.
    if (output.kind == OutputKind::kPng && options_.thumbnail_width > 0 && !target.whole() &&
        !thumbnail_refused_) {
      thumbnail_refused_ = true;
      Refuse("--thumbnail is written beside the --png picture: " + Named(output) +
             " names no file to put it beside");
    }
    const std::string forbidden = plan_->claims.Forbidden(target);
    if (!forbidden.empty()) Refuse(run.label + ": " + Named(output) + " " + forbidden);
  }

  void Refuse(std::string line) { plan_->refusals.push_back(std::move(line)); }

  const HostOptions& options_;
  TargetFiles& files_;
  RunPlan* plan_;
  bool thumbnail_refused_ = false;
};

// stat follows links, so a link and its target have the same key. Only regular files get one; for
// the rest the key is left unset.
bool KeyOf(const std::string& path, FileKey* key) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  *key = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  return true;
}

bool KeyOfDescriptor(int fd, FileKey* key) {
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  *key = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  return true;
}

}  // namespace

void OutputClaims::AddRead(const InputFile& read) {
  // emplace keeps the first entry, so a file read in two roles is named by the one added first.
  read_.emplace(KeyText(read.key), Read{read.label, read.what});
}

void OutputClaims::SetStandardOutput(const FileKey& key) {
  standard_output_ = KeyText(key);
}

std::vector<std::string> RefusalLines(const RunPlan& plan) {
  std::vector<std::string> lines;
  for (size_t i = 0; i < plan.refusals.size() && i < kMaxRefusalLines; ++i) {
    lines.push_back(plan.refusals[i]);
  }
  // With three refusals over the limit, the list has kMaxRefusalLines lines and a last one that
  // counts 3.
  if (plan.refusals.size() > kMaxRefusalLines) {
    lines.push_back("refused: " + std::to_string(plan.refusals.size() - kMaxRefusalLines) +
                    " more reasons, left unsaid");
  }
  return lines;
}

std::string OutputClaims::Forbidden(const OutputTarget& target) const {
  // A file that is not there yet cannot be one of those being read.
  if (!target.exists) return "";
  const std::string key = KeyText(target.file);
  if (const auto read = read_.find(key); read != read_.end()) {
    return "is " + read->second.label + ", " + read->second.what + ": it would be overwritten";
  }
  // A descriptor target is exempt from this test, though not from the one on read files above.
  if (key == standard_output_ && target.kind != TargetKind::kDescriptor) {
    return "is the file standard output goes to: it would be overwritten";
  }
  return "";
}

// The pointer leads into the claims' own map, so it must not outlive them; null means that the
// target is free.
const std::string* OutputClaims::Owner(const OutputTarget& target) const {
  if (target.null_device) return nullptr;
  const auto owner = owners_.find(target.ClaimKey());
  return owner == owners_.end() ? nullptr : &owner->second;
}

void OutputClaims::Claim(const OutputTarget& target, std::string owner) {
  // emplace does not replace an owner, so the first claim on a target stands.
  if (!target.null_device) owners_.emplace(target.ClaimKey(), std::move(owner));
}

RunPlan DecidePlan(const HostOptions& options, const PlanInputs& inputs, TargetFiles& files) {
  RunPlan plan;
  // With a single input the loop does not run at all, and a fixed path is allowed.
  for (int k = 0; inputs.several && k < kPathOutputKinds; ++k) {
    const auto& pattern = options.outputs[k];
    if (pattern && !PatternNamesTheFile(*pattern)) {
      plan.refusals.push_back("--" + std::string(kOutputOptions[k].option) + "=" +
                              HarmlessText(*pattern) +
                              ": with several FILEs each output needs %n or %f in its path");
    }
  }
  if (inputs.have_standard_output) {
    for (const InputFile& read : inputs.read) {
      // Keys are compared, not names, so a file reached by another path or a hard link is caught
      // too. One line is enough, hence the break.
      if (read.key == inputs.standard_output) {
        plan.refusals.push_back("standard output goes to " + read.label + ", " + read.what +
                                ": it would be overwritten");
        break;
      }
    }
  }
  // Stops before the per-file checks, so the plan then holds refusals and no files.
  if (!plan.refusals.empty()) return plan;
  Planner planner(options, inputs, files, &plan);
  for (const ArtItem& item : inputs.items) planner.Add(item);
  return plan;
}

PlanInputs ListInputs(const HostOptions& options) {
  PlanInputs inputs;
  inputs.several = options.files.size() > 1;
  for (const std::string& operand : options.files) {
    // One operand can be enough, when it holds several pieces itself.
    inputs.several = inputs.several || OperandHoldsSeveral(operand);
  }
  ArtSources sources(options.files);
  ArtItem item;
  std::string refusal;
  for (ArtStep step; (step = sources.Next(&item, &refusal)) != ArtStep::kEnd;) {
    // Steps that bring no item are passed over here, and their refusal text is not kept.
    if (step != ArtStep::kItem) continue;
    // The plan needs only names and places; dropping the bytes before the copy below keeps the
    // list from holding every piece in memory.
    item.bytes.clear();
    item.bytes.shrink_to_fit();
    FileKey key;
    // Other items, such as a pack's members, have no key of their own; the packs themselves are
    // added after the loop.
    if (item.place == ArtPlace::kPath && KeyOf(item.path, &key)) {
      inputs.read.push_back({key, item.label, "a file to be shown"});
    } else if (item.place == ArtPlace::kStandardInput && KeyOfDescriptor(0, &key)) {
      inputs.read.push_back({key, "standard input's file", "a file to be shown"});
    }
    inputs.items.push_back(item);
  }
  for (const ArtSources::PackFile& pack : sources.packs()) {
    inputs.read.push_back({{static_cast<uint64_t>(pack.device), static_cast<uint64_t>(pack.inode)},
                           pack.label,
                           "a pack being shown"});
  }
  FileKey key;
  if (!options.font_path.empty() && KeyOf(options.font_path, &key)) {
    inputs.read.push_back({key, HarmlessText(options.font_path), "the --font file"});
  }
  // False when standard output is a pipe or a terminal, where there is no file to overwrite.
  inputs.have_standard_output = KeyOfDescriptor(1, &inputs.standard_output);
  return inputs;
}

RunPlan MakeRunPlan(const HostOptions& options) {
  return DecidePlan(options, ListInputs(options), SystemTargetFiles());
}

}  // namespace ansiscope
