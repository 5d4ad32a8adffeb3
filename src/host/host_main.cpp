/*
 * Takes the program from its command line to its exit code. Options that only print are answered
 * first. Otherwise a host is chosen, a machine is built on its clock, and the outputs are attached
 * before the program runs. The outputs are finished before the host, and a signal or a failed
 * output can then replace the program's exit code.
 */
#include "host/host_main.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "driver/driver.h"
#include "host/host.h"
#include "host/options.h"
#include "host/run_outputs.h"
#include "host/sauce.h"
#include "host/signals.h"
#include "host/terminal/terminal_host.h"
#include "host/window/sdl_audio.h"
#include "host/window/window_host.h"
#include "machine.h"

#ifndef ANSISCOPE_VERSION
#define ANSISCOPE_VERSION "0.0.0"
#endif

namespace ansiscope {

namespace {

constexpr int kExitUsage = 64;
constexpr int kExitHostFailure = 74;

void HostError(const std::string& message) {
  std::fprintf(stderr, "ansiscope: %s\n", message.c_str());
}

// A display named in the options wins, even with a GIF asked for. Left to choose, it prefers a
// window, then a terminal if standard output is one, and last the headless host.
std::unique_ptr<Host> MakeHost(const HostOptions& options) {
  // An animation is rendered in virtual time.
  if (!options.gif_path.empty() && options.display == DisplayKind::kAuto) {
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

}  // namespace

int HostMain(int argc, char** argv) {
  HostOptions options;
  std::string error;
  if (!ParseHostOptions(argc, argv, &options, &error)) {
    HostError(error + " (see 'ansiscope --help')");
    return kExitUsage;
  }
  if (options.help) {
    std::fputs(HostUsage(), stdout);
    return 0;
  }
  if (options.version) {
    std::printf("ansiscope %s\n", ANSISCOPE_VERSION);
    return 0;
  }

  if (options.info) return PrintSauceInfo(options.CommandLine());

  std::unique_ptr<Host> host = MakeHost(options);
  if (!host) return kExitUsage;  // the host has said why it cannot show the screen
  // The machine keeps to the host's clock, so the host is made first; being declared first, it is
  // also destroyed last.
  Machine m(&host->clock());
  m.gfx.adapter = options.adapter;
  // For benchmarks and comparisons: the file fed a byte at a time, as the read loop is
  // written, instead of a read-ahead block at a time.
  const char* feed = std::getenv("ANSISCOPE_FEED");
  // The null test must come first, as a string_view cannot be made from the null that getenv gives
  // for an unset variable.
  m.feed_bytewise = feed && std::string_view(feed) == "bytewise";
  host->Attach(m);

  InstallEndSignals();
  std::vector<std::unique_ptr<RunOutput>> outputs = MakeRunOutputs(options);
  for (auto& output : outputs) {
    if (!output->Attach(m, &error)) {
      HostError(error);
      return kExitHostFailure;
    }
  }

  InstallBreakSignal(m.console);
  // Held here because the lambda captures it by reference and may run on the host's own thread.
  const std::string command_line = options.CommandLine();
  int exit_code = host->Run(m, [&] { return RunProgram(m, command_line); });
  RemoveBreakSignal();

  bool outputs_ok = true;
  // A failure does not end the loop: the other outputs are still finished, and each error is
  // printed.
  for (auto& output : outputs) {
    if (!output->Finish(m, &error)) {
      HostError(error);
      outputs_ok = false;
    }
  }
  exit_code = host->Finish(m, exit_code);
  // An ending signal outranks the other results: SIGTERM, 15, gives 143.
  if (int sig = EndSignalReceived()) return 128 + sig;
  return outputs_ok ? exit_code : kExitHostFailure;
}

}  // namespace ansiscope
