// --display=none: the program in virtual time, on the caller's thread, showing nothing;
// with no output asked for, the final text screen is printed.
#pragma once

#include <memory>

#include "host/options/options.h"
#include "host/runs/host.h"

namespace ansiscope {

// print: where the final screen goes; standard output when null.
std::unique_ptr<Host> MakeHeadlessHost(const HostOptions& options, ScreenPrinter print = nullptr);

}  // namespace ansiscope
