// A host shows a run of the program: it owns the clock the program waits on, runs the
// program (on its own thread where the host is real-time) and presents the screen.
#pragma once

#include <functional>
#include <memory>

#include "host/options.h"
#include "pc/clock.h"

namespace ansiscope {

struct Machine;

class Host {
 public:
  virtual ~Host() = default;
  virtual Clock& clock() = 0;
  // Called once the machine exists, before the program starts.
  virtual void Attach(Machine& m) = 0;
  // Runs the program and shows it; returns the program's exit code.
  virtual int Run(Machine& m, const std::function<int()>& program) = 0;
  // After the outputs are written: what is left to show (the headless print, a window
  // that stays open). Returns the process exit code.
  virtual int Finish(Machine& m, int exit_code) = 0;
};

std::unique_ptr<Host> MakeHeadlessHost(const HostOptions& options);

}  // namespace ansiscope
