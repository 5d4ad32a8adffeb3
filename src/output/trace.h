// --trace: one line per change of what the speaker sounds.
#pragma once

#include <string>

#include "pc/pc.h"

namespace ansiscope {

class TraceRecorder final : public SpeakerListener {
 public:
  // Each line goes to the sink when there is one, else stays in the text.
  using LineSink = void (*)(void* ctx, const char* line, size_t n);
  explicit TraceRecorder(LineSink sink = nullptr, void* ctx = nullptr) : sink_(sink), ctx_(ctx) {}
  void OnSpeaker(const SpeakerEvent& event) override;
  const std::string& text() const { return text_; }

 private:
  LineSink sink_;
  void* ctx_;
  std::string text_;
};

}  // namespace ansiscope
