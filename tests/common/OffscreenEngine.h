// The whole game on the real backends without a screen, for the backend tests and benchmarks that
// look at whole frames: the seven systems made as the entry point makes them, on SDL's offscreen
// video driver with the OpenGL device, and SDL_mixer on SDL's silent "dummy" audio driver unless
// SDL_AUDIODRIVER names another. Frames run at a fixed 1/60 s without the frame's wait, so that a
// frame's time is the work it needs.
//
//   OffscreenEngine engine;
//   if (!engine.Start()) return;   // no OpenGL device here
//   engine.ShowLevelSelect();      // as the main menu's start button loads it
//   engine.Frame();                // the level select's first frame
//   engine.PlayLevel(13);          // as the level select's zoom loads a level at its end
//   engine.Frames(360);
#pragma once

#include <chrono>
#include <cstdlib>

#include "GameTeardown.h"
#include "engine/Engine.h"
#include "engine/GameStates.h"
#include "engine/Startup.h"
#include "game/Game.h"
#include "platform/Backends.h"
#include "platform/d3d9/gl/OpenGLDevice.h"
#include "platform/win32/win32.h"
#include "render/Direct3DObj.h"

class OffscreenEngine {
 public:
  // The systems in the engine's order, for per-system times.
  static constexpr int kSystems = 7;
  static constexpr const char* kSystemNames[kSystems] = {"window", "factory", "renderer", "input",
                                                         "game",   "audio",   "pause"};
  static constexpr double kFrameSeconds = 1.0 / 60;

  OffscreenEngine() = default;
  ~OffscreenEngine() { Stop(); }
  OffscreenEngine(const OffscreenEngine&) = delete;
  OffscreenEngine& operator=(const OffscreenEngine&) = delete;

  // The systems and the engine's preparation before the first frame (the game then shows its
  // splash); false when there is no OpenGL device.
  bool Start() {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    UseRealBackends();
    CreateSystems();
    started_ = true;
    if (gDirect3DObj->device == nullptr) return false;
    gEngine->Prepare();
    return true;
  }

  // What the game keeps freed, then the engine's shut-down (see ShutDownSystems).
  void Stop() {
    if (!started_) return;
    started_ = false;
    ShutDownSystems();
  }

  // The level select, loaded as the main menu's start button loads it: its next frame is the
  // level select's first.
  void ShowLevelSelect() { gGame->LoadLevelSelect(); }

  // A level, loaded as the level select's zoom loads it at its end: its next frame is the level's
  // first.
  void PlayLevel(int level) {
    gGameState = kStatePlaying;
    gGame->currentLevel = level;
    gGame->LoadLevel(level);
  }

  // One frame as Engine::Frame runs it, without its wait; the device is waited for after the
  // renderer, so that the renderer's share is the drawing's time and not only the time of issuing
  // the calls. Returns the frame's milliseconds; systemMs, when given, gets each system's.
  double Frame(double systemMs[kSystems] = nullptr) {
    using Clock = std::chrono::steady_clock;
    gEngine->dt = kFrameSeconds;
    gEngine->frameStartMs = timeGetTime();
    Clock::time_point start = Clock::now();
    gEngine->UpdateClock();
    Clock::time_point before = start;
    int i = 0;
    for (MasterSystem* system : gEngine->systems) {
      system->Update();
      if (system == gDirect3DObj && gDirect3DObj->device != nullptr)
        FinishDevice(gDirect3DObj->device);
      Clock::time_point after = Clock::now();
      if (systemMs != nullptr && i < kSystems)
        systemMs[i] = std::chrono::duration<double, std::milli>(after - before).count();
      before = after;
      ++i;
    }
    return std::chrono::duration<double, std::milli>(before - start).count();
  }

  void Frames(int count) {
    for (int i = 0; i < count; ++i) Frame();
  }

 private:
  bool started_ = false;
};
