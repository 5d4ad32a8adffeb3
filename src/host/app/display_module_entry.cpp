// The display module's entry: the window and the terminal hosts, built into
// ansiscope-display.so and loaded by the program when one of them is shown.
#include "host/app/display_module.h"
#include "host/terminal/terminal_host.h"
#include "host/window/sdl_audio.h"
#include "host/window/window_host.h"

#ifndef ANSISCOPE_VERSION
#define ANSISCOPE_VERSION "0.0.0"
#endif

namespace ansiscope {
namespace {

Host* MakeWindow(const HostOptions& options) {
  return MakeWindowHost(options).release();
}

Host* MakeTerminal(const HostOptions& options) {
  return MakeTerminalHost(options, &OpenSdlAudio).release();
}

constexpr DisplayModuleApi kApi = {
    ANSISCOPE_VERSION,       sizeof(HostOptions), sizeof(Host),
    &WindowDisplayAvailable, &MakeWindow,         &MakeTerminal,
};

}  // namespace
}  // namespace ansiscope

extern "C" __attribute__((visibility("default"))) const ansiscope::DisplayModuleApi*
ansiscope_display_module() {  // NOLINT(readability-identifier-naming): the C symbol looked up
  return &ansiscope::kApi;
}
