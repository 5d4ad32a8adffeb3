// --display=none: virtual time, no threads; the final screen printed when nothing else
// is asked for.
#include "host/runs/headless_host.h"

#include <unistd.h>

#include <cstdio>

#include "driver/machine.h"
#include "host/exit_codes.h"
#include "host/plan/run_plan.h"
#include "host/runs/screen_print.h"
#include "host/time/virtual_clock.h"
#include "output/dump.h"
#include "render/formats/art_text.h"

namespace ansiscope {

namespace {

class HeadlessHost final : public Host {
 public:
  HeadlessHost(const HostOptions& options, ScreenPrinter print)
      : options_(options), print_(std::move(print)) {
    several_ = options.files.size() > 1;
    for (const std::string& operand : options.files) {
      several_ = several_ || OperandHoldsSeveral(operand);
    }
  }
  ScriptedClock& BeginFile(const FileRun& run) override {
    print_screen_ = run.print_screen;
    label_ = run.label;
    clock_ = std::make_unique<VirtualClock>();
    return *clock_;
  }
  void Attach(Machine& m) override {
    clock_->Attach(&m);
    // The nearer of the two bounds of virtual time: a recorded run's length, a time-out.
    const bool recorded = options_.output(OutputKind::kWav) || options_.output(OutputKind::kGif) ||
                          options_.output(OutputKind::kTrace);
    const uint64_t length_ms = recorded ? options_.max_length_ms : 0;
    const uint64_t timeout_ms = options_.timeout_ms;
    if (timeout_ms > 0 && (length_ms == 0 || timeout_ms <= length_ms)) {
      clock_->SetLimit(timeout_ms * kUnitsPerMs, VirtualClock::Limit::kTimeout);
    } else if (length_ms > 0) {
      clock_->SetLimit(length_ms * kUnitsPerMs, VirtualClock::Limit::kLength);
    }
  }
  bool EndedAtLimit(std::string* why, int* exit_code) const override {
    const auto reached = clock_ ? clock_->limit_reached() : VirtualClock::Limit::kNone;
    auto seconds = [](uint64_t ms) {
      return std::to_string(ms / 1000) +
             (ms % 1000 ? "." + std::to_string(1000 + ms % 1000).substr(1) : "");
    };
    switch (reached) {
      case VirtualClock::Limit::kNone:
        return false;
      case VirtualClock::Limit::kTimeout:
        *why = "timed out after " + seconds(options_.timeout_ms) + " s of virtual time (--timeout)";
        *exit_code = kExitOutOfTime;
        return true;
      case VirtualClock::Limit::kLength:
        *why = "the recording ends at " + seconds(options_.max_length_ms) +
               " s of virtual time (--max-length)";
        *exit_code = 0;
        return true;
      case VirtualClock::Limit::kEndOfTime:
        // Some 490 years of waits: nothing a file means, and the run did not end.
        *why = "the run reached the end of virtual time before its own end";
        *exit_code = kExitOutOfTime;
        return true;
    }
    return false;
  }
  int Run(Machine&, const std::function<int()>& program) override {
    clock_->TypeKeysDue();  // keys at tick 0 are typed ahead
    return program();
  }
  bool ShowsNothing() const override { return true; }
  bool Finish(Machine& m, int, bool, std::string* error) override {
    if (!print_screen_) return true;
    ScreenSnapshot screen;
    ConSnapshot(m.console, screen);
    Print(FormatScreenText(screen, isatty(STDOUT_FILENO) == 1), error);
    return true;
  }
  // With no outputs, an art file's canvas is printed as a final screen would be.
  bool ShowArt(const FileRun& run, const ArtCanvas& canvas, bool, std::string* error) override {
    if (!run.print_screen) return true;
    label_ = run.label;
    Print(ArtText(canvas, isatty(STDOUT_FILENO) == 1 ? ArtTextColours::k16 : ArtTextColours::kNone),
          error);
    return true;
  }

 private:
  // Several files' screens on a terminal each come under a line naming the file; a pipe
  // gets the screens alone, as a tool that reads them expects.
  void Print(std::string text, std::string* error) {
    if (several_ && isatty(STDOUT_FILENO) == 1) text.insert(0, "\x1b[0m== " + label_ + "\n");
    if (print_) {
      print_(text, error);
    } else {
      PrintBytes(text, error);
    }
  }

  bool several_ = false;
  std::string label_;
  HostOptions options_;
  ScreenPrinter print_;
  std::unique_ptr<VirtualClock> clock_;
  bool print_screen_ = false;
};

}  // namespace

std::unique_ptr<Host> MakeHeadlessHost(const HostOptions& options, ScreenPrinter print) {
  return std::make_unique<HeadlessHost>(options, std::move(print));
}

}  // namespace ansiscope
