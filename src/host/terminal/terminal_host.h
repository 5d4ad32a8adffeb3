// --display=terminal: the program in real time (the shared real-time engine, live sound),
// its screen drawn in the user's terminal below the cursor, the keyboard in raw mode.
#pragma once

#include <chrono>
#include <memory>

#include "host/runs/host.h"
#include "host/time/live_audio.h"

namespace ansiscope {

// Null, with one line on standard error, when standard output is not a terminal. Live
// sound, when asked for, comes through open_audio.
std::unique_ptr<Host> MakeTerminalHost(const HostOptions& options, LiveAudioOpener open_audio);

// At most this many text frames a second: about a PC screen's refresh rate.
inline constexpr int kTerminalFramesPerSecond = 70;
// Pictures of the graphics screen in libchafa's symbols cost more to make and to send.
inline constexpr std::chrono::milliseconds kSymbolPictureInterval{50};

}  // namespace ansiscope
