/*
 * Reads star positions and routes them by game state: into its own set during play, into the
 * shared registry on the level select. The destructor deletes the set, so Game::levelStars only
 * borrows it.
 */
#include "game/Star.h"

#include "engine/Engine.h"
#include "engine/GameStates.h"
#include "game/Game.h"
#include "game/particles/PStarSky.h"

bool gLevelSelectStarsAdded = false;
bool gLevelSelectStarsRegistered = false;

namespace {}  // namespace

Star::Star() {
  sky = new PStarSky(0, false);
  sky->Init("Textures\\star.png");
}

Star::~Star() {
  delete sky;
}

void Star::Initialize() {
  gGame->levelStars = sky;
}

void Star::Serialize(std::istream& in) {
  float x, y, z;
  while (in >> x >> y >> z) {
    if (gGameState == kStatePlaying) {
      sky->AddStar({x, y, z}, ColourToARGB(Colours::StarRed));
    } else if (gGameState == kStateLevelSelect && !gLevelSelectStarsRegistered &&
               gLevelSelectStars != nullptr) {
      gLevelSelectStars->AddStar({x, y, z}, ColourToARGB(Colours::DarkGrey));
      gLevelSelectStarsAdded = true;
    }
  }
  // Raised only after the loop, so the first list gets all its stars in before later ones are shut
  // out.
  if (gLevelSelectStarsAdded) gLevelSelectStarsRegistered = true;
}
