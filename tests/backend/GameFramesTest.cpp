// Whole frames of the game on the real OpenGL device (SDL's offscreen driver): a steady frame of
// the heaviest level allocates nothing of its own, and entering a screen finds every program it
// draws with already linked.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>

#include "../common/AllocationCounter.h"
#include "../common/OffscreenEngine.h"
#include "platform/d3d9/gl/OpenGLDevice.h"
#include "render/Menus.h"

namespace {

constexpr int kHeavyLevel = 13;

// Level 13 counted over frames after its streams have filled. Allocations are counted on the main
// thread and attributed by their call stacks (see AllocationCounter.h): the driver's own (Mesa,
// SDL) are reported, ours must be none.
TEST(GameFrames, ALevelsSteadyFramesAllocateNothingOfOurs) {
  constexpr int kWarmFrames = 360;  // 6 s of play: every stream has all its particles
  constexpr int kCountedFrames = 120;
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

// The count is only as good as its attribution: an allocation of ours is ours, one that a shared
// library makes for itself is the library's.
TEST(GameFrames, TheAllocationCounterTellsOursFromALibrarys) {
  if (!AllocationCountingAvailable()) GTEST_SKIP() << "no counting allocator";
  AllocationCounter counter(AllocationCounter::kAttribute);
  int* volatile ours = new int[100];  // volatile: the compiler may not leave it out
  char* libraries = SDL_strdup("made by SDL");
  counter.Stop();
  delete[] ours;
  SDL_free(libraries);
  EXPECT_EQ(counter.Count(), 2);
  EXPECT_EQ(counter.Ours(), 1);
  auto byLibrary = counter.ByLibrary();
  ASSERT_EQ(byLibrary.size(), 1u);
  EXPECT_EQ(byLibrary[0].first.rfind("libSDL2", 0), 0u) << byLibrary[0].first;
}

// From the main menu into the level select and on into a level: every program a draw needs was
// linked when its shaders were made (or with the device), so no draw waits for a link.
TEST(GameFrames, EnteringAScreenLinksNoProgramAtItsFirstDraw) {
  OffscreenEngine engine;
  ASSERT_TRUE(engine.Start()) << "no OpenGL device on the offscreen driver";
  IDirect3DDevice9* device = gDirect3DObj->device;
  gGameState = 1;  // the splash skipped, as Escape skips it
  SetUpMainMenu();
  engine.Frames(3);
  EXPECT_EQ(CountOpenGLObjects(device).linksAtDraw, 0) << "the main menu";
  engine.ShowLevelSelect();
  engine.Frames(3);
  EXPECT_EQ(CountOpenGLObjects(device).linksAtDraw, 0) << "the level select";
  engine.PlayLevel(kHeavyLevel);
  engine.Frames(3);
  EXPECT_EQ(CountOpenGLObjects(device).linksAtDraw, 0) << "a level";
}

}  // namespace
