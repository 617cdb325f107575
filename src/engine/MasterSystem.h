// Base of every system of the engine's list. A system overrides Update (called once per frame);
// Hook exists for the slot order and nothing calls it.
#pragma once

#include <cstdint>

class MasterSystem {
 public:
  virtual void Update() {}
  virtual void Hook(uint32_t) {}
  virtual ~MasterSystem() = default;
};
