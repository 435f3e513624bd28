// The mode table: every mode reachable by its switch, and what the plans and the
// children read from it.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "drawing_modes.h"

namespace {

TEST(DrawingModes, SwitchesAndLabelsAreUniqueAndFindTheirRow) {
  std::set<std::string> Switches, Labels;
  for (const TDrawingMode& Mode : DrawingModes) {
    EXPECT_TRUE(Switches.insert(Mode.FSwitch).second) << Mode.FSwitch;
    EXPECT_TRUE(Labels.insert(Mode.FLabel).second) << Mode.FLabel;
    ASSERT_EQ(FindModeBySwitch(Mode.FSwitch), &Mode);
    EXPECT_EQ(&ModeAt(ModeIndex(Mode)), &Mode);
    // A mode times the operation its kernel performs under the kernel's own name.
    EXPECT_EQ(Mode.Kernel().FId, Mode.FKernel);
  }
  EXPECT_EQ(FindModeBySwitch("Draw"), nullptr);
  EXPECT_EQ(FindModeBySwitch(""), nullptr);
  EXPECT_THROW(ModeAt(static_cast<int>(DrawingModes.size())), std::out_of_range);
  EXPECT_THROW(ModeAt(-1), std::out_of_range);
}

// The window's fixed plan runs the five modes it always has, in their order.
TEST(DrawingModes, FixedPlanModes) {
  std::string Fixed;
  for (const TDrawingMode& Mode : DrawingModes)
    if (Mode.FInFixedPlan) Fixed += std::string(Mode.FSwitch) + (Mode.IsFill() ? "(fill) " : " ");
  EXPECT_EQ(Fixed, "draw alpha alphammx fillmmx(fill) fillsse(fill) ");
}

}  // namespace
