// The level-play frame (game state 2): every object and effect moves, the win is judged, and the
// mouse removes, drags and shoots stars while the keys move the camera.

#include <cmath>
#include <cstddef>

#include "engine/Audio.h"
#include "engine/Engine.h"
#include "engine/GameStates.h"
#include "engine/GameWindow.h"
#include "engine/Input.h"
#include "game/Game.h"
#include "game/GameRules.h"
#include "game/Geometry.h"
#include "game/Levels.h"
#include "game/ParticleScene.h"
#include "game/Picking.h"
#include "game/Planet.h"
#include "game/particles/PGun.h"
#include "game/particles/PStarSky.h"
#include "platform/win32/win32.h"
#include "render/Direct3DObj.h"

namespace {

constexpr int kKeyFullscreen = 'F';
constexpr float kPanSpeed = 95;
// The three levels that open with a slide of the camera from x = 50 to x = 0.
constexpr float kIntroSlideSpeed = -14.615385f;
constexpr float kActionWindowSeconds = 10;
constexpr float kShotSize = 40;

bool Held(int key) {
  return gInput->keys[key] != 0;
}

bool HasIntroSlide(int level) {
  const LevelInfo* info = LevelAt(level);
  return info != nullptr && info->introSlide;
}

void ClearDragged() {
  if (!gGame->levelStars) return;
  for (Particle& star : gGame->levelStars->particles) star.dragged = false;
}

void MoveStar(Particle* star, const D3DXVECTOR3& to) {
  gGame->levelStars->SetParticlePosition(star, to.x, to.y, to.z);
}

void IntroSlide(float dt) {
  Camera* camera = gDirect3DObj->camera;
  if (!HasIntroSlide(gGame->currentLevel)) {
    gIntroSlideDone = false;
    return;
  }
  if (!gIntroSlideDone && camera->position.x > 0) camera->Strafe(dt * kIntroSlideSpeed);
  if (!gIntroSlideDone && camera->position.x <= 0) {
    camera->position = {0, 150, 0};
    gIntroSlideDone = true;
  }
}

void UpdateParticleSystems(UpdateStep step, float dt) {
  ForEachParticleSystem(step, [dt](PSystem* system) { system->Update(dt); });
}

// A firework burst ends with its last particle.
void RetireFinishedEffects() {
  for (size_t i = 0; i < gTransientEffects.size();) {
    PSystem* effect = gTransientEffects[i];
    if (effect->particles.empty()) {
      delete effect;
      gTransientEffects.erase(gTransientEffects.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
}

// Updates everything of the level once; returns whether every planet is lit.
bool UpdateLevel(float dt) {
  UpdateParticleSystems(UpdateStep::Level, dt);
  RetireFinishedEffects();
  bool allLit = true;
  for (Planet* planet : gGame->planets) {
    planet->Update();
    if (!planet->lit) allLit = false;
  }
  return allLit;
}

void RemoveStarUnderCursor() {
  gGame->pickedStar = PickStar(CursorWorldRay());
  if (!gGame->pickedStar) return;
  gActionWindowArmed = true;
  Audio::Play("StarHit4.aif");
  gGame->levelStars->RemoveStar(gGame->pickedStar);
  gGame->gunCharges += 1;
  gGame->pickedStar = nullptr;
  GameWindow::UpdateCursor();
}

void StartDrag() {
  ClearDragged();
  gGame->pickedStar = PickStar(CursorWorldRay());
  if (!gGame->pickedStar) return;
  gActionWindowArmed = true;
  Audio::PlayTracked("twinkle.mp3");
  gDragging = true;
}

void Drop() {
  POINT cursor;
  GetCursorPos(&cursor);
  ScreenToClient(gGameWindow->hwnd, &cursor);
  if (gGame->pickedStar) MoveStar(gGame->pickedStar, gGame->MouseToWorld(cursor.x, cursor.y));
  gDragging = false;
  Audio::Stop("twinkle.mp3");
}

// A left press on empty space spends a charge on a shot toward the cursor. A press on a star has
// already started a drag, so it never fires.
void FireGun() {
  ClearDragged();
  gGame->pickedStar = PickStar(CursorWorldRay());
  if (gDragging || gGame->pickedStar || gGame->gunCharges <= 0 || !gGun) return;
  Audio::Play("StarHit3.aif");
  gGame->gunCharges -= 1;
  gGun->AddParticle(ColourToARGB(Colours::StarRed), kShotSize);
}

// While the window is open, a planet that is not being filled loses its fill.
void ActionWindow() {
  if (!gActionWindowArmed) return;
  float now = NowSeconds();
  if (std::fabs(now - gActionWindowStart) < kActionWindowSeconds) {
    for (Planet* planet : gGame->planets) {
      if (planet->IsBeingFilled()) continue;
      planet->fillCount = 0;
      StopChords();
    }
  } else {
    gActionWindowArmed = false;
    gActionWindowStart = now;
  }
}

void CameraKeys(double dt) {
  Camera* camera = gDirect3DObj->camera;
  const float step = static_cast<float>(dt * kPanSpeed);
  auto move = [camera](const D3DXVECTOR3& offset) {
    camera->position += offset;
    if (gGameState == kStatePlaying) camera->ClampPosition();
  };
  if (Held('A') || Held(VK_LEFT)) move(camera->right * -step);
  if (Held('D') || Held(VK_RIGHT)) move(camera->right * step);
  if (Held('W') || Held(VK_UP)) move(camera->up * step);
  if (Held('S') || Held(VK_DOWN)) move(camera->up * -step);
}

void DragFollow() {
  if (!gDragging) {
    ClearDragged();
    return;
  }
  Particle* star = gGame->pickedStar;
  if (!star) return;
  MoveStar(star,
           gGame->MouseToWorld(static_cast<int>(gInput->mouseX), static_cast<int>(gInput->mouseY)));
  star->dragged = true;
}

}  // namespace

void PlayLevelFrame() {
  const double dt = gEngine->dt;
  const float dtf = static_cast<float>(dt);

  Direct3DObj::RemoveText(gTutorialText);
  IntroSlide(dtf);
  gGame->levelWon = UpdateLevel(dtf);
  UpdateParticleSystems(UpdateStep::AfterPlanets, dtf);
  gDirect3DObj->SetViewFromCamera();

  // A won level completes once its last firework burst has died; a planet that goes dark first
  // takes the win back. The steps after a completion act on the level select it loaded.
  if (gGame->levelWon) {
    for (size_t i = 0; i < gGame->planets.size(); ++i) StopChords();
    if (gTransientEffects.empty()) gGame->CompleteLevel();
  }

  if (KeyTriggered(VK_RBUTTON)) RemoveStarUnderCursor();
  if (Held(VK_LBUTTON)) {
    if (!gDragging) StartDrag();
  } else if (gDragging) {
    Drop();
  }
  if (KeyTriggered(VK_LBUTTON)) FireGun();
  ActionWindow();
  if (KeyTriggered(kKeyFullscreen)) gFullscreenRequest = true;
  CameraKeys(dt);
  DragFollow();
}
