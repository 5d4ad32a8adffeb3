// The final text screen printed to standard output, for runs that show no screen.
#pragma once

#include <string>

namespace ansiscope {

struct Machine;

// The screen's rows as UTF-8 (with SGR colours when colour is set), written whole; false
// with error set to one line when standard output does not take them.
bool PrintScreen(Machine& m, bool colour, std::string* error);
// Bytes written whole to standard output; false with error set to one line.
bool PrintBytes(const std::string& bytes, std::string* error);

}  // namespace ansiscope
