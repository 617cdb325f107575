// The loss and reset rules both device backends keep, on the rule itself: a window's loss
// condition (which only the OpenGL device has) against a forced loss (which tests use on both).
#include <gtest/gtest.h>

#include "platform/d3d9/DeviceRules.h"

namespace {

TEST(DeviceLoss, TheConditionKeepsTheDeviceLostUntilItEndsThenAResetIsNeeded) {
  DeviceLoss loss;
  EXPECT_EQ(loss.TestCooperativeLevel(false), D3D_OK);
  EXPECT_EQ(loss.TestCooperativeLevel(true), D3DERR_DEVICELOST);
  // The first argument is the loss condition, the second whether a default-pool resource still
  // lives. While the condition holds, a reset is refused as lost.
  EXPECT_EQ(loss.CheckReset(true, false), D3DERR_DEVICELOST);
  EXPECT_EQ(loss.TestCooperativeLevel(true), D3DERR_DEVICELOST);
  EXPECT_TRUE(loss.Lost());
  // The end of the condition alone does not bring the device back: it goes from lost to not reset,
  // and D3D_OK returns after ResetDone.
  EXPECT_EQ(loss.TestCooperativeLevel(false), D3DERR_DEVICENOTRESET);
  EXPECT_EQ(loss.CheckReset(false, false), D3D_OK);
  loss.ResetDone();
  EXPECT_FALSE(loss.Lost());
  EXPECT_EQ(loss.TestCooperativeLevel(false), D3D_OK);
}

TEST(DeviceLoss, AResetFailsWhileADefaultPoolResourceLivesAndTheDeviceWaitsForAnother) {
  DeviceLoss loss;
  // With a count of 0 the first check already asks for a reset.
  loss.Force(0);
  EXPECT_EQ(loss.TestCooperativeLevel(false), D3DERR_DEVICENOTRESET);
  EXPECT_EQ(loss.CheckReset(false, true), D3DERR_INVALIDCALL);
  // The refused reset leaves the device waiting, so the next attempt passes once the resource is
  // gone.
  EXPECT_EQ(loss.TestCooperativeLevel(false), D3DERR_DEVICENOTRESET);
  EXPECT_EQ(loss.CheckReset(false, false), D3D_OK);
  loss.ResetDone();
  EXPECT_EQ(loss.TestCooperativeLevel(false), D3D_OK);
}

TEST(DeviceLoss, AForcedLossReportsLostItsCountOfTimesOrUntilAResetIsRefused) {
  struct Case {
    int reports;
    bool resetInBetween;
    int lostReportsSeen;
  };
  // In the last case one of three reports is seen, then the refused reset drops the other two, so
  // the loop below adds none.
  for (Case c : {Case{0, false, 0}, Case{3, false, 3}, Case{3, true, 1}}) {
    SCOPED_TRACE(testing::Message() << c.reports << " reports, reset " << c.resetInBetween);
    DeviceLoss loss;
    loss.Force(c.reports);
    int seen = 0;
    if (c.resetInBetween) {
      ASSERT_EQ(loss.TestCooperativeLevel(false), D3DERR_DEVICELOST);
      ++seen;
      EXPECT_EQ(loss.CheckReset(false, false), D3DERR_DEVICELOST);
    }
    while (loss.TestCooperativeLevel(false) == D3DERR_DEVICELOST) ++seen;
    EXPECT_EQ(seen, c.lostReportsSeen);
    // The loop ended on this same answer; asking again shows that it lasts.
    EXPECT_EQ(loss.TestCooperativeLevel(false), D3DERR_DEVICENOTRESET);
  }
}

}  // namespace
