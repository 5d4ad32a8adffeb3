// A small model of the PC hardware the program drives directly: timer channel 2
// (ports 42h/43h), the speaker gate (port 61h) and the timer tick (interrupts 08h/1Ch).
// It reports every change of what the speaker sounds to its listeners.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace ansiscope {

class Clock;

// What the speaker sounds from a given moment on.
struct SpeakerEvent {
  uint64_t units;    // time of the change
  uint64_t tick;     // ticks delivered when it happened
  bool sounding;     // gate bits 0 and 1 set and channel 2 counting
  uint32_t divisor;  // channel 2's divisor (65536 for a loaded 0); meaningful when sounding
};

class SpeakerListener {
 public:
  virtual ~SpeakerListener() = default;
  virtual void OnSpeaker(const SpeakerEvent& event) = 0;
};

// An interrupt vector: a handler procedure and its record.
struct InterruptVector {
  void (*fn)(void* ctx) = nullptr;
  void* ctx = nullptr;
  bool operator==(const InterruptVector&) const = default;
};

inline constexpr uint16_t kPortTimer2Data = 0x42;
inline constexpr uint16_t kPortTimerControl = 0x43;
inline constexpr uint16_t kPortSystemControl = 0x61;
inline constexpr uint8_t kVectorUserTick = 0x1C;

struct Pc {
  Clock* clock = nullptr;

  std::mutex port_mutex;  // port accesses come from the program's line and from the tick
  uint8_t port61 = 0;
  // Port 61h as last written, for readers that test it on every character without the lock.
  std::atomic<uint8_t> port61_bits{0};
  uint8_t ch2_mode = 0;        // last control byte written for channel 2
  uint16_t ch2_count = 0;      // count being assembled, low byte first
  bool ch2_high_next = false;  // next data byte is the high byte
  bool ch2_counting = false;   // a full count has been loaded since the last control byte
  uint32_t ch2_divisor = 65536;
  bool sounding = false;
  uint32_t sounding_divisor = 0;
  std::vector<SpeakerListener*> listeners;

  std::mutex vector_mutex;            // the tick handler chain runs on whichever thread ticks
  InterruptVector user_tick;          // interrupt 1Ch
  uint64_t bios_tick_count = 0;       // the BIOS clock count, kept by interrupt 08h
  uint64_t bios_user_tick_calls = 0;  // calls of the BIOS's own 1Ch handler (a bare return)
};

void PcReset(Pc& pc);
uint8_t PcIn(Pc& pc, uint16_t port);
void PcOut(Pc& pc, uint16_t port, uint8_t value);
// DOS functions 35h and 25h, for the vectors the program hooks.
InterruptVector PcGetVector(Pc& pc, uint8_t number);
void PcSetVector(Pc& pc, uint8_t number, InterruptVector vector);
// Interrupt 08h: the BIOS counts the tick, then raises interrupt 1Ch.
void PcTimerInterrupt(Pc& pc);
// Raises an interrupt vector the way hardware would (used by handlers that chain).
void PcCallVector(const InterruptVector& vector);
// The BIOS's own handler of interrupt 1Ch (a bare return that is counted).
InterruptVector PcBiosUserTick(Pc& pc);
// n ticks in which the 1Ch chain can change nothing: what they leave, counted at once.
// chain_ends_in_bios: the chain ends in the BIOS's handler, which counts its calls.
void PcCountIdleTicks(Pc& pc, uint64_t n, bool chain_ends_in_bios);

}  // namespace ansiscope
