// "Planet": x y z size. A target outline of that size centred at (x, y, z).
#pragma once

#include "engine/GameFactory.h"

class Planet;

class PlanetCreator : public SystemComponent {
 public:
  ~PlanetCreator() override;
  // Loads "Textures\planet.png" as the planet's texture, then appends it to Game::planets.
  void Initialize() override;
  void Serialize(std::istream& in) override;

  Planet* planet = nullptr;
};
