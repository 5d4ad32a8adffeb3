/*
 * Opens no device: Open returns null and ignores both arguments.
 */
#include "platform/host/live_audio.h"

namespace ansiscope {

std::unique_ptr<LiveAudio> LiveAudio::Open(RealTimeEngine&, Machine&) {
  return nullptr;
}

}  // namespace ansiscope
