#include "render/Model.h"

#include <memory>

#include "render/Direct3DObj.h"
#include "render/FbxLoader.h"
#include "render/RenderDevice.h"

namespace {

// Every mesh made, kept to the end of the program: the cache holds them by plain pointer and
// never releases them, and they must not outlive the process as leaks either.
std::vector<std::unique_ptr<MeshData>>& KeptMeshes() {
  static std::vector<std::unique_ptr<MeshData>> meshes;
  return meshes;
}

}  // namespace

std::string ModelTexturePath(const std::string& path) {
  if (path.size() < 4) return path + ".png";
  return path.substr(0, path.size() - 4) + ".png";
}

std::string ModelMeshKey(const std::string& path) {
  if (path.size() < 7) return path;
  if (path.size() <= 10) return path.substr(7);
  return path.substr(7, path.size() - 11);
}

void Model::ReleaseResources() {
  ReleaseSlot(vertexBuffer);
  ReleaseSlot(indexBuffer);
  ReleaseSlot(texture);
  ReleaseSlot(vertexDeclaration);
}

Model::~Model() {
  // A model destroyed with its level must not be walked by a later device reset.
  if (gDirect3DObj != nullptr) gDirect3DObj->models.remove(this);
  ReleaseResources();
}

void Model::Serialize(std::istream& in) {
  in >> name;
}

void Model::Initialize() {
  const std::string path = name;
  textureFile = ModelTexturePath(path);
  name = ModelMeshKey(path);
  mesh = gDirect3DObj->FindMesh(name);
  if (mesh == nullptr) {
    // A file that cannot be read or holds no mesh is cached empty all the same, so that it is
    // reported once and the models of that name still get their texture.
    KeptMeshes().push_back(std::make_unique<MeshData>());
    mesh = KeptMeshes().back().get();
    if (ImportFbxScene(path)) BuildMeshData(mesh);
    gDirect3DObj->meshCache[name] = mesh;
  }
  gDirect3DObj->CreateModelBuffers(this);
  gDirect3DObj->models.push_back(this);
}
