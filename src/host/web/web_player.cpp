#include "host/web/web_player.h"

#include <new>

#include "driver/driver.h"
#include "host/plan/file_setup.h"
#include "host/web/web_font.h"
#include "host/web/web_keys.h"
#include "render/text_render.h"

namespace ansiscope {

WebPlayer::WebPlayer(const WebOptions& options, std::string name, std::string bytes, bool sound)
    : options_(options),
      name_(std::move(name)),
      bytes_(std::move(bytes)),
      files_(name_, bytes_),
      m_(&clock_, &files_) {
  // The run-time error's report line goes nowhere: the exit code tells the page.
  m_.runtime.write_stdout = [](const char*, size_t) {};
  clock_.Attach(m_);
  if (sound) {
    m_.pc.listeners.push_back(&synth_);
    clock_.SetSynth(&synth_);
  }
  if (options_.scrollback) {
    m_.console.scroll_sink = &scrollback_;
    picture_.SetScrollback(&scrollback_);
  }
  // How the file is shown: the options, with its SAUCE record, as in the window.
  const FileSetup setup = DecideSetupForBytes(options_.host, bytes_);
  PrepareMachine(m_, clock_, options_.host, setup);
  picture_.SetLook(setup.window_cell_width, setup.window_square, setup.ice,
                   EmbeddedFont(setup.screen.font));
  // An art file is drawn, not run: its picture is what the player shows.
  if (LoadWebFile(options_, bytes_, &kind_, &canvas_, &error_) && kind_ == WebFileKind::kArt) {
    picture_.SetArt(&canvas_);
  }
}

int WebPlayer::Run() {
  if (kind_ != WebFileKind::kText || !error_.empty()) {
    ended_ = true;
    return error_.empty() ? 0 : -1;
  }
  int exit_code = -1;
  try {
    clock_.Start();
    exit_code = RunProgram(m_, name_);
  } catch (const std::bad_alloc&) {
    error_ = "the page has no memory left for this run";
  }
  ended_ = true;
  return exit_code;
}

void WebPlayer::Type(const ScriptedKey& key) {
  picture_.ScrollBack(0);  // typing goes back to the live screen
  if (key.is_break) {
    clock_.RaiseBreak();
  } else {
    clock_.TypeKey(key.word);
  }
}

int WebPlayer::KeyEvent(std::string_view code, uint32_t character, KeyModifiers modifiers) {
  if (ended_) return 0;
  // Checked before DomKeyWord, which would turn Ctrl with C into the plain code 3.
  if (DomKeyIsBreak(code, character, modifiers)) {
    Type(ScriptedKey{0, true, 0});
    return 2;
  }
  const uint16_t word = DomKeyWord(code, character, modifiers);
  if (word == 0) return 0;
  Type(ScriptedKey{0, false, word});
  return 1;
}

bool WebPlayer::KeyByName(std::string_view name) {
  ScriptedKey key;
  if (!NamedKey(name, &key)) return false;
  // A known name still returns true after the end, though nothing is typed.
  if (!ended_) Type(key);
  return true;
}

}  // namespace ansiscope
