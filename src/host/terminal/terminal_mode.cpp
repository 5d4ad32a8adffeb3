#include "host/terminal/terminal_mode.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace ansiscope {

TerminalMode g_terminal_mode;

namespace {

struct termios g_raw_termios = {};
volatile sig_atomic_t g_restored = 1;

constexpr int kEndingSignals[] = {SIGTERM, SIGHUP, SIGQUIT};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// The attributes reset and the cursor shown, on a line of its own.
constexpr char kGiveBack[] = "\x1b[0m\x1b[?25h\r\n";

void WriteAll(int fd, const char* bytes, size_t n) {
  while (n > 0) {
    ssize_t done = ::write(fd, bytes, n);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return;
    bytes += done;
    n -= static_cast<size_t>(done);
  }
}

void SetRaw() {
  TerminalMode& t = g_terminal_mode;
  if (t.in_fd >= 0 && t.raw) tcsetattr(t.in_fd, TCSANOW, &g_raw_termios);
}

void Install(int sig, void (*handler)(int), int flags, struct sigaction* previous = nullptr) {
  struct sigaction action = {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigemptyset(&action.sa_mask);
  sigaction(sig, &action, previous);
}

// What handled the crash signals before (the default, or a sanitizer's report).
struct sigaction g_crash_previous[sizeof kCrashSignals / sizeof kCrashSignals[0]];

// What handled the ending signals before: the host's own way of ending the program.
struct sigaction g_ending_previous[sizeof kEndingSignals / sizeof kEndingSignals[0]];

void OnEndingSignal(int sig) {
  int saved_errno = errno;
  TerminalMode& t = g_terminal_mode;
  if (t.pending_signal != 0) TermModeEndBySignal(sig);  // asked twice: at once
  t.pending_signal = sig;
  for (size_t i = 0; i < sizeof kEndingSignals / sizeof kEndingSignals[0]; ++i) {
    const struct sigaction& previous = g_ending_previous[i];
    if (kEndingSignals[i] != sig || (previous.sa_flags & SA_SIGINFO) != 0) continue;
    if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
      t.pending_chained = 1;
      previous.sa_handler(sig);
    }
  }
  errno = saved_errno;
}

void OnCrashSignal(int sig) {
  int saved_errno = errno;
  TermModeRestore();
  for (size_t i = 0; i < sizeof kCrashSignals / sizeof kCrashSignals[0]; ++i) {
    if (kCrashSignals[i] == sig) sigaction(sig, &g_crash_previous[i], nullptr);
  }
  raise(sig);
  errno = saved_errno;
}

void OnStop(int) {
  int saved_errno = errno;
  bool was_active = !g_restored;
  TermModeRestore();
  signal(SIGTSTP, SIG_DFL);
  raise(SIGTSTP);  // stops here until SIGCONT
  Install(SIGTSTP, &OnStop, 0);
  if (was_active) {
    SetRaw();
    g_restored = 0;
    g_terminal_mode.resized = 1;
  }
  errno = saved_errno;
}

// Stopped by SIGSTOP, the shell may have set its own modes meanwhile.
void OnContinue(int) {
  int saved_errno = errno;
  if (!g_restored) {
    SetRaw();
    g_terminal_mode.resized = 1;
  }
  errno = saved_errno;
}

void OnResize(int) {
  g_terminal_mode.resized = 1;
}

void RestoreAtExit() {
  TermModeRestore();
}

}  // namespace

bool TermModeTake(int in_fd, int out_fd) {
  TerminalMode& t = g_terminal_mode;
  t.in_fd = in_fd >= 0 && isatty(in_fd) == 1 ? in_fd : -1;
  t.out_fd = out_fd;
  t.pending_signal = 0;
  t.pending_chained = 0;
  t.resized = 0;
  if (t.in_fd >= 0) {
    if (tcgetattr(t.in_fd, &t.saved) != 0) return false;
    g_raw_termios = t.saved;
    g_raw_termios.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR |
                                                    IGNCR | ICRNL | IXON | IXOFF);
    g_raw_termios.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    g_raw_termios.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    g_raw_termios.c_cflag |= CS8;
    g_raw_termios.c_cc[VMIN] = 1;
    g_raw_termios.c_cc[VTIME] = 0;
    if (tcsetattr(t.in_fd, TCSANOW, &g_raw_termios) != 0) return false;
    t.raw = true;
  }
  g_restored = 0;
  if (!t.handlers) {
    t.handlers = true;
    for (size_t i = 0; i < sizeof kEndingSignals / sizeof kEndingSignals[0]; ++i) {
      Install(kEndingSignals[i], &OnEndingSignal, 0, &g_ending_previous[i]);
    }
    for (size_t i = 0; i < sizeof kCrashSignals / sizeof kCrashSignals[0]; ++i) {
      Install(kCrashSignals[i], &OnCrashSignal, SA_RESETHAND | SA_NODEFER, &g_crash_previous[i]);
    }
    Install(SIGTSTP, &OnStop, 0);
    Install(SIGCONT, &OnContinue, 0);
    Install(SIGWINCH, &OnResize, SA_RESTART);
    std::atexit(&RestoreAtExit);
  }
  return true;
}

void TermModeRestore() {
  TerminalMode& t = g_terminal_mode;
  if (g_restored) return;
  g_restored = 1;
  // Input typed for the viewer is not left for the shell to run.
  if (t.in_fd >= 0 && t.raw) tcsetattr(t.in_fd, TCSAFLUSH, &t.saved);
  if (t.out_fd >= 0) WriteAll(t.out_fd, kGiveBack, sizeof kGiveBack - 1);
}

void TermModeGiveBackQuietly() {
  TerminalMode& t = g_terminal_mode;
  if (g_restored) return;
  g_restored = 1;
  if (t.in_fd >= 0 && t.raw) tcsetattr(t.in_fd, TCSAFLUSH, &t.saved);
}

int TermModePendingSignal() {
  return g_terminal_mode.pending_signal;
}

bool TermModeSignalChained() {
  return g_terminal_mode.pending_chained != 0;
}

void TermModeEndBySignal(int sig) {
  TermModeRestore();
  signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
  _exit(128 + sig);
}

bool TermModeTakeResize() {
  if (!g_terminal_mode.resized) return false;
  g_terminal_mode.resized = 0;
  return true;
}

bool TermModeSize(int fd, int* columns, int* rows) {
  struct winsize size = {};
  if (ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) return false;
  *columns = size.ws_col;
  *rows = size.ws_row;
  return true;
}

}  // namespace ansiscope
