// The game's seven systems on the null backends, made as the entry point makes them and shut
// down as the engine does; the global system pointers are cleared afterwards so that no later
// test reaches a destroyed system.
#pragma once

#include "../common/GameTeardown.h"
#include "engine/Audio.h"
#include "engine/Engine.h"
#include "engine/GameFactory.h"
#include "engine/GameWindow.h"
#include "engine/Input.h"
#include "engine/Startup.h"
#include "game/Game.h"
#include "platform/Backends.h"
#include "render/Direct3DObj.h"

class NullSystems {
 public:
  NullSystems() {
    UseNullBackends();
    ForgetSystems();
    CreateSystems();
  }
  ~NullSystems() { ShutDownSystems(); }

  NullSystems(const NullSystems&) = delete;
  NullSystems& operator=(const NullSystems&) = delete;
};
