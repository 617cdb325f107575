#include "game/ParticleScene.h"

#include <cstddef>
#include <iterator>

#include "engine/Engine.h"
#include "engine/GameFactory.h"
#include "engine/GameStates.h"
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

namespace {

void Gun(VisitRef<PSystem*> visit) {
  if (gGun != nullptr) visit(gGun);
}

void EmitterStreams(VisitRef<PSystem*> visit) {
  if (gGame == nullptr) return;
  for (Emitter* emitter : gGame->emitters)
    if (emitter->stream != nullptr) visit(emitter->stream);
}

void BackgroundStars(VisitRef<PSystem*> visit) {
  if (gGame != nullptr && gGame->backgroundStars != nullptr) visit(gGame->backgroundStars);
}

void LevelStars(VisitRef<PSystem*> visit) {
  if (gGame != nullptr && gGame->levelStars != nullptr) visit(gGame->levelStars);
}

// Game::levelStars is the last star set initialised; a level of several has the others too.
void OtherStarSets(VisitRef<PSystem*> visit) {
  if (gGame == nullptr) return;
  for (GameObject* object : gGame->objects)
    for (const auto& [keyword, component] : object->components)
      if (auto* star = dynamic_cast<Star*>(component))
        if (star->sky != nullptr && star->sky != gGame->levelStars) visit(star->sky);
}

void BlackHoles(VisitRef<PSystem*> visit) {
  if (gGame == nullptr) return;
  for (PBlackHole* hole : gGame->blackHoles) visit(hole);
}

void WarpsAndExits(VisitRef<PSystem*> visit) {
  if (gGame == nullptr) return;
  for (Warp* warp : gGame->warps) {
    visit(warp);
    if (warp->exit != nullptr) visit(warp->exit);
  }
}

void SuperNovas(VisitRef<PSystem*> visit) {
  if (gGame == nullptr) return;
  for (SuperNova* superNova : gGame->superNovas) visit(superNova);
}

// By index: a visit may add effects (a gun shot's burst) without ending the walk.
void TransientEffects(VisitRef<PSystem*> visit) {
  for (size_t i = 0; i < gTransientEffects.size(); ++i) visit(gTransientEffects[i]);
}

void LevelSelectStreams(VisitRef<PSystem*> visit) {
  for (PSystem* stream : gLevelSelectStreams) visit(stream);
}

void LevelSelectStars(VisitRef<PSystem*> visit) {
  if (gLevelSelectStars != nullptr) visit(gLevelSelectStars);
}

using U = UpdateStep;
using D = DrawPass;
using W = IdentityWorld;

// One row per group, in the order of the device-reset lists; the ranks give the orders of the
// updates and of the draws.
constexpr ParticleGroup kGroups[] = {
    // update step, rank; draw pass, rank, world transform, game state 10 only; the systems
    {U::Level, 1, D::Plain, 1, W::BeforeEach, false, Gun},
    {U::Level, 4, D::Glow, 2, W::BeforeEach, false, EmitterStreams},
    {U::None, 0, D::Glow, 4, W::Kept, false, BackgroundStars},
    {U::Level, 3, D::Glow, 5, W::BeforeEach, false, LevelStars},
    {U::None, 0, D::None, 0, W::Kept, false, OtherStarSets},
    {U::Level, 6, D::Glow, 1, W::BeforeEach, false, BlackHoles},
    {U::AfterPlanets, 1, D::Glow, 3, W::BeforeEach, false, WarpsAndExits},
    {U::Level, 5, D::AfterLines, 1, W::BeforeEach, false, SuperNovas},
    {U::Level, 2, D::Glow, 6, W::BeforeGroup, false, TransientEffects},
    {U::LevelSelect, 1, D::Glow, 7, W::Kept, true, LevelSelectStreams},
    {U::None, 0, D::None, 0, W::Kept, false, LevelSelectStars},
};
constexpr int kGroupCount = static_cast<int>(std::size(kGroups));

// The ranks of every step and of every pass count 1, 2, 3, ... with neither gap nor repeat, so
// that each walk below visits each of its groups exactly once.
template <class Key>
constexpr bool RanksCount(Key ParticleGroup::*key, int ParticleGroup::*rank, Key none) {
  for (const ParticleGroup& group : kGroups) {
    if (group.*key == none) continue;
    int same = 0, below = 0;
    for (const ParticleGroup& other : kGroups) {
      if (other.*key != group.*key) continue;
      if (other.*rank == group.*rank) ++same;
      if (other.*rank < group.*rank) ++below;
    }
    if (same != 1 || below != group.*rank - 1) return false;
  }
  return true;
}
static_assert(RanksCount(&ParticleGroup::update, &ParticleGroup::updateRank, UpdateStep::None));
static_assert(RanksCount(&ParticleGroup::pass, &ParticleGroup::drawRank, DrawPass::None));

// The groups of one step or pass, by rank.
template <class Key, class Visit>
void InRankOrder(Key ParticleGroup::*key, int ParticleGroup::*rank, Key value, Visit visit) {
  for (int next = 1; next <= kGroupCount; ++next)
    for (const ParticleGroup& group : kGroups)
      if (group.*key == value && group.*rank == next) visit(group);
}

}  // namespace

void ForEachParticleSystem(VisitRef<PSystem*> visit) {
  for (const ParticleGroup& group : kGroups) group.forEachSystem(visit);
}

void ForEachParticleSystem(UpdateStep step, VisitRef<PSystem*> visit) {
  InRankOrder(&ParticleGroup::update, &ParticleGroup::updateRank, step,
              [&](const ParticleGroup& group) { group.forEachSystem(visit); });
}

void ForEachDrawnGroup(DrawPass pass, VisitRef<const ParticleGroup&> visit) {
  InRankOrder(&ParticleGroup::pass, &ParticleGroup::drawRank, pass,
              [&](const ParticleGroup& group) {
                if (group.levelSelectOnly && gGameState != kStateLevelSelect) return;
                visit(group);
              });
}

void ForEachDrawnLineSet(VisitRef<LineList*> visit) {
  if (gGame == nullptr) return;
  if (gGameState == kStateLevelSelect && gGame->lineList != nullptr) visit(gGame->lineList);
  for (Planet* planet : gGame->planets)
    if (planet->lines != nullptr) visit(planet->lines);
}
