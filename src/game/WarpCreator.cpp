/*
 * Builds a linked pair of warps from eight numbers and lists the entry with the game; Serialize
 * must run before Initialize, which needs the entry.
 */
#include "game/WarpCreator.h"

#include "game/ComponentReading.h"
#include "game/Game.h"
#include "game/particles/Warp.h"

namespace {
void DeleteWarp(Warp* entry) {
  if (entry == nullptr) return;
  // Only the entry leads to the exit, so the exit has to go first.
  delete entry->exit;
  delete entry;
}
}  // namespace

WarpCreator::~WarpCreator() {
  DeleteWarp(warp);
}

void WarpCreator::Initialize() {
  if (warp == nullptr) return;
  warp->Init("Textures\\glow.png");
  gGame->warps.push_back(warp);
}

void WarpCreator::Serialize(std::istream& in) {
  float x1 = 0, y1 = 0, z1 = 0, radius1 = 0, x2 = 0, y2 = 0, z2 = 0, radius2 = 0;
  ReadParameters(in, &x1, &y1, &z1, &radius1, &x2, &y2, &z2, &radius2);
  DeleteWarp(warp);
  warp = new Warp({x1, y1, z1}, radius1);
  warp->exit = new Warp({x2, y2, z2}, radius2);
  // Initialize sets up the entry alone, so the exit gets its texture here.
  warp->exit->Init("Textures\\glow.png");
}
