// The machine's audio device through SDL2: live sound for the window and the terminal.
#pragma once

#include <memory>

#include "host/time/live_audio.h"

namespace ansiscope {

// Null when there is no device (or this build has no SDL2).
std::unique_ptr<LiveAudio> OpenSdlAudio(RealTimeEngine& engine, Machine& m);

}  // namespace ansiscope
