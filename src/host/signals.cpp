/*
 * Turns process signals into breaks on the emulated console. The handlers touch only two atomics
 * and ConRaiseBreak: one atomic points at the console of the current run, the other remembers the
 * ending signal. InstallBreakSignal sets the console for both kinds of signal, and
 * RemoveBreakSignal takes it away.
 */
#include "host/signals.h"

#include <signal.h>

#include <atomic>

#include "pc/console.h"

namespace ansiscope {

namespace {

std::atomic<Console*> g_break_console{nullptr};
std::atomic<int> g_end_signal{0};

void OnInterrupt(int) {
  if (Console* con = g_break_console.load()) ConRaiseBreak(*con);
}

// A break raised twice is taken at the next console call or interrupted read.
void RaiseEndingBreak() {
  if (Console* con = g_break_console.load()) {
    ConRaiseBreak(*con);
    ConRaiseBreak(*con);
  }
}

void OnEndSignal(int sig) {
  // The number is stored even when no console is set, so that it is not lost between runs.
  g_end_signal.store(sig);
  RaiseEndingBreak();
}

}  // namespace

void InstallEndSignals() {
  struct sigaction action = {};
  action.sa_handler = &OnEndSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
}

void InstallBreakSignal(Console& con) {
  // The console is set before the handler that uses it.
  g_break_console.store(&con);
  struct sigaction action = {};
  action.sa_handler = &OnInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  // An ending signal that came before this console was set found nothing to break, so its break is
  // raised now.
  if (g_end_signal.load() != 0) RaiseEndingBreak();
}

void RemoveBreakSignal() {
  signal(SIGINT, SIG_DFL);
  g_break_console.store(nullptr);
}

int EndSignalReceived() {
  return g_end_signal.load();
}

}  // namespace ansiscope
