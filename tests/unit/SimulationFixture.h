// A Game on the null backends for the simulation tests, with every run-wide value of the game
// put back to its start-up state, a seeded generator and a scripted clock.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "../common/GameTeardown.h"
#include "../common/LevelSelectRun.h"
#include "engine/Engine.h"
#include "engine/GameFactory.h"
#include "engine/Random.h"
#include "game/Game.h"
#include "game/LineCreator.h"
#include "game/Planet.h"
#include "game/Star.h"
#include "game/particles/PBlackHole.h"
#include "game/particles/PStarSky.h"
#include "game/particles/PStream.h"
#include "platform/Backends.h"
#include "platform/d3d9/D3D9Backend.h"
#include "platform/d3d9/recording/RecordingDevice.h"
#include "platform/win32/scripted/ScriptedWindow.h"
#include "platform/win32/win32.h"
#include "render/Camera.h"
#include "render/Direct3DObj.h"
#include "render/LineList.h"

// The scripted millisecond clock, in seconds from a base that leaves float seconds precise to
// well under a millisecond.
constexpr uint32_t kClockBaseMs = 5000000;
inline void SetClockSeconds(double seconds) {
  ScriptedSetTime(kClockBaseMs + static_cast<uint32_t>(seconds * 1000 + 0.5));
}
// What the game's effects clock reads at base + seconds.
inline float ClockSeconds(double seconds) {
  return static_cast<float>((kClockBaseMs + static_cast<uint32_t>(seconds * 1000 + 0.5)) * 0.001);
}

// A file of the repository's test data.
inline std::string TestData(const std::string& name) {
  return std::string(TESSIVANE_SOURCE_DIR) + "/tests/data/" + name;
}

class SimulationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseNullBackends();
    ResetRunWideValues();
    gGameState = 2;
    SeedRandom(12345);
    SetClockSeconds(0);
    factory = new GameFactory;
    MakeRenderer();
    game = new Game;
  }

  // The renderer exists before the Game, whose constructor makes device resources.
  virtual void MakeRenderer() {}

  void TearDown() override {
    DestroyGameParts(game, factory, renderer);
    ResetRunWideValues();
  }

  GameFactory* factory = nullptr;
  Direct3DObj* renderer = nullptr;
  Game* game = nullptr;
};

// The same, with a renderer whose device is the recording device, inside a scene and with the
// particles' vertex format set, as the glow pass leaves it before it draws particle systems.
class RenderingTest : public SimulationTest {
 protected:
  void MakeRenderer() override {
    renderer = new Direct3DObj(nullptr);
    device = renderer->device;
    renderer->camera->position = {0, 0, 0};
    device->BeginScene();
    device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
  }

  void SetUp() override {
    SimulationTest::SetUp();
    recording = RecordingDevice();
    recording->ClearLog();
  }

  void TearDown() override {
    device->EndScene();
    SimulationTest::TearDown();
  }

  IDirect3DDevice9* device = nullptr;
  RecordingDeviceControl* recording = nullptr;
};
