/*
 * Builds and owns a particle stream while the parameters are read; the game learns of the emitter
 * only at initialisation.
 */
#include "game/Emitter.h"

#include "game/ComponentReading.h"
#include "game/Game.h"
#include "game/particles/PStream.h"

Emitter::~Emitter() {
  delete stream;
}

void Emitter::Initialize() {
  gGame->emitters.push_back(this);
}

void Emitter::Serialize(std::istream& in) {
  float x = 0, y = 0, z = 0;
  int32_t n = 0;
  ReadParameters(in, &x, &y, &z, &n);
  delete stream;
  stream = new PStream({x, y, z}, n);
  stream->Init("Textures\\glow.png");
}
