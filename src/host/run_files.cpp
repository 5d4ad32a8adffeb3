#include "host/run_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
#include "host/art_sources.h"
#include "host/file_runs.h"
#include "host/font_files.h"
#include "host/host.h"
#include "host/run_outputs.h"
#include "host/screen_print.h"
#include "host/signals.h"
#include "host/virtual_clock.h"
#include "machine.h"
#include "output/art_png.h"
#include "output/output_file.h"
#include "render/cp437.h"
#include "render/formats/art_canvas.h"

namespace ansiscope {

namespace {

constexpr int kExitHostFailure = 74;

// Lines on standard error, each written whole, never interleaved with another or with the
// progress line.
class Messages {
 public:
  void Line(const std::string& text) {
    std::lock_guard lock(mutex_);
    ClearProgress();
    const std::string line = "ansiscope: " + text + "\n";
    std::fflush(stderr);
    (void)!::write(STDERR_FILENO, line.data(), line.size());
    DrawProgress();
  }
  // The progress line of a long run, on a terminal only: done of total, rate, time left.
  void Progress(uint64_t done, uint64_t total, double seconds) {
    std::lock_guard lock(mutex_);
    char line[160];
    const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
    const double left = rate > 0 && total > done ? static_cast<double>(total - done) / rate : 0;
    const int filled = total > 0 ? static_cast<int>(30 * done / total) : 0;
    std::snprintf(line, sizeof line, "\r[%.*s%.*s] %llu of %llu files, %.0f a second, %.0f s left",
                  filled, "##############################", 30 - filled,
                  "..............................", static_cast<unsigned long long>(done),
                  static_cast<unsigned long long>(total), rate, left);
    progress_ = line;
    DrawProgress();
  }
  void EndProgress() {
    std::lock_guard lock(mutex_);
    ClearProgress();
    progress_.clear();
  }

 private:
  void ClearProgress() {
    if (!progress_.empty()) (void)!::write(STDERR_FILENO, "\r\x1b[K", 4);
  }
  void DrawProgress() {
    if (!progress_.empty()) (void)!::write(STDERR_FILENO, progress_.data(), progress_.size());
  }
  std::mutex mutex_;
  std::string progress_;
};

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

// Standard output in the files' order, whichever run finishes first.
class OrderedPrint {
 public:
  void Put(uint64_t index, std::string text) {
    std::lock_guard lock(mutex_);
    pending_[index] = std::move(text);
    while (!pending_.empty() && pending_.begin()->first == next_) {
      if (!failed_) {
        std::string error;
        if (!PrintBytes(pending_.begin()->second, &error)) failed_ = true, error_ = error;
      }
      pending_.erase(pending_.begin());
      ++next_;
    }
  }
  bool failed(std::string* error) const {
    *error = error_;
    return failed_;
  }

 private:
  std::mutex mutex_;
  std::map<uint64_t, std::string> pending_;
  uint64_t next_ = 0;
  bool failed_ = false;
  std::string error_;
};

// Everything the runs share.
struct Shared {
  Shared(const HostOptions& o, FontSource f) : options(o), font(std::move(f)) {}
  const HostOptions& options;
  FontSource font;
  Messages messages;
  Tally tally;
  bool several = false;
  std::mutex outputs_mutex;
  std::unordered_set<std::string> outputs_written;  // what earlier files' outputs named
  OrderedPrint print;
};

// The most of a binary art file that is read: a canvas at its bounds and its SAUCE.
constexpr size_t kArtFileMaxBytes = 2 * kArtMaxCells + (64 << 10);

void RemoveTemporaries(void*) {
  RemoveTemporaryOutputs();
}

// The first n bytes of a regular file (nothing for a pipe, which would give them up).
std::string FileHead(const std::string& path, size_t n) {
  std::string head(n, '\0');
  struct stat st;
  // Not even opened otherwise: a reader's open lets a FIFO's writer go on.
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return {};
  ssize_t got = -1;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) got = pread(fd, head.data(), n, 0);
  close(fd);
  head.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return head;
}

// A whole file of at most max bytes; false (errno set) when it cannot be read or is larger.
bool ReadWholeFile(const std::string& path, size_t max, std::string* bytes) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  bytes->clear();
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    bytes->append(buffer, n);
    if (bytes->size() > max) {
      std::fclose(file);
      errno = EFBIG;
      return false;
    }
  }
  const bool ok = !std::ferror(file);
  std::fclose(file);
  if (!ok) errno = EIO;
  return ok;
}

// Why a file cannot be shown, asked without opening it (opening a named pipe would wait for
// its writer and take what it sends); 0 when it looks there.
int MissingReason(const std::string& path) {
  if (path.empty()) return ENOENT;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return errno;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  if (access(path.c_str(), R_OK) != 0) return errno;
  return 0;
}

// A file's outputs checked against the files shown and against what earlier files wrote;
// false with the line saying why. Folders that %d names are made.
bool ClaimOutputs(Shared& shared, const FileRun& run, std::string* why) {
  std::lock_guard lock(shared.outputs_mutex);
  for (int k = 0; k < kOutputKinds; ++k) {
    const std::string& path = run.outputs[k];
    if (path.empty()) continue;
    if (run.operand != "-" && !run.program_file.empty() && run.program_file != "member" &&
        SameFile(path, run.program_file)) {
      *why = "--" + std::string(kOutputOptions[k].option) + "=" + HarmlessText(path) +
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

// A BIN, XBin, ADF or IDF file: not run, drawn. Its picture is the only output it has.
bool ShowArt(Shared& shared, const FileRun& run, const ArtItem& item, ArtFormat format,
             const std::function<void(const std::string&)>& note) {
  std::string bytes = item.bytes;
  if (item.place != ArtPlace::kMemory) {
    if (!ReadWholeFile(run.program_file, kArtFileMaxBytes, &bytes)) {
      note(run.label + ": " + std::strerror(errno));
      return false;
    }
  }
  ArtSauce sauce;
  const ArtSauce* have_sauce = nullptr;
  if (run.display.have_sauce) {
    sauce = {run.display.sauce.data_type, run.display.sauce.file_type, run.display.sauce.flags};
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
  if (png.empty()) return true;
  const Font* font = shared.font(&error);
  if (!font) {
    note(error);
    shared.tally.host_failure = true;
    return false;
  }
  if (!WriteArtPng(png, canvas, *font, run.display.picture_cell_width, &error,
                   shared.several ? 1 : 0, o.png_level)) {
    note(error);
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
  if (item.place == ArtPlace::kMemory) {
    run.display = DecideDisplayForBytes(options, item.bytes);
  } else {
    run.display = DecideDisplayForFile(options, run.program_file);
  }
  ArtSauce art_sauce;
  if (run.display.have_sauce) {
    art_sauce = {run.display.sauce.data_type, run.display.sauce.file_type, run.display.sauce.flags};
  }
  const std::string head = item.place == ArtPlace::kMemory ? item.bytes.substr(0, 16)
                           : item.place == ArtPlace::kPath ? FileHead(run.program_file, 16)
                                                           : std::string();
  const ArtFormat format =
      DetectArtFormat(item.file_name, run.display.have_sauce ? &art_sauce : nullptr, head);
  if (format != ArtFormat::kNone) {
    if (ShowArt(shared, run, item, format, note)) {
      ++tally.shown;
    } else {
      ++tally.failed;
    }
    return {};
  }

  Clock& clock = host.BeginFile(run);
  std::unique_ptr<MemoryFile> member;
  if (item.place == ArtPlace::kMemory) {
    member = std::make_unique<MemoryFile>(run.program_file, item.bytes);
    fs = member.get();
  }
  Machine m(&clock, fs);
  m.gfx.adapter = options.adapter;
  ApplyFileDisplay(m, options, run.display);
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
  for (auto& output : outputs) {
    if (!output->Finish(m, &error)) {
      note(error);
      tally.host_failure = true;
      ok = false;
    }
  }
  outputs.clear();
  if (!shared.several) tally.single_exit_code = exit_code;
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

}  // namespace

int RunFiles(const HostOptions& options, const HostMaker& make_host) {
  AddEndHook({&RemoveTemporaries, nullptr});
  Shared shared(options, MakeFontSource(options.font_path));
  shared.several = options.files.size() > 1;
  for (const std::string& operand : options.files) {
    shared.several = shared.several || OperandHoldsSeveral(operand);
  }
  std::unique_ptr<Host> host = make_host(options);
  if (!host) return 64;  // the host has said why it cannot show the screen
  ArtSources sources(options.files);
  ArtItem item;
  std::string refusal;
  uint64_t index = 0;
  // One item ahead, so that a run knows whether another file follows it.
  std::optional<ArtItem> next;
  auto pull = [&]() -> bool {
    for (;;) {
      const ArtStep step = sources.Next(&item, &refusal);
      if (step == ArtStep::kEnd) return false;
      if (step == ArtStep::kRefused) {
        shared.messages.Line(refusal);
        ++shared.tally.refused;
        continue;
      }
      return true;
    }
  };
  if (pull()) next = item;
  while (next) {
    ArtItem current = std::move(*next);
    next.reset();
    if (EndSignalReceived() != 0) {
      shared.tally.not_run += 1;
      shared.tally.files += 1;
      while (pull()) shared.tally.not_run += 1, shared.tally.files += 1;
      break;
    }
    const bool more = pull();
    if (more) next = item;
    if (!RunItem(shared, *host, current, index++, more, nullptr).go_on) {
      while (next) {
        shared.tally.not_run += 1;
        shared.tally.files += 1;
        next.reset();
        if (pull()) next = item;
      }
      break;
    }
  }
  shared.tally.skipped = sources.counts().skipped;
  host.reset();
  if (shared.several) shared.messages.Line(TallyLine(shared.tally));
  if (int sig = EndSignalReceived()) return 128 + sig;
  if (shared.tally.host_failure) return kExitHostFailure;
  if (!shared.several) return shared.tally.single_exit_code;
  return shared.tally.shown == shared.tally.files ? 0 : 1;
}

}  // namespace ansiscope
