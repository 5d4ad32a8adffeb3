#include "host/host_main.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "driver/driver.h"
#include "host/file_info.h"
#include "host/file_runs.h"
#include "host/font_files.h"
#include "host/host.h"
#include "host/options.h"
#include "host/run_outputs.h"
#include "host/sauce.h"
#include "host/screen_print.h"
#include "host/signals.h"
#include "host/terminal/terminal_host.h"
#include "host/window/sdl_audio.h"
#include "host/window/window_host.h"
#include "machine.h"
#include "output/gif_output.h"
#include "output/output_file.h"

#ifndef ANSISCOPE_VERSION
#define ANSISCOPE_VERSION "0.0.0"
#endif

namespace ansiscope {

namespace {

constexpr int kExitUsage = 64;
constexpr int kExitHostFailure = 74;

// One line on standard error, written whole.
void HostError(const std::string& message) {
  const std::string line = "ansiscope: " + message + "\n";
  std::fflush(stderr);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

std::unique_ptr<Host> MakeHost(const HostOptions& options) {
  // An animation is rendered in virtual time.
  if (options.output(OutputKind::kGif) && options.display == DisplayKind::kAuto) {
    return MakeHeadlessHost(options);
  }
  if (options.display == DisplayKind::kTerminal) return MakeTerminalHost(options, &OpenSdlAudio);
  if (options.display == DisplayKind::kWindow) return MakeWindowHost(options);
  if (options.display == DisplayKind::kAuto) {
    if (WindowDisplayAvailable()) return MakeWindowHost(options);
    if (isatty(STDOUT_FILENO) == 1) return MakeTerminalHost(options, &OpenSdlAudio);
  }
  return MakeHeadlessHost(options);
}

void RemoveTemporaries(void*) {
  RemoveTemporaryOutputs();
}

// Why a file cannot be shown, asked without opening it (opening a named pipe would wait for
// its writer and take what it sends); 0 when it looks there.
int MissingReason(const FileRun& run) {
  if (run.program_file.empty()) return ENOENT;
  struct stat st;
  if (stat(run.program_file.c_str(), &st) != 0) return errno;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  if (access(run.program_file.c_str(), R_OK) != 0) return errno;
  return 0;
}

// What the runs came to, for the last line and the exit code.
struct Tally {
  int files = 0;
  int shown = 0;
  int not_found = 0;
  int failed = 0;  // a run-time error, a break, or an output that could not be written
  int not_run = 0;
  bool host_failure = false;
  int single_exit_code = 0;
};

// One file on a fresh machine: the outputs attached, the program run and shown, the outputs
// finished. False when the user ended the whole run.
bool RunFile(Host& host, const HostOptions& options, const FileRun& planned, bool several,
             bool more, const FontSource& font, Tally* tally) {
  FileRun run = planned;
  run.display = DecideDisplayForFile(options, run.program_file);
  auto note = [&](const std::string& message) {
    HostError(several && message.compare(0, run.label.size(), run.label) != 0
                  ? run.label + ": " + message
                  : message);
  };
  Clock& clock = host.BeginFile(run);
  Machine m(&clock);
  m.gfx.adapter = options.adapter;
  m.finish_music_at_end = options.finish_music;
  switch (run.display.newline) {
    case NewlineChoice::kUnix:
      m.console.lf_starts_line = true;
      break;
    case NewlineChoice::kAuto:
      m.dos.on_first_block = [&m](const uint8_t* bytes, size_t n) {
        m.console.lf_starts_line = LooksUnixText(bytes, n);
      };
      break;
    case NewlineChoice::kDos:
      break;
  }
  host.Attach(m);
  std::string error;
  std::vector<std::unique_ptr<RunOutput>> outputs = MakeRunOutputs(options, run, font);
  for (auto& output : outputs) {
    if (!output->Attach(m, &error)) {
      note(error);
      tally->host_failure = true;
      ++tally->failed;
      return true;
    }
  }
  SetBreakConsole(&m.console);
  const ShortText<255> file_name(run.program_file);
  const int exit_code = host.Run(m, [&] { return RunProgramOnFile(m, file_name); });
  SetBreakConsole(nullptr);
  bool ok = exit_code == 0;
  for (auto& output : outputs) {
    if (!output->Finish(m, &error)) {
      note(error);
      tally->host_failure = true;
      ok = false;
    }
  }
  outputs.clear();
  tally->single_exit_code = exit_code;
  std::string print_error;
  const bool go_on = host.Finish(m, exit_code, more, &print_error);
  if (!print_error.empty()) {
    note(print_error);
    tally->host_failure = true;
  }
  // Below the program's own "File Not Found.": which file, and why.
  if (m.dos.probe_errno != 0) {
    note(run.label + ": " + std::strerror(m.dos.probe_errno));
    ++tally->not_found;
  } else if (ok) {
    ++tally->shown;
  } else {
    ++tally->failed;
  }
  return go_on;
}

std::string Counted(int n, const char* what) {
  return std::to_string(n) + " " + what;
}

void PrintTally(const Tally& t) {
  std::string line = Counted(t.files, "files") + ": " + Counted(t.shown, "shown");
  if (t.not_found > 0) line += ", " + Counted(t.not_found, "not found");
  if (t.failed > 0) line += ", " + Counted(t.failed, "failed");
  if (t.not_run > 0) line += ", " + Counted(t.not_run, "not run");
  HostError(line);
}

// --info for every file: a report each (text ones under a header when there are several);
// 0, or 74 when one could not be read or printed.
int PrintInfo(const HostOptions& options) {
  int exit_code = 0;
  for (const std::string& operand : options.files) {
    const FileRun run = MakeFileRun(options, operand);
    std::string report, error;
    if (!FileInfo(run.program_file, run.label, options, options.info, &report, &error)) {
      HostError(error);
      exit_code = kExitHostFailure;
      continue;
    }
    if (options.files.size() > 1 && options.info == InfoFormat::kText) {
      report = "== " + run.label + "\n" + report;
    }
    if (!PrintBytes(report, &error)) {
      HostError(error);
      return kExitHostFailure;
    }
  }
  return exit_code;
}

}  // namespace

int HostMain(int argc, char** argv) {
  InstallSignalHandlers();
  AddEndHook({&RemoveTemporaries, nullptr});
  HostOptions options;
  std::string error;
  if (!ParseHostOptions(argc, argv, &options, &error)) {
    HostError(error + " (see 'ansiscope --help')");
    return kExitUsage;
  }
  if (options.help) {
    std::fputs(HostUsage(), stdout);
    return std::fflush(stdout) == 0 ? 0 : kExitHostFailure;
  }
  if (options.version) {
    std::printf("ansiscope %s\n", ANSISCOPE_VERSION);
    return std::fflush(stdout) == 0 ? 0 : kExitHostFailure;
  }
  if (options.files.empty()) {
    HostError("no FILE given");
    std::fputs(HostUsage(), stderr);
    return kExitUsage;
  }
  if (options.info != InfoFormat::kNone) return PrintInfo(options);
  if (options.output(OutputKind::kGif) && !GifSupported()) {
    HostError("--gif: this build has no GIF support (giflib was missing when it was built)");
    return kExitUsage;
  }
  std::vector<FileRun> runs;
  if (!PlanFileRuns(options, &runs, &error)) {
    HostError(error);
    return kExitUsage;
  }

  std::unique_ptr<Host> host = MakeHost(options);
  if (!host) return kExitUsage;  // the host has said why it cannot show the screen
  const FontSource font = MakeFontSource(options.font_path);
  const bool several = runs.size() > 1;
  Tally tally;
  tally.files = static_cast<int>(runs.size());
  for (size_t i = 0; i < runs.size(); ++i) {
    if (EndSignalReceived() != 0) {
      tally.not_run = static_cast<int>(runs.size() - i);
      break;
    }
    const FileRun& run = runs[i];
    // With several files, one that cannot be opened is a failure of its own: no outputs.
    if (several) {
      if (int reason = MissingReason(run)) {
        HostError(run.label + ": " + std::strerror(reason));
        ++tally.not_found;
        continue;
      }
    }
    if (!RunFile(*host, options, run, several, i + 1 < runs.size(), font, &tally)) {
      tally.not_run = static_cast<int>(runs.size() - i - 1);
      break;
    }
  }
  host.reset();
  if (several) PrintTally(tally);
  if (int sig = EndSignalReceived()) return 128 + sig;
  if (tally.host_failure) return kExitHostFailure;
  if (!several) return tally.single_exit_code;
  return tally.shown == tally.files ? 0 : 1;
}

}  // namespace ansiscope
