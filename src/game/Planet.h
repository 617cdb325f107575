// A target outline of a level: a five-pointed star of ten segments on the play plane that the
// streams fill. Past the fill threshold it finishes with fireworks and stays lit for 8 seconds.
#pragma once

#include <cstdint>

#include "game/Geometry.h"
#include "platform/d3d9/d3dx9.h"

class LineList;

// Calls of Planet::MixMusic left before the next one sets the volumes; shared by every planet of
// every level, 20 at start.
extern int32_t gMixMusicCountdown;

// Stops the four chord loops.
void StopChords();

class Planet {
 public:
  // The outline about (x, y) scaled by size, on the plane z = 100; z is only the burst's centre.
  Planet(float size, float x, float y, float z);
  ~Planet();
  Planet(const Planet&) = delete;
  Planet& operator=(const Planet&) = delete;

  // Whether the point lies inside the outline, judged on x and y (crossing-number test).
  bool Contains(const D3DXVECTOR3& point) const;
  // The finish and lit rules, once per frame of a level.
  void Update();
  // Sets the music volumes from the fill count, one call in 21 across all planets.
  void MixMusic();
  // More than 10 stream particles inside the outline right now.
  bool IsBeingFilled() const;

  // The outline's vertex buffer (10 lines, 320 bytes, default pool), made again after a device
  // reset and released before one.
  void CreateOutlineBuffer();
  void ReleaseOutlineBuffer();

  float finishTime = -100;
  int32_t fillCount = 0;
  bool finished = false;
  bool lit = false;
  LineList* lines = nullptr;
  Sphere sphere = {0, {0, 0, 0}};
  IDirect3DTexture9* texture = nullptr;
  D3DXVECTOR3 outline[10] = {};

 private:
  // The outline's extent in x and y: most points tested lie outside it.
  float minX = 0, maxX = 0, minY = 0, maxY = 0;
};
