// The functions the page's script calls (ansiscope.js): a render in virtual time, a live
// player, the SAUCE record. Texts in and out are UTF-8; a pointer returned stays valid until
// the next call on the same object.
#include <emscripten.h>

#include <string>

#include "host/web/web_options.h"
#include "host/web/web_player.h"
#include "host/web/web_render.h"
#include "render/formats/sauce.h"

#ifndef ANSISCOPE_VERSION
#define ANSISCOPE_VERSION "0.0.0"
#endif

using namespace ansiscope;

namespace {

// The program's command-line text: one word, the name it opens.
constexpr const char* kShownName = "ART.ANS";

// One error text shared by renders and live players, so a later failure on either side replaces
// it.
std::string& LastError() {
  static std::string error;
  return error;
}

// Clears the old error first, so after a successful parse ws_error no longer reports an earlier
// run's failure. Null options count as empty text.
bool Options(const char* lines, WebOptions* options) {
  LastError().clear();
  return ParseWebOptions(lines ? lines : "", options, &LastError());
}

// Copies the script's bytes, so its buffer need not outlive the call; a size of 0 or less never
// touches the pointer.
std::string Bytes(const uint8_t* bytes, int size) {
  return size > 0 ? std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(size))
                  : std::string();
}

// The last snapshot taken, until the next.
struct SnapshotBuffer {
  std::vector<uint8_t> pixels;
  std::vector<uint8_t> rgb;  // a 24-bit picture's, in place of pixels
  int width = 0, height = 0;
};
SnapshotBuffer& Snapshot() {
  static SnapshotBuffer buffer;
  return buffer;
}

}  // namespace

extern "C" {

const char* ws_version() {
  return ANSISCOPE_VERSION;
}

const char* ws_error() {
  return LastError().c_str();
}

// The file's SAUCE record one field a line ("title: ..."), control codes as their glyphs;
// empty when it has none.
const char* ws_sauce(const uint8_t* bytes, int size) {
  // Static, so that the returned pointer outlives the call; the next call overwrites the text.
  static std::string text;
  SauceRecord record;
  text = ParseSauce(Bytes(bytes, size), &record) ? FormatSauce(record) : std::string();
  return text.c_str();
}

// ---- render ----------------------------------------------------------------------------

WebRender* ws_render_new(const char* options, const uint8_t* bytes, int size) {
  WebOptions parsed;
  // On null the reason is in ws_error; otherwise the caller owns the object until
  // ws_render_delete.
  if (!Options(options, &parsed)) return nullptr;
  return new WebRender(parsed, kShownName, Bytes(bytes, size));
}

int ws_render_run(WebRender* r) {
  const int code = r->Run();
  // Only a negative code is a failure with a text; any other leaves LastError as it was.
  if (code < 0) LastError() = r->error();
  return code;
}

int ws_render_exit_code(WebRender* r) {
  return r->exit_code();
}
const uint8_t* ws_render_picture(WebRender* r) {
  return r->picture().data();
}
// The picture's 16 colours (RGB); its 24-bit pixels when it has them (else null); its
// format ("text", "BIN", "Tundra"...).
const uint8_t* ws_render_palette(WebRender* r) {
  return r->palette();
}
const uint8_t* ws_render_rgb(WebRender* r) {
  return r->rgb().empty() ? nullptr : r->rgb().data();
}
const char* ws_render_format(WebRender* r) {
  return r->format().c_str();
}
int ws_render_width(WebRender* r) {
  return r->width();
}
int ws_render_height(WebRender* r) {
  return r->height();
}
const char* ws_render_trace(WebRender* r) {
  return r->trace().c_str();
}
const int16_t* ws_render_samples(WebRender* r) {
  return r->sound().samples().data();
}
double ws_render_sample_count(WebRender* r) {
  return static_cast<double>(r->sound().samples().size());
}
int ws_render_picture_cut(WebRender* r) {
  return r->picture_cut() ? 1 : 0;
}
int ws_render_samples_cut(WebRender* r) {
  return r->sound().cut() ? 1 : 0;
}
void ws_render_delete(WebRender* r) {
  delete r;
}

// ---- live ------------------------------------------------------------------------------

WebPlayer* ws_live_new(const char* options, const uint8_t* bytes, int size, int sound) {
  WebOptions parsed;
  if (!Options(options, &parsed)) return nullptr;
  return new WebPlayer(parsed, kShownName, Bytes(bytes, size), sound != 0);
}

int ws_live_run(WebPlayer* p) {
  const int code = p->Run();
  if (code < 0) LastError() = p->error();
  return code;
}

int ws_live_pump(WebPlayer* p) {
  // 1 means the program's wait is over and the script may resume it.
  return p->clock().Pump() ? 1 : 0;
}
double ws_live_next_pump_ms(WebPlayer* p) {
  return p->clock().NextPumpMs();
}

const int16_t* ws_live_audio(WebPlayer* p) {
  // Valid until the next pump or run step: rendering more sound resizes the vector and can move
  // it.
  return p->clock().audio().data();
}
int ws_live_audio_count(WebPlayer* p) {
  return static_cast<int>(p->clock().audio().size());
}
double ws_live_audio_start(WebPlayer* p) {
  return static_cast<double>(p->clock().audio_start());
}
void ws_live_audio_taken(WebPlayer* p) {
  // Call after copying the samples: with start 4800 and 480 samples taken, the start becomes 5280
  // and the count 0.
  p->clock().TakeAudio();
}

// modifiers: 1 Shift, 2 Ctrl, 4 Alt.
int ws_live_key_event(WebPlayer* p, const char* code, int character, int modifiers) {
  // Bits combine: 5 is Shift and Alt without Ctrl.
  const KeyModifiers mods{(modifiers & 1) != 0, (modifiers & 2) != 0, (modifiers & 4) != 0};
  return p->KeyEvent(code ? code : "", static_cast<uint32_t>(character), mods);
}
int ws_live_key_name(WebPlayer* p, const char* name) {
  return p->KeyByName(name ? name : "") ? 1 : 0;
}
void ws_live_break(WebPlayer* p) {
  p->clock().RaiseBreak();
}
void ws_live_stop(WebPlayer* p) {
  // Frees nothing: it raises two breaks and ends every wait, so the next pump returns 1 and the
  // program can run to its end.
  p->clock().Stop();
}

int ws_live_present(WebPlayer* p, double frame, int width, int height) {
  // The frame number must not be negative, since converting a negative double to an unsigned
  // integer is undefined.
  return p->picture().Present(p->machine(), static_cast<uint64_t>(frame), width, height) ? 1 : 0;
}
const uint32_t* ws_live_rgba(WebPlayer* p) {
  return p->picture().rgba();
}
// Part i of the changed rectangle: x, y, width, height.
int ws_live_dirty(WebPlayer* p, int i) {
  // The rectangle is fetched anew for each part, so read all four with no ws_live_present between
  // them.
  const PictureRect r = p->picture().dirty();
  return i == 0 ? r.x : i == 1 ? r.y : i == 2 ? r.w : r.h;
}
double ws_live_next_phase_frame(WebPlayer* p, double frame) {
  return static_cast<double>(p->picture().NextPhaseFrame(static_cast<uint64_t>(frame)));
}

const uint8_t* ws_live_snapshot(WebPlayer* p, double frame, int steady) {
  SnapshotBuffer& s = Snapshot();
  p->picture().Snapshot(p->machine(), static_cast<uint64_t>(frame), steady != 0, &s.pixels, &s.rgb,
                        &s.width, &s.height);
  return s.pixels.data();
}
// The last snapshot's 24-bit RGB, 3 bytes a pixel; null when it is of colour numbers.
const uint8_t* ws_live_snapshot_rgb() {
  return Snapshot().rgb.empty() ? nullptr : Snapshot().rgb.data();
}
int ws_live_snapshot_width() {
  return Snapshot().width;
}
int ws_live_snapshot_height() {
  return Snapshot().height;
}

int ws_live_scroll(WebPlayer* p, int rows_back) {
  return p->picture().ScrollBack(rows_back);
}
// How far back the view stands now: it stays on its rows while more scroll off.
int ws_live_scrolled_back(WebPlayer* p) {
  return p->picture().ScrolledBack();
}
// "rows 101-125 of 300" while the view is scrolled back, else "".
const char* ws_live_view_rows(WebPlayer* p) {
  static std::string text;
  text = p->picture().ViewRows();
  return text.c_str();
}
// 1 while the program waits for its music to end.
int ws_live_music_wait(WebPlayer* p) {
  return p->clock().InMusicWait() ? 1 : 0;
}

void ws_live_delete(WebPlayer* p) {
  // Audio pointers taken from the player die here; the last snapshot stays readable, as its buffer
  // is static.
  delete p;
}

}  // extern "C"
