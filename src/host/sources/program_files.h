// The files that come with the program, found from the program's own folder (by the
// kernel's link to the running binary, never argv[0] or PATH): in the build tree beside
// the binary, or where `make install` put them.
#pragma once

#include <string>

namespace ansiscope {

// The folder of the running program; empty when /proc cannot say.
std::string ProgramFolder();

// The folder holding the web player's files (ansiscope.js and ansiscope.wasm): the web
// build beside a binary of the build tree, else the installed copy; empty when there is
// none.
std::string WebPlayerFolder();

}  // namespace ansiscope
