/*
 * Maps each registered object's address to its kind, and counts a kind by scanning all entries.
 */
#include "platform/d3d9/d3dx/D3DXObjects.h"

#include <map>

#include "platform/d3d9/d3dx/D3DXCommon.h"

namespace {
std::map<const void*, std::string>& Registry() {
  // Never deleted, so objects released during static destruction at exit can still unregister.
  static auto* registry = new std::map<const void*, std::string>;
  return *registry;
}
}  // namespace

void RegisterD3DXObject(const void* object, const char* kind) {
  Registry()[object] = kind;
}

void UnregisterD3DXObject(const void* object) {
  Registry().erase(object);
}

int LiveD3DXObjects(const std::string& kind) {
  int count = 0;
  for (const auto& entry : Registry()) count += entry.second == kind ? 1 : 0;
  return count;
}
