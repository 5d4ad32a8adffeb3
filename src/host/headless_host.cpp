// --display=none: virtual time, no threads; the final screen printed when nothing else
// is asked for.
#include <unistd.h>

#include <cstdio>

#include "host/host.h"
#include "host/virtual_clock.h"
#include "machine.h"
#include "output/dump.h"

namespace ansiscope {

namespace {

class HeadlessHost final : public Host {
 public:
  explicit HeadlessHost(const HostOptions& options) : options_(options) {}
  Clock& clock() override { return clock_; }
  void Attach(Machine& m) override {
    clock_.Attach(&m);
    clock_.SetBaud(options_.baud);
    clock_.SetKeys(options_.keys);
  }
  int Run(Machine&, const std::function<int()>& program) override {
    clock_.TypeKeysDue();  // keys at tick 0 are typed ahead
    return program();
  }
  int Finish(Machine& m, int exit_code) override {
    if (options_.AnyOutput()) return exit_code;
    ScreenSnapshot screen;
    ConSnapshot(m.console, screen);
    std::string text = FormatScreenText(screen, isatty(STDOUT_FILENO) == 1);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    return exit_code;
  }

 private:
  HostOptions options_;
  VirtualClock clock_;
};

}  // namespace

std::unique_ptr<Host> MakeHeadlessHost(const HostOptions& options) {
  return std::make_unique<HeadlessHost>(options);
}

}  // namespace ansiscope
