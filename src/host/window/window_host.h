// --display=window: the emulated PC in an SDL2 window, with live sound and the keyboard,
// and a view back over the rows that scrolled off the screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "host/runs/host.h"
#include "host/window/window_keys.h"
#include "pc/console.h"
#include "render/text_render.h"

namespace ansiscope {

// The SDL2 window; true from WindowDisplayAvailable when a display server answers.
std::unique_ptr<Host> MakeWindowHost(const HostOptions& options);
bool WindowDisplayAvailable();

}  // namespace ansiscope
