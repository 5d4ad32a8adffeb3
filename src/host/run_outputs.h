// The outputs the command line asks for, in the order they are attached and finished.
#pragma once

#include <memory>
#include <vector>

#include "host/options.h"
#include "output/outputs.h"

namespace ansiscope {

std::vector<std::unique_ptr<RunOutput>> MakeRunOutputs(const HostOptions& options);

}  // namespace ansiscope
