#include "host/app/display_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>

#include "host/sources/program_files.h"
#include "render/cp437.h"

#ifndef ANSISCOPE_VERSION
#define ANSISCOPE_VERSION "0.0.0"
#endif
// Where an installed program keeps its module, from its own folder.
#ifndef ANSISCOPE_MODULE_RELDIR
#define ANSISCOPE_MODULE_RELDIR "../lib/ansiscope"
#endif

namespace ansiscope {

namespace {

const DisplayModuleApi* Load(std::string* error) {
  const std::string folder = ProgramFolder();
  if (folder.empty()) {
    *error = "the display module: the program's own folder is unknown (/proc is not mounted?)";
    return nullptr;
  }
  // Only these two places, by full path: never the library search path.
  const std::string candidates[] = {
      folder + "/" + kDisplayModuleName,
      folder + "/" ANSISCOPE_MODULE_RELDIR "/" + kDisplayModuleName,
  };
  const std::string* found = nullptr;
  for (const std::string& path : candidates) {
    if (access(path.c_str(), F_OK) == 0) {
      found = &path;
      break;
    }
  }
  if (!found) {
    *error = "the display module " + HarmlessText(candidates[1]) +
             " is missing: this installation shows files headless only (--display=none)";
    return nullptr;
  }
  void* handle = dlopen(found->c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    *error = "the display module " + HarmlessText(*found) +
             " does not load: " + HarmlessText(why ? why : "unknown error");
    return nullptr;
  }
  auto entry = reinterpret_cast<DisplayModuleEntry>(dlsym(handle, kDisplayModuleEntry));
  const DisplayModuleApi* api = entry ? entry() : nullptr;
  if (!api || std::string(api->version) != ANSISCOPE_VERSION ||
      api->host_options_size != sizeof(HostOptions) || api->host_size != sizeof(Host)) {
    // Kept loaded: a module's code may not be unloaded once its constructors have run.
    *error = "the display module " + HarmlessText(*found) +
             " belongs to another build of ansiscope (reinstall the package)";
    return nullptr;
  }
  return api;
}

}  // namespace

const DisplayModuleApi* LoadDisplayModule(std::string* error) {
  // Hosts are made on the main thread only; the result is kept for the process.
  static std::string first_error;
  static const DisplayModuleApi* api = Load(&first_error);
  if (!api) *error = first_error;
  return api;
}

}  // namespace ansiscope
