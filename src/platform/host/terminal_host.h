// --display=terminal: the program in real time (the shared real-time engine, live sound),
// its screen drawn in the user's terminal below the cursor, the keyboard in raw mode.
// The factory is MakeTerminalHost in host.h.
#pragma once

#include <chrono>

namespace ansiscope {

// At most this many text frames a second: about a PC screen's refresh rate.
inline constexpr int kTerminalFramesPerSecond = 70;
// Pictures of the graphics screen cost more to make and to send.
inline constexpr std::chrono::milliseconds kSymbolPictureInterval{50};
inline constexpr std::chrono::milliseconds kPixelPictureInterval{250};

}  // namespace ansiscope
