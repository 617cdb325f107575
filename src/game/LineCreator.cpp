#include "game/LineCreator.h"

#include "game/Game.h"
#include "game/Geometry.h"
#include "render/LineList.h"

bool gLevelSelectLinesRegistered = false;
bool gLevelSelectLineBufferMade = false;

void LineCreator::Serialize(std::istream& in) {
  if (gLevelSelectLines == nullptr) return;
  if (!gLevelSelectLinesRegistered) {
    float x1, y1, z1, x2, y2, z2;
    D3DCOLOR colour = ColourToARGB(Colours::Violet);
    while (in >> x1 >> y1 >> z1 >> x2 >> y2 >> z2) {
      gLevelSelectLines->AddLine(colour, {x1, y1, z1}, {x2, y2, z2});
    }
    gLevelSelectLinesRegistered = true;
  }
  if (!gLevelSelectLineBufferMade) {
    // A device reset before this first level-select load has already given the set a buffer.
    gLevelSelectLines->MakeBuffer(static_cast<int>(gLevelSelectLines->records.size()));
    gLevelSelectLineBufferMade = true;
  }
}
