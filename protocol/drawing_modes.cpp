// Lookups in the mode table.
#include "drawing_modes.h"

#include <stdexcept>

// Lookups hand out the table's own rows, never copies, so ModeIndex can turn them back into
// positions.
const TDrawingMode* FindModeBySwitch(std::string_view Switch) {
  for (const TDrawingMode& Mode : DrawingModes)
    if (Switch == Mode.FSwitch) return &Mode;
  return nullptr;
}

const TDrawingMode& ModeAt(int Index) {
  if (Index < 0 || static_cast<std::size_t>(Index) >= DrawingModes.size())
    throw std::out_of_range("no drawing mode " + std::to_string(Index));
  return DrawingModes[static_cast<std::size_t>(Index)];
}

// Subtracts addresses, so Mode must be an element of DrawingModes itself; a copy has no valid
// index.
int ModeIndex(const TDrawingMode& Mode) { return static_cast<int>(&Mode - DrawingModes.data()); }
