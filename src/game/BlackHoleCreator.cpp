/*
 * Builds a black hole from its object-file parameters, then lists it with the game while keeping
 * ownership of it.
 */
#include "game/BlackHoleCreator.h"

#include "game/ComponentReading.h"
#include "game/Game.h"
#include "game/particles/PBlackHole.h"

BlackHoleCreator::~BlackHoleCreator() {
  delete blackHole;
}

void BlackHoleCreator::Initialize() {
  if (blackHole == nullptr) return;
  blackHole->Init("Textures\\glow.png");
  gGame->blackHoles.push_back(blackHole);
}

void BlackHoleCreator::Serialize(std::istream& in) {
  float x = 0, y = 0, z = 0, radialSpeed = 0, lifetime = 0, radius = 0;
  int32_t moving = 0;
  ReadParameters(in, &x, &y, &z, &radialSpeed, &lifetime, &radius, &moving);
  // Reading the parameters again replaces the earlier hole instead of leaking it.
  delete blackHole;
  blackHole = new PBlackHole(x, y, z, radialSpeed, lifetime, radius, moving != 0);
  if (moving == 0) return;

  uint32_t direction = blackHole->direction;
  // Read into a copy of the current direction, so a missing word or an out-of-range value such as
  // 7 leaves the hole's own direction standing.
  ReadParameters(in, &direction, &blackHole->range, &blackHole->travelSpeed);
  if (direction <= PBlackHole::kTowardMinusY) blackHole->direction = direction;
}
