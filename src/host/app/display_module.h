// The window and the terminal are shown by a module of their own, loaded only when one of
// them is asked for, so that a headless run maps none of their libraries (SDL2, chafa,
// glib and what those pull in).
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "host/options/options.h"
#include "host/runs/host.h"

namespace ansiscope {

// What the module hands over. The module is built with the program, from the same
// sources: the sizes guard against one left over from another build.
struct DisplayModuleApi {
  const char* version;
  size_t host_options_size;
  size_t host_size;
  bool (*window_display_available)();
  // Null when the host cannot start (it has said why on standard error).
  Host* (*make_window_host)(const HostOptions& options);
  Host* (*make_terminal_host)(const HostOptions& options);
};

// The module's one exported symbol: a function returning its DisplayModuleApi.
inline constexpr const char* kDisplayModuleEntry = "ansiscope_display_module";
using DisplayModuleEntry = const DisplayModuleApi* (*)();

// The module's file name, found beside the program (a build tree) or in its lib folder
// (an installed one).
inline constexpr const char* kDisplayModuleName = "ansiscope-display.so";

// Loads the module once (later calls return the same); null with *error saying why when
// it is missing, does not load, or comes from another build.
const DisplayModuleApi* LoadDisplayModule(std::string* error);

}  // namespace ansiscope
