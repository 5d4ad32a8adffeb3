// --display=none: virtual time, no threads; the final screen printed when nothing else
// is asked for.
#include <unistd.h>

#include <cstdio>

#include "host/host.h"
#include "host/screen_print.h"
#include "host/virtual_clock.h"
#include "machine.h"

namespace ansiscope {

namespace {

class HeadlessHost final : public Host {
 public:
  explicit HeadlessHost(const HostOptions& options) : options_(options) {}
  Clock& BeginFile(const FileRun& run) override {
    print_screen_ = run.print_screen;
    clock_ = std::make_unique<VirtualClock>();
    return *clock_;
  }
  void Attach(Machine& m) override {
    clock_->Attach(&m);
    clock_->SetBaud(options_.baud);
    clock_->SetKeys(options_.keys);
  }
  int Run(Machine&, const std::function<int()>& program) override {
    clock_->TypeKeysDue();  // keys at tick 0 are typed ahead
    return program();
  }
  bool Finish(Machine& m, int, bool, std::string* error) override {
    if (print_screen_) PrintScreen(m, isatty(STDOUT_FILENO) == 1, error);
    return true;
  }

 private:
  HostOptions options_;
  std::unique_ptr<VirtualClock> clock_;
  bool print_screen_ = false;
};

}  // namespace

std::unique_ptr<Host> MakeHeadlessHost(const HostOptions& options) {
  return std::make_unique<HeadlessHost>(options);
}

}  // namespace ansiscope
