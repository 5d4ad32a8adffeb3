// One file's run, as the loop over files takes it: its planned outputs taken, its set-up
// decided from its bytes, then either drawn (an art file that is not text) or run on a
// fresh machine with its outputs attached and finished, and counted. The records the runs
// share (the tally, the fonts, the ordered print) are here for the loop that owns them.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "host/options/options.h"
#include "host/plan/output_plan.h"
#include "host/plan/run_plan.h"
#include "host/runs/host.h"
#include "host/runs/run_loop.h"
#include "host/runs/run_messages.h"
#include "host/runs/run_outputs.h"
#include "host/sources/art_sources.h"
#include "pc/dos.h"

namespace ansiscope {

// Says one line about the file that runs, named when several run.
using NoteLine = std::function<void(const std::string&)>;

// What the runs came to, for the last line and the exit code.
struct RunTally {
  std::atomic<uint64_t> files{0};
  std::atomic<uint64_t> shown{0};
  std::atomic<uint64_t> not_found{0};
  std::atomic<uint64_t> failed{0};  // a run-time error, a break, a time-out, an output lost
  std::atomic<uint64_t> refused{0};
  std::atomic<uint64_t> skipped{0};
  std::atomic<uint64_t> not_run{0};
  std::atomic<bool> host_failure{false};
  int single_exit_code = 0;
};

// What one file's run leaves for the caller: whether the user ended it all, and whether
// every output it asked for was written.
struct FileResult {
  bool go_on = true;
  bool outputs_written = false;
};

// Everything the runs share.
struct SharedRuns {
  SharedRuns(const HostOptions& o, const RunPlan& p) : options(o), plan(p) {}
  const HostOptions& options;
  const RunPlan& plan;
  RunFonts fonts{options};
  Messages& messages = ProcessMessages();
  RunTally tally;
  bool several = false;
  bool side_by_side = false;  // files run on several workers: a picture takes one core
  OrderedPrint print;
  const ItemPlanner* planner = nullptr;
  void Refused() {
    ++tally.refused;
    if (planner && planner->refused) planner->refused();
  }
};

// One step of the walk over the operands, as a run takes it: an item and its place in the
// plan (null when it came since the plan was made), and its place in the messages' order.
struct RunStep {
  ArtItem item;
  const PlannedFile* planned = nullptr;
  uint64_t seq = 0;
};

// Runs the step's file on the host (fs: the file system of the worker, null for the
// process's own) and tells the planner how it went. more: another file follows it.
FileResult RunPlanned(SharedRuns& shared, Host& host, const RunStep& step, bool more,
                      FileSystem* fs);

}  // namespace ansiscope
