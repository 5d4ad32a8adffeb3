// --trace: one line per change of what the speaker sounds.
#pragma once

#include <string>

#include "output/output_file.h"
#include "pc/pc.h"

namespace ansiscope {

class TraceRecorder final : public SpeakerListener {
 public:
  // Streams to out when given, else keeps the text.
  explicit TraceRecorder(OutputFile* out = nullptr) : out_(out) {}
  void OnSpeaker(const SpeakerEvent& event) override;
  const std::string& text() const { return text_; }

 private:
  OutputFile* out_;
  std::string text_;
};

}  // namespace ansiscope
