#include "game/GameDeviceResources.h"

#include "engine/GameFactory.h"
#include "game/Emitter.h"
#include "game/Game.h"
#include "game/Planet.h"
#include "game/Star.h"
#include "game/particles/PBlackHole.h"
#include "game/particles/PGun.h"
#include "game/particles/PStarSky.h"
#include "game/particles/PStream.h"
#include "game/particles/SuperNova.h"
#include "game/particles/Warp.h"
#include "render/Direct3DObj.h"
#include "render/LineList.h"

namespace {
// A restored line set has room for 512 lines of two 16-byte vertices.
constexpr int kRestoredLineCapacity = 512;

// Every particle system whose buffer lives in the default pool, in the release table's order.
template <class Visit>
void ForEachParticleSystem(Visit visit) {
  if (gGun != nullptr) visit(gGun);
  if (gGame != nullptr) {
    for (Emitter* emitter : gGame->emitters) {
      if (emitter->stream != nullptr) visit(emitter->stream);
    }
    if (gGame->backgroundStars != nullptr) visit(gGame->backgroundStars);
    if (gGame->levelStars != nullptr) visit(gGame->levelStars);
    // Game::levelStars is the last star set initialised; a level of several has the others too.
    for (GameObject* object : gGame->objects)
      for (const auto& [keyword, component] : object->components)
        if (auto* star = dynamic_cast<Star*>(component))
          if (star->sky != nullptr && star->sky != gGame->levelStars) visit(star->sky);
    for (PBlackHole* hole : gGame->blackHoles) visit(hole);
    for (Warp* warp : gGame->warps) {
      visit(warp);
      if (warp->exit != nullptr) visit(warp->exit);
    }
    for (SuperNova* superNova : gGame->superNovas) visit(superNova);
  }
  for (PSystem* effect : gTransientEffects) visit(effect);
  for (PSystem* stream : gLevelSelectStreams) visit(stream);
  if (gLevelSelectStars != nullptr) visit(gLevelSelectStars);
}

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
