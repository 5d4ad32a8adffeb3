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
#include "host/sources/art_sources.h"

namespace ansiscope {

// The host the options ask for (the hosts live beside this room and are chosen above it);
// null when it cannot show the screen (it has said why). print: where a headless host
// prints a final screen, standard output when null.
using HostMaker =
    std::function<std::unique_ptr<Host>(const HostOptions& options, ScreenPrinter print)>;

// A caller above the loop that decides item by item what runs (the gallery), while the
// loop keeps the order, the workers, the messages and the progress line. file: the item's
// place in the plan's files.
struct ItemPlanner {
  // On the loop's thread, in the items' order, before an item the plan lets run: it may
  // hold the item's bytes in memory. False: the item is not run (it counts as done, and
  // not as a file); with refusal set, that line is said and the item counts as refused.
  std::function<bool(size_t file, ArtItem* item, std::string* refusal)> plan;
  // On the thread that ran it: whether every output it asked for was written.
  std::function<void(size_t file, bool outputs_written)> ran;
  // Each refusal: the walk's own (a hostile member, a folder that cannot be read), the
  // plan's and the planner's.
  std::function<void()> refused;
};

// Runs the files of the plan (made before, on the same operands). With a planner, the
// last line counting the files is left to it.
int RunFiles(const HostOptions& options, const RunPlan& plan, const HostMaker& make_host,
             const ItemPlanner* planner = nullptr);

}  // namespace ansiscope
