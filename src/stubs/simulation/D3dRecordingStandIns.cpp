// Stand-ins for branch d3d-recording (line sets, camera, the renderer's constructor) until they
// land. The stand-in renderer has only the device and the camera that tests give it.
#include <cmath>

#include "platform/d3d9/d3dx9.h"
#include "render/Camera.h"
#include "render/Direct3DObj.h"
#include "render/LineList.h"

Direct3DObj* gDirect3DObj = nullptr;

Direct3DObj::Direct3DObj(HWND) {
  gDirect3DObj = this;
}
Direct3DObj::~Direct3DObj() {
  if (gDirect3DObj == this) gDirect3DObj = nullptr;
}
void Direct3DObj::Update() {}

LineList::~LineList() {
  delete[] vertices;
  if (vertexBuffer != nullptr) vertexBuffer->Release();
}
void LineList::AddLine(D3DCOLOR colour, const D3DXVECTOR3& point1, const D3DXVECTOR3& point2) {
  records.push_back(new LineRecord{colour, point1, point2});
}
void LineList::Clear() {
  for (LineRecord* record : records) delete record;
  records.clear();
}
void LineList::BuildVertices() {
  delete[] vertices;
  vertices = new LineVertex[records.size() * 2];
  for (size_t i = 0; i < records.size(); ++i) {
    const LineRecord& r = *records[i];
    vertices[2 * i] = {r.point1.x, r.point1.y, r.point1.z, r.colour};
    vertices[2 * i + 1] = {r.point2.x, r.point2.y, r.point2.z, r.colour};
  }
}

void Camera::Reset() {}
