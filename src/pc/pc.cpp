/*
 * Keeps the speaker, timer channel 2 and tick vector of a Pc current as ports are written and
 * ticks arrive. A port write changes the fields under port_mutex and then goes through
 * ReportSpeaker, which tells the listeners only when the audible result differs. Ticks run their
 * handler under vector_mutex, a separate lock, so a handler can still write ports.
 */
#include "pc/pc.h"

#include "pc/clock.h"

namespace ansiscope {

namespace {

void BiosUserTick(void* ctx) {
  ++static_cast<Pc*>(ctx)->bios_user_tick_calls;
}

// Called with port_mutex held after every port write.
void ReportSpeaker(Pc& pc) {
  bool sounding = (pc.port61 & 0x03) == 0x03 && pc.ch2_counting;
  // Silence has divisor 0, so a count loaded while the gate is closed compares equal below and
  // sends no event.
  uint32_t divisor = sounding ? pc.ch2_divisor : 0;
  if (sounding == pc.sounding && divisor == pc.sounding_divisor) return;
  pc.sounding = sounding;
  pc.sounding_divisor = divisor;
  SpeakerEvent event{0, 0, sounding, divisor};
  if (pc.clock) {
    event.units = pc.clock->NowUnits();
    event.tick = pc.clock->TicksDelivered();
  }
  // Listeners run with port_mutex held, and it is not recursive: they must not call PcIn or PcOut
  // on this Pc.
  for (SpeakerListener* listener : pc.listeners) listener->OnSpeaker(event);
}

}  // namespace

void PcReset(Pc& pc) {
  {
    // Never hold port_mutex while taking vector_mutex: the tick takes them the other way.
    std::lock_guard lock(pc.port_mutex);
    pc.port61 = 0;
    pc.port61_bits.store(0, std::memory_order_relaxed);
    pc.ch2_mode = 0;
    pc.ch2_count = 0;
    pc.ch2_high_next = false;
    pc.ch2_counting = false;
    pc.ch2_divisor = 65536;
    pc.sounding = false;
    pc.sounding_divisor = 0;
  }
  std::lock_guard vlock(pc.vector_mutex);
  pc.user_tick = {&BiosUserTick, &pc};
  pc.bios_tick_count = 0;
  pc.bios_user_tick_calls = 0;
}

uint8_t PcIn(Pc& pc, uint16_t port) {
  std::lock_guard lock(pc.port_mutex);
  if (port == kPortSystemControl) return pc.port61;
  return 0xFF;
}

void PcOut(Pc& pc, uint16_t port, uint8_t value) {
  std::lock_guard lock(pc.port_mutex);
  switch (port) {
    case kPortSystemControl:
      pc.port61 = value;
      pc.port61_bits.store(value, std::memory_order_relaxed);
      break;
    // Bits 6-7 select the channel and bits 4-5 the access mode; 0xB6 gives channel 2, access 3.
    // Access 0 is the latch command, which leaves the running count alone.
    case kPortTimerControl:
      // Only channel 2 is modelled; a control byte stops it until a new count arrives.
      if ((value >> 6) == 2 && ((value >> 4) & 3) != 0) {
        pc.ch2_mode = value;
        pc.ch2_high_next = false;
        pc.ch2_counting = false;
      }
      break;
    case kPortTimer2Data: {
      int access = (pc.ch2_mode >> 4) & 3;  // 1 low only, 2 high only, 3 low then high
      // The low byte alone changes neither divisor nor counting, so a tone goes on until the high
      // byte arrives: 0xA9 then 0x04 loads 0x04A9 = 1193.
      if (access == 3 && !pc.ch2_high_next) {
        pc.ch2_count = (pc.ch2_count & 0xFF00) | value;
        pc.ch2_high_next = true;
        break;
      }
      if (access == 2 || access == 3) {
        pc.ch2_count = static_cast<uint16_t>((pc.ch2_count & 0x00FF) | (value << 8));
      } else {
        pc.ch2_count = value;
      }
      pc.ch2_high_next = false;
      pc.ch2_divisor = pc.ch2_count == 0 ? 65536u : pc.ch2_count;
      pc.ch2_counting = true;
      break;
    }
    default:
      return;
  }
  ReportSpeaker(pc);
}

InterruptVector PcGetVector(Pc& pc, uint8_t number) {
  std::lock_guard lock(pc.vector_mutex);
  return number == kVectorUserTick ? pc.user_tick : InterruptVector{};
}

void PcSetVector(Pc& pc, uint8_t number, InterruptVector vector) {
  std::lock_guard lock(pc.vector_mutex);
  if (number == kVectorUserTick) pc.user_tick = vector;
}

void PcTimerInterrupt(Pc& pc) {
  std::lock_guard lock(pc.vector_mutex);
  ++pc.bios_tick_count;
  // The handler runs with vector_mutex held, so it must not call PcGetVector or PcSetVector;
  // PcCallVector takes no lock and can be used to chain.
  PcCallVector(pc.user_tick);
}

InterruptVector PcBiosUserTick(Pc& pc) {
  return {&BiosUserTick, &pc};
}

void PcCountIdleTicks(Pc& pc, uint64_t n, bool chain_ends_in_bios) {
  std::lock_guard lock(pc.vector_mutex);
  pc.bios_tick_count += n;
  if (chain_ends_in_bios) pc.bios_user_tick_calls += n;
}

void PcCallVector(const InterruptVector& vector) {
  if (vector.fn) vector.fn(vector.ctx);
}

}  // namespace ansiscope
