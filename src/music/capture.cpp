#include "machine.h"
#include "music/music.h"

namespace ansiscope {

void CaptureMusicChar(Machine& m, uint8_t c) {
  if (!m.interp.CapturingMusic) return;
  (void)c;
}

}  // namespace ansiscope
