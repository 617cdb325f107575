// The component model and the factory that builds game objects from object files.
#pragma once

#include <istream>
#include <map>
#include <string>

#include "engine/MasterSystem.h"

class GameObject;

// Base of every component; every operation does nothing by default.
class SystemComponent {
 public:
  virtual ~SystemComponent() = default;
  // Called once the whole level file is read; registers what the component made.
  virtual void Initialize() {}
  // Reads the component's parameters from the object file.
  virtual void Serialize(std::istream&) {}

  GameObject* owner = nullptr;
};

// Maker of one component type.
class Creator {
 public:
  virtual SystemComponent* Create() = 0;
};

template <class T>
class TemplatedCreator : public Creator {
 public:
  SystemComponent* Create() override { return new T(); }
};

// A set of components, one per keyword, in keyword (byte-wise) order; owns them.
class GameObject {
 public:
  GameObject() = default;
  ~GameObject();
  GameObject(const GameObject&) = delete;
  GameObject& operator=(const GameObject&) = delete;

  // Sets each component's owner and initialises it, in keyword order.
  void Initialize();

  std::map<std::string, SystemComponent*> components;
};

class GameFactory : public MasterSystem {
 public:
  GameFactory();
  ~GameFactory() override;

  // Stores the creator under the keyword, replacing an earlier one.
  static void RegisterCreator(std::string keyword, Creator* creator);
  // A new object built from the object file at the path; never null.
  static GameObject* BuildObject(const std::string& path);
  // BuildObject's reader: words up to the end or the first failed extraction; each keyword makes
  // its component, which reads its own parameters from the stream.
  static void ReadComponents(std::istream& in, GameObject* object);

  std::map<std::string, Creator*> creators;
};

extern GameFactory* gGameFactory;

// "WorldCoord": nine numbers, stored and not used.
class WorldCoord : public SystemComponent {
 public:
  void Serialize(std::istream& in) override;

  float values[3][3] = {};
};
