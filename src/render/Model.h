// The "Model" component: names a model file, shares its imported mesh with every Model of the same
// name through the renderer's mesh cache, and builds a texture, a vertex declaration, a vertex
// buffer and a 32-bit index buffer of its own. No screen draws a Model.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "engine/GameFactory.h"
#include "platform/d3d9/d3dx9.h"

class KFbxNode;

// Position, then texture coordinates (20 bytes).
struct ModelVertex {
  float x, y, z;
  float u, v;
};
static_assert(sizeof(ModelVertex) == 20);

// One skeleton node of an imported mesh.
struct Bone {
  std::string name;
  // Index in MeshData::bones of the bone of the parent node; -1 when the parent is no bone.
  int parent = -1;
  int index = 0;
  KFbxNode* node = nullptr;
};

// One skin influence on a control point.
struct Influence {
  float weight;
  int bone;
};

// One imported mesh: triangles over welded position-and-UV vertices, with the skeleton and the
// skin weights (neither is used by the game).
struct MeshData {
  MeshData() = default;
  MeshData(const MeshData&) = delete;
  MeshData& operator=(const MeshData&) = delete;
  ~MeshData() { Release(); }
  // Frees the vertices, indices, bones and weights and leaves the mesh empty.
  void Release();

  // The welded vertices in the order they were first met.
  std::vector<ModelVertex> vertices;
  // Breadth-first from the root; empty when the scene has no bind pose.
  std::vector<Bone*> bones;
  // Per control point; at least four per point after the build; empty without a bind pose.
  std::vector<std::vector<Influence>> weights;
  // Three per triangle, into vertices.
  std::vector<uint32_t> indices;
  int vertexCount = 0;
  int triangleCount = 0;
  int indexCount = 0;
};

class Model : public SystemComponent {
 public:
  ~Model() override;
  // Imports or reuses the mesh, builds the buffers and registers the model with the renderer.
  void Initialize() override;
  // Reads the model file path (one word).
  void Serialize(std::istream& in) override;
  // Releases the vertex buffer, index buffer, texture and vertex declaration and clears them.
  void ReleaseResources();

  // The model file path as read; Initialize replaces it with the mesh key.
  std::string name;
  std::string textureFile;
  // Owned by the mesh cache.
  MeshData* mesh = nullptr;
  IDirect3DVertexDeclaration9* vertexDeclaration = nullptr;
  IDirect3DVertexBuffer9* vertexBuffer = nullptr;
  IDirect3DIndexBuffer9* indexBuffer = nullptr;
  IDirect3DTexture9* texture = nullptr;
};

// The texture beside a model file: the path less its last four characters, then ".png".
std::string ModelTexturePath(const std::string& path);
// The mesh-cache key: the path less its first seven characters ("Models\") and its last four
// (".fbx"); a path of 7 to 10 characters loses only the first seven, a shorter one nothing.
std::string ModelMeshKey(const std::string& path);
