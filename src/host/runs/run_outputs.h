// The outputs one run leaves, in the order they are attached and finished.
#pragma once

#include <memory>
#include <vector>

#include "host/options/options.h"
#include "host/plan/run_plan.h"
#include "output/outputs.h"
#include "render/font.h"

namespace ansiscope {

std::vector<std::unique_ptr<RunOutput>> MakeRunOutputs(const HostOptions& options,
                                                       const FileRun& run, FontSource font);

}  // namespace ansiscope
