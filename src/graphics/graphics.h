// The graphics extension: entering graphics mode and the graphics commands.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ansiscope {

struct Machine;

struct GraphicsState {
  uint32_t RandomSeed = 0;
  // Stands in for an exhausted heap in tests: answers true to refuse a saved-image buffer.
  bool (*refuse_allocation)(size_t bytes) = nullptr;
};

// Leaves GraphicsActive true when graphics mode was entered.
void EnterGraphics(Machine& m);
// Carries out a graphics command letter; false when c is no command.
bool RunGraphicsCommand(Machine& m, uint8_t c);
uint16_t RandomBelow(GraphicsState& g, uint16_t n);

}  // namespace ansiscope
