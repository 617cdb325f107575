#include "game/LineCreator.h"

#include "game/Game.h"
#include "game/GameDeviceResources.h"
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
    UINT lines = static_cast<UINT>(gLevelSelectLines->records.size());
    IDirect3DDevice9* device = RendererDevice();
    if (device != nullptr && lines > 0 &&
        FAILED(device->CreateVertexBuffer(lines * 2 * sizeof(LineVertex), 0,
                                          D3DFVF_XYZ | D3DFVF_DIFFUSE, D3DPOOL_DEFAULT,
                                          &gLevelSelectLines->vertexBuffer, nullptr))) {
      gLevelSelectLines->vertexBuffer = nullptr;
    }
    gLevelSelectLines->capacity = static_cast<int>(lines);
    gLevelSelectLineBufferMade = true;
  }
}
