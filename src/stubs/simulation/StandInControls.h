// Test controls of the simulation branch's stand-ins for the window backend (clock, cursor).
// Goes away with the stand-ins when the scripted window backend lands.
#pragma once

#include <cstdint>

void StandInSetClock(uint32_t milliseconds);
void StandInSetCursor(int x, int y);
