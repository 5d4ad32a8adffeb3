// The loop over every file a run shows, in one place: the FILE operands expanded into art
// items (plain files, the art under folders, the art members of ZIP packs), each run on a
// fresh machine; one after another in the window and the terminal, side by side (--jobs)
// headless. Returns the process's exit code.
#pragma once

#include <functional>
#include <memory>

#include "host/options/options.h"
#include "host/plan/output_plan.h"
#include "host/runs/host.h"

namespace ansiscope {

// The host the options ask for (the hosts live beside this room and are chosen above it);
// null when it cannot show the screen (it has said why). print: where a headless host
// prints a final screen, standard output when null.
using HostMaker =
    std::function<std::unique_ptr<Host>(const HostOptions& options, ScreenPrinter print)>;

// Runs the files of the plan (made before, on the same operands).
int RunFiles(const HostOptions& options, const RunPlan& plan, const HostMaker& make_host);

}  // namespace ansiscope
