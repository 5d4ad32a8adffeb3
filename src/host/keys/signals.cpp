#include "host/keys/signals.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

#include "host/exit_codes.h"
#include "output/output_file.h"
#include "pc/console.h"

namespace ansiscope {

namespace {

constexpr int kEndingSignals[] = {SIGTERM, SIGHUP,  SIGQUIT,   SIGUSR1, SIGUSR2,
                                  SIGALRM, SIGXFSZ, SIGVTALRM, SIGPROF};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Lock-free atomics: the handlers read and write them on whichever thread they run. The
// machines that run now, side by side when files are rendered in parallel.
constexpr int kMaxBreakConsoles = kMaxRunningMachines;
std::atomic<Console*> g_break_consoles[kMaxBreakConsoles];
std::atomic<int> g_end_signal{0};
// A SIGINT came while a program ran (and was taken as its break).
std::atomic<bool> g_interrupted{false};
std::atomic<bool> g_resized{false};
std::atomic<bool> g_installed{false};
std::atomic<int> g_final_encodes{0};  // runs whose outputs are being finished now

struct HookSlot {
  std::atomic<bool> taken{false};  // claimed by an adder: its context is written after
  std::atomic<void (*)(void*)> fn{nullptr};
  std::atomic<void*> ctx{nullptr};
};
HookSlot g_hooks[kMaxEndHooks];
std::atomic<int> g_hooks_used{0};     // slots below this may hold a hook
std::atomic<int> g_hooks_running{0};  // callers of RunEndHooks inside its loop now

std::atomic<void (*)(void*)> g_stop_fn{nullptr}, g_continue_fn{nullptr};
std::atomic<void*> g_stop_ctx{nullptr}, g_continue_ctx{nullptr};

struct sigaction g_crash_previous[sizeof kCrashSignals / sizeof kCrashSignals[0]];

void Install(int sig, void (*handler)(int), int flags, struct sigaction* previous = nullptr) {
  struct sigaction action = {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigemptyset(&action.sa_mask);
  sigaction(sig, &action, previous);
}

void RaiseBreak(Console* con, int times) {
  for (int i = 0; i < times; ++i) ConRaiseBreak(*con);
}

// Raises the break on every machine that runs; false when none does.
bool RaiseBreakEverywhere(int times) {
  bool any = false;
  for (auto& slot : g_break_consoles) {
    if (Console* con = slot.load()) {
      RaiseBreak(con, times);
      any = true;
    }
  }
  return any;
}

// The process ends now, or, returning, once a copy into a hard-linked output is whole and
// every temporary file made is listed for removal.
void EndAtOnce(int sig) {
  if (!DeferSuddenEnd(&EndProcessBySignal, sig)) EndProcessBySignal(sig);
}

void OnInterrupt(int sig) {
  const int saved_errno = errno;
  if (g_final_encodes.load() > 0) {
    EndAtOnce(sig);
    errno = saved_errno;
    return;  // put off: the end comes when the hold goes
  }
  // With nothing running to take it, nothing would end otherwise.
  if (!RaiseBreakEverywhere(1)) EndAtOnce(sig);
  g_interrupted.store(true);
  errno = saved_errno;
}

void OnEndingSignal(int sig) {
  const int saved_errno = errno;
  if (g_final_encodes.load() > 0) EndAtOnce(sig);
  int none = 0;
  if (!g_end_signal.compare_exchange_strong(none, sig)) EndAtOnce(sig);  // again
  // A break raised twice ends the program at its next console call or interrupted read.
  RaiseBreakEverywhere(2);
  errno = saved_errno;
}

void OnCrashSignal(int sig) {
  RunEndHooks();
  for (size_t i = 0; i < sizeof kCrashSignals / sizeof kCrashSignals[0]; ++i) {
    if (kCrashSignals[i] == sig) sigaction(sig, &g_crash_previous[i], nullptr);
  }
  raise(sig);
}

void RunHook(std::atomic<void (*)(void*)>& fn, std::atomic<void*>& ctx) {
  if (void (*f)(void*) = fn.load()) f(ctx.load());
}

void OnStop(int) {
  const int saved_errno = errno;
  RunHook(g_stop_fn, g_stop_ctx);
  signal(SIGTSTP, SIG_DFL);
  // The handler blocks SIGTSTP: raised as it stands, it would wait until the handler is
  // back in place and call it again, round and round, never stopping.
  sigset_t tstp, previous;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  pthread_sigmask(SIG_UNBLOCK, &tstp, &previous);
  raise(SIGTSTP);  // stops here until SIGCONT
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  Install(SIGTSTP, &OnStop, 0);
  RunHook(g_continue_fn, g_continue_ctx);
  g_resized.store(true);
  errno = saved_errno;
}

// Stopped by SIGSTOP, the shell may have set its own modes meanwhile.
void OnContinue(int) {
  const int saved_errno = errno;
  RunHook(g_continue_fn, g_continue_ctx);
  g_resized.store(true);
  errno = saved_errno;
}

void OnResize(int) {
  g_resized.store(true);
}

}  // namespace

void InstallSignalHandlers() {
  if (g_installed.exchange(true)) return;
  for (int sig : kEndingSignals) Install(sig, &OnEndingSignal, 0);
  Install(SIGINT, &OnInterrupt, 0);
  for (size_t i = 0; i < sizeof kCrashSignals / sizeof kCrashSignals[0]; ++i) {
    Install(kCrashSignals[i], &OnCrashSignal, SA_RESETHAND | SA_NODEFER, &g_crash_previous[i]);
  }
  Install(SIGPIPE, SIG_IGN, 0);
  Install(SIGCONT, &OnContinue, 0);
  Install(SIGWINCH, &OnResize, SA_RESTART);
  std::atexit(&RunEndHooks);
}

int AddEndHook(EndHook hook) {
  for (int i = 0; i < kMaxEndHooks; ++i) {
    bool free_slot = false;
    if (!g_hooks[i].taken.compare_exchange_strong(free_slot, true)) continue;
    // Another adder cannot write this slot now; the hook is published with its context.
    g_hooks[i].ctx.store(hook.ctx);
    g_hooks[i].fn.store(hook.fn);
    int used = g_hooks_used.load();
    while (used < i + 1 && !g_hooks_used.compare_exchange_weak(used, i + 1)) {
    }
    return i;
  }
  return -1;
}

void RemoveEndHook(int slot) {
  if (slot < 0 || slot >= kMaxEndHooks) return;
  g_hooks[slot].fn.store(nullptr);
  g_hooks[slot].taken.store(false);
}

void RunEndHooks() {
  ++g_hooks_running;
  for (int i = g_hooks_used.load() - 1; i >= 0; --i) {
    if (void (*f)(void*) = g_hooks[i].fn.exchange(nullptr)) {
      void* ctx = g_hooks[i].ctx.load();
      g_hooks[i].taken.store(false);  // run once: the slot may take a new hook
      f(ctx);
    }
  }
  --g_hooks_running;
  // A hook this caller found taken may still run on another thread (a second signal while
  // the first removes the temporary files): the process ends once it is done, or after 2 s.
  struct timespec start, now;
  clock_gettime(CLOCK_MONOTONIC, &start);
  while (g_hooks_running.load() > 0 && clock_gettime(CLOCK_MONOTONIC, &now) == 0 &&
         now.tv_sec - start.tv_sec < 2) {
    sched_yield();
  }
}

bool AddBreakConsole(Console* con) {
  for (auto& slot : g_break_consoles) {
    Console* empty = nullptr;
    if (slot.compare_exchange_strong(empty, con)) {
      // An ending signal that came before this machine could take it ends it at once.
      if (g_end_signal.load() != 0) RaiseBreak(con, 2);
      return true;
    }
  }
  return false;
}

void RemoveBreakConsole(Console* con) {
  for (auto& slot : g_break_consoles) {
    Console* expected = con;
    slot.compare_exchange_strong(expected, nullptr);
  }
}

int EndSignalReceived() {
  return g_end_signal.load();
}

bool StopSignalReceived() {
  return g_end_signal.load() != 0 || g_interrupted.load();
}

void EndProcessBySignal(int sig) {
  RunEndHooks();
  signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
  _exit(kExitSignalBase + sig);  // a signal whose default action does not end the process
}

FinalEncode::FinalEncode() {
  ++g_final_encodes;
}

FinalEncode::~FinalEncode() {
  --g_final_encodes;
}

void SetStopHooks(EndHook on_stop, EndHook on_continue) {
  g_stop_ctx.store(on_stop.ctx);
  g_stop_fn.store(on_stop.fn);
  g_continue_ctx.store(on_continue.ctx);
  g_continue_fn.store(on_continue.fn);
  Install(SIGTSTP, on_stop.fn ? &OnStop : SIG_DFL, 0);
}

bool TakeResize() {
  return g_resized.exchange(false);
}

}  // namespace ansiscope
