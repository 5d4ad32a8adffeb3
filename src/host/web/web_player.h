// AnsiScope.open: the emulated PC live in the page. The program runs in real time on the
// page's thread (WebClock); the speaker's sound is rendered for the page's audio worklet,
// the screen drawn for its canvas (WebPicture), and its keys go into the keyboard buffer.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "driver/machine.h"
#include "host/keys/pc_keyboard.h"
#include "host/time/shared_scrollback.h"
#include "host/web/web_art.h"
#include "host/web/web_clock.h"
#include "host/web/web_options.h"
#include "host/web/web_picture.h"
#include "pc/memory_file.h"
#include "render/synth.h"

namespace ansiscope {

// Rows kept for scrolling back in the page: 160 bytes each, 1.6 MB at most per player.
inline constexpr size_t kWebScrollbackRows = 10000;

class WebPlayer {
 public:
  // sound: the page plays the speaker (else the tick follows the page's clock).
  WebPlayer(const WebOptions& options, std::string name, std::string bytes, bool sound);
  // Runs the program to its end, sleeping through the page's event loop; its exit code, or
  // -1 with error() set when the page ran out of memory for it.
  int Run();
  bool ended() const { return ended_; }
  const std::string& error() const { return error_; }

  WebClock& clock() { return clock_; }
  WebPicture& picture() { return picture_; }
  Machine& machine() { return m_; }

  // A key of the page's keyboard: 1 when it went into the buffer, 2 when it was Ctrl-Break,
  // 0 when it types nothing.
  int KeyEvent(std::string_view code, uint32_t character, KeyModifiers modifiers);
  // A key by name (NamedKey); false for no such key.
  bool KeyByName(std::string_view name);

 private:
  void Type(const ScriptedKey& key);

  WebOptions options_;
  std::string name_, bytes_;  // the file the page handed over
  MemoryFile files_;
  WebClock clock_;
  Machine m_;
  SpeakerSynth synth_;
  Scrollback scrollback_{kWebScrollbackRows};
  WebPicture picture_;
  WebFileKind kind_ = WebFileKind::kText;
  ArtCanvas canvas_;  // an art file's, shown rather than run
  bool ended_ = false;
  std::string error_;
};

}  // namespace ansiscope
