// Stand-ins for branch d3d-recording (D3DX maths, texture loading, line sets, camera, the
// renderer global) until it lands. Without a renderer the game has no device.
#include <cmath>

#include "platform/d3d9/d3dx9.h"
#include "render/Camera.h"
#include "render/Direct3DObj.h"
#include "render/LineList.h"

Direct3DObj* gDirect3DObj = nullptr;

HRESULT D3DXCreateTextureFromFileA(IDirect3DDevice9*, LPCSTR, IDirect3DTexture9** texture) {
  *texture = nullptr;
  return E_FAIL;
}

D3DXMATRIX* D3DXMatrixIdentity(D3DXMATRIX* out) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out->m[r][c] = r == c ? 1.0f : 0.0f;
  return out;
}
float D3DXVec3Length(const D3DXVECTOR3* v) {
  return std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z);
}
float D3DXVec3Dot(const D3DXVECTOR3* a, const D3DXVECTOR3* b) {
  return a->x * b->x + a->y * b->y + a->z * b->z;
}
D3DXVECTOR3* D3DXVec3Normalize(D3DXVECTOR3* out, const D3DXVECTOR3* v) {
  float length = D3DXVec3Length(v);
  *out = length > 0 ? *v / length : D3DXVECTOR3(0, 0, 0);
  return out;
}
D3DXMATRIX* D3DXMatrixInverse(D3DXMATRIX* out, float*, const D3DXMATRIX* m) {
  *out = *m;
  return out;
}
D3DXVECTOR3* D3DXVec3TransformCoord(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX*) {
  *out = *v;
  return out;
}
D3DXVECTOR3* D3DXVec3TransformNormal(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX*) {
  *out = *v;
  return out;
}
D3DXVECTOR3* D3DXVec3Unproject(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DVIEWPORT9*,
                               const D3DXMATRIX*, const D3DXMATRIX*, const D3DXMATRIX*) {
  *out = *v;
  return out;
}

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
