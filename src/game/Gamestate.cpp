/*
 * Starts the game on the splash screen and switches the pause menu on and off. Update remembers
 * the state during play and level select, so that a second Escape can return to it. The
 * constructor writes to gDirect3DObj, so the renderer has to exist first.
 */
#include "game/Gamestate.h"

#include "engine/Audio.h"
#include "engine/Engine.h"
#include "engine/GameStates.h"
#include "engine/Input.h"
#include "platform/win32/win32.h"
#include "render/Direct3DObj.h"
#include "render/ImageSurface.h"
#include "render/RenderDevice.h"

int gRememberedState = 0;
bool gRememberedStateTaken = false;

namespace {
constexpr const char* kPauseImage = "Models\\Pause.png";
// Music volume while paused; the chord layer is silenced.
constexpr float kPausedMusicVolume = 0.2f;
}  // namespace

Gamestate::Gamestate() {
  gGameState = kStateSplash;
  LoadImageSurface(&gPauseSurface, RenderDevice(), kPauseImage);
  // A missing image is reported once by the loader; the pause screen then shows the scene.
  gDirect3DObj->fadeColour = {255, 255, 255, 255};
  gDirect3DObj->splashDelay = 2.0f;
}

Gamestate::~Gamestate() {
  if (gPauseSurface) {
    gPauseSurface->Release();
    gPauseSurface = nullptr;
  }
}

void Gamestate::Update() {
  // Both branches test this one copy, so a single press of Escape cannot enter and leave the menu
  // in the same frame.
  const int state = gGameState;
  if (!gRememberedStateTaken) {
    gRememberedState = state;
    gRememberedStateTaken = true;
  }
  if (state == kStatePlaying || state == kStateLevelSelect) {
    // Recorded before Escape is tested, so pausing in state 10 leads back to state 10.
    gRememberedState = state;
    if (KeyTriggered(VK_ESCAPE)) {
      Audio::SetVolume("theChords.wav", 0);
      // Both themes are set, so the code need not know which one is playing.
      Audio::SetVolume("SpaceThemeLong.mp3", kPausedMusicVolume);
      Audio::SetVolume("SpaceTheme2.mp3", kPausedMusicVolume);
      gGameState = kStatePauseMenu;
    }
  } else if (state == kStatePauseMenu) {
    if (KeyTriggered(VK_ESCAPE)) {
      Audio::SetVolume("SpaceThemeLong.mp3", 1.0f);
      Audio::SetVolume("SpaceTheme2.mp3", 1.0f);
      gGameState = gRememberedState;
    }
  }
}
