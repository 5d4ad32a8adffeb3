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
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_set>

#include "driver/driver.h"
#include "driver/machine.h"
#include "host/exit_codes.h"
#include "host/keys/signals.h"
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
#include "render/cp437.h"
#include "render/formats/art_canvas.h"
#include "render/formats/sauce.h"

namespace ansiscope {

namespace {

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

// What one file's run leaves for the caller: whether the user ended it all.
struct FileResult {
  bool go_on = true;
};

// Everything the runs share.
struct Shared {
  Shared(const HostOptions& o, FontSource f) : options(o), font(std::move(f)) {}
  const HostOptions& options;
  FontSource font;
  Messages& messages = ProcessMessages();
  Tally tally;
  bool several = false;
  bool side_by_side = false;  // files run on several workers: a picture takes one core
  std::mutex outputs_mutex;
  std::unordered_set<std::string> outputs_written;  // what earlier files' outputs named
  OrderedPrint print;
};

void RemoveTemporaries(void*) {
  RemoveTemporaryOutputs();
}

// A file's outputs checked against the files shown and against what earlier files wrote;
// false with the line saying why. Folders that %d names are made.
bool ClaimOutputs(Shared& shared, const FileRun& run, std::string* why) {
  std::lock_guard lock(shared.outputs_mutex);
  for (int k = 0; k <= kOutputKinds; ++k) {
    // The last is the thumbnail beside the --png.
    const std::string& path = k == kOutputKinds ? run.thumbnail : run.outputs[k];
    const char* option = k == kOutputKinds ? "thumbnail" : kOutputOptions[k].option;
    if (path.empty()) continue;
    if (run.operand != "-" && !run.program_file.empty() && run.program_file != "member" &&
        SameFile(path, run.program_file)) {
      *why = "--" + std::string(option) + "=" + HarmlessText(path) +
             " is the file itself: it would be overwritten";
      return false;
    }
    std::error_code ec;
    const std::string place = std::filesystem::weakly_canonical(path, ec).string();
    if (!shared.outputs_written.insert(ec ? path : place).second) {
      *why = HarmlessText(path) + " was written for an earlier file: refused";
      return false;
    }
    if (run.make_folders) {
      const auto folder = std::filesystem::path(path).parent_path();
      if (!folder.empty()) std::filesystem::create_directories(folder, ec);
    }
  }
  return true;
}

// An art file that is not text (BIN, XBin, PCBoard...): not run, drawn. Its picture is the
// only output it has; the host then shows it. held: its bytes when they are in memory, else
// the file is read. go_on false when the user ended the whole run there.
bool ShowArt(Shared& shared, Host& host, const FileRun& run, const std::string* held,
             ArtFormat format, bool more, const std::function<void(const std::string&)>& note,
             bool* go_on) {
  std::string read;
  if (!held) {
    if (!ReadWholeFile(run.program_file, kArtFileMaxBytes, &read)) {
      note(run.label + ": " + std::strerror(errno));
      return false;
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
  if (!LoadArt(format, bytes, have_sauce, ice, &canvas, &error)) {
    note(run.label + ": " + error);
    return false;
  }
  const std::string& png = run.output(OutputKind::kPng);
  if (!png.empty()) {
    const Font* font = shared.font(&error);
    if (!font) {
      note(error);
      shared.tally.host_failure = true;
      return false;
    }
    if (!WriteArtPng(png, canvas, *font, run.setup.picture_cell_width, &error, run.picture_threads,
                     shared.options.png_level,
                     {shared.options.scale, run.thumbnail, shared.options.thumbnail_width})) {
      note(error);
      shared.tally.host_failure = true;
      return false;
    }
  }
  std::string show_error;
  *go_on = host.ShowArt(run, canvas, more, &show_error);
  if (!show_error.empty()) {
    note(show_error);
    shared.tally.host_failure = true;
    return false;
  }
  return true;
}

// One file on a fresh machine: the outputs attached, the program run and shown, the outputs
// finished.
FileResult RunItem(Shared& shared, Host& host, const ArtItem& item, uint64_t index, bool more,
                   FileSystem* fs) {
  const HostOptions& options = shared.options;
  FileRun run = MakeFileRun(options, item);
  run.picture_threads = shared.side_by_side ? 1 : 0;
  auto note = [&](const std::string& message) {
    shared.messages.Line(shared.several && message.compare(0, run.label.size(), run.label) != 0
                             ? run.label + ": " + message
                             : message);
  };
  Tally& tally = shared.tally;
  ++tally.files;
  // With several files, one that cannot be opened is a failure of its own: no outputs.
  if (shared.several && item.place == ArtPlace::kPath) {
    if (int reason = MissingReason(run.program_file)) {
      note(run.label + ": " + std::strerror(reason));
      ++tally.not_found;
      return {};
    }
  }
  std::string why;
  if (!ClaimOutputs(shared, run, &why)) {
    note(why);
    ++tally.failed;
    return {};
  }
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
    const bool shown = ShowArt(shared, host, run, held, format, more, note, &result.go_on);
    if (shown) {
      ++tally.shown;
    } else {
      ++tally.failed;
    }
    if (!shared.several) tally.single_exit_code = shown ? 0 : kExitFailure;
    return result;
  }

  ScriptedClock& clock = host.BeginFile(run);
  std::unique_ptr<FileSystem> own_fs;
  if (item.place == ArtPlace::kMemory) {
    own_fs = std::make_unique<MemoryFile>(run.program_file, item.bytes);
    fs = own_fs.get();
  } else if (input) {
    own_fs = std::make_unique<StandardInputFile>();
    fs = own_fs.get();
  }
  Machine m(&clock, fs);
  PrepareMachine(m, clock, options, run.setup);
  // The byte-at-a-time reference feed, for the benchmarks that measure against it.
  const char* feed = std::getenv("ANSISCOPE_FEED");
  m.feed_bytewise = feed && std::string_view(feed) == "bytewise";
  host.Attach(m);
  std::string error;
  std::vector<std::unique_ptr<RunOutput>> outputs = MakeRunOutputs(options, run, shared.font);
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
  bool limit_failed = false;
  if (host.EndedAtLimit(&cut, &limit_failed)) {
    note(run.label + ": " + cut);
    ok = ok && !limit_failed;
  }
  for (auto& output : outputs) {
    if (!output->Finish(m, &error)) {
      note(error);
      tally.host_failure = true;
      ok = false;
    }
    if (!output->note().empty()) note(output->note());
  }
  outputs.clear();
  // A run cut short by --timeout failed, whatever the program's own code.
  if (!shared.several) tally.single_exit_code = limit_failed ? 1 : exit_code;
  std::string print_error;
  FileResult result;
  result.go_on = host.Finish(m, exit_code, more, &print_error);
  if (!print_error.empty()) {
    note(print_error);
    tally.host_failure = true;
  }
  (void)index;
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
  if (shared.several) shared.messages.Line(TallyLine(tally));
  if (int sig = EndSignalReceived()) return kExitSignalBase + sig;
  std::string print_error;
  if (shared.print.failed(&print_error)) shared.messages.Line(print_error);
  if (tally.host_failure || !print_error.empty()) return kExitHostFailure;
  if (!shared.several) return tally.single_exit_code;
  return tally.shown == tally.files && tally.refused == 0 ? 0 : kExitFailure;
}

}  // namespace

// The files of the operands counted ahead, for the progress line (a pack's members are read
// for it, which a terminal's user waiting for a long run can afford).
uint64_t CountItems(const std::vector<std::string>& operands) {
  ArtSources sources(operands);
  ArtItem item;
  std::string refusal;
  uint64_t n = 0;
  for (ArtStep step; (step = sources.Next(&item, &refusal)) != ArtStep::kEnd;) {
    n += step == ArtStep::kItem;
  }
  return n;
}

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

// Headless files side by side, each worker with a host, a clock and a file system of its
// own; standard output keeps the files' order.
void RunSideBySide(Shared& shared, const HostMaker& make_host,
                   const std::function<bool(ArtItem*)>& pull, unsigned jobs,
                   ProgressTicker* progress) {
  struct Job {
    uint64_t index;
    ArtItem item;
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
        RunItem(shared, *host, job.item, job.index, true, fs.get());
      }
      if (!printed) shared.print.Put(job.index, std::string());
      if (progress) progress->Done();
    }
  };
  std::vector<std::thread> workers;
  for (unsigned w = 0; w < jobs; ++w) workers.emplace_back(work);
  ArtItem item;
  for (uint64_t index = 0; pull(&item); ++index) {
    std::unique_lock lock(mutex);
    put_cv.wait(lock, [&] { return queue.size() < capacity; });
    queue.push_back({index, std::move(item)});
    take_cv.notify_one();
  }
  {
    std::lock_guard lock(mutex);
    done = true;
  }
  take_cv.notify_all();
  for (std::thread& worker : workers) worker.join();
}

int RunFiles(const HostOptions& options, const HostMaker& make_host) {
  AddEndHook({&RemoveTemporaries, nullptr});
  Shared shared(options, MakeFontSource(options.font_path));
  // A picture needs the font: a run that would only find out at its end is not started.
  if (options.output(OutputKind::kPng) || options.output(OutputKind::kGif)) {
    std::string error;
    if (!shared.font(&error)) {
      shared.messages.Line(error);
      return kExitHostFailure;
    }
  }
  shared.several = options.files.size() > 1;
  for (const std::string& operand : options.files) {
    shared.several = shared.several || OperandHoldsSeveral(operand);
  }
  std::unique_ptr<Host> host = make_host(options, nullptr);
  if (!host) return kExitUsage;  // the host has said why it cannot show the screen
  ArtSources sources(options.files);
  ArtItem item;
  std::string refusal;
  uint64_t index = 0;
  auto pull_into = [&](ArtItem* into) -> bool {
    for (;;) {
      const ArtStep step = sources.Next(into, &refusal);
      if (step == ArtStep::kEnd) return false;
      if (step == ArtStep::kRefused) {
        shared.messages.Line(refusal);
        ++shared.tally.refused;
        continue;
      }
      return true;
    }
  };
  auto pull = [&]() -> bool { return pull_into(&item); };
  std::optional<ProgressTicker> progress;
  if (shared.several && host->ShowsNothing() && isatty(STDERR_FILENO) == 1) {
    progress.emplace(shared, CountItems(options.files));
  }
  const unsigned jobs =
      options.jobs ? options.jobs : std::max(1u, std::thread::hardware_concurrency());
  if (shared.several && host->ShowsNothing() && jobs > 1) {
    shared.side_by_side = true;
    RunSideBySide(shared, make_host, pull_into,
                  std::min(jobs, static_cast<unsigned>(kMaxRunningMachines)),
                  progress ? &*progress : nullptr);
    progress.reset();
    host.reset();
    return EndOfRuns(shared, sources);
  }
  // One item ahead, so that a run knows whether another file follows it.
  std::optional<ArtItem> next;
  if (pull()) next = item;
  while (next) {
    ArtItem current = std::move(*next);
    next.reset();
    if (StopSignalReceived()) {
      shared.tally.not_run += 1;
      shared.tally.files += 1;
      while (pull()) shared.tally.not_run += 1, shared.tally.files += 1;
      break;
    }
    const bool more = pull();
    if (more) next = item;
    const bool go_on = RunItem(shared, *host, current, index++, more, nullptr).go_on;
    if (progress) progress->Done();
    if (!go_on) {
      while (next) {
        shared.tally.not_run += 1;
        shared.tally.files += 1;
        next.reset();
        if (pull()) next = item;
      }
      break;
    }
  }
  progress.reset();
  host.reset();
  return EndOfRuns(shared, sources);
}

}  // namespace ansiscope
