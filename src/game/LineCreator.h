// "LineSystem": segments x1 y1 z1 x2 y2 z2, any number, up to the first word that is not a number
// (so it stands last in its object file). Only the first of the run reads anything: it fills the
// registry gLevelSelectLines and makes its vertex buffer.
#pragma once

#include "engine/GameFactory.h"

// One-way flags of the run. Only tests clear them.
extern bool gLevelSelectLinesRegistered;
extern bool gLevelSelectLineBufferMade;

class LineCreator : public SystemComponent {
 public:
  void Serialize(std::istream& in) override;
};
