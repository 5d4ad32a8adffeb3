// The process's signals: Ctrl-C as the emulated Ctrl-Break, and SIGTERM/SIGHUP ending the
// program through its exit chain so that the outputs are still written.
#pragma once

namespace ansiscope {

struct Console;

// SIGTERM and SIGHUP: the program ends at once through its exit chain (a break raised
// twice); the process then ends with 128 + the signal's number.
void InstallEndSignals();
// SIGINT raises a break on the console's machine, until RemoveBreakSignal.
void InstallBreakSignal(Console& con);
void RemoveBreakSignal();
// The signal (SIGTERM, SIGHUP) that asked the process to end, 0 while none came: a host
// still showing the final screen then stops.
int EndSignalReceived();

}  // namespace ansiscope
