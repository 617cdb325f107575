/*
 * Advances one shared state by one step per draw.
 */
#include "engine/Random.h"

namespace {
uint32_t gRandomState = 1;
}

void SeedRandom(uint32_t seed) {
  gRandomState = seed;
}

int RandomDraw() {
  // Unsigned overflow wraps, as intended. From state 1 the new state is 2745024, and the draw is
  // 41.
  gRandomState = gRandomState * 214013u + 2531011u;
  return static_cast<int>((gRandomState >> 16) & 0x7FFF);
}
