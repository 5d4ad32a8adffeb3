/*
 * Formats each speaker event as one text line led by its tick.
 */
#include "output/trace.h"

#include <cstdio>

namespace ansiscope {

void TraceRecorder::OnSpeaker(const SpeakerEvent& event) {
  // The longest line is 20 + 6 + 10 + 1 = 37 characters, so n never exceeds the buffer.
  char line[64];
  int n;
  if (event.sounding) {
    n = std::snprintf(line, sizeof line, "%llu tone %u\n",
                      static_cast<unsigned long long>(event.tick), event.divisor);
  } else {
    n = std::snprintf(line, sizeof line, "%llu off\n", static_cast<unsigned long long>(event.tick));
  }
  if (sink_) {
    // The buffer dies with this call: a sink must copy what it keeps.
    sink_(ctx_, line, static_cast<size_t>(n));
  } else {
    text_.append(line, static_cast<size_t>(n));
  }
}

}  // namespace ansiscope
