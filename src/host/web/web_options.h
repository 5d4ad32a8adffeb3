// The options of a run in the page, by the command line's names: what the native host
// has goes through its own parser; the rest is the web's own or still to come natively.
#pragma once

#include <string>
#include <string_view>

#include "host/options.h"

namespace ansiscope {

// Coming to the native host: the file's end while music plays, iCE colours, the picture's
// aspect. Accepted and kept here so that each plugs into the native piece when it lands.
enum class MusicEnd { kFinish, kStop };
enum class IceMode { kAuto, kOn, kOff };
enum class AspectMode { kAuto, kFourThree, kSquare };

struct WebOptions {
  HostOptions host;    // adapter, audio, baud, keys
  int cell_width = 0;  // 0: not given (the window's 9 live, the 8 of --png in a render)
  MusicEnd music_end = MusicEnd::kFinish;
  IceMode ice = IceMode::kAuto;
  AspectMode aspect = AspectMode::kAuto;
  bool scrollback = true;  // keep the rows that scroll off the top for scrolling back
};

// One option a line, as on the command line ("--baud=2400"). False with error set to one
// line naming the option; options that write files or choose a display are refused.
bool ParseWebOptions(std::string_view lines, WebOptions* options, std::string* error);

}  // namespace ansiscope
