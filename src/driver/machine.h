// The emulated PC with the program loaded: the PC's devices and every module's record in
// one place, so that a host or a test can make a fresh machine for each run.
#pragma once

#include "graphics/graphics.h"
#include "interp/interp.h"
#include "music/music.h"
#include "pc/devices.h"

namespace ansiscope {

struct Machine : PcDevices {
  explicit Machine(Clock* clock_in, FileSystem* fs = nullptr) : PcDevices(clock_in, fs) {}

  // The host's choice for the end of the file (--music-end=finish): the music that plays,
  // or the text an open capture holds, plays to its end before the program's end runs.
  bool finish_music_at_end = false;
  // The file fed a byte at a time through the 128-byte buffer and FeedChar, as the
  // pipeline is written: the reference that the run-at-a-time feed is checked against.
  bool feed_bytewise = false;
  InterpreterState interp;
  MusicState music;
  GraphicsState graphics;
};

}  // namespace ansiscope
