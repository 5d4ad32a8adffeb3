// The options of a run in the page, by the command line's names: what the native host
// has goes through its own parser; the rest is the web's own or still to come natively.
#pragma once

#include <string>
#include <string_view>

#include "host/options/options.h"

namespace ansiscope {

struct WebOptions {
  // adapter, audio, baud, keys, cell width, iCE, aspect, newline, the music's end: as the
  // native host takes them, decided per file with its SAUCE record as the native host does.
  HostOptions host;
  bool scrollback = true;  // keep the rows that scroll off the top for scrolling back
  std::string name;        // the file's name, for the formats known by their extension
};

// One option a line, as on the command line ("--baud=2400"). False with error set to one
// line naming the option; options that write files or choose a display are refused.
bool ParseWebOptions(std::string_view lines, WebOptions* options, std::string* error);

}  // namespace ansiscope
