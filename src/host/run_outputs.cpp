/*
 * Turns each non-empty output path in the options into one output object; an empty path adds
 * nothing, so the list can be empty.
 */
#include "host/run_outputs.h"

#include "host/font_files.h"
#include "output/gif_output.h"
#include "output/wav.h"

namespace ansiscope {

std::vector<std::unique_ptr<RunOutput>> MakeRunOutputs(const HostOptions& options) {
  std::vector<std::unique_ptr<RunOutput>> outputs;
  if (!options.trace_path.empty()) outputs.push_back(MakeTraceOutput(options.trace_path));
  if (!options.dump_path.empty()) outputs.push_back(MakeDumpOutput(options.dump_path));
  // Made once, whichever paths are set; not moved into the PNG output, because the GIF output
  // takes it too.
  FontSource font = MakeFontSource(options.font_path);
  if (!options.png_path.empty())
    outputs.push_back(MakePngOutput(options.png_path, font, options.canvas));
  if (!options.wav_path.empty()) outputs.push_back(MakeWavOutput(options.wav_path));
  if (!options.gif_path.empty()) outputs.push_back(MakeGifOutput(options.gif_path, font));
  return outputs;
}

}  // namespace ansiscope
