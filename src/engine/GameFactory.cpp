#include "engine/GameFactory.h"

#include <vector>

#include "platform/ContentFile.h"

GameFactory* gGameFactory = nullptr;

GameObject::~GameObject() {
  for (auto& [keyword, component] : components) delete component;
  components.clear();
}

void GameObject::Initialize() {
  for (auto& [keyword, component] : components) {
    component->owner = this;
    component->Initialize();
  }
}

GameFactory::GameFactory() {
  gGameFactory = this;
}

// The creators are not the factory's: they live until the process ends.
GameFactory::~GameFactory() {
  creators.clear();
}

namespace {
// Every creator ever registered. Creators live until the process ends and the factory does not
// own them; this list, never destroyed, keeps them reachable after the factory is gone.
void KeepCreator(Creator* creator) {
  static auto* kept = new std::vector<Creator*>();
  kept->push_back(creator);
}
}  // namespace

void GameFactory::RegisterCreator(std::string keyword, Creator* creator) {
  KeepCreator(creator);
  gGameFactory->creators[keyword] = creator;
}

GameObject* GameFactory::BuildObject(const std::string& path) {
  auto* object = new GameObject();
  ContentFile in(path, "object");
  ReadComponents(in, object);
  return object;
}

void GameFactory::ReadComponents(std::istream& in, GameObject* object) {
  while (!in.fail() && !in.eof()) {
    std::string word;
    in >> word;
    auto found = gGameFactory->creators.find(word);
    if (found == gGameFactory->creators.end()) continue;
    SystemComponent* component = found->second->Create();
    component->Serialize(in);
    // A keyword written twice: the later component takes the slot and the earlier one, never
    // initialised, is destroyed rather than lost.
    auto [slot, inserted] = object->components.try_emplace(word, component);
    if (!inserted) {
      delete slot->second;
      slot->second = component;
    }
  }
}

void WorldCoord::Serialize(std::istream& in) {
  for (auto& group : values)
    for (float& value : group) in >> value;
}
