#include "driver/driver.h"

#include <bit>
#include <cerrno>
#include <cstring>
#include <string>

#if defined(__EMSCRIPTEN__) && defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "driver/machine.h"

namespace ansiscope {

namespace {

std::string CName(const ShortText<255>& name) {
  return std::string(name.View());
}

}  // namespace

ShortText<255> FirstArgument(std::string_view command_line) {
  ShortText<255> word;
  size_t i = 0;
  while (i < command_line.size() && static_cast<uint8_t>(command_line[i]) <= 32) ++i;
  while (i < command_line.size() && static_cast<uint8_t>(command_line[i]) > 32) {
    word.Append(static_cast<uint8_t>(command_line[i++]));
  }
  return word;
}

bool FileExists(Machine& m, const ShortText<255>& name) {
  if (name.length == 0) {
    m.dos.probe_errno = ENOENT;  // for the host's note: an empty name names no file
    return false;
  }
  return DosProbeFile(m.dos, CName(name).c_str()) == 0;
}

namespace {

// A paced file's bytes read ahead, from the next, as the byte loop below would feed them:
// each byte's step of time goes through the clock only where something is due in it (a
// tick, the limit, the observer's look, which may wait for the screen to be drawn on), and
// the bytes in between, up to a Ctrl-Z and to the first that may wait or read the clock,
// go to FeedBytes in one run after their line time.
void FeedPacedRun(Machine& m, DosTextFile& file) {
  Clock& clock = *m.clock;
  const uint8_t* p = file.buffer + file.pos;
  const size_t ahead = file.count - file.pos;
  size_t undrawn = 0;
  size_t quiet = clock.QuietInputBytes(ahead, &undrawn);
  size_t stepped = 0;
  if (undrawn == 0) {
    // This byte's step is the clock's; then the bytes after it that it lets pass.
    clock.BeforeInputByte();
    stepped = 1;
    quiet = 1 + clock.QuietInputBytes(ahead - 1, &undrawn);
    undrawn += 1;
  }
  if (const void* ctrl_z = std::memchr(p, 26, undrawn)) {
    undrawn = static_cast<size_t>(static_cast<const uint8_t*>(ctrl_z) - p);
  }
  bool draws = false;
  const size_t n = ClockFreeBytes(m, p, undrawn, quiet, &draws);
  if (n == 0) {
    if (stepped == 0) clock.BeforeInputByte();
    ++file.pos;
    FeedChar(m, *p);
    clock.ScreenDrawnOn();
    return;
  }
  clock.PassQuietInputBytes(n - stepped);
  if (draws) clock.ScreenDrawnOn();
  file.pos += n;
  FeedBytes(m, p, n);
}

// The read loop as written: the end test, one character, FeedChar; the clock paces each
// (in runs where it can, unless the byte-at-a-time feed is asked for).
void FeedFileBytewise(Machine& m, DosTextFile& file) {
  const bool paced = m.clock->PacesInput();
  const bool runs = paced && !m.feed_bytewise;
  int error;
  for (;;) {
    bool at_end = DosTextEof(m.dos, file, &error);
    if (error != 0) RunError(m.runtime, error, ErrorSite::kEofShownFile);
    if (at_end) return;
    if (runs) {
      FeedPacedRun(m, file);
      continue;
    }
    uint8_t c = DosTextRead(m.dos, file, &error);
    if (error != 0) RunError(m.runtime, error, ErrorSite::kReadShownFile);
    if (paced) m.clock->BeforeInputByte();
    FeedChar(m, c);
  }
}

// The first Ctrl-Z of data[0..n), or n. The page's C library looks at a word a step: there,
// sixteen bytes a step (a tenth of a large file's time in the page was this look).
size_t CtrlZAt(const uint8_t* data, size_t n) {
#if defined(__EMSCRIPTEN__) && defined(__SSE2__)
  const __m128i ctrl_z = _mm_set1_epi8(26);
  size_t k = 0;
  for (; k + 16 <= n; k += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + k));
    const auto bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, ctrl_z)));
    if (bits != 0) return k + static_cast<size_t>(std::countr_zero(bits));
  }
  for (; k < n; ++k) {
    if (data[k] == 26) return k;
  }
  return n;
#else
  const void* ctrl_z = std::memchr(data, 26, n);
  return ctrl_z ? static_cast<size_t>(static_cast<const uint8_t*>(ctrl_z) - data) : n;
#endif
}

// The same loop a read-ahead block at a time: every byte up to the first Ctrl-Z goes to
// FeedBytes, and the reads and their errors fall where the end test would meet them.
void FeedFileInRuns(Machine& m, DosTextFile& file) {
  for (;;) {
    const uint8_t* data = nullptr;
    size_t n = 0;
    int error = DosTextTakeBlock(m.dos, file, &data, &n);
    if (error != 0) RunError(m.runtime, error, ErrorSite::kEofShownFile);
    if (n == 0) return;
    const size_t shown = CtrlZAt(data, n);
    FeedBytes(m, data, shown);
    if (shown < n) return;
  }
}

}  // namespace

void ShowFile(Machine& m, const ShortText<255>& name) {
  if (!FileExists(m, name)) {
    ConWriteText(m.console, "File Not Found.");
    ConNewLine(m.console);
    return;
  }
  ConClear(m.console);
  DosTextFile& file = m.dos.shown;
  int error = DosTextOpen(m.dos, file, CName(name).c_str());
  if (error != 0) RunError(m.runtime, error, ErrorSite::kOpenShownFile);
  if (m.feed_bytewise || m.clock->PacesInput()) {
    FeedFileBytewise(m, file);
  } else {
    FeedFileInRuns(m, file);
  }
}

void StartUp(Machine& m) {
  PcReset(m.pc);
  RuntimeInit(m.runtime);
  m.runtime.on_shutdown = [&m] { DosTextClose(m.dos, m.dos.shown); };
  // A Ctrl-C while the read waits for piped input ends the program there: nothing else
  // would take it while no byte comes.
  m.dos.on_interrupt = [](void* console) { ConTakeBreakNow(*static_cast<Console*>(console)); };
  m.dos.interrupt_ctx = &m.console;
  m.dos.interrupt_fd = ConBreakWakeFd();
  ConStartup(m.console);
  InitMusic(m);
  GfxStartup(m.gfx);
  InitViewerState(m);
}

int RunProgram(Machine& m, std::string_view command_line) {
  return RunProgramOnFile(m, FirstArgument(command_line));
}

int RunProgramOnFile(Machine& m, const ShortText<255>& first_argument) {
  try {
    StartUp(m);
    ShowFile(m, first_argument);
    if (m.finish_music_at_end) FinishMusic(m);
    // A break still pending at the end of the file is taken there, never lost.
    ConTakeBreakNow(m.console);
    Halt(m.runtime, 0);
  } catch (const ProgramEnded& ended) {
    return ended.exit_code;
  }
}

}  // namespace ansiscope
