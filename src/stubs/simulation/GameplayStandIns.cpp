// Stand-ins for branch gameplay (play and level-select rules) until it lands.
#include "game/Game.h"
#include "game/particles/PStarSky.h"

void Game::Update() {}
void Game::CompleteLevel() {}

void BuildLevelRecords() {
  for (const Particle& star : gLevelSelectStars->particles) {
    gLevelRecords.push_back({false, star.position});
  }
}
void BuildLevelSelect() {}
int FindLevelIndex(const Particle*) {
  return -1;
}
