// Stand-ins for branch foundation (random generator, object factory, window global) until it
// lands.
#include <fstream>

#include "engine/Engine.h"
#include "engine/GameFactory.h"
#include "engine/GameWindow.h"
#include "engine/Random.h"
#include "platform/Path.h"

GameWindow* gGameWindow = nullptr;
GameFactory* gGameFactory = nullptr;

namespace {
uint32_t gRandomState = 1;
}  // namespace

void SeedRandom(uint32_t seed) {
  gRandomState = seed;
}
// The state wraps modulo 2^32 and bits 16 to 30 are returned, so draws lie in 0 to 32767 and a
// seed repeats its sequence. From state 1 the next state is 2745024 and the draw is 41.
int RandomDraw() {
  gRandomState = gRandomState * 214013u + 2531011u;
  return static_cast<int>((gRandomState >> 16) & 0x7FFF);
}

GameFactory::GameFactory() {
  gGameFactory = this;
}
GameFactory::~GameFactory() {
  creators.clear();
}

void GameFactory::RegisterCreator(std::string keyword, Creator* creator) {
  // The constructor stores the new factory in gGameFactory, so registration works before anyone
  // has made one.
  if (gGameFactory == nullptr) new GameFactory;
  gGameFactory->creators[keyword] = creator;
}

GameObject* GameFactory::BuildObject(const std::string& path) {
  GameObject* object = new GameObject;
  std::ifstream in(GamePath(path));
  while (in && !in.eof()) {
    std::string word;
    in >> word;
    auto found = gGameFactory->creators.find(word);
    // Words that are no registered keyword are skipped; a component reads its own values from the
    // same stream, and the search resumes where it stopped.
    if (found == gGameFactory->creators.end()) continue;
    SystemComponent* component = found->second->Create();
    component->Serialize(in);
    auto existing = object->components.find(word);
    // A repeated keyword replaces the earlier component, which is freed here.
    if (existing != object->components.end()) delete existing->second;
    object->components[word] = component;
  }
  return object;
}

GameObject::~GameObject() {
  for (auto& entry : components) delete entry.second;
  components.clear();
}

void GameObject::Initialize() {
  for (auto& entry : components) {
    // The owner is set before the component's Initialize, which may need it.
    entry.second->owner = this;
    entry.second->Initialize();
  }
}
