// "PStarSky": star positions x y z, any number, up to the first word that is not a number (so it
// stands last in its object file). In a level the stars join this component's own set; on the
// level select the first list of the run fills the registry gLevelSelectStars instead.
#pragma once

#include "engine/GameFactory.h"

class PStarSky;

// One-way flags of the run: the first level-select star list has added its stars, and has been
// registered (later lists are discarded). Only tests clear them.
extern bool gLevelSelectStarsAdded;
extern bool gLevelSelectStarsRegistered;

class Star : public SystemComponent {
 public:
  // An empty set of level stars (point size by the game state now) with "Textures\star.png".
  Star();
  ~Star() override;
  // Game::levelStars = sky (the last Star initialised wins).
  void Initialize() override;
  void Serialize(std::istream& in) override;

  PStarSky* sky = nullptr;
};
