// The game's one random generator, the same on every machine: state = state * 214013 + 2531011,
// a draw is bits 16 to 30 of the new state (0 to 32767).
#pragma once

#include <cstdint>

constexpr int kRandomMax = 32767;

// Sets the generator's state.
void SeedRandom(uint32_t seed);
// The next draw, 0 to 32767.
int RandomDraw();
