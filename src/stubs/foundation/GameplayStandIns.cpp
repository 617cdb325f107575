// Stand-in for the pause system until it lands.
#include "engine/Engine.h"
#include "game/Gamestate.h"

Gamestate::Gamestate() {
  gGameState = 0;
}
void Gamestate::Update() {}
