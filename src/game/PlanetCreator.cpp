/*
 * Builds a planet from four numbers of level text, then textures it and lists it with the game;
 * Serialize has to come first, since Initialize returns early without a planet.
 */
#include "game/PlanetCreator.h"

#include "game/ComponentReading.h"
#include "game/Game.h"
#include "game/Planet.h"
#include "render/RenderDevice.h"

PlanetCreator::~PlanetCreator() {
  delete planet;
}

void PlanetCreator::Initialize() {
  if (planet == nullptr) return;
  LoadTexture(&planet->texture, "Textures\\planet.png");
  gGame->planets.push_back(planet);
}

void PlanetCreator::Serialize(std::istream& in) {
  float x = 0, y = 0, z = 0, size = 0;
  ReadParameters(in, &x, &y, &z, &size);
  delete planet;
  planet = new Planet(size, x, y, z);
}
