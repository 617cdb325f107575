/*
 * Collects coloured segments as records, flattens them into a vertex array and copies that into a
 * vertex buffer to draw it. The calls go in that order: AddLine, BuildVertices, then Draw, with
 * MakeBuffer at some point before drawing. Records added after the last build need another
 * BuildVertices before they can appear.
 */
#include "render/LineList.h"

#include <algorithm>
#include <cstring>

#include "render/RenderDevice.h"

namespace {
constexpr DWORD kLineFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE;
constexpr UINT kBytesPerLine = 2 * sizeof(LineVertex);
}  // namespace

LineList::~LineList() {
  delete[] vertices;
  ReleaseBuffer();
}

void LineList::MakeBuffer(int lines) {
  ReleaseBuffer();
  capacity = lines;
  IDirect3DDevice9* device = RenderDevice();
  if (device == nullptr || lines <= 0) return;
  if (FAILED(device->CreateVertexBuffer(static_cast<UINT>(lines) * kBytesPerLine, 0, kLineFvf,
                                        D3DPOOL_DEFAULT, &vertexBuffer, nullptr)))
    vertexBuffer = nullptr;
}

void LineList::ReleaseBuffer() {
  ReleaseSlot(vertexBuffer);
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
  vertices = new LineVertex[2 * records.size()];
  for (size_t i = 0; i < records.size(); ++i) {
    const LineRecord& r = *records[i];
    // A line list takes vertices in pairs, so record i fills entries 2i and 2i + 1: record 3 lands
    // in 6 and 7.
    vertices[2 * i] = {r.point1.x, r.point1.y, r.point1.z, r.colour};
    vertices[2 * i + 1] = {r.point2.x, r.point2.y, r.point2.z, r.colour};
  }
  builtLines = static_cast<int>(records.size());
}

void LineList::Draw() {
  if (records.empty()) return;
  // Never more lines than were built or than the buffer holds, so nothing reads or writes past
  // either array.
  int lines = std::min({static_cast<int>(records.size()), builtLines, capacity});
  if (vertexBuffer == nullptr || lines <= 0) return;
  IDirect3DDevice9* device = RenderDevice();
  // The vertices carry a colour but no normal; with lighting off that colour is drawn as it
  // stands. Lighting is switched on again below even when the lock fails.
  device->SetRenderState(D3DRS_LIGHTING, FALSE);
  UINT bytes = static_cast<UINT>(lines) * kBytesPerLine;
  void* data = nullptr;
  if (SUCCEEDED(vertexBuffer->Lock(0, bytes, &data, 0))) {
    std::memcpy(data, vertices, bytes);
    vertexBuffer->Unlock();
    device->SetFVF(kLineFvf);
    device->SetStreamSource(0, vertexBuffer, 0, sizeof(LineVertex));
    device->DrawPrimitive(D3DPT_LINELIST, 0, static_cast<UINT>(lines));
  }
  device->SetRenderState(D3DRS_LIGHTING, TRUE);
}
