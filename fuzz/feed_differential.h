// FeedBytes against FeedChar: the same bytes and host events through both on two fresh
// machines, and everything a run can show compared. Used by the feed_bytes fuzz target and
// by the unit tests.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "fuzz_machine.h"

namespace ansiscope::fuzz {

// A host event before the byte at index `at` of the shown file.
struct FeedEvent {
  enum Kind : uint8_t { kBreak, kKey, kWaitMs, kIdleTicks };
  size_t at = 0;
  Kind kind = kBreak;
  uint16_t value = 0;  // the key word, the milliseconds or the ticks
};

// What one run leaves that the user or an output can see.
struct FeedRecord {
  size_t fed = 0;           // bytes fed before the program ended (by FeedChar: exact)
  size_t text_end = 0;      // the text the run took: all of it, or up to max_drawings
  bool readings_ok = true;  // the readings kept with the parameter texts are TextToInt's
  int exit_code = -1;
  std::string
      screens;  // the display (hashed) at every step of time it changed, then the last screen
  std::string speaker;   // every change of the speaker
  std::string scrolled;  // every row that left the top of the screen
  std::string state;     // the interpreter's record, the music player's, the keyboard's
  std::string graphics;  // the framebuffer at the end
};

namespace internal {

template <typename T>
void Put(std::string& out, const T& value) {
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

FUZZ_NO_COVERAGE inline void PutScreen(std::string& out, Console& con) {
  ScreenSnapshot s;
  ConSnapshot(con, s);
  // Each cell its character, then its attribute: as Cell holds them.
  static_assert(sizeof(Cell) == 2 && offsetof(Cell, ch) == 0 && offsetof(Cell, attr) == 1);
  out.append(reinterpret_cast<const char*>(s.cells[0]),
             sizeof(Cell) * static_cast<size_t>(s.rows() * s.columns()));
  Put(out, s.column);
  Put(out, s.row);
  Put(out, s.attr);
}

inline void PutText(std::string& out, std::string_view text) {
  Put(out, text.size());
  out.append(text);
}

class SpeakerLog final : public SpeakerListener {
 public:
  std::string* out = nullptr;
  void OnSpeaker(const SpeakerEvent& e) override {
    Put(*out, e.units);
    Put(*out, e.tick);
    Put(*out, e.sounding);
    Put(*out, e.divisor);
  }
};

// Keeps the rows that scroll off; raises a break as the given one leaves (1 the first),
// so that a break arrives in the middle of a write.
class RowLog final : public ScrollSink {
 public:
  std::string* out = nullptr;
  Console* console = nullptr;
  size_t break_at_row = 0;
  size_t rows = 0;
  void OnRowScrolledOff(const Cell* row, int columns) override {
    for (int c = 0; c < columns; ++c) {
      out->push_back(static_cast<char>(row[c].ch));
      out->push_back(static_cast<char>(row[c].attr));
    }
    if (++rows == break_at_row && console) ConRaiseBreak(*console);
  }
};

// FNV-1a over bytes, eight a step: what the display logs compare, so that the two runs'
// displays at every step of time are compared without keeping them.
FUZZ_NO_COVERAGE inline uint64_t HashBytes(const void* data, size_t n,
                                           uint64_t hash = 1469598103934665603ull) {
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t word;
    std::memcpy(&word, bytes + i, 8);
    hash = (hash ^ word) * 1099511628211ull;
  }
  for (; i < n; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
  return hash;
}

// The display (text screen and cursor, and the framebuffer) each time it differs from the
// last one seen, as its hash; the change counters spare the work while nothing was drawn
// (both feeds draw graphics through FeedChar alike, so a drawing that leaves the
// framebuffer's counter alone cannot tell them apart).
class DisplayLog {
 public:
  explicit DisplayLog(Machine& m) : m_(m) {}
  FUZZ_NO_COVERAGE void Observe(uint64_t now, std::string& out) {
    const uint64_t con_version = m_.console.version.load();
    const uint64_t gfx_version = GfxVersion(m_.gfx);
    if (seen_ && con_version == con_version_ && gfx_version == gfx_version_ &&
        m_.gfx.active == gfx_active_) {
      return;
    }
    if (!seen_ || gfx_version != gfx_version_) {
      // Read in place: what GfxCopyFramebuffer would copy, under its lock.
      std::unique_lock<std::mutex> lock(m_.gfx.mutex, std::defer_lock);
      if (m_.gfx.shared) lock.lock();
      gfx_hash_ = m_.gfx.active ? HashBytes(m_.gfx.pixels.data(), m_.gfx.pixels.size()) : 0;
    }
    seen_ = true;
    con_version_ = con_version;
    gfx_version_ = gfx_version;
    gfx_active_ = m_.gfx.active;
    ConSnapshot(m_.console, screen_);
    uint64_t hash = HashBytes(
        screen_.cells[0], sizeof(Cell) * static_cast<size_t>(screen_.columns() * screen_.rows()));
    const uint8_t cursor[4] = {screen_.column, screen_.row, screen_.attr, gfx_active_};
    hash = HashBytes(cursor, sizeof cursor, hash);
    hash = HashBytes(&gfx_hash_, sizeof gfx_hash_, hash);
    if (hash == last_) return;
    last_ = hash;
    Put(out, now);
    Put(out, hash);
  }

 private:
  Machine& m_;
  bool seen_ = false;
  uint64_t con_version_ = 0, gfx_version_ = 0;
  bool gfx_active_ = false;
  uint64_t gfx_hash_ = 0;
  uint64_t last_ = 0;
  ScreenSnapshot screen_;
};

// The interpreter's record field by field; the readings kept with the parameter texts
// must be what TextToInt makes of them, the reference FeedChar's own reading.
FUZZ_NO_COVERAGE inline std::string StateOf(Machine& m, bool* readings_ok) {
  const InterpreterState& st = m.interp;
  std::string out;
  PutText(out, st.EscPrefix.View());
  PutText(out, ParamText(st));
  PutText(out, SavedParamText(st));
  // Which buffer each text is in: FeedBytes keeps the layout FeedChar makes.
  Put(out, st.ParamText.buffer);
  Put(out, st.SavedParamText.buffer);
  *readings_ok = st.ParamText.reading.value == ParamValue(ParamText(st)) &&
                 st.SavedParamText.reading.value == ParamValue(SavedParamText(st));
  for (int16_t slot : st.Params) Put(out, slot);
  Put(out, st.ParamIndex);
  Put(out, st.InSequence);
  Put(out, st.CapturingMusic);
  Put(out, st.GraphicsActive);
  Put(out, st.BoldBits);
  Put(out, st.BlinkBits);
  Put(out, st.Foreground);
  Put(out, st.SavedColumn);
  Put(out, st.SavedRow);
  PutText(out, st.ColorMap.View());
  Put(out, st.SavedImageSize);
  if (st.SavedImage)
    out.append(reinterpret_cast<const char*>(st.SavedImage.get()), st.SavedImageSize);
  Put(out, st.WaitKey);
  const MusicState& mu = m.music;
  PutText(out, mu.MusicText.View());
  Put(out, mu.MusicPos.load());
  Put(out, mu.ToneTicks.load());
  Put(out, mu.GapTicks.load());
  Put(out, mu.DefaultLength);
  Put(out, mu.Tempo);
  Put(out, mu.Octave);
  Put(out, mu.Articulation);
  Console& con = m.console;
  Put(out, con.cells_written);
  Put(out, con.pending_scan);
  Put(out, con.break_flag);
  Put(out, con.break_requests.load());
  for (uint16_t word; KbdPop(con.keyboard, word);) Put(out, word);
  Put(out, m.gfx.active);
  Put(out, m.gfx.result);
  Put(out, m.runtime.ended);
  Put(out, m.runtime.exit_code);
  Put(out, m.clock->NowUnits());
  Put(out, m.clock->TicksDelivered());
  return out;
}

}  // namespace internal

// Feeds text with the events on a fresh machine: each byte by FeedChar, or (batched) the
// bytes between two events by one FeedBytes; with shared_screen, on a screen shared with
// another thread.
// The most time one run may take, the same for both feeds: Escape typed every so many
// ticks (it ends a music wait), and a last tick at which the program is ended (0: none);
// and the video BIOS's data the machine starts from (null: 80x25).
struct FeedBounds {
  uint64_t escape_every_ticks = kEscapeEveryTicks;
  uint64_t max_ticks = 0;
  const VideoBiosData* bios = nullptr;
  // The reference feed's text ends after this many drawings (each may clear or fill the
  // whole framebuffer); 0: none. FeedRecord::text_end says where, for the other feed.
  uint64_t max_drawings = 0;
};

inline FeedRecord RunFeed(const std::vector<uint8_t>& text, const std::vector<FeedEvent>& events,
                          bool batched, Adapter adapter, const std::vector<ScriptedKey>& keys = {},
                          size_t break_at_scrolled_row = 0, bool shared_screen = false,
                          const FeedBounds& bounds = {}) {
  FeedRecord rec;
  // Escapes past the last tick would never be typed.
  const int escapes = bounds.max_ticks > 0
                          ? static_cast<int>(std::min<uint64_t>(
                                kSafetyEscapes, bounds.max_ticks / bounds.escape_every_ticks + 1))
                          : kSafetyEscapes;
  FuzzMachine fm(adapter, true, bounds.escape_every_ticks, escapes, bounds.bios);
  // As a live host shares it: every write takes the screen's lock, a batch's writes once.
  fm.m.console.shared = shared_screen;
  if (!keys.empty()) {
    std::vector<ScriptedKey> all = keys;
    for (int i = 1; i <= escapes; ++i) {
      all.push_back({bounds.escape_every_ticks * static_cast<uint64_t>(i), false, kEscapeKeyWord});
    }
    fm.clock.SetKeys(std::move(all));
  }
  if (bounds.max_ticks > 0) {
    fm.clock.SetLimit(bounds.max_ticks * kUnitsPerTick, VirtualClock::Limit::kTimeout);
  }
  Machine& m = fm.m;
  internal::SpeakerLog speaker;
  speaker.out = &rec.speaker;
  m.pc.listeners.push_back(&speaker);
  internal::RowLog rows;
  rows.out = &rec.scrolled;
  rows.console = &m.console;
  rows.break_at_row = break_at_scrolled_row;
  m.console.scroll_sink = &rows;
  // The display as time moves on, what an animation or a window would show: each change
  // of it, with the time from which it shows.
  internal::DisplayLog display(m);
  fm.clock.SetAdvanceObserver([&](uint64_t now, uint64_t) {
    display.Observe(now, rec.screens);
    return Clock::AdvanceQuiet{};
  });
  fm.clock.TypeKeysDue();
  try {
    size_t e = 0;
    size_t i = 0;
    size_t end = text.size();
    const uint64_t drawn_before = m.gfx.version;
    rec.text_end = end;
    while (i <= end) {
      for (; e < events.size() && events[e].at <= i; ++e) {
        const FeedEvent& ev = events[e];
        switch (ev.kind) {
          case FeedEvent::kBreak:
            ConRaiseBreak(m.console);
            break;
          case FeedEvent::kKey:
            ConTypeKey(m.console, ev.value);
            break;
          case FeedEvent::kWaitMs:
            fm.clock.Wait(static_cast<uint64_t>(ev.value) * kUnitsPerMs);
            break;
          case FeedEvent::kIdleTicks:
            for (int t = 0; t < ev.value; ++t) fm.clock.IdleUntilTick();
            break;
        }
      }
      if (i == end) break;
      size_t next = e < events.size() ? std::min(events[e].at, end) : end;
      if (batched) {
        FeedBytes(m, text.data() + i, next - i);
        rec.fed = next;
      } else {
        for (size_t k = i; k < next; ++k) {
          FeedChar(m, text[k]);
          rec.fed = k + 1;
          if (bounds.max_drawings > 0 && m.gfx.version - drawn_before >= bounds.max_drawings) {
            end = next = rec.text_end = k + 1;  // the text ends here
          }
        }
      }
      i = next;
    }
  } catch (const ProgramEnded& ended) {
    rec.exit_code = ended.exit_code;
  }
  internal::PutScreen(rec.screens, m.console);
  rec.state = internal::StateOf(m, &rec.readings_ok);
  if (m.gfx.active) {  // what GfxCopyFramebuffer gives, in one copy
    rec.graphics.assign(reinterpret_cast<const char*>(m.gfx.pixels.data()), m.gfx.pixels.size());
  }
  int end_code = fm.End();
  if (rec.exit_code == -1) rec.exit_code = end_code;
  m.pc.listeners.clear();
  m.console.scroll_sink = nullptr;
  return rec;
}

// Empty when the two records agree; else which part first differs.
inline std::string FirstDifference(const FeedRecord& a, const FeedRecord& b) {
  if (!a.readings_ok || !b.readings_ok) return "a parameter's reading is not TextToInt's";
  if (a.exit_code != b.exit_code) {
    return "exit code " + std::to_string(a.exit_code) + " vs " + std::to_string(b.exit_code);
  }
  auto part = [](const std::string& x, const std::string& y, const char* name) -> std::string {
    if (x == y) return "";
    size_t k = 0;
    while (k < x.size() && k < y.size() && x[k] == y[k]) ++k;
    return std::string(name) + " differ at byte " + std::to_string(k) + " of " +
           std::to_string(x.size()) + " and " + std::to_string(y.size());
  };
  for (std::string d :
       {part(a.screens, b.screens, "screens"), part(a.speaker, b.speaker, "speaker traces"),
        part(a.scrolled, b.scrolled, "scrolled rows"), part(a.state, b.state, "states"),
        part(a.graphics, b.graphics, "framebuffers")}) {
    if (!d.empty()) return d;
  }
  return "";
}

// The fuzz input format of feed_char: byte 0 picks the adapter; then every byte is shown,
// except that 0xFF starts a host event taking the next byte as its operation:
//   0x00-0x3F  wait op x 7 ms          0x40-0x7F  (op - 0x3F) idle ticks
//   0x80-0xBF  type the key of the following byte (27 types the Escape key)
//   0xC0-0xC3  raise Ctrl-Break        else       show 0xFF itself
inline Adapter DecodeFeedInput(const uint8_t* data, size_t size, std::vector<uint8_t>& text,
                               std::vector<FeedEvent>& events) {
  static constexpr Adapter kAdapters[] = {Adapter::kVga, Adapter::kEga, Adapter::kNone,
                                          Adapter::kVga};
  text.clear();
  events.clear();
  if (size == 0) return Adapter::kVga;
  for (size_t i = 1; i < size; ++i) {
    uint8_t c = data[i];
    if (c == 0xFF && i + 1 < size) {
      uint8_t op = data[++i];
      FeedEvent ev;
      ev.at = text.size();
      if (op < 0x40) {
        ev.kind = FeedEvent::kWaitMs;
        ev.value = static_cast<uint16_t>(op * 7);
      } else if (op < 0x80) {
        ev.kind = FeedEvent::kIdleTicks;
        ev.value = static_cast<uint16_t>(op - 0x3F);
      } else if (op < 0xC0) {
        if (i + 1 >= size) continue;
        uint8_t key = data[++i];
        ev.kind = FeedEvent::kKey;
        ev.value = key == kEscape ? kEscapeKeyWord : key;
      } else if (op < 0xC4) {
        ev.kind = FeedEvent::kBreak;
      } else {
        text.push_back(c);
        continue;
      }
      events.push_back(ev);
      continue;
    }
    text.push_back(c);
  }
  return kAdapters[data[0] & 3];
}

}  // namespace ansiscope::fuzz
