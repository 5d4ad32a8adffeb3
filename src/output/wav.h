// --wav: the speaker's sound over the whole run, as a RIFF WAV file (PCM, 16-bit signed,
// mono, 48 kHz), rendered by the speaker synthesiser as the run goes and streamed to disk.
#pragma once

#include <memory>
#include <string>

#include "output/outputs.h"

namespace ansiscope {

// Listens to the speaker from Attach on; Finish renders up to the clock's time, patches the
// RIFF sizes and commits the file (false with the error when a write failed).
std::unique_ptr<RunOutput> MakeWavOutput(OutputTarget path);

}  // namespace ansiscope
