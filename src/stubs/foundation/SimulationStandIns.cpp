// Stand-ins for the game system, its effect lists and the particle-system base until they land.
#include "game/Game.h"
#include "game/particles/PSystem.h"

Game* gGame = nullptr;
std::vector<PSystem*> gTransientEffects;
std::vector<PSystem*> gLevelSelectStreams;

Game::Game() {
  gGame = this;
}
Game::~Game() {}
void Game::Update() {}

PSystem::~PSystem() {}
bool PSystem::Init(const char*) {
  return true;
}
void PSystem::Reset() {}
void PSystem::AddParticle(D3DCOLOR, float) {}
void PSystem::SetParticlePosition(Particle*, float, float, float) {}
void PSystem::PreRender() {}
void PSystem::Render() {}
void PSystem::PostRender() {}
void PSystem::RemoveDeadParticles() {}
