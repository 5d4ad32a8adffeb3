// A host shows runs of the program, one file after another: it owns the clock each run
// waits on, runs the program (on its own thread where the host is real-time) and presents
// the screen.
#pragma once

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "host/options/options.h"
#include "host/plan/run_plan.h"
#include "host/time/scripted_clock.h"

namespace ansiscope {

struct ArtCanvas;
struct Machine;

class Host {
 public:
  virtual ~Host() = default;
  // A fresh clock for the next file's machine.
  virtual ScriptedClock& BeginFile(const FileRun& run) = 0;
  // Called once the machine exists, before the program starts.
  virtual void Attach(Machine& m) = 0;
  // Runs the program and shows it; returns the program's exit code.
  virtual int Run(Machine& m, const std::function<int()>& program) = 0;
  // After the outputs are written: what is left to show (the headless print, the final
  // screen until the user goes on). more: another file follows. False when the user ended
  // the whole run (Esc, q, closing the window). What the host could not write (the print
  // to a full disk) goes to error, one line.
  virtual bool Finish(Machine& m, int exit_code, bool more, std::string* error) = 0;
  // A binary art file (BIN, XBin, ADF, IDF), not run: its canvas shown as a picture to
  // scroll over until the user goes on, after its outputs are written. more and the result
  // as for Finish.
  virtual bool ShowArt(const FileRun& run, const ArtCanvas& canvas, bool more, std::string* error) {
    (void)run;
    (void)canvas;
    (void)more;
    (void)error;
    return true;
  }
  // True for a host that shows nothing (virtual time): files may run side by side, each
  // on a host of its own.
  virtual bool ShowsNothing() const { return false; }
  // After Run: true when the run was ended at a bound of time (--timeout, --max-length,
  // the clock's end), with the line that says so; exit_code 0 for the recording bound
  // (--max-length), else the code of a run that failed there (kExitOutOfTime).
  virtual bool EndedAtLimit(std::string* why, int* exit_code) const {
    (void)why;
    (void)exit_code;
    return false;
  }
};

// Whether the environment names a display server (X11 or Wayland) a window could open on.
inline bool DisplayServerNamed() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 && *x11) || (wayland && *wayland);
}

// Where a headless host prints a final screen, given the text.
using ScreenPrinter = std::function<bool(const std::string& text, std::string* error)>;

}  // namespace ansiscope
