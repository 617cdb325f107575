// A set of coloured line segments drawn as one line list.
#pragma once

#include <vector>

#include "platform/d3d9/d3dx9.h"

struct LineRecord {
  D3DCOLOR colour;
  D3DXVECTOR3 point1;
  D3DXVECTOR3 point2;
};

// The drawn vertex, D3DFVF_XYZ | D3DFVF_DIFFUSE.
struct LineVertex {
  float x, y, z;
  D3DCOLOR colour;
};
static_assert(sizeof(LineVertex) == 16);

class LineList {
 public:
  // The Game's line set and every line set made again after a device reset: 512 lines, a
  // 16,384-byte buffer.
  static constexpr int kStandardCapacity = 512;

  LineList() = default;
  ~LineList();
  LineList(const LineList&) = delete;
  LineList& operator=(const LineList&) = delete;

  void AddLine(D3DCOLOR colour, const D3DXVECTOR3& point1, const D3DXVECTOR3& point2);
  // Deletes every record; vertices, buffer and capacity stay.
  void Clear();
  // Two vertices per record.
  void BuildVertices();
  void Draw();
  // Sets the capacity and makes a vertex buffer of that many lines (default pool), releasing the
  // buffer held before; none without lines or when it cannot be made.
  void MakeBuffer(int lines);
  // Releases the vertex buffer, before a device reset.
  void ReleaseBuffer();

  LineVertex* vertices = nullptr;
  std::vector<LineRecord*> records;
  IDirect3DVertexBuffer9* vertexBuffer = nullptr;
  int capacity = kStandardCapacity;
  // Lines in the vertex array as last built; a draw never reads past them.
  int builtLines = 0;
};
