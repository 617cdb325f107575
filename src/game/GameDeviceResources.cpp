#include "game/GameDeviceResources.h"

#include "game/Game.h"
#include "game/ParticleScene.h"
#include "game/Planet.h"
#include "render/Direct3DObj.h"
#include "render/LineList.h"

namespace {
// A restored line set has room for 512 lines of two 16-byte vertices.
constexpr int kRestoredLineCapacity = 512;

void ReleaseLineBuffer(LineList* lines) {
  if (lines != nullptr) lines->ReleaseBuffer();
}

void RestoreLineBuffer(LineList* lines) {
  if (lines != nullptr) lines->MakeBuffer(kRestoredLineCapacity);
}
}  // namespace

IDirect3DDevice9* RendererDevice() {
  return gDirect3DObj != nullptr ? gDirect3DObj->device : nullptr;
}

bool LoadGameTexture(IDirect3DTexture9** texture, const char* file) {
  if (*texture != nullptr) (*texture)->Release();
  *texture = nullptr;
  IDirect3DDevice9* device = RendererDevice();
  if (device == nullptr || FAILED(D3DXCreateTextureFromFileA(device, file, texture))) {
    *texture = nullptr;
    return false;
  }
  return true;
}

void ReleaseGameDeviceResources() {
  ForEachParticleSystem([](PSystem* system) { system->ReleaseVertexBuffer(); });
  ReleaseLineBuffer(gLevelSelectLines);
  if (gGame != nullptr) {
    ReleaseLineBuffer(gGame->lineList);
    for (Planet* planet : gGame->planets) planet->ReleaseOutlineBuffer();
  }
}

void RestoreGameLineSets() {
  RestoreLineBuffer(gLevelSelectLines);
  if (gGame != nullptr) RestoreLineBuffer(gGame->lineList);
}

void RestorePlanetOutlines() {
  if (gGame == nullptr) return;
  for (Planet* planet : gGame->planets) planet->CreateOutlineBuffer();
}

void RestoreParticleBuffers() {
  ForEachParticleSystem([](PSystem* system) { system->CreateVertexBuffer(); });
}

void RestoreGameDeviceResources() {
  RestoreGameLineSets();
  RestorePlanetOutlines();
  RestoreParticleBuffers();
}
