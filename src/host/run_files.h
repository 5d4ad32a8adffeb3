// The loop over every file a run shows, in one place: the FILE operands expanded into art
// items (plain files, the art under folders, the art members of ZIP packs), each run on a
// fresh machine; one after another in the window and the terminal, side by side (--jobs)
// headless. Returns the process's exit code.
#pragma once

#include <functional>
#include <memory>

#include "host/host.h"
#include "host/options.h"

namespace ansiscope {

// The host the options ask for (the window and terminal hosts live above this room); null
// when it cannot show the screen (it has said why).
using HostMaker = std::function<std::unique_ptr<Host>(const HostOptions& options)>;

int RunFiles(const HostOptions& options, const HostMaker& make_host);

}  // namespace ansiscope
