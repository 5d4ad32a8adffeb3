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

// Before the first run: the --font's height (0 when there is none, or it cannot be read),
// and whether the pictures asked for have a font (false with error set to one line).
bool CheckPictureFont(const HostOptions& options, const FontSource& default_font,
                      int* user_font_height, std::string* error);

}  // namespace ansiscope
