#include "host/runs/run_outputs.h"

#include "host/sources/font_files.h"
#include "output/gif_output.h"
#include "output/wav.h"

namespace ansiscope {

std::vector<std::unique_ptr<RunOutput>> MakeRunOutputs(const HostOptions& options,
                                                       const FileRun& run, FontSource font) {
  std::vector<std::unique_ptr<RunOutput>> outputs;
  const PictureLook look{
      run.setup.picture_cell_width,
      run.setup.ice,
      run.setup.picture_stretch,
      run.picture_threads,
      options.png_level,
      {options.scale, run.target(OutputKind::kThumbnail), options.thumbnail_width}};
  for (int k = 0; k < kOutputKinds; ++k) {
    const OutputTarget& path = run.targets[k];
    if (path.path.empty()) continue;
    switch (static_cast<OutputKind>(k)) {
      case OutputKind::kTrace:
        outputs.push_back(MakeTraceOutput(path));
        break;
      case OutputKind::kDump:
        outputs.push_back(MakeDumpOutput(path));
        break;
      case OutputKind::kPng:
        outputs.push_back(MakePngOutput(path, font, options.canvas, look));
        break;
      case OutputKind::kWav:
        outputs.push_back(MakeWavOutput(path));
        break;
      case OutputKind::kGif:
        outputs.push_back(MakeGifOutput(path, font, look, options.gif_hold_ms));
        break;
      case OutputKind::kThumbnail:
        break;  // written with the PNG, from its pixels
    }
  }
  return outputs;
}

bool CheckPictureFont(const HostOptions& options, const FontSource& default_font,
                      int* user_font_height, std::string* error) {
  *user_font_height = 0;
  const bool read =
      !options.font_path.empty() && ProbeFontFile(options.font_path, user_font_height, error);
  if (!options.output(OutputKind::kPng) && !options.output(OutputKind::kGif)) return true;
  return options.font_path.empty() ? default_font(error) != nullptr : read;
}

}  // namespace ansiscope
