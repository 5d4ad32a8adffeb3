// The BIOS keyboard buffer of the console: a ring of key words under a lock of its own, since
// keys come from the host's threads.
#include "pc/console.h"

namespace ansiscope {

bool KbdPush(KeyboardBuffer& kbd, uint16_t word) {
  std::lock_guard lock(kbd.mutex);
  int next = (kbd.tail + 1) % KeyboardBuffer::kSlots;
  if (next == kbd.head) return false;
  kbd.words[kbd.tail] = word;
  kbd.tail = next;
  return true;
}

bool KbdEmpty(KeyboardBuffer& kbd) {
  std::lock_guard lock(kbd.mutex);
  return kbd.head == kbd.tail;
}

bool KbdPop(KeyboardBuffer& kbd, uint16_t& word) {
  std::lock_guard lock(kbd.mutex);
  if (kbd.head == kbd.tail) return false;
  word = kbd.words[kbd.head];
  kbd.head = (kbd.head + 1) % KeyboardBuffer::kSlots;
  return true;
}

void KbdFlush(KeyboardBuffer& kbd) {
  std::lock_guard lock(kbd.mutex);
  kbd.head = kbd.tail = 0;
}

}  // namespace ansiscope
