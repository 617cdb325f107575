// The level select (game state 10): which level stars and lines the progress shows, the camera's
// flights into a clicked star and back out of a won level's star, and level completion.
//
// "Levels\level_select.txt" is expected to hold 18 stars and 19 segments; with fewer, every
// rule here shows and uses what the file has and skips what it lacks.

#include <cstddef>
#include <iterator>

#include "engine/Audio.h"
#include "engine/Engine.h"
#include "engine/GameStates.h"
#include "engine/Input.h"
#include "game/Game.h"
#include "game/GameRules.h"
#include "game/Geometry.h"
#include "game/Levels.h"
#include "game/ParticleScene.h"
#include "game/Picking.h"
#include "game/particles/PRandEffects.h"
#include "game/particles/PStarSky.h"
#include "render/Direct3DObj.h"
#include "render/LineList.h"

namespace {

constexpr int kKeyComplete = 'N';
constexpr float kTutorialSeconds = 10;
constexpr float kFlightBackSpeed = 95;
// Not 114: the speed the zoom was tuned with, kept to the last bit.
constexpr double kZoomSpeed = 114.000004529953;
constexpr float kZoomEndZ = 170;
// Completions that reveal line segments, one step each.
constexpr int kLineSteps = 17;

// The flights' sideways correction for Game::currentLevel (see LevelInfo).
struct Nudge {
  float x, y;
};

Nudge FlightNudge(int level) {
  const LevelInfo* info = LevelAt(level);
  if (info == nullptr) return {0, 0};
  return {info->nudgeX, info->nudgeY};
}

bool IsPairStart(int level) {
  const LevelInfo* info = LevelAt(level);
  return info != nullptr && info->pairStart;
}

bool IsTutorialLevel(int level) {
  const LevelInfo* info = LevelAt(level);
  return info != nullptr && info->tutorial;
}

LevelRecord* RecordAt(int index) {
  if (index < 0 || static_cast<size_t>(index) >= gLevelRecords.size()) return nullptr;
  return &gLevelRecords[static_cast<size_t>(index)];
}

void MarkDone(int index) {
  if (LevelRecord* record = RecordAt(index)) record->done = true;
}

bool IsDone(int index) {
  const LevelRecord* record = RecordAt(index);
  return record && record->done;
}

const LineRecord* SegmentAt(int index) {
  const std::vector<LineRecord*>& segments = gLevelSelectLines->records;
  if (index < 0 || static_cast<size_t>(index) >= segments.size()) return nullptr;
  return segments[static_cast<size_t>(index)];
}

// A light stream along a segment of the level select, kept until shut-down.
void SendLightStream(int segment) {
  const LineRecord* line = SegmentAt(segment);
  if (!line) return;
  PRandEffects* stream = new PRandEffects(line->point1, line->point2);
  stream->Init("Textures\\glow.png");
  gLevelSelectStreams.push_back(stream);
}

void TutorialText() {
  const float now = NowSeconds();
  if (!IsTutorialLevel(gGame->currentLevel)) {
    Direct3DObj::RemoveText(gTutorialText);
    gTutorialShown = false;
    gTutorialShownTime = now;
    return;
  }
  if (!gTutorialShown) {
    Direct3DObj::AddText(gTutorialText, 80, 520, 145, 200, 255);
    gTutorialShown = true;
    gTutorialShownTime = now;
  }
  if (now - gTutorialShownTime > kTutorialSeconds) Direct3DObj::RemoveText(gTutorialText);
}

void StopLevelSounds() {
  for (const char* sound : {"slide.mp3", "chord1_slow.aiff", "chord1_fast.aiff", "chord2_slow.aiff",
                            "chord2_fast.aiff"}) {
    Audio::Stop(sound);
  }
}

void EndFlightBack(Camera* camera) {
  camera->position = kLevelSelectHome;
  gGame->levelWon = false;
  gFlyingBack = false;
  gReturnChordPlayed = false;
}

// Out of the won level's star back to the home position. Game::CompleteLevel has already moved
// Game::currentLevel past the won level, so its star is the record before it. A level select
// reached with a win that never completed (left through the pause menu) may have no such record:
// there is nothing to fly back from, and the flight ends at once.
void FlightBack(float dt) {
  Camera* camera = gDirect3DObj->camera;
  const LevelRecord* won = RecordAt(gGame->currentLevel - 1);
  if (!won) {
    EndFlightBack(camera);
    return;
  }
  if (!gReturnChordPlayed) {
    Audio::Play("chord4.aiff");
    gReturnChordPlayed = true;
  }
  const D3DXVECTOR3 start = won->position;
  D3DXVECTOR3 direction = kLevelSelectHome - start;
  D3DXVec3Normalize(&direction, &direction);
  if (!gFlyingBack) {
    const Nudge nudge = FlightNudge(gGame->currentLevel);
    direction.x += nudge.x;
    direction.y += nudge.y;
    camera->Reset();
    camera->position = start;
    gFlyingBack = true;
  }
  if (camera->position.z > 0) {
    camera->Translate(direction, dt * kFlightBackSpeed);
  } else {
    EndFlightBack(camera);
  }
}

// From the home position into the clicked star; the level loads once the camera is past it. A
// reload of the level select (the pause menu's way back to the main menu) clears the star: the
// zoom then has no target and ends where the reload put the camera.
void Zoom(double dt) {
  Camera* camera = gDirect3DObj->camera;
  if (!gGame->pickedStar) {
    gZooming = false;
    return;
  }
  if (camera->position.z >= kZoomEndZ) {
    gGameState = kStatePlaying;
    gZooming = false;
    gGame->LoadLevel(gGame->currentLevel);
    return;
  }
  D3DXVECTOR3 direction = gGame->pickedStar->position - kLevelSelectHome;
  D3DXVec3Normalize(&direction, &direction);
  const Nudge nudge = FlightNudge(gGame->currentLevel);
  direction.x -= nudge.x;
  direction.y -= nudge.y;
  camera->Translate(direction, static_cast<float>(dt * kZoomSpeed));
}

void ClickStar() {
  gGame->pickedStar = PickStar(CursorWorldRay());
  if (!gGame->pickedStar) return;
  Audio::Play("StarHit5.aif");
  gZooming = true;
  gGame->currentLevel = FindLevelIndex(gGame->pickedStar);
}

}  // namespace

void LevelSelectFrame() {
  const double dt = gEngine->dt;

  TutorialText();
  StopLevelSounds();
  // During the zoom the level to load is already chosen, and a reload would take away the star
  // the camera flies to.
  if (KeyTriggered(kKeyComplete) && !gZooming) gGame->CompleteLevel();
  gDirect3DObj->SetViewFromCamera();
  if (gGame->levelWon) FlightBack(static_cast<float>(dt));
  if (gZooming) Zoom(dt);
  ForEachParticleSystem(UpdateStep::LevelSelect,
                        [dt](PSystem* stream) { stream->Update(static_cast<float>(dt)); });
  if (KeyTriggered(VK_LBUTTON) && !gZooming && !gFlyingBack) ClickStar();
}

void BuildLevelRecords() {
  for (const Particle& star : gLevelSelectStars->particles) {
    gLevelRecords.push_back({false, star.position});
  }
}

void BuildLevelSelect() {
  if (gGameState != kStateLevelSelect) return;

  if (gGame->levelStars) {
    const D3DCOLOR done = ColourToARGB(Colours::SkyBlue);
    const D3DCOLOR pair = ColourToARGB(Colours::Cream);
    PStarSky* overlay = gGame->levelStars;
    const auto& registry = gLevelSelectStars->particles;
    int i = 0;
    for (auto star = registry.begin(); star != registry.end() && i <= gGame->lastLevelIndex;
         ++star, ++i) {
      if (IsDone(i)) {
        overlay->AddStar(star->position, done);
      } else if (IsPairStart(i) && gGame->levelsCompleted == i) {
        overlay->AddStar(star->position, pair);
        if (auto partner = std::next(star); partner != registry.end()) {
          overlay->AddStar(partner->position, pair);
        }
        break;
      } else {
        overlay->AddStar(star->position, star->colour);
      }
      if (i >= gGame->levelsCompleted) break;
    }
  }

  // Each completion reveals one step of segments, in the order of the file: most steps one
  // segment, steps 4 and 9 two, step 6 three and step 7 none.
  if (gGame->lineList) {
    int next = 0;
    for (int step = 1; step <= gGame->stepsUnlocked; ++step) {
      if (!SegmentAt(next)) break;
      if (step == 7) continue;
      const int count = step == 6 ? 3 : (step == 4 || step == 9) ? 2 : 1;
      for (int n = 0; n < count; ++n, ++next) {
        if (const LineRecord* line = SegmentAt(next)) {
          gGame->lineList->AddLine(line->colour, line->point1, line->point2);
        }
      }
    }
    gGame->lineList->BuildVertices();
  }
}

int FindLevelIndex(const Particle* star) {
  int index = 0;
  for (const Particle& registered : gLevelSelectStars->particles) {
    if (Vec3NearlyEqual(registered.position, star->position)) return index;
    ++index;
  }
  return -1;
}

void Game::CompleteLevel() {
  const int c = currentLevel;
  if (!IsDone(c)) {
    if (c == 7) {
      gSecondThemeActive = true;
      Audio::Stop("SpaceThemeLong.mp3");
      Audio::PlayTracked("SpaceTheme2.mp3");
    }
    MarkDone(c);
    levelsCompleted += 1;
    stepsUnlocked += 1;

    if (c == 3) {
      SendLightStream(4);
    } else if (c == 4 || c == 10) {
      levelsCompleted += 1;
      currentLevel = c + 1;
      MarkDone(c + 1);
    } else if (c == 5 || c == 11) {
      MarkDone(c - 1);
      levelsCompleted += 1;
    } else if (c == 6) {
      SendLightStream(7);
      SendLightStream(8);
    } else if (c == 9) {
      SendLightStream(11);
    }

    const int n = currentLevel;
    if (n != lastLevelIndex && n != 6) {
      if (!gSecondThemeActive) {
        SendLightStream(n);
      } else if (n != 7) {
        SendLightStream(n + 1);
      }
    }
  }

  currentLevel += 1;
  if (currentLevel >= lastLevelIndex) currentLevel = lastLevelIndex - 1;
  if (stepsUnlocked > kLineSteps) stepsUnlocked = kLineSteps;

  LoadLevelSelect();
}
