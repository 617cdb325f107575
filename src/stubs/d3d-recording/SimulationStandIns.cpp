// Stand-ins for branch simulation (the Game and the game's device-resource rows) until it lands.
#include "game/Game.h"
#include "game/GameDeviceResources.h"


void ReleaseGameDeviceResources() {}
void RestoreGameLineSets() {}
void RestorePlanetOutlines() {}
void RestoreParticleBuffers() {}
void RestoreGameDeviceResources() {}
