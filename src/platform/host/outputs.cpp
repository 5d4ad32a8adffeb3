/*
 * Builds the outputs the options ask for and describes the current display. The trace is gathered
 * during the run by a speaker listener hooked in Attach, while the dump reads the console only in
 * Finish.
 */
#include "platform/host/outputs.h"

#include "machine.h"
#include "platform/host/dump.h"
#include "platform/host/output_file.h"
#include "platform/host/trace.h"

namespace ansiscope {

DisplayInfo CurrentDisplay(Machine& m) {
  DisplayInfo info;
  info.graphics = m.gfx.active;
  info.width = 640;
  // The size is filled in for text mode too; graphics tells which one applies.
  info.height = m.gfx.adapter == Adapter::kEga ? 350 : 480;
  return info;
}

namespace {

class DumpOutput final : public RunOutput {
 public:
  explicit DumpOutput(std::string path) : path_(std::move(path)) {}
  bool Attach(Machine&, std::string*) override { return true; }
  bool Finish(Machine& m, std::string* error) override {
    ScreenSnapshot screen;
    ConSnapshot(m.console, screen);
    return WriteWholeFile(path_, FormatDump(screen, CurrentDisplay(m)), error);
  }

 private:
  std::string path_;
};

class TraceOutput final : public RunOutput {
 public:
  explicit TraceOutput(std::string path) : path_(std::move(path)) {}
  bool Attach(Machine& m, std::string* error) override {
    if (!file_.Open(path_)) {
      *error = file_.error();
      return false;
    }
    recorder_ = std::make_unique<TraceRecorder>(file_.stream());
    // The list holds a bare pointer to a recorder this object owns, so the object must outlive the
    // last speaker event.
    m.pc.listeners.push_back(recorder_.get());
    return true;
  }
  bool Finish(Machine&, std::string* error) override {
    if (file_.Commit()) return true;
    *error = file_.error();
    return false;
  }

 private:
  std::string path_;
  OutputFile file_;
  // Declared after file_, so it is destroyed before the file whose stream it was given.
  std::unique_ptr<TraceRecorder> recorder_;
};

}  // namespace

std::vector<std::unique_ptr<RunOutput>> MakeRunOutputs(const HostOptions& options) {
  std::vector<std::unique_ptr<RunOutput>> outputs;
  // An empty path means the output was not requested.
  if (!options.trace_path.empty())
    outputs.push_back(std::make_unique<TraceOutput>(options.trace_path));
  if (!options.dump_path.empty())
    outputs.push_back(std::make_unique<DumpOutput>(options.dump_path));
  return outputs;
}

}  // namespace ansiscope
