// The program's entry: start-up in order, the file name, ShowFile, and the end.
#pragma once

#include <string_view>

#include "pc/short_text.h"

namespace ansiscope {

struct Machine;

// Runs the whole program on the machine with the given command-line text and returns the
// process exit code (0; a run-time error's code; 255 after Ctrl-Break).
int RunProgram(Machine& m, std::string_view command_line);

// The same with the first command-line argument given whole (a host that takes its file
// name as one operand, spaces and all).
int RunProgramOnFile(Machine& m, const ShortText<255>& first_argument);

// The start-up in order, up to the interpreter's state: runtime, console, music, graphics.
// A write_stdout set on the runtime before it is kept.
void StartUp(Machine& m);

// The first word of a command-line text: words end at every code of 32 or less.
ShortText<255> FirstArgument(std::string_view command_line);
bool FileExists(Machine& m, const ShortText<255>& name);
void ShowFile(Machine& m, const ShortText<255>& name);

}  // namespace ansiscope
