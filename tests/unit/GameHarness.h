// The whole game on the null backends, stepped frame by frame with a fixed clock: the seven
// systems made as the entry point makes them, the engine's preparation before the first frame,
// then frames of exactly 1/60 s in which every system updates in list order, as in the game.
// Input is scripted through window messages and the cursor; sounds are read back from the silent
// backend's log. Every run-wide value of the game starts as at process start-up.
//
//   GameHarness game;
//   game.ShowLevelSelect();
//   game.ClickWorld(gLevelRecords[0].position);   // press and release over level 0's star
//   game.RunUntil([] { return gGameState == 2; });
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "NullSystems.h"
#include "SimulationFixture.h"
#include "engine/Audio.h"
#include "engine/Engine.h"
#include "engine/GameFactory.h"
#include "engine/GameWindow.h"
#include "engine/Input.h"
#include "engine/Random.h"
#include "engine/Startup.h"
#include "game/Game.h"
#include "game/GameRules.h"
#include "game/Gamestate.h"
#include "game/particles/PStarSky.h"
#include "platform/Backends.h"
#include "platform/NativeWindow.h"
#include "platform/d3d9/D3D9Backend.h"
#include "platform/sound/silent/SilentSound.h"
#include "platform/win32/scripted/ScriptedWindow.h"
#include "render/Camera.h"
#include "render/Direct3DObj.h"
#include "render/LineList.h"
#include "render/Menus.h"

class GameHarness {
 public:
  static constexpr double kFrameSeconds = 1.0 / 60.0;

  // seed: the random generator's state after the engine's preparation (which seeds it from the
  // calendar), so that a run is the same every time. openGLWindow (backend tests): a window made
  // for OpenGL, on which the graphics device is the real one; the other backends stay null.
  explicit GameHarness(uint32_t seed = 12345, SDL_Window* openGLWindow = nullptr) {
    UseNullBackends();
    if (openGLWindow != nullptr) UseOpenGLDevice();
    ResetRunWideValues();
    ScriptedSetTime(1000000);
    CreateSystems([&] {
      if (openGLWindow == nullptr) return;
      nativeHandle_ = gGameWindow->hwnd;
      RegisterNativeWindow(nativeHandle_, openGLWindow);
    });
    gEngine->Prepare();
    gEngine->frameStartMs = timeGetTime();
    SeedRandom(seed);
  }

  ~GameHarness() {
    ShutDownSystems();
    if (nativeHandle_ != nullptr) RegisterNativeWindow(nativeHandle_, nullptr);
    ResetRunWideValues();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  GameHarness(const GameHarness&) = delete;
  GameHarness& operator=(const GameHarness&) = delete;

  // One frame of exactly kFrameSeconds: the clock moves on, then every system updates in list
  // order (the window pumps the queued messages, the renderer draws, the mouse is sampled, the
  // rules run, the sound updates, the pause system looks at Escape).
  void Frame() {
    ScriptedAdvanceTime(kFrameSeconds * 1000);
    gEngine->dt = kFrameSeconds;
    gEngine->frameStartMs = timeGetTime();
    gEngine->UpdateClock();
    for (MasterSystem* system : gEngine->systems) system->Update();
  }

  void Frames(int count) {
    for (int i = 0; i < count; ++i) Frame();
  }

  // Frames until the condition holds after one (at most maxFrames); whether it came to hold.
  bool RunUntil(const std::function<bool()>& condition, int maxFrames = 60 * 60) {
    for (int i = 0; i < maxFrames; ++i) {
      Frame();
      if (condition()) return true;
    }
    return false;
  }

  // The level select as a player reaches it: Escape skips the splash, then a click on the main
  // menu's start button. From any other screen it is loaded as that button loads it.
  void ShowLevelSelect() {
    if (gGameState == 0) TapKey(VK_ESCAPE);
    if (gGameState == 1) {
      ClickClient(kStartButtonX, kStartButtonY);
      Frame();
    } else {
      gGame->LoadLevelSelect();
    }
  }

  // Client points on the menu buttons' row: main menu's start, the pause menu's way back to it.
  static constexpr int kStartButtonX = 104, kStartButtonY = 416;
  static constexpr int kToMainMenuButtonX = 84, kToMainMenuButtonY = 416;

  // A level loaded as the end of the zoom into its star loads it. The first load of a run is
  // always the level select's, which builds the level records: it comes first when it has not.
  void EnterLevel(int index) {
    if (!gLevelRecordsBuilt) ShowLevelSelect();
    gGame->currentLevel = index;
    gGameState = 2;
    gGame->LoadLevel(index);
  }

  // A level made of the given object files' texts, loaded as level index would be (the index
  // decides the camera's start, the intro slide and the per-level values). The files are
  // written to a folder of the harness's own, removed with it.
  void EnterCustomLevel(int index, const std::vector<std::string>& objects) {
    EnterLevelFile(index, WriteLevel(objects));
  }

  // A level file (a path as the game reads it, relative to the working directory), loaded as
  // level index would be.
  void EnterLevelFile(int index, const std::string& level) {
    if (!gLevelRecordsBuilt) ShowLevelSelect();
    gGame->currentLevel = index;
    gGameState = 2;
    Load(level);
  }

  // A level select made of the given object files' texts as the first load of the run, so that
  // its stars and lines fill the registries in place of those of "Levels\level_select.txt".
  void ShowCustomLevelSelect(const std::vector<std::string>& objects) {
    if (gGameState == 0) TapKey(VK_ESCAPE);
    gGameState = 10;
    Load(WriteLevel(objects));
  }

  // Input, delivered by the window's message pump of the next frame.
  void Post(UINT message, WPARAM wParam = 0) {
    ScriptedPostMessage(gGameWindow->hwnd, message, wParam, 0);
  }
  void KeyDown(int key) { Post(WM_KEYDOWN, static_cast<WPARAM>(key)); }
  void KeyUp(int key) { Post(WM_KEYUP, static_cast<WPARAM>(key)); }
  // Down for one frame, then up for one (a key held over from the frame before would not count
  // as pressed).
  void TapKey(int key) {
    KeyDown(key);
    Frame();
    KeyUp(key);
    Frame();
  }
  void LeftDown() { Post(WM_LBUTTONDOWN); }
  void LeftUp() { Post(WM_LBUTTONUP); }
  void RightDown() { Post(WM_RBUTTONDOWN); }
  void RightUp() { Post(WM_RBUTTONUP); }

  // Puts the cursor where the game window reports the client point (x, y), whatever the
  // window's place, frame and letterbox.
  void MoveCursor(int x, int y) {
    POINT screen = {ScreenCoordinate(x, true), ScreenCoordinate(y, false)};
    ScriptedSetCursorPos(screen.x, screen.y);
  }

  // The client point at which the renderer's camera sees a world point.
  static POINT ClientPointOf(const D3DXVECTOR3& world) {
    Camera eye = *gDirect3DObj->camera;
    D3DXMATRIX view, projection;
    eye.GetViewMatrix(&view);
    gDirect3DObj->device->GetTransform(D3DTS_PROJECTION, &projection);
    D3DVIEWPORT9 viewport;
    gDirect3DObj->device->GetViewport(&viewport);
    D3DXMATRIX both = view * projection;
    D3DXVECTOR3 ndc;
    D3DXVec3TransformCoord(&ndc, &world, &both);
    return {static_cast<LONG>(std::lround((ndc.x + 1) * 0.5 * viewport.Width)),
            static_cast<LONG>(std::lround((1 - ndc.y) * 0.5 * viewport.Height))};
  }

  // A left click on a client point, as the menus see it: the cursor is sampled in one frame and
  // the button pressed in the next (the menus test the position the previous frame sampled).
  void ClickClient(int x, int y) {
    MoveCursor(x, y);
    Frame();
    LeftDown();
    Frame();
    LeftUp();
  }

  void MoveCursorTo(const D3DXVECTOR3& world) {
    POINT client = ClientPointOf(world);
    MoveCursor(client.x, client.y);
  }

  // A left click over a world point: pressed for one frame, released in the next.
  void ClickWorld(const D3DXVECTOR3& world) {
    MoveCursorTo(world);
    LeftDown();
    Frame();
    LeftUp();
    Frame();
  }

  // Drags with the left button from one world point to another over a number of frames, the
  // button released over the last point.
  void DragWorld(const D3DXVECTOR3& from, const D3DXVECTOR3& to, int frames = 20) {
    MoveCursorTo(from);
    LeftDown();
    Frame();
    for (int i = 1; i <= frames; ++i) {
      MoveCursorTo(from + (to - from) * (static_cast<float>(i) / frames));
      Frame();
    }
    LeftUp();
    Frame();
  }

  // Sound events since the last MarkSounds.
  void MarkSounds() { soundMark_ = SilentSoundLog().events.size(); }
  int CountSound(SilentSoundEvent::Kind kind, const std::string& name) const {
    const auto& events = SilentSoundLog().events;
    return static_cast<int>(std::count_if(
        events.begin() + static_cast<std::ptrdiff_t>(std::min(soundMark_, events.size())),
        events.end(), [&](const SilentSoundEvent& e) { return e.kind == kind && e.name == name; }));
  }
  int Plays(const std::string& name) const { return CountSound(SilentSoundEvent::Play, name); }
  int Stops(const std::string& name) const { return CountSound(SilentSoundEvent::Stop, name); }
  // The last volume set for a sound since the mark, or -1.
  float LastVolume(const std::string& name) const {
    const auto& events = SilentSoundLog().events;
    for (size_t i = events.size(); i > soundMark_; --i) {
      const SilentSoundEvent& e = events[i - 1];
      if (e.kind == SilentSoundEvent::Volume && e.name == name) return e.volume;
    }
    return -1;
  }
  static bool IsPlaying(const std::string& name) {
    for (const SilentChannel& channel : SilentSoundPlaying()) {
      if (channel.name == name) return true;
    }
    return false;
  }

 private:
  // The smallest screen coordinate that the window maps onto the client coordinate (the mapping
  // grows with the screen coordinate).
  static LONG ScreenCoordinate(int client, bool horizontal) {
    LONG low = -100000, high = 100000;
    while (low < high) {
      LONG mid = low + (high - low) / 2;
      POINT probe = {horizontal ? mid : 0, horizontal ? 0 : mid};
      ScreenToClient(gGameWindow->hwnd, &probe);
      if ((horizontal ? probe.x : probe.y) < client) {
        low = mid + 1;
      } else {
        high = mid;
      }
    }
    return low;
  }

  std::string WriteLevel(const std::vector<std::string>& objects) {
    std::filesystem::create_directories(folder_);
    const std::string level = (folder_ / ("level" + std::to_string(files_++) + ".txt")).string();
    std::ofstream list(level);
    for (const std::string& text : objects) {
      const std::string object =
          (folder_ / ("object" + std::to_string(files_++) + ".txt")).string();
      std::ofstream(object) << text << "\n";
      list << object << "\n";
    }
    return level;
  }

  static void Load(const std::string& level) {
    gGame->UnloadLevel();
    gGame->ReadLevelFile(level);
    gGame->PostLoadLevel();
  }

  HWND nativeHandle_ = nullptr;  // registered for the OpenGL window, when there is one
  size_t soundMark_ = 0;
  int files_ = 0;
  const std::filesystem::path folder_ = std::filesystem::temp_directory_path() /
                                        ("tessivane-harness-" + std::to_string(getpid()) + "-" +
                                         std::to_string(reinterpret_cast<uintptr_t>(this)));
};
