// The process's signals, with one owner:
// - SIGINT is the emulated Ctrl-Break of the machine that runs.
// - An ending signal (one whose default action ends the process: SIGTERM, SIGHUP, SIGQUIT,
//   SIGUSR1, SIGUSR2, SIGALRM, SIGXFSZ, SIGVTALRM, SIGPROF) ends the program through its
//   exit chain, so the outputs are still written; the process then ends with 128 + the
//   signal. A second one ends the process at once.
// - While a run's outputs are finished (a picture encoded, the files renamed into place),
//   the first SIGINT or ending signal ends the process at once, its temporary files
//   removed: an encode may take minutes, and Ctrl+C and timeout(1) get the same answer.
// - Ending at once (a second signal, a SIGINT with no program running, a crash signal) runs
//   the end hooks, last added first, then the signal's own action (a sanitizer's report,
//   or the default).
// - SIGPIPE is ignored: a write to a closed pipe fails with EPIPE, an output's write error.
// - SIGTSTP/SIGCONT run the stop hooks (the terminal gives back and retakes its modes) and
//   SIGWINCH is kept for the terminal host to read.
#pragma once

namespace ansiscope {

struct Console;

// An async-signal-safe step that gives back what the process took (the terminal's modes,
// a temporary file), for when it ends at once.
struct EndHook {
  void (*fn)(void* ctx) = nullptr;
  void* ctx = nullptr;
};

// Installs the handlers; once per process, before anything is taken.
void InstallSignalHandlers();

// Adds a hook; returns its slot (-1 when all kMaxEndHooks are taken).
inline constexpr int kMaxEndHooks = 64;
int AddEndHook(EndHook hook);
void RemoveEndHook(int slot);
// Runs the hooks once each, last added first (also at exit()); returns once every hook
// another thread runs now is done too (or after 2 s).
void RunEndHooks();

// The consoles whose machines take SIGINT as a break, and the ending signals' double break:
// every machine that runs (none: SIGINT ends the process at once). False when all
// kMaxRunningMachines places are taken.
inline constexpr int kMaxRunningMachines = 256;
bool AddBreakConsole(Console* con);
void RemoveBreakConsole(Console* con);

// The first ending signal that came, 0 while none did: a host still showing the final
// screen then stops.
int EndSignalReceived();
// True once an ending signal came, or a SIGINT that a running program took as its break:
// no host waits on a final screen then, and no further file starts.
bool StopSignalReceived();
// Runs the end hooks and ends the process by sig as its default action would.
[[noreturn]] void EndProcessBySignal(int sig);

// Marks the stretch in which a run's outputs are finished (see above); nested and side by
// side, the process is in it while any run is.
class FinalEncode {
 public:
  FinalEncode();
  ~FinalEncode();
  FinalEncode(const FinalEncode&) = delete;
  FinalEncode& operator=(const FinalEncode&) = delete;
};

// SIGTSTP: on_stop runs before the process stops, on_continue after it goes on (also after
// a SIGSTOP). Null hooks: the default stop.
void SetStopHooks(EndHook on_stop, EndHook on_continue);
// True once after each SIGWINCH (and after a stop and continue).
bool TakeResize();

}  // namespace ansiscope
