// The emulated PC with the program loaded: every module's record in one place, so that a
// host or a test can make a fresh machine for each run.
#pragma once

#include "graphics/graphics.h"
#include "interp/interp.h"
#include "music/music.h"
#include "pc/clock.h"
#include "pc/console.h"
#include "pc/dos.h"
#include "pc/gfx.h"
#include "pc/pc.h"
#include "pc/runtime.h"

namespace ansiscope {

struct Machine {
  explicit Machine(Clock* clock_in, FileSystem* fs = nullptr) : clock(clock_in) {
    pc.clock = clock;
    console.pc = &pc;
    console.clock = clock;
    console.runtime = &runtime;
    gfx.console = &console;
    dos.fs = fs ? fs : &PosixFileSystem();
  }
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  Clock* clock;
  // The host's choice for the end of the file (--music-end=finish): the music that plays,
  // or the text an open capture holds, plays to its end before the program's end runs.
  bool finish_music_at_end = false;
  // The file fed a byte at a time through the 128-byte buffer and FeedChar, as the
  // pipeline is written: the reference that the run-at-a-time feed is checked against.
  bool feed_bytewise = false;
  Runtime runtime;
  Pc pc;
  Console console;
  Gfx gfx;
  Dos dos;
  InterpreterState interp;
  MusicState music;
  GraphicsState graphics;
};

}  // namespace ansiscope
