// Stand-ins for branch model until the Model component lands.
#include "render/Direct3DObj.h"

MeshData* Direct3DObj::FindMesh(std::string key) { return nullptr; }
void Direct3DObj::CreateModelBuffers(Model* model) {}
void Direct3DObj::ReleaseModelBuffers(Model* model) {}
