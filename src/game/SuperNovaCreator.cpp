/*
 * Turns a position and a spark count into a supernova and lists it with the game; Initialize does
 * nothing unless Serialize has made one first.
 */
#include "game/SuperNovaCreator.h"

#include "game/ComponentReading.h"
#include "game/Game.h"
#include "game/particles/SuperNova.h"

SuperNovaCreator::~SuperNovaCreator() {
  delete superNova;
}

void SuperNovaCreator::Initialize() {
  if (superNova == nullptr) return;
  superNova->Init("Textures\\glow.png");
  gGame->superNovas.push_back(superNova);
}

void SuperNovaCreator::Serialize(std::istream& in) {
  float x = 0, y = 0, z = 0;
  int32_t n = 0;
  ReadParameters(in, &x, &y, &z, &n);
  delete superNova;
  superNova = new SuperNova({x, y, z}, n);
}
