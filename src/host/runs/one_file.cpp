#include "host/runs/one_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "driver/driver.h"
#include "driver/machine.h"
#include "host/exit_codes.h"
#include "host/keys/signals.h"
#include "host/plan/file_setup.h"
#include "host/sources/file_read.h"
#include "host/sources/font_files.h"
#include "host/sources/standard_input.h"
#include "output/art_png.h"
#include "output/output_file.h"
#include "pc/memory_file.h"
#include "render/formats/art_canvas.h"
#include "render/formats/sauce.h"

namespace ansiscope {

namespace {

// A file not run, its line said: counted as refused, exit 64 when it is the only one.
void Refuse(SharedRuns& shared, const NoteLine& note, const std::string& line) {
  note(line);
  shared.Refused();
  if (!shared.several) shared.tally.single_exit_code = kExitUsage;
}

enum class ArtShown { kShown, kFailed, kRefused };  // what became of an art file

// An art file that is not text (BIN, XBin, PCBoard...): not run, drawn. Its picture is the
// only output it has; the host then shows it. held: its bytes when they are in memory, else
// the file is read. go_on false when the user ended the whole run there.
ArtShown ShowArt(SharedRuns& shared, Host& host, const FileRun& run, const std::string* held,
                 ArtFormat format, bool more, const NoteLine& note, bool* go_on) {
  std::string read;
  if (!held) {
    if (!ReadWholeFile(run.program_file, kArtFileMaxBytes, &read)) {
      note(run.label + ": " + std::strerror(errno));
      return ArtShown::kFailed;
    }
  }
  const std::string& bytes = held ? *held : read;
  ArtSauce sauce;
  const ArtSauce* have_sauce = nullptr;
  if (run.setup.have_sauce) {
    sauce = ArtSauceOf(run.setup.sauce);
    have_sauce = &sauce;
  }
  const HostOptions& o = shared.options;
  const IceColours ice = o.ice == Choice3::kOn    ? IceColours::kOn
                         : o.ice == Choice3::kOff ? IceColours::kOff
                                                  : IceColours::kAuto;
  ArtCanvas canvas;
  std::string error;
  const bool loaded = LoadArt(format, bytes, have_sauce, ice, &canvas, &error);
  std::string().swap(read);
  if (!loaded) {
    note(run.label + ": " + error);
    return ArtShown::kFailed;
  }
  const OutputTarget& png = run.target(OutputKind::kPng);
  if (!png.path.empty()) {
    unsigned threads = run.picture_threads;
    if (std::string why = ArtPictureOverBudget(o, run, canvas, &threads); !why.empty()) {
      Refuse(shared, note, run.label + ": " + why);
      return ArtShown::kRefused;
    }
    const FinalEncode encoding;
    const Font* font = shared.fonts.art(&error);
    if (!font) {
      note(error);
      shared.tally.host_failure = true;
      return ArtShown::kFailed;
    }
    if (!WriteArtPng(png, canvas, *font, run.setup.picture_cell_width, &error, threads, o.png_level,
                     {o.scale, run.target(OutputKind::kThumbnail), o.thumbnail_width})) {
      note(error);
      shared.tally.host_failure = true;
      return ArtShown::kFailed;
    }
  }
  std::string show_error;
  *go_on = host.ShowArt(run, canvas, more, &show_error);
  if (!show_error.empty()) {
    note(show_error);
    shared.tally.host_failure = true;
    return ArtShown::kFailed;
  }
  return ArtShown::kShown;
}

// The outputs the plan gave the step's file into run; false, the line said and counted,
// when the plan refused it or the file cannot be opened and outputs are asked for (with
// several files, or with outputs, nothing is written for it; shown alone, it is the
// program's "File Not Found.").
bool TakePlannedOutputs(SharedRuns& shared, const RunStep& step, FileRun* run,
                        const NoteLine& note) {
  RunTally& tally = shared.tally;
  if (!step.planned || !step.planned->refusal.empty()) {
    Refuse(shared, note,
           step.planned ? step.planned->refusal
                        : run->label + ": refused: it was not there when the run began");
    return false;
  }
  for (const PlannedOutput& output : step.planned->outputs) {
    run->targets[static_cast<int>(output.kind)] = output.target;
  }
  if ((shared.several || shared.options.AnyOutput()) && step.item.place == ArtPlace::kPath) {
    if (int reason = MissingReason(run->program_file)) {
      note(run->label + ": " + std::strerror(reason));
      ++tally.not_found;
      if (!shared.several) tally.single_exit_code = kExitNoInput;
      return false;
    }
  }
  return true;
}

// The program run on a fresh machine for the file: the outputs attached, the program run
// and shown, the outputs finished, the file counted.
FileResult RunOnMachine(SharedRuns& shared, Host& host, const FileRun& run, const ArtItem& item,
                        bool more, FileSystem* fs, const NoteLine& note) {
  const HostOptions& options = shared.options;
  RunTally& tally = shared.tally;
  ScriptedClock& clock = host.BeginFile(run);
  // A member's bytes, or standard input's: what was read ahead, then the rest.
  std::unique_ptr<FileSystem> own_fs;
  if (item.place == ArtPlace::kMemory) {
    own_fs = std::make_unique<MemoryFile>(run.program_file, item.bytes);
    fs = own_fs.get();
  } else if (item.place == ArtPlace::kStandardInput) {
    own_fs = std::make_unique<StandardInputFile>();
    fs = own_fs.get();
  }
  Machine m(&clock, fs);
  PrepareMachine(m, clock, options, run.setup);
  // The byte-at-a-time reference feed, for the benchmarks that measure against it.
  const char* feed = std::getenv("ANSISCOPE_FEED");
  m.feed_bytewise = feed && std::string_view(feed) == "bytewise";
  std::string error;
  std::vector<std::unique_ptr<RunOutput>> outputs;
  if (!MakeRunOutputs(options, run, shared.fonts.For(run.setup), m.console.mode, &outputs,
                      &error)) {
    Refuse(shared, note, run.label + ": " + error);
    return {};
  }
  host.Attach(m);
  for (auto& output : outputs) {
    if (!output->Attach(m, &error)) {
      note(error);
      tally.host_failure = true;
      ++tally.failed;
      return {};
    }
  }
  AddBreakConsole(&m.console);
  const ShortText<255> file_name(run.program_file);
  const int exit_code = host.Run(m, [&] { return RunProgramOnFile(m, file_name); });
  RemoveBreakConsole(&m.console);
  bool ok = exit_code == 0;
  std::string cut;
  int limit_code = 0;
  if (host.EndedAtLimit(&cut, &limit_code)) {
    note(run.label + ": " + cut);
    ok = ok && limit_code == 0;
  }
  bool written = true;
  std::optional<FinalEncode> encoding(std::in_place);
  for (auto& output : outputs) {
    if (!output->Finish(m, &error)) {
      note(error);
      tally.host_failure = true;
      ok = false;
      written = false;
    }
    if (!output->note().empty()) note(output->note());
  }
  outputs.clear();
  encoding.reset();
  // A run that ran out of time failed, whatever the program's own code.
  if (!shared.several) tally.single_exit_code = limit_code != 0 ? limit_code : exit_code;
  std::string print_error;
  FileResult result;
  result.outputs_written = written;
  result.go_on = host.Finish(m, exit_code, more, &print_error);
  if (!print_error.empty()) {
    note(print_error);
    tally.host_failure = true;
  }
  // Below the program's own "File Not Found.": which file, and why.
  if (m.dos.probe_errno != 0) {
    note(run.label + ": " + std::strerror(m.dos.probe_errno));
    ++tally.not_found;
  } else if (ok) {
    ++tally.shown;
  } else {
    ++tally.failed;
  }
  return result;
}

FileResult RunItem(SharedRuns& shared, Host& host, const RunStep& step, bool more, FileSystem* fs) {
  const HostOptions& options = shared.options;
  const ArtItem& item = step.item;
  FileRun run = MakeFileRun(options, item);
  run.picture_threads = shared.side_by_side ? 1 : 0;
  const NoteLine note = [&](const std::string& message) {
    shared.messages.LineOf(step.seq,
                           shared.several && message.compare(0, run.label.size(), run.label) != 0
                               ? run.label + ": " + message
                               : message);
  };
  RunTally& tally = shared.tally;
  ++tally.files;
  if (!TakePlannedOutputs(shared, step, &run, note)) return {};
  // The bytes already in memory: a member's, or standard input's when it was read whole.
  const StandardInputAhead* input =
      item.place == ArtPlace::kStandardInput ? &StandardInputRead() : nullptr;
  const std::string* held = item.place == ArtPlace::kMemory ? &item.bytes
                            : input && input->whole         ? &input->bytes
                                                            : nullptr;
  run.setup =
      held ? DecideSetupForBytes(options, *held) : DecideSetupForFile(options, run.program_file);
  ArtSauce art_sauce;
  if (run.setup.have_sauce) {
    art_sauce = ArtSauceOf(run.setup.sauce);
  }
  const std::string head = held    ? held->substr(0, kArtHeadBytes)
                           : input ? input->bytes.substr(0, kArtHeadBytes)
                                   : FileHead(run.program_file, kArtHeadBytes);
  const ArtFormat format =
      DetectArtFormat(item.file_name, run.setup.have_sauce ? &art_sauce : nullptr, head);
  if (format == ArtFormat::kPack) {
    note(run.label + ": a ZIP pack inside a pack: not opened");
    ++tally.failed;
    if (!shared.several) tally.single_exit_code = kExitFailure;
    return {};
  }
  if (format != ArtFormat::kNone) {
    FileResult result;
    const ArtShown shown = ShowArt(shared, host, run, held, format, more, note, &result.go_on);
    if (shown == ArtShown::kRefused) return result;
    result.outputs_written = shown == ArtShown::kShown;
    ++(result.outputs_written ? tally.shown : tally.failed);
    if (!shared.several) tally.single_exit_code = result.outputs_written ? 0 : kExitFailure;
    return result;
  }
  // The --font against the mode; what of the record cannot be shown, said when headless.
  const std::string refusal = shared.fonts.Refusal(options, run.setup, host.ShowsNothing());
  if (!refusal.empty()) return Refuse(shared, note, refusal), FileResult{};
  if (host.ShowsNothing() && !run.setup.screen.note.empty())
    note(run.label + ": " + run.setup.screen.note);
  return RunOnMachine(shared, host, run, item, more, fs, note);
}

}  // namespace

// One item run, and the planner told how it went.
FileResult RunPlanned(SharedRuns& shared, Host& host, const RunStep& step, bool more,
                      FileSystem* fs) {
  const FileResult result = RunItem(shared, host, step, more, fs);
  if (shared.planner && shared.planner->ran && step.planned) {
    shared.planner->ran(static_cast<size_t>(step.planned - shared.plan.files.data()),
                        result.outputs_written);
  }
  return result;
}

}  // namespace ansiscope
