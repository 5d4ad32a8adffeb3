// The outputs one run leaves, in the order they are attached and finished.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/options/options.h"
#include "host/plan/run_plan.h"
#include "output/outputs.h"
#include "render/font.h"
#include "render/formats/art_canvas.h"

namespace ansiscope {

// The run's outputs for a machine in this text mode; false, with the line, when a picture
// is past its budget (output/picture_budget.h): nothing is opened then.
bool MakeRunOutputs(const HostOptions& options, const FileRun& run, FontSource font,
                    const TextMode& mode, std::vector<std::unique_ptr<RunOutput>>* outputs,
                    std::string* refusal);

// A binary art file's picture against its budget: "" with *threads as many cores as fit,
// else the line.
std::string ArtPictureOverBudget(const HostOptions& options, const FileRun& run,
                                 const ArtCanvas& canvas, unsigned* threads);

}  // namespace ansiscope
