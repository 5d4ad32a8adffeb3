// The command line through ParseHostOptions, the parser the option table drives: words
// separated by NUL bytes (the program's name first, as a shell gives it). A refusal is one
// line a terminal can show; an accepted line's record is within what each option documents,
// its operands are words of the line, and the same words give the same record.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_machine.h"
#include "host/options/option_table.h"
#include "host/options/options.h"

namespace {

using namespace ansiscope;

// A path pattern holds only %n, %f, %d and %% escapes.
bool PatternOk(const std::string& pattern) {
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%') continue;
    if (i + 1 >= pattern.size()) return false;
    const char c = pattern[++i];
    if (c != 'n' && c != 'f' && c != 'd' && c != '%') return false;
  }
  return !pattern.empty();
}

void CheckRecord(const HostOptions& o, const std::vector<std::string>& words) {
  constexpr uint64_t kThousandHoursMs = 1000ull * 3600 * 1000;
  FUZZ_CHECK(o.scale >= 1 && o.scale <= 8);
  FUZZ_CHECK(o.png_level >= kPngLevelMin && o.png_level <= kPngLevelMax);
  FUZZ_CHECK(o.jobs <= 256);
  FUZZ_CHECK(o.timeout_ms <= kThousandHoursMs && o.max_length_ms <= kThousandHoursMs);
  FUZZ_CHECK(o.gif_hold_ms <= 3600ull * 1000 + 999);
  FUZZ_CHECK(o.thumbnail_width == 0 || (o.thumbnail_width >= 16 && o.thumbnail_width <= 4096));
  FUZZ_CHECK(o.baud == 0 || (o.baud >= 300 && o.baud <= 115200));
  FUZZ_CHECK(o.cell_width == 0 || o.cell_width == 8 || o.cell_width == 9);
  for (const ScriptedKey& key : o.keys) FUZZ_CHECK(key.tick <= UINT32_MAX);
  if (!o.text_mode.automatic) {
    const TextModeRequest& m = o.text_mode;
    FUZZ_CHECK(m.columns >= 40 && m.columns <= 255 && m.rows >= 25 && m.rows <= 255);
    FUZZ_CHECK(m.height == 0 || m.height == 8 || m.height == 14 || m.height == 16);
    // A mode the parser took is a mode on some adapter, or refused in one line.
    for (Adapter adapter : {Adapter::kVga, Adapter::kEga, Adapter::kNone}) {
      TextMode mode;
      std::string why;
      if (ResolveTextMode(m, adapter, &mode, &why)) {
        FUZZ_CHECK(mode.columns == m.columns && mode.rows >= 25 && mode.rows <= 255);
        FUZZ_CHECK(mode.char_height == 8 || mode.char_height == 14 || mode.char_height == 16);
      } else {
        FUZZ_CHECK(!why.empty() && why.find('\n') == std::string::npos);
      }
    }
  }
  for (const auto& pattern : o.outputs) {
    if (pattern) FUZZ_CHECK(PatternOk(*pattern));
  }
  if (!o.help && !o.version && o.gallery.empty()) {
    FUZZ_CHECK(o.thumbnail_width == 0 || o.output(OutputKind::kPng));
  }
  for (const std::string& file : o.files) {
    bool given = false;
    for (size_t i = 1; i < words.size() && !given; ++i) given = words[i] == file;
    FUZZ_CHECK(given);
  }
}

bool SameRecord(const HostOptions& a, const HostOptions& b) {
  bool same = a.display == b.display && a.adapter == b.adapter && a.audio == b.audio &&
              a.font_path == b.font_path && a.canvas == b.canvas && a.cell_width == b.cell_width &&
              a.ice == b.ice && a.aspect == b.aspect && a.scale == b.scale &&
              a.thumbnail_width == b.thumbnail_width && a.timeout_ms == b.timeout_ms &&
              a.max_length_ms == b.max_length_ms && a.jobs == b.jobs && a.baud == b.baud &&
              a.png_level == b.png_level && a.files == b.files && a.keys.size() == b.keys.size();
  for (int k = 0; k < kPathOutputKinds; ++k) same = same && a.outputs[k] == b.outputs[k];
  return same;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> words(1, "ansiscope");
  std::string word;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      words.push_back(word);
      word.clear();
    } else {
      word += static_cast<char>(data[i]);
    }
  }
  words.push_back(word);
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(words.size());
  HostOptions first, second;
  std::string error, again;
  const bool ok = ParseHostOptions(argc, argv.data(), &first, &error);
  FUZZ_CHECK(ParseHostOptions(argc, argv.data(), &second, &again) == ok);
  if (!ok) {
    FUZZ_CHECK(!error.empty() && error == again);
    FUZZ_CHECK(fuzz::TerminalSafe(error, false));
    return 0;
  }
  FUZZ_CHECK(error.empty());
  CheckRecord(first, words);
  FUZZ_CHECK(SameRecord(first, second));
  return 0;
}
