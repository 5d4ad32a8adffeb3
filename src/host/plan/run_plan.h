// The FILE operands as runs: what the program opens, how messages name the file, and where
// its outputs go, all decided and checked before anything runs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/options/options.h"
#include "host/plan/file_setup.h"
#include "host/sources/art_sources.h"

namespace ansiscope {

struct FileRun {
  std::string operand;                // as given on the command line
  std::string program_file;           // what the program opens: the operand, /dev/stdin for -
  bool in_memory = false;             // a pack's member: the program opens its bytes
  std::string label;                  // the operand made harmless for a terminal: messages, titles
  std::string name;                   // %f: the file's own name ("stdin" for -)
  std::string stem;                   // %n: that name without its extension
  std::string folder;                 // %d: its folder inside a pack or a folder operand
  std::string outputs[kOutputKinds];  // each output's path, "" where not asked for
  std::string thumbnail;              // --thumbnail's picture beside the --png one, or ""
  bool make_folders = false;          // the patterns hold %d: missing folders are made
  unsigned picture_threads = 0;       // cores a picture may take; 1 when files run side by side
  bool print_screen = false;          // no output asked for: headless, the screen is printed
  FileSetup setup;                    // decided from the options and SAUCE before the run

  const std::string& output(OutputKind kind) const { return outputs[static_cast<int>(kind)]; }
};

// Why the run's file cannot be shown, asked without opening it; 0 when it looks there (a
// pack's member always is).
int RunFileMissing(const FileRun& run);

// A run for one operand, its outputs named by the options' patterns.
FileRun MakeFileRun(const HostOptions& options, const std::string& operand);
// A run for one art item of a folder, a pack or a plain operand.
FileRun MakeFileRun(const HostOptions& options, const ArtItem& item);
// Whether an operand can stand for several files: a folder, or a ZIP pack.
bool OperandHoldsSeveral(const std::string& operand);
// The thumbnail beside a PNG: art.thumb.png for art.png (and for art).
std::string ThumbnailPath(const std::string& png);
// Whether a pattern's expansion may name a new file each time (it holds %n or %f).
bool PatternNamesTheFile(const std::string& pattern);
// A path pattern with %n, %f, %d and %% replaced from the run.
std::string ExpandPattern(std::string_view pattern, const FileRun& run);

// The runs of every FILE; false with error set to one line (exit 64, nothing runs) when
// there is no FILE, when several FILEs would share an output, when an output is a file
// being shown, or when two outputs are one file.
bool PlanFileRuns(const HostOptions& options, std::vector<FileRun>* runs, std::string* error);

}  // namespace ansiscope
