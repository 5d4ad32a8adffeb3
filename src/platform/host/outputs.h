// What a run leaves behind besides the screen: dump, trace, PNG, WAV, GIF.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/host/options.h"

namespace ansiscope {

struct Machine;

class RunOutput {
 public:
  virtual ~RunOutput() = default;
  // Before the program starts: open files, hook listeners. False with error set.
  virtual bool Attach(Machine& m, std::string* error) = 0;
  // After the program ended: write and commit. False with error set.
  virtual bool Finish(Machine& m, std::string* error) = 0;
};

std::vector<std::unique_ptr<RunOutput>> MakeRunOutputs(const HostOptions& options);

// What the display shows now (text, or graphics at its size).
struct DisplayInfo;
DisplayInfo CurrentDisplay(Machine& m);

}  // namespace ansiscope
