// One frame of the renderer: a pending window-mode switch, the device check, the drawing by game
// state with the splash and the menus, and the present.
#include "engine/Engine.h"
#include "engine/GameStates.h"
#include "engine/GameWindow.h"
#include "engine/Input.h"
#include "game/Game.h"
#include "render/Direct3DObj.h"
#include "render/GlowPipeline.h"
#include "render/Menus.h"
#include "render/RenderDevice.h"
#include "render/TextOverlay.h"

int gPreviousState = 0;

namespace {

constexpr D3DCOLOR kBlack = 0xFF000000;
constexpr DWORD kClearFlags = D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER;
constexpr uint8_t kFadeStep = 2;
constexpr RECT kSplashRect = {0, 0, 512, 128};
constexpr float kSplashX = 144;
constexpr float kSplashY = 200;

void Clear(IDirect3DDevice9* device, D3DCOLOR colour) {
  device->Clear(0, nullptr, kClearFlags, colour, 1.0f, 0);
}

void CopyToBackBuffer(IDirect3DDevice9* device, IDirect3DSurface9* image) {
  if (image != nullptr) device->StretchRect(image, nullptr, gBackBuffer, nullptr, D3DTEXF_NONE);
}

void DrawSplash(Direct3DObj& renderer) {
  FadeColour& fade = renderer.fadeColour;
  if (gEngine->elapsedSeconds - renderer.splashStart >= renderer.splashDelay) {
    fade.red -= kFadeStep;
    fade.green -= kFadeStep;
    fade.blue -= kFadeStep;
  }
  IDirect3DDevice9* device = renderer.device;
  Clear(device, D3DCOLOR_ARGB(0xFF, fade.red, fade.green, fade.blue));
  device->BeginScene();
  renderer.sprite->Begin(D3DXSPRITE_ALPHABLEND);
  D3DXVECTOR3 position(kSplashX, kSplashY, 0);
  renderer.sprite->Draw(renderer.splashTexture, &kSplashRect, nullptr, &position,
                        D3DCOLOR_ARGB(fade.alpha, fade.red, fade.green, fade.blue));
  renderer.sprite->End();
  device->EndScene();

  if (KeyTriggered(VK_ESCAPE)) fade.red = 1;
  if (fade.red == 1) {
    ReleaseSlot(renderer.splashTexture);
    gGameState = kStateMainMenu;
    fade = {255, 255, 255, 255};
    SetUpMainMenu();
  }
}

// A scene of sprites over a full-screen image (or the main menu's own background).
template <class Pass>
void DrawMenuScreen(Direct3DObj& renderer, IDirect3DSurface9* image, Pass pass) {
  IDirect3DDevice9* device = renderer.device;
  Clear(device, kBlack);
  CopyToBackBuffer(device, image);
  device->BeginScene();
  renderer.sprite->Begin(D3DXSPRITE_ALPHABLEND);
  pass();
  renderer.sprite->End();
  device->EndScene();
}

// The world through the glow pipeline, then the overlay text.
void DrawWorld(Direct3DObj& renderer, bool clear) {
  IDirect3DDevice9* device = renderer.device;
  if (clear) Clear(device, kBlack);
  device->BeginScene();
  RenderHdrScene();
  renderer.sprite->Begin(D3DXSPRITE_ALPHABLEND);
  DrawTextOverlay();
  renderer.sprite->End();
  device->EndScene();
}

}  // namespace

void Direct3DObj::Update() {
  if (gFullscreenRequest) ToggleFullscreen(gGameWindow->hwnd);
  if (!CheckDevice()) return;

  bool startPressed = false;
  switch (gGameState) {
    case kStateSplash:
      DrawSplash(*this);
      break;
    case kStateMainMenu:
      DrawMenuScreen(*this, nullptr, [&] { startPressed = MainMenuPass(); });
      // The level select is loaded after the scene, so the next frame is its first.
      if (startPressed) gGame->LoadLevelSelect();
      break;
    case kStatePlaying:
      DrawWorld(*this, true);
      break;
    case kStatePauseMenu:
      DrawMenuScreen(*this, gPauseSurface, PauseMenuPass);
      break;
    case kStateScreen:
      DrawMenuScreen(*this, gScreenSurface, ScreenPass);
      break;
    case kStateLevelSelect:
      DrawWorld(*this, false);
      break;
    default:  // kStateQuit: the window was closed this frame; nothing is drawn
      break;
  }

  device->Present(nullptr, nullptr, nullptr, nullptr);
  D3DXMATRIX identity;
  D3DXMatrixIdentity(&identity);
  sprite->SetTransform(&identity);
}
