#pragma once

namespace ansiscope {

// The process: host options, the machine, the run, the outputs; returns the exit code.
int HostMain(int argc, char** argv);

}  // namespace ansiscope
