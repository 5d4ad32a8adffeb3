// FeedBytes against FeedChar on two fresh machines: the bytes of the input, with time,
// keys and Ctrl-Break between them (the input format of feed_char), give the same screens
// at every step of time, speaker, scrolled rows, interpreter state and exit code.
// The work of one input is bounded so that the fuzzer can explore (over 1,000 inputs a
// second), the same for both feeds: the text ends where the reference made its 8th
// drawing (each may clear or fill the whole framebuffer), Escape cuts a music wait every
// 1,024 ticks (56 s) and the run ends at 32,768 ticks (half an hour).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "feed_differential.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ansiscope;
  std::vector<uint8_t> text;
  std::vector<fuzz::FeedEvent> events;
  const Adapter adapter = fuzz::DecodeFeedInput(data, size, text, events);
  fuzz::FeedBounds bounds{1u << 10, 1u << 15, nullptr, 8};
  // The last byte, when it is above 0xF0, also raises a break as that row scrolls off.
  const size_t break_row = size > 1 && data[size - 1] > 0xF0 ? data[size - 1] - 0xF0 : 0;
  fuzz::FeedRecord reference =
      fuzz::RunFeed(text, events, false, adapter, {}, break_row, false, bounds);
  text.resize(reference.text_end);
  fuzz::FeedRecord batched =
      fuzz::RunFeed(text, events, true, adapter, {}, break_row, false, bounds);
  const std::string difference = fuzz::FirstDifference(reference, batched);
  if (!difference.empty()) {
    std::fprintf(stderr, "FeedBytes and FeedChar differ: %s\n", difference.c_str());
    std::abort();
  }
  return 0;
}
