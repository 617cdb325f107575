// A Game on the null backends for the simulation tests, with every run-wide value of the
// simulation put back to its start-up state, a seeded generator and a scripted clock.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/Engine.h"
#include "engine/Random.h"
#include "game/Game.h"
#include "game/LineCreator.h"
#include "game/Planet.h"
#include "game/Star.h"
#include "game/particles/PBlackHole.h"
#include "game/particles/PStream.h"
#include "platform/win32/win32.h"
#include "render/LineList.h"

// The scripted millisecond clock only moves forward (Sleep advances it), so each test measures
// its times from a base of its own: a whole 10 s after wherever the clock stood.
inline uint32_t gClockBaseMs = 0;
inline void StartTestClock() {
  gClockBaseMs = (timeGetTime() / 10000 + 1) * 10000;
}
// Moves the clock to base + seconds (never back).
inline void SetClockSeconds(double seconds) {
  uint32_t target = gClockBaseMs + static_cast<uint32_t>(seconds * 1000 + 0.5);
  uint32_t now = timeGetTime();
  if (target > now) Sleep(target - now);
}
// What the game's effects clock reads at base + seconds.
inline float ClockSeconds(double seconds) {
  return static_cast<float>((gClockBaseMs + static_cast<uint32_t>(seconds * 1000 + 0.5)) * 0.001);
}

// A file of the repository's test data.
inline std::string TestData(const std::string& name) {
  return std::string(TESSIVANE_SOURCE_DIR) + "/tests/data/" + name;
}

inline void ResetSimulationGlobals() {
  gFillMark = 0;
  gMixMusicCountdown = 20;
  gBlackHoleReverseLock = false;
  gBlackHoleReverseTime = 0;
  gLevelSelectStarsAdded = false;
  gLevelSelectStarsRegistered = false;
  gLevelSelectLinesRegistered = false;
  gLevelSelectLineBufferMade = false;
  gLevelRecordsBuilt = false;
  gLevelRecords.clear();
}

class SimulationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSimulationGlobals();
    gGameState = 2;
    SeedRandom(12345);
    StartTestClock();
    SetClockSeconds(0);
    game = new Game;
  }

  void TearDown() override {
    game->UnloadLevel();
    for (PSystem* stream : gLevelSelectStreams) delete stream;
    gLevelSelectStreams.clear();
    delete gLevelSelectStars;
    gLevelSelectStars = nullptr;
    if (gLevelSelectLines != nullptr) gLevelSelectLines->Clear();
    delete gLevelSelectLines;
    gLevelSelectLines = nullptr;
    delete game;
    gGame = nullptr;
    ResetSimulationGlobals();
  }

  Game* game = nullptr;
};
