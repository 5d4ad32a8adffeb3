// One file as a run: what the program opens, how messages name the file, and the names its
// outputs' patterns give it. Where they go and whether they may is output_plan's.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "host/options/options.h"
#include "host/plan/file_setup.h"
#include "host/sources/art_sources.h"
#include "output/output_target.h"

namespace ansiscope {

struct FileRun {
  std::string operand;       // as given on the command line
  std::string program_file;  // what the program opens: the operand, /dev/stdin for -
  bool in_memory = false;    // a pack's member: the program opens its bytes
  std::string label;         // the operand made harmless for a terminal: messages, titles
  std::string name;          // %f: the file's own name ("stdin" for -)
  std::string stem;          // %n: that name without its extension
  std::string folder;        // %d: its folder inside a pack or a folder operand
  std::array<std::string, kOutputKinds> outputs;  // each output's path, "" where not asked for
  // The bytes of each path the user wrote (links followed there); a pattern made the rest.
  std::array<size_t, kOutputKinds> fixed_bytes = {};
  std::array<OutputTarget, kOutputKinds> targets;  // where each goes, as the plan resolved it
  unsigned picture_threads = 0;  // cores a picture may take; 1 when files run side by side
  bool print_screen = false;     // no output asked for: headless, the screen is printed
  FileSetup setup;               // decided from the options and SAUCE before the run

  const std::string& output(OutputKind kind) const { return outputs[static_cast<int>(kind)]; }
  const OutputTarget& target(OutputKind kind) const { return targets[static_cast<int>(kind)]; }
};

// Why the run's file cannot be shown, asked without opening it; 0 when it looks there (a
// pack's member always is).
int RunFileMissing(const FileRun& run);

// A run for one operand, its outputs named by the options' patterns.
FileRun MakeFileRun(const HostOptions& options, const std::string& operand);
// How messages name an item's run: its label, "standard input" for -.
std::string RunLabel(const ArtItem& item);
// A run for one art item of a folder, a pack or a plain operand.
FileRun MakeFileRun(const HostOptions& options, const ArtItem& item);
// Whether an operand can stand for several files: a folder, or a ZIP pack.
bool OperandHoldsSeveral(const std::string& operand);
// The thumbnail beside a PNG: art.thumb.png for art.png (and for art).
std::string ThumbnailPath(const std::string& png);
// Whether a pattern's expansion may name a new file each time (it holds %n or %f).
bool PatternNamesTheFile(const std::string& pattern);
// The bytes of a pattern before the component that holds its first %n, %f or %d (all of
// it when it holds none): the part the user wrote.
size_t PatternFixedBytes(const std::string& pattern);
// A path pattern with %n, %f, %d and %% replaced from the run.
std::string ExpandPattern(std::string_view pattern, const FileRun& run);

}  // namespace ansiscope
