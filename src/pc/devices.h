// The emulated PC's devices in one record: the screen, the graphics adapter, the ports and
// tick, the DOS file services and the run-time library, wired to one clock. The outputs
// and displays read a run through this record alone, never the program's state.
#pragma once

#include "pc/clock.h"
#include "pc/console.h"
#include "pc/dos.h"
#include "pc/gfx.h"
#include "pc/pc.h"
#include "pc/runtime.h"

namespace ansiscope {

struct PcDevices {
  explicit PcDevices(Clock* clock_in, FileSystem* fs = nullptr) : clock(clock_in) {
    pc.clock = clock;
    console.pc = &pc;
    console.clock = clock;
    console.runtime = &runtime;
    gfx.console = &console;
    dos.fs = fs ? fs : &PosixFileSystem();
  }
  PcDevices(const PcDevices&) = delete;
  PcDevices& operator=(const PcDevices&) = delete;

  Clock* clock;
  Runtime runtime;
  Pc pc;
  Console console;
  Gfx gfx;
  Dos dos;
};

}  // namespace ansiscope
