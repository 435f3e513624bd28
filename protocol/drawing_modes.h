// The drawing modes of the child programs, one row each: the switch value, the row
// label, and the kernel of the bitmap library the mode times (which gives its
// operation, the instruction set it needs and the pictures it must reproduce). The
// children's modes and help, the plans, the "needs X, not run" rows and the tests are
// all read from this table.
#pragma once

#include <array>
#include <string_view>

#include "kernels.h"

struct TDrawingMode {
  // The value after "/mode=".
  const char* FSwitch;
  // The label of the mode's row in the result table.
  const char* FLabel;
  // The dispatch-table entry the mode's frames are drawn with.
  TKernelId FKernel;
  // Part of the fixed plan that the window runs; the others only in the full plan.
  bool FInFixedPlan;

  const TKernel& Kernel() const { return KernelOf(FKernel); }
  // Copy, blend or fill. Every mode of one operation draws the same pictures, so its
  // checksum is the operation's.
  TKernelOperation Operation() const { return Kernel().FOperation; }
  // Fill modes are left out of the large-picture tests of the fixed plan.
  bool IsFill() const { return Operation() == TKernelOperation::Fill; }
  TKernelFamily Family() const { return Kernel().FFamily; }
};

// Every mode, in the order the plans run them.
inline constexpr std::array<TDrawingMode, 8> DrawingModes{{
    {"draw", "Draw (copy)", TKernelId::Draw, true},
    {"alpha", "Draw alpha", TKernelId::DrawAlpha, true},
    {"alphammx", "Draw alpha (MMX)", TKernelId::DrawAlphaMMX, true},
    {"fillmmx", "Fill MMX", TKernelId::FillMMX, true},
    {"fillsse", "Fill SSE", TKernelId::FillSSE, true},
    {"alphasse2", "Draw alpha (SSE2)", TKernelId::DrawAlphaSSE2, false},
    {"alphaavx2", "Draw alpha (AVX2)", TKernelId::DrawAlphaAVX2, false},
    {"fillavx2", "Fill AVX2", TKernelId::FillAVX2, false},
}};

// The mode of a switch value, or null for an unknown one.
const TDrawingMode* FindModeBySwitch(std::string_view Switch);
// The mode at Index of DrawingModes (as the run's record keeps it).
const TDrawingMode& ModeAt(int Index);
// The index of Mode in DrawingModes.
int ModeIndex(const TDrawingMode& Mode);
