#include "host/terminal/terminal_mode.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "host/keys/signals.h"
#include "pc/write_all.h"

namespace ansiscope {

TerminalMode g_terminal_mode;

namespace {

struct termios g_raw_termios = {};
std::atomic<bool> g_restored{true};
std::atomic<bool> g_active_at_stop{false};

// The attributes reset and the cursor shown, on a line of its own.
constexpr char kGiveBack[] = "\x1b[0m\x1b[?25h\r\n";

void SetRaw() {
  TerminalMode& t = g_terminal_mode;
  if (t.in_fd >= 0 && t.raw) tcsetattr(t.in_fd, TCSANOW, &g_raw_termios);
}

void RestoreHook(void*) {
  TermModeRestore();
}

// Ctrl-Z: the shell gets its terminal back while the process is stopped.
void OnStop(void*) {
  const int saved_errno = errno;
  g_active_at_stop.store(!g_restored.load());
  TermModeRestore();
  errno = saved_errno;
}

// On again (after Ctrl-Z, or after a SIGSTOP, when the shell may have set its own modes).
void OnContinue(void*) {
  const int saved_errno = errno;
  if (g_active_at_stop.exchange(false) || !g_restored.load()) {
    SetRaw();
    g_restored.store(false);
  }
  errno = saved_errno;
}

void GiveBackModes() {
  TerminalMode& t = g_terminal_mode;
  // Input typed for the viewer is not left for the shell to run.
  if (t.in_fd >= 0 && t.raw) tcsetattr(t.in_fd, TCSAFLUSH, &t.saved);
}

void DropHooks() {
  TerminalMode& t = g_terminal_mode;
  SetStopHooks({}, {});
  RemoveEndHook(t.end_hook);
  t.end_hook = -1;
}

}  // namespace

bool TermModeTake(int in_fd, int out_fd) {
  TerminalMode& t = g_terminal_mode;
  t.in_fd = in_fd >= 0 && isatty(in_fd) == 1 ? in_fd : -1;
  t.out_fd = out_fd;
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
  g_restored.store(false);
  InstallSignalHandlers();
  if (t.end_hook < 0) t.end_hook = AddEndHook({&RestoreHook, nullptr});
  SetStopHooks({&OnStop, nullptr}, {&OnContinue, nullptr});
  return true;
}

void TermModeRestore() {
  TerminalMode& t = g_terminal_mode;
  if (g_restored.exchange(true)) return;
  GiveBackModes();
  if (t.out_fd >= 0) WriteAll(t.out_fd, kGiveBack, sizeof kGiveBack - 1);
}

void TermModeGiveBackQuietly() {
  if (!g_restored.exchange(true)) GiveBackModes();
  DropHooks();
}

bool TermModeSize(int fd, int* columns, int* rows) {
  struct winsize size = {};
  if (ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) return false;
  *columns = size.ws_col;
  *rows = size.ws_row;
  return true;
}

}  // namespace ansiscope
