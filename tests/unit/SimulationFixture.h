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
#include "render/LineList.h"
#include "stubs/simulation/StandInControls.h"

// The millisecond clock of the window backend.
inline void SetClockMs(uint32_t ms) {
  StandInSetClock(ms);
}
inline void SetClockSeconds(double seconds) {
  SetClockMs(static_cast<uint32_t>(seconds * 1000));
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
    SetClockSeconds(5000);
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
