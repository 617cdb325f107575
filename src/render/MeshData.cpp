/*
 * Empties a mesh, deleting its bones and zeroing its counts.
 */
#include "render/Model.h"

void MeshData::Release() {
  vertices.clear();
  indices.clear();
  weights.clear();
  for (Bone* bone : bones) delete bone;
  bones.clear();
  vertexCount = 0;
  triangleCount = 0;
  indexCount = 0;
}
