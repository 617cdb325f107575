#include "engine/Engine.h"

#include <cmath>
#include <cstdint>
#include <ctime>

#include "engine/Audio.h"
#include "engine/GameFactory.h"
#include "engine/GameStates.h"
#include "engine/Random.h"
#include "game/Game.h"
#include "game/particles/PSystem.h"
#include "platform/win32/win32.h"
#include "render/Direct3DObj.h"
#include "render/Model.h"

int gGameState = kStateSplash;
Engine* gEngine = nullptr;

namespace {

constexpr double kSecondsPerMs = 0.001;

// Milliseconds from an earlier timer reading to a later one. The timer is 32-bit and wraps about
// every 49.7 days; unsigned subtraction gives the true interval across the wrap (a plain
// difference of the readings would go hugely negative there and the frame wait would never end).
double MsSince(DWORD now, double earlierMs) {
  auto earlier = static_cast<DWORD>(std::llround(earlierMs));
  return static_cast<double>(static_cast<DWORD>(now - earlier));
}

}  // namespace

Engine::Engine() {
  startSeconds = timeGetTime() * kSecondsPerMs;
  gEngine = this;
}

void Engine::Run() {
  Prepare();
  while (gGameState != kStateQuit) Frame();
}

void Engine::Prepare() {
  // Creators live until the process ends.
  static TemplatedCreator<WorldCoord> worldCoordCreator;
  static TemplatedCreator<Model> modelCreator;
  GameFactory::RegisterCreator("WorldCoord", &worldCoordCreator);
  GameFactory::RegisterCreator("Model", &modelCreator);

  RunStartupSoundSequence();
  SeedRandom(static_cast<uint32_t>(std::time(nullptr)));
  UpdateClock();
  if (gDirect3DObj != nullptr) gDirect3DObj->splashStart = elapsedSeconds;
}

void Engine::Frame() {
  DWORD now = timeGetTime();
  dt = MsSince(now, frameStartMs) * kSecondsPerMs;
  frameStartMs = now;

  UpdateClock();
  for (MasterSystem* system : systems) system->Update();

  // Busy wait: the frame rate is held on the millisecond timer without sleeping.
  while (MsSince(timeGetTime(), frameStartMs) * kSecondsPerMs < targetFrameSeconds) {
  }
}

void Engine::UpdateClock() {
  if (gGameState != kStateSplash && gGameState != kStatePlaying) return;
  elapsedSeconds =
      static_cast<float>(MsSince(timeGetTime(), startSeconds / kSecondsPerMs) * kSecondsPerMs);
}

void Engine::Shutdown() {
  if (gDirect3DObj != nullptr) {
    delete gDirect3DObj->camera;
    gDirect3DObj->camera = nullptr;
  }
  for (MasterSystem* system : systems) delete system;
  systems.clear();
  // The lists are emptied too, so that no dangling pointer is left in them.
  for (PSystem* effect : gTransientEffects) delete effect;
  gTransientEffects.clear();
  for (PSystem* stream : gLevelSelectStreams) delete stream;
  gLevelSelectStreams.clear();
}
