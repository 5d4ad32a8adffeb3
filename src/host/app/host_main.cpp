#include "host/app/host_main.h"

#include <sys/stat.h>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/app/display_module.h"
#include "host/exit_codes.h"
#include "host/gallery/gallery.h"
#include "host/keys/signals.h"
#include "host/options/options.h"
#include "host/plan/file_info.h"
#include "host/plan/output_plan.h"
#include "host/plan/run_plan.h"
#include "host/runs/headless_host.h"
#include "host/runs/run_loop.h"
#include "host/runs/run_messages.h"
#include "host/runs/screen_print.h"
#include "host/sources/art_sources.h"
#include "output/gif_output.h"
#include "render/cp437.h"

#ifndef ANSISCOPE_VERSION
#define ANSISCOPE_VERSION "0.0.0"
#endif

namespace ansiscope {

namespace {

// Memory a run frees stays with the process for the next run: a run's large buffers (the
// PNG's deflate window and tables, the read-ahead, the sequence cache) would otherwise go
// back to the system at each file's end and return a page at a time, each page a fault,
// and with many jobs at once the faults wait on one another in the kernel.
void KeepFreedMemory() {
#if defined(__GLIBC__)
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  mallopt(M_TOP_PAD, 16 << 20);
#endif
}

// One line on standard error, written whole.
void HostError(const std::string& message) {
  ProcessMessages().Line(message);
}

enum class Shown { kHeadless, kWindow, kTerminal };

// Where the run is shown; the display module is loaded only when a window or the terminal
// may be. False, with the line said, when one was asked for and the module cannot show it.
bool ChooseDisplay(const HostOptions& options, Shown* shown, const DisplayModuleApi** api) {
  *shown = Shown::kHeadless;
  // A converter's run (any output asked for) is headless unless a display is named: no
  // window to close nor key to press once per file.
  if (options.AnyOutput() && options.display == DisplayKind::kAuto) return true;
  std::string error;
  if (options.display == DisplayKind::kTerminal || options.display == DisplayKind::kWindow) {
    *api = LoadDisplayModule(&error);
    if (!*api) {
      HostError(error);
      return false;
    }
    *shown = options.display == DisplayKind::kWindow ? Shown::kWindow : Shown::kTerminal;
    return true;
  }
  if (options.display != DisplayKind::kAuto) return true;
  const bool terminal = isatty(STDOUT_FILENO) == 1;
  if (!DisplayServerNamed() && !terminal) return true;
  *api = LoadDisplayModule(&error);
  if (!*api) {
    // Asked for nothing in particular: shown headless, with the reason.
    HostError(error);
    return true;
  }
  if ((*api)->window_display_available()) {
    *shown = Shown::kWindow;
  } else if (terminal) {
    *shown = Shown::kTerminal;
  }
  return true;
}

// --info for every file: a report each (text ones under a header when there are several);
// 0, or 74 when one could not be read or printed.
// --info over the operands' files, members and folders' files, in the order the runs
// take them: a report each (headed by its name in text when there are several), a line on
// standard error for each that cannot be read (exit 74) or is refused (exit 1).
int PrintInfo(const HostOptions& options) {
  int exit_code = 0;
  bool several = options.files.size() > 1;
  for (const std::string& operand : options.files) {
    several = several || OperandHoldsSeveral(operand);
  }
  ArtSources sources(options.files);
  ArtItem item;
  std::string refusal;
  for (ArtStep step; (step = sources.Next(&item, &refusal)) != ArtStep::kEnd;) {
    if (step == ArtStep::kRefused) {
      HostError(refusal);
      if (exit_code == 0) exit_code = kExitFailure;
      continue;
    }
    FileInfoRecord record;
    std::string error;
    if (!DescribeFile(item, options, &record, &error)) {
      HostError(error);
      exit_code = kExitHostFailure;
      continue;
    }
    std::string report = options.info == InfoFormat::kJson ? InfoJson(record) : InfoText(record);
    if (several && options.info == InfoFormat::kText) report = "== " + record.label + "\n" + report;
    if (!PrintBytes(report, &error)) {
      HostError(error);
      return kExitHostFailure;
    }
  }
  return exit_code;
}

}  // namespace

int HostMain(int argc, char** argv) {
  KeepFreedMemory();
  InstallSignalHandlers();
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
  if (!options.gallery.empty()) return MakeGallery(options);
  // Every input and output of the invocation, checked before anything runs.
  const RunPlan plan = MakeRunPlan(options);
  if (!plan.refusals.empty()) {
    for (const std::string& line : RefusalLines(plan)) HostError(line);
    return kExitUsage;
  }
  Shown shown = Shown::kHeadless;
  const DisplayModuleApi* api = nullptr;
  if (!ChooseDisplay(options, &shown, &api)) return kExitHostFailure;
  return RunFiles(options, plan,
                  [shown, api](const HostOptions& o, ScreenPrinter print) -> std::unique_ptr<Host> {
                    if (shown == Shown::kWindow)
                      return std::unique_ptr<Host>(api->make_window_host(o));
                    if (shown == Shown::kTerminal)
                      return std::unique_ptr<Host>(api->make_terminal_host(o));
                    return MakeHeadlessHost(o, std::move(print));
                  });
}

}  // namespace ansiscope
