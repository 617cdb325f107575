// A steady frame of the game allocates nothing of its own: the whole game on the real OpenGL
// device (SDL's offscreen driver), level 13, the heaviest, counted over frames after its streams
// have filled. Allocations are counted on the main thread and attributed by their call stacks
// (see AllocationCounter.h): the driver's own allocations (Mesa, SDL) are reported, ours must be
// none.
#include <gtest/gtest.h>

#include <cstdio>

#include "../common/AllocationCounter.h"
#include "../common/OffscreenEngine.h"

namespace {

constexpr int kHeavyLevel = 13;
constexpr int kWarmFrames = 360;  // 6 s of play: every stream has all its particles
constexpr int kCountedFrames = 120;

TEST(SteadyFrameAllocation, ALevelsSteadyFramesAllocateNothingOfOurs) {
  if (!AllocationCountingAvailable()) GTEST_SKIP() << "no counting allocator";
  OffscreenEngine engine;
  ASSERT_TRUE(engine.Start()) << "no OpenGL device on the offscreen driver";
  engine.ShowLevelSelect();
  engine.Frame();
  engine.PlayLevel(kHeavyLevel);
  engine.Frames(kWarmFrames);
  ASSERT_EQ(gGameState, 2);

  AllocationCounter counter(AllocationCounter::kAttribute);
  engine.Frames(kCountedFrames);
  counter.Stop();

  std::printf("main thread, per frame: %.1f allocations, %.0f bytes; ours %.1f\n",
              double(counter.Count()) / kCountedFrames, double(counter.Bytes()) / kCountedFrames,
              double(counter.Ours()) / kCountedFrames);
  for (const auto& [library, tally] : counter.ByLibrary())
    std::printf("  %s: %.1f allocations, %.0f bytes per frame\n", library.c_str(),
                double(tally.first) / kCountedFrames, double(tally.second) / kCountedFrames);
  EXPECT_EQ(counter.Ours(), 0) << counter.OursReport();
}

}  // namespace
