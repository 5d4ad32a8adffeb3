// The loop over every file a run shows, in one place: the FILE operands expanded into art
// items (plain files, the art under folders, the art members of ZIP packs), each run on a
// fresh machine; one after another in the window and the terminal, side by side (--jobs)
// headless. Returns the process's exit code.
#pragma once

#include <functional>
#include <memory>

#include "host/options/options.h"
#include "host/plan/run_plan.h"
#include "host/runs/host.h"
#include "host/sources/art_sources.h"

namespace ansiscope {

// The host the options ask for (the hosts live beside this room and are chosen above it);
// null when it cannot show the screen (it has said why). print: where a headless host
// prints a final screen, standard output when null.
using HostMaker =
    std::function<std::unique_ptr<Host>(const HostOptions& options, ScreenPrinter print)>;

// A caller above the loop that decides item by item what runs and where its outputs go
// (the gallery), while the loop keeps the order, the workers, the messages and the
// progress line.
struct ItemPlanner {
  // On the loop's thread, in the items' order, before the item runs; run is made from the
  // options. It may name the outputs, or hold the item's bytes in memory (and remake the
  // run). False: the item is not run (it counts as done, and not as a file); with refusal
  // set, that line is said and the item counts as refused.
  std::function<bool(ArtItem* item, FileRun* run, std::string* refusal)> plan;
  // On the thread that ran it: whether every output it asked for was written.
  std::function<void(const FileRun& run, bool outputs_written)> ran;
  // Each refusal, the loop's own (a hostile member, a folder that cannot be read) and the
  // planner's.
  std::function<void()> refused;
};

// With a planner, the last line counting the files is left to it.
int RunFiles(const HostOptions& options, const HostMaker& make_host,
             const ItemPlanner* planner = nullptr);

}  // namespace ansiscope
