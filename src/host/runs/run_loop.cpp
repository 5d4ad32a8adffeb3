#include "host/runs/run_loop.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "driver/driver.h"
#include "driver/machine.h"
#include "host/exit_codes.h"
#include "host/keys/signals.h"
#include "host/plan/output_plan.h"
#include "host/plan/run_plan.h"
#include "host/runs/host.h"
#include "host/runs/run_messages.h"
#include "host/runs/run_outputs.h"
#include "host/runs/screen_print.h"
#include "host/sources/art_sources.h"
#include "host/sources/file_read.h"
#include "host/sources/font_files.h"
#include "host/sources/standard_input.h"
#include "host/time/virtual_clock.h"
#include "output/art_png.h"
#include "output/output_file.h"
#include "pc/memory_file.h"
#include "render/cp437.h"
#include "render/formats/art_canvas.h"
#include "render/formats/sauce.h"

namespace ansiscope {

namespace {

// Says one line about the file that runs, named when several run.
using Note = std::function<void(const std::string&)>;

// What the runs came to, for the last line and the exit code.
struct Tally {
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
struct Shared {
  Shared(const HostOptions& o, const RunPlan& p) : options(o), plan(p) {}
  const HostOptions& options;
  const RunPlan& plan;
  RunFonts fonts{options};
  Messages& messages = ProcessMessages();
  Tally tally;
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
struct Step {
  ArtItem item;
  const PlannedFile* planned = nullptr;
  uint64_t seq = 0;
};

void RemoveTemporaries(void*) {
  RemoveTemporaryOutputs();
}

// A file not run, its line said: counted as refused, exit 64 when it is the only one.
void Refuse(Shared& shared, const Note& note, const std::string& line) {
  note(line);
  shared.Refused();
  if (!shared.several) shared.tally.single_exit_code = kExitUsage;
}

enum class ArtShown { kShown, kFailed, kRefused };  // what became of an art file

// An art file that is not text (BIN, XBin, PCBoard...): not run, drawn. Its picture is the
// only output it has; the host then shows it. held: its bytes when they are in memory, else
// the file is read. go_on false when the user ended the whole run there.
ArtShown ShowArt(Shared& shared, Host& host, const FileRun& run, const std::string* held,
                 ArtFormat format, bool more, const Note& note, bool* go_on) {
  std::string read;
  if (!held) {
    if (!ReadWholeFile(run.program_file, kArtFileMaxBytes, &read)) {
      note(run.label + ": " + std::strerror(errno));
      return ArtShown::kFailed;
    }
  }
  const std::string& bytes = held ? *held : read;
  ArtSauce sauce;
  const ArtSauce* have_sauce = nullptr;
  if (run.setup.have_sauce) {
    sauce = ArtSauceOf(run.setup.sauce);
    have_sauce = &sauce;
  }
  const HostOptions& o = shared.options;
  const IceColours ice = o.ice == Choice3::kOn    ? IceColours::kOn
                         : o.ice == Choice3::kOff ? IceColours::kOff
                                                  : IceColours::kAuto;
  ArtCanvas canvas;
  std::string error;
  const bool loaded = LoadArt(format, bytes, have_sauce, ice, &canvas, &error);
  std::string().swap(read);
  if (!loaded) {
    note(run.label + ": " + error);
    return ArtShown::kFailed;
  }
  const OutputTarget& png = run.target(OutputKind::kPng);
  if (!png.path.empty()) {
    unsigned threads = run.picture_threads;
    if (std::string why = ArtPictureOverBudget(o, run, canvas, &threads); !why.empty()) {
      Refuse(shared, note, run.label + ": " + why);
      return ArtShown::kRefused;
    }
    const FinalEncode encoding;
    const Font* font = shared.fonts.art(&error);
    if (!font) {
      note(error);
      shared.tally.host_failure = true;
      return ArtShown::kFailed;
    }
    if (!WriteArtPng(png, canvas, *font, run.setup.picture_cell_width, &error, threads, o.png_level,
                     {o.scale, run.target(OutputKind::kThumbnail), o.thumbnail_width})) {
      note(error);
      shared.tally.host_failure = true;
      return ArtShown::kFailed;
    }
  }
  std::string show_error;
  *go_on = host.ShowArt(run, canvas, more, &show_error);
  if (!show_error.empty()) {
    note(show_error);
    shared.tally.host_failure = true;
    return ArtShown::kFailed;
  }
  return ArtShown::kShown;
}

// The outputs the plan gave the step's file into run; false, the line said and counted,
// when the plan refused it or the file cannot be opened and outputs are asked for (with
// several files, or with outputs, nothing is written for it; shown alone, it is the
// program's "File Not Found.").
bool TakePlannedOutputs(Shared& shared, const Step& step, FileRun* run, const Note& note) {
  Tally& tally = shared.tally;
  if (!step.planned || !step.planned->refusal.empty()) {
    Refuse(shared, note,
           step.planned ? step.planned->refusal
                        : run->label + ": refused: it was not there when the run began");
    return false;
  }
  for (const PlannedOutput& output : step.planned->outputs) {
    run->targets[static_cast<int>(output.kind)] = output.target;
  }
  if ((shared.several || shared.options.AnyOutput()) && step.item.place == ArtPlace::kPath) {
    if (int reason = MissingReason(run->program_file)) {
      note(run->label + ": " + std::strerror(reason));
      ++tally.not_found;
      if (!shared.several) tally.single_exit_code = kExitNoInput;
      return false;
    }
  }
  return true;
}

// The program run on a fresh machine for the file: the outputs attached, the program run
// and shown, the outputs finished, the file counted.
FileResult RunOnMachine(Shared& shared, Host& host, const FileRun& run, const ArtItem& item,
                        bool more, FileSystem* fs, const Note& note) {
  const HostOptions& options = shared.options;
  Tally& tally = shared.tally;
  ScriptedClock& clock = host.BeginFile(run);
  // A member's bytes, or standard input's: what was read ahead, then the rest.
  std::unique_ptr<FileSystem> own_fs;
  if (item.place == ArtPlace::kMemory) {
    own_fs = std::make_unique<MemoryFile>(run.program_file, item.bytes);
    fs = own_fs.get();
  } else if (item.place == ArtPlace::kStandardInput) {
    own_fs = std::make_unique<StandardInputFile>();
    fs = own_fs.get();
  }
  Machine m(&clock, fs);
  PrepareMachine(m, clock, options, run.setup);
  // The byte-at-a-time reference feed, for the benchmarks that measure against it.
  const char* feed = std::getenv("ANSISCOPE_FEED");
  m.feed_bytewise = feed && std::string_view(feed) == "bytewise";
  std::string error;
  std::vector<std::unique_ptr<RunOutput>> outputs;
  if (!MakeRunOutputs(options, run, shared.fonts.For(run.setup), m.console.mode, &outputs,
                      &error)) {
    Refuse(shared, note, run.label + ": " + error);
    return {};
  }
  host.Attach(m);
  for (auto& output : outputs) {
    if (!output->Attach(m, &error)) {
      note(error);
      tally.host_failure = true;
      ++tally.failed;
      return {};
    }
  }
  AddBreakConsole(&m.console);
  const ShortText<255> file_name(run.program_file);
  const int exit_code = host.Run(m, [&] { return RunProgramOnFile(m, file_name); });
  RemoveBreakConsole(&m.console);
  bool ok = exit_code == 0;
  std::string cut;
  int limit_code = 0;
  if (host.EndedAtLimit(&cut, &limit_code)) {
    note(run.label + ": " + cut);
    ok = ok && limit_code == 0;
  }
  bool written = true;
  std::optional<FinalEncode> encoding(std::in_place);
  for (auto& output : outputs) {
    if (!output->Finish(m, &error)) {
      note(error);
      tally.host_failure = true;
      ok = false;
      written = false;
    }
    if (!output->note().empty()) note(output->note());
  }
  outputs.clear();
  encoding.reset();
  // A run that ran out of time failed, whatever the program's own code.
  if (!shared.several) tally.single_exit_code = limit_code != 0 ? limit_code : exit_code;
  std::string print_error;
  FileResult result;
  result.outputs_written = written;
  result.go_on = host.Finish(m, exit_code, more, &print_error);
  if (!print_error.empty()) {
    note(print_error);
    tally.host_failure = true;
  }
  // Below the program's own "File Not Found.": which file, and why.
  if (m.dos.probe_errno != 0) {
    note(run.label + ": " + std::strerror(m.dos.probe_errno));
    ++tally.not_found;
  } else if (ok) {
    ++tally.shown;
  } else {
    ++tally.failed;
  }
  return result;
}

FileResult RunItem(Shared& shared, Host& host, const Step& step, bool more, FileSystem* fs) {
  const HostOptions& options = shared.options;
  const ArtItem& item = step.item;
  FileRun run = MakeFileRun(options, item);
  run.picture_threads = shared.side_by_side ? 1 : 0;
  const Note note = [&](const std::string& message) {
    shared.messages.LineOf(step.seq,
                           shared.several && message.compare(0, run.label.size(), run.label) != 0
                               ? run.label + ": " + message
                               : message);
  };
  Tally& tally = shared.tally;
  ++tally.files;
  if (!TakePlannedOutputs(shared, step, &run, note)) return {};
  // The bytes already in memory: a member's, or standard input's when it was read whole.
  const StandardInputAhead* input =
      item.place == ArtPlace::kStandardInput ? &StandardInputRead() : nullptr;
  const std::string* held = item.place == ArtPlace::kMemory ? &item.bytes
                            : input && input->whole         ? &input->bytes
                                                            : nullptr;
  run.setup =
      held ? DecideSetupForBytes(options, *held) : DecideSetupForFile(options, run.program_file);
  ArtSauce art_sauce;
  if (run.setup.have_sauce) {
    art_sauce = ArtSauceOf(run.setup.sauce);
  }
  const std::string head = held    ? held->substr(0, kArtHeadBytes)
                           : input ? input->bytes.substr(0, kArtHeadBytes)
                                   : FileHead(run.program_file, kArtHeadBytes);
  const ArtFormat format =
      DetectArtFormat(item.file_name, run.setup.have_sauce ? &art_sauce : nullptr, head);
  if (format == ArtFormat::kPack) {
    note(run.label + ": a ZIP pack inside a pack: not opened");
    ++tally.failed;
    if (!shared.several) tally.single_exit_code = kExitFailure;
    return {};
  }
  if (format != ArtFormat::kNone) {
    FileResult result;
    const ArtShown shown = ShowArt(shared, host, run, held, format, more, note, &result.go_on);
    if (shown == ArtShown::kRefused) return result;
    result.outputs_written = shown == ArtShown::kShown;
    ++(result.outputs_written ? tally.shown : tally.failed);
    if (!shared.several) tally.single_exit_code = result.outputs_written ? 0 : kExitFailure;
    return result;
  }
  // The --font against the mode; what of the record cannot be shown, said when headless.
  const std::string refusal = shared.fonts.Refusal(options, run.setup, host.ShowsNothing());
  if (!refusal.empty()) return Refuse(shared, note, refusal), FileResult{};
  if (host.ShowsNothing() && !run.setup.screen.note.empty())
    note(run.label + ": " + run.setup.screen.note);
  return RunOnMachine(shared, host, run, item, more, fs, note);
}

// One item run, and the planner told how it went.
FileResult RunPlanned(Shared& shared, Host& host, const Step& step, bool more, FileSystem* fs) {
  const FileResult result = RunItem(shared, host, step, more, fs);
  if (shared.planner && shared.planner->ran && step.planned) {
    shared.planner->ran(static_cast<size_t>(step.planned - shared.plan.files.data()),
                        result.outputs_written);
  }
  return result;
}

std::string Counted(uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string TallyLine(const Tally& t) {
  std::string line = Counted(t.files, "file", "files") + ": " + std::to_string(t.shown) + " shown";
  if (t.not_found > 0) line += ", " + std::to_string(t.not_found) + " not found";
  if (t.failed > 0) line += ", " + std::to_string(t.failed) + " failed";
  if (t.refused > 0) line += ", " + std::to_string(t.refused) + " refused";
  if (t.skipped > 0) line += ", " + std::to_string(t.skipped) + " skipped";
  if (t.not_run > 0) line += ", " + std::to_string(t.not_run) + " not run";
  return line;
}

// Once every file has run, side by side or in turn: the last line and the exit code.
int EndOfRuns(Shared& shared, const ArtSources& sources) {
  Tally& tally = shared.tally;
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
  ProgressTicker(Shared& shared, uint64_t total) : shared_(shared), total_(total) {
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
  Shared& shared_;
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
  PlannedWalk(Shared& shared) : shared_(shared), sources_(shared.options.files) {}
  // The next item into *step; false at the end.
  bool Next(Step* step) {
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
  bool Planned(Step* step, std::string* refusal) {
    const ItemPlanner* planner = shared_.planner;
    refusal->clear();
    if (!planner || !planner->plan || !step->planned || !step->planned->refusal.empty()) {
      return true;
    }
    const size_t file = static_cast<size_t>(step->planned - shared_.plan.files.data());
    return planner->plan(file, &step->item, refusal);
  }
  Shared& shared_;
  ArtSources sources_;
  ProgressTicker* progress_ = nullptr;
  size_t next_file_ = 0;
  uint64_t seq_ = 0;
};

// Headless files side by side, each worker with a host, a clock and a file system of its
// own; standard output and the messages keep the files' order.
void RunSideBySide(Shared& shared, const HostMaker& make_host, PlannedWalk& walk, unsigned jobs,
                   ProgressTicker* progress) {
  struct Job {
    uint64_t index;
    Step step;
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
  Step step;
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
  Shared shared(options, plan);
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
  const unsigned jobs =
      options.jobs ? options.jobs : std::max(1u, std::thread::hardware_concurrency());
  if (shared.several && host->ShowsNothing() && jobs > 1) {
    shared.side_by_side = true;
    RunSideBySide(shared, make_host, walk,
                  std::min(jobs, static_cast<unsigned>(kMaxRunningMachines)),
                  progress ? &*progress : nullptr);
    progress.reset();
    host.reset();
    return EndOfRuns(shared, walk.sources());
  }
  // One item ahead, so that a run knows whether another file follows it.
  std::optional<Step> next;
  Step step;
  if (walk.Next(&step)) next = std::move(step);
  while (next) {
    Step current = std::move(*next);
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
