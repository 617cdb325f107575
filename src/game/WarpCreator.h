// "Warp": x y z radius (entry), x y z radius (exit). The exit hangs off the entry's Warp::exit;
// only the entry is registered in Game::warps.
#pragma once

#include "engine/GameFactory.h"

class Warp;

class WarpCreator : public SystemComponent {
 public:
  // Deletes the exit, then the entry.
  ~WarpCreator() override;
  // Init with "Textures\glow.png" on the entry, then appends the entry to Game::warps.
  void Initialize() override;
  void Serialize(std::istream& in) override;

  Warp* warp = nullptr;
};
