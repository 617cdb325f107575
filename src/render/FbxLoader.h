// The model import: one context, gFbxLoader, on which a file is imported into a scene and its first
// mesh built into a MeshData.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/fbx/fbx.h"
#include "render/Model.h"

// A vertex's five floats as a welding key: their bits, with -0 taken as 0, so that two vertices
// have the same key exactly when they are equal; a vertex with a NaN equals none and has no key.
struct VertexKey {
  uint32_t bits[5];
  bool operator==(const VertexKey&) const = default;
};

struct VertexKeyHash {
  size_t operator()(const VertexKey& key) const;
};

struct FbxLoader {
  FbxLoader() = default;
  FbxLoader(const FbxLoader&) = delete;
  FbxLoader& operator=(const FbxLoader&) = delete;
  ~FbxLoader();

  // Made before the first import; the manager owns every scene, which all stay alive so that the
  // bones of every imported mesh keep their nodes.
  KFbxSdkManager* manager = nullptr;
  KFbxImporter* importer = nullptr;
  KFbxScene* scene = nullptr;

  // What the last import leaves for the mesh build.
  KFbxNode* rootNode = nullptr;
  KFbxNode* meshNode = nullptr;
  int poseCount = 0;
  std::vector<std::string> takeNames;
  int takeCount = 0;

  // The build's working lists.
  std::vector<ModelVertex> weldedVertices;
  std::vector<uint32_t> indices;
  // The first index of each welded vertex, so that welding a mesh takes linear time; made anew
  // when the welded list no longer has the weldedIndexed entries it was made for.
  std::unordered_map<VertexKey, int, VertexKeyHash> weldedIndex;
  size_t weldedIndexed = 0;
};

extern FbxLoader gFbxLoader;

// Imports the model file into a new scene, converted to the game's axes, and finds its mesh node:
// the first of the root's children that is a mesh, unless a skeleton, null or unidentified node
// comes first. False, with one line on standard error (once per run), when the file cannot be read
// or the walk finds no mesh.
bool ImportFbxScene(const std::string& path);
// Builds the mesh from the context's mesh node; leaves it empty when there is none.
void BuildMeshData(MeshData* mesh);
// Index of the first welded vertex equal to the given one (plain float comparison of all five
// values), appending it when there is none.
int FindOrAddVertex(const ModelVertex& vertex);
