// --trace: one line per change of what the speaker sounds.
#pragma once

#include <cstdio>
#include <string>

#include "pc/pc.h"

namespace ansiscope {

class TraceRecorder final : public SpeakerListener {
 public:
  // Streams to out when given, else keeps the text.
  explicit TraceRecorder(FILE* out = nullptr) : out_(out) {}
  void OnSpeaker(const SpeakerEvent& event) override;
  const std::string& text() const { return text_; }

 private:
  FILE* out_;
  std::string text_;
};

}  // namespace ansiscope
