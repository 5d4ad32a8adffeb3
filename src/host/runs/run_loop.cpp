#include "host/runs/run_loop.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "host/exit_codes.h"
#include "host/keys/signals.h"
#include "host/plan/output_plan.h"
#include "host/plan/run_plan.h"
#include "host/runs/host.h"
#include "host/runs/one_file.h"
#include "host/runs/run_messages.h"
#include "host/runs/run_outputs.h"
#include "host/sources/art_sources.h"
#include "output/output_file.h"
#include "pc/dos.h"

namespace ansiscope {

namespace {

void RemoveTemporaries(void*) {
  RemoveTemporaryOutputs();
}

std::string Counted(uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string TallyLine(const RunTally& t) {
  std::string line = Counted(t.files, "file", "files") + ": " + std::to_string(t.shown) + " shown";
  if (t.not_found > 0) line += ", " + std::to_string(t.not_found) + " not found";
  if (t.failed > 0) line += ", " + std::to_string(t.failed) + " failed";
  if (t.refused > 0) line += ", " + std::to_string(t.refused) + " refused";
  if (t.skipped > 0) line += ", " + std::to_string(t.skipped) + " skipped";
  if (t.not_run > 0) line += ", " + std::to_string(t.not_run) + " not run";
  return line;
}

// Once every file has run, side by side or in turn: the last line and the exit code.
int EndOfRuns(SharedRuns& shared, const ArtSources& sources) {
  RunTally& tally = shared.tally;
  tally.skipped = sources.counts().skipped;
  if (shared.several && !shared.planner) shared.messages.Line(TallyLine(tally));
  if (int sig = EndSignalReceived()) return kExitSignalBase + sig;
  std::string print_error;
  if (shared.print.failed(&print_error)) shared.messages.Line(print_error);
  if (tally.host_failure || !print_error.empty()) return kExitHostFailure;
  if (!shared.several) return tally.single_exit_code;
  return tally.shown == tally.files && tally.refused == 0 ? 0 : kExitFailure;
}

}  // namespace

// Draws the progress line every so often while the runs go on; on a terminal only.
class ProgressTicker {
 public:
  ProgressTicker(SharedRuns& shared, uint64_t total) : shared_(shared), total_(total) {
    start_ = std::chrono::steady_clock::now();
    thread_ = std::thread([this] { Loop(); });
  }
  ~ProgressTicker() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
    shared_.messages.EndProgress();
  }
  void Done() { ++done_; }

 private:
  void Loop() {
    std::unique_lock lock(mutex_);
    while (!cv_.wait_for(lock, std::chrono::milliseconds(200), [this] { return stop_; })) {
      const double seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
      shared_.messages.Progress(done_.load(), total_, seconds);
    }
  }
  SharedRuns& shared_;
  uint64_t total_;
  std::atomic<uint64_t> done_{0};
  std::chrono::steady_clock::time_point start_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool stop_ = false;
  std::thread thread_;
};

// The walk over the operands, as the plan made it: each item found again in the plan by
// its label (the walk and the plan go in one order), each refusal line a step of its own.
class PlannedWalk {
 public:
  PlannedWalk(SharedRuns& shared) : shared_(shared), sources_(shared.options.files) {}
  // The next item into *step; false at the end.
  bool Next(RunStep* step) {
    std::string refusal;
    for (;;) {
      const ArtStep got = sources_.Next(&step->item, &refusal);
      if (got == ArtStep::kEnd) return false;
      step->seq = seq_++;
      if (got == ArtStep::kItem) {
        step->planned = Find(RunLabel(step->item));
        if (Planned(step, &refusal)) return true;
        if (progress_) progress_->Done();
        if (refusal.empty()) {
          shared_.messages.Done(step->seq);
          continue;
        }
      }
      shared_.messages.LineOf(step->seq, refusal);
      shared_.messages.Done(step->seq);
      shared_.Refused();
    }
  }
  const ArtSources& sources() const { return sources_; }
  void set_progress(ProgressTicker* progress) { progress_ = progress; }

 private:
  const PlannedFile* Find(const std::string& label) {
    const std::vector<PlannedFile>& files = shared_.plan.files;
    for (size_t at = next_file_; at < files.size(); ++at) {
      if (files[at].label == label) {
        next_file_ = at + 1;
        return &files[at];
      }
    }
    return nullptr;
  }
  // Whether the planner lets a planned item run (refusal set when it refuses it).
  bool Planned(RunStep* step, std::string* refusal) {
    const ItemPlanner* planner = shared_.planner;
    refusal->clear();
    if (!planner || !planner->plan || !step->planned || !step->planned->refusal.empty()) {
      return true;
    }
    const size_t file = static_cast<size_t>(step->planned - shared_.plan.files.data());
    return planner->plan(file, &step->item, refusal);
  }
  SharedRuns& shared_;
  ArtSources sources_;
  ProgressTicker* progress_ = nullptr;
  size_t next_file_ = 0;
  uint64_t seq_ = 0;
};

// Headless files side by side, each worker with a host, a clock and a file system of its
// own; standard output and the messages keep the files' order.
void RunSideBySide(SharedRuns& shared, const HostMaker& make_host, PlannedWalk& walk, unsigned jobs,
                   ProgressTicker* progress) {
  struct Job {
    uint64_t index;
    RunStep step;
  };
  std::mutex mutex;
  std::condition_variable put_cv, take_cv;
  std::deque<Job> queue;
  bool done = false;
  const size_t capacity = static_cast<size_t>(jobs) * 2;
  auto work = [&] {
    uint64_t current = 0;
    bool printed = false;
    std::unique_ptr<Host> host = make_host(
        shared.options, [&shared, &current, &printed](const std::string& text, std::string*) {
          printed = true;
          shared.print.Put(current, text);
          return true;
        });
    std::unique_ptr<FileSystem> fs = NewPosixFileSystem();
    for (;;) {
      Job job;
      {
        std::unique_lock lock(mutex);
        take_cv.wait(lock, [&] { return done || !queue.empty(); });
        if (queue.empty()) return;
        job = std::move(queue.front());
        queue.pop_front();
      }
      put_cv.notify_one();
      current = job.index;
      printed = false;
      if (StopSignalReceived()) {
        ++shared.tally.files;
        ++shared.tally.not_run;
      } else {
        RunPlanned(shared, *host, job.step, true, fs.get());
      }
      shared.messages.Done(job.step.seq);
      if (!printed) shared.print.Put(job.index, std::string());
      if (progress) progress->Done();
    }
  };
  std::vector<std::thread> workers;
  for (unsigned w = 0; w < jobs; ++w) workers.emplace_back(work);
  RunStep step;
  for (uint64_t index = 0; walk.Next(&step); ++index) {
    std::unique_lock lock(mutex);
    put_cv.wait(lock, [&] { return queue.size() < capacity; });
    queue.push_back({index, std::move(step)});
    take_cv.notify_one();
  }
  {
    std::lock_guard lock(mutex);
    done = true;
  }
  take_cv.notify_all();
  for (std::thread& worker : workers) worker.join();
}

int RunFiles(const HostOptions& options, const RunPlan& plan, const HostMaker& make_host,
             const ItemPlanner* planner) {
  AddEndHook({&RemoveTemporaries, nullptr});
  SharedRuns shared(options, plan);
  shared.planner = planner;
  // A picture needs the font: a run that would only find out at its end is not started.
  if (std::string error; !shared.fonts.Check(options, &error))
    return shared.messages.Line(error), kExitHostFailure;
  shared.several = options.files.size() > 1;
  for (const std::string& operand : options.files) {
    shared.several = shared.several || OperandHoldsSeveral(operand);
  }
  std::unique_ptr<Host> host = make_host(options, nullptr);
  if (!host) return kExitUsage;  // the host has said why it cannot show the screen
  PlannedWalk walk(shared);
  std::optional<ProgressTicker> progress;
  if (shared.several && host->ShowsNothing() && isatty(STDERR_FILENO) == 1) {
    progress.emplace(shared, plan.files.size());
    walk.set_progress(&*progress);
  }
  // The cores are counted only where several files could share them.
  unsigned jobs = 1;
  if (shared.several && host->ShowsNothing()) {
    jobs = options.jobs ? options.jobs : std::max(1u, std::thread::hardware_concurrency());
  }
  if (jobs > 1) {
    shared.side_by_side = true;
    RunSideBySide(shared, make_host, walk,
                  std::min(jobs, static_cast<unsigned>(kMaxRunningMachines)),
                  progress ? &*progress : nullptr);
    progress.reset();
    host.reset();
    return EndOfRuns(shared, walk.sources());
  }
  // One item ahead, so that a run knows whether another file follows it.
  std::optional<RunStep> next;
  RunStep step;
  if (walk.Next(&step)) next = std::move(step);
  while (next) {
    RunStep current = std::move(*next);
    next.reset();
    if (StopSignalReceived()) {
      shared.tally.not_run += 1;
      shared.tally.files += 1;
      shared.messages.Done(current.seq);
      while (walk.Next(&step)) {
        shared.tally.not_run += 1;
        shared.tally.files += 1;
        shared.messages.Done(step.seq);
      }
      break;
    }
    const bool more = walk.Next(&step);
    if (more) next = std::move(step);
    const bool go_on = RunPlanned(shared, *host, current, more, nullptr).go_on;
    shared.messages.Done(current.seq);
    if (progress) progress->Done();
    if (!go_on) {
      while (next) {
        shared.tally.not_run += 1;
        shared.tally.files += 1;
        shared.messages.Done(next->seq);
        next.reset();
        if (walk.Next(&step)) next = std::move(step);
      }
      break;
    }
  }
  progress.reset();
  host.reset();
  return EndOfRuns(shared, walk.sources());
}

}  // namespace ansiscope
