/*
 * Releases and remakes the game's default-pool vertex buffers, which Direct3D 9 requires to be
 * released before a device reset succeeds. Release is one pass, while restoring is split in three
 * so that the renderer can place each part in its own sequence.
 */
#include "game/GameDeviceResources.h"

#include "game/Game.h"
#include "game/ParticleScene.h"
#include "game/Planet.h"
#include "render/LineList.h"

namespace {
void ReleaseLineBuffer(LineList* lines) {
  if (lines != nullptr) lines->ReleaseBuffer();
}

void RestoreLineBuffer(LineList* lines) {
  if (lines != nullptr) lines->MakeBuffer(LineList::kStandardCapacity);
}
}  // namespace

void ReleaseGameDeviceResources() {
  ForEachParticleSystem([](PSystem* system) { system->ReleaseVertexBuffer(); });
  // The level-select lines are a separate global, so they are handled outside the test for a Game.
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
