// The renderer's side of the Model component: the mesh cache and the model's device resources.
#include <cstring>

#include "render/Direct3DObj.h"
#include "render/Model.h"

namespace {

const D3DVERTEXELEMENT9 kModelVertexElements[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    D3DDECL_END(),
};

}  // namespace

MeshData* Direct3DObj::FindMesh(std::string key) {
  auto entry = meshCache.find(key);
  return entry != meshCache.end() ? entry->second : nullptr;
}

void Direct3DObj::CreateModelBuffers(Model* model) {
  model->ReleaseResources();  // nothing made before outlives the release list
  D3DXCreateTextureFromFileA(device, model->textureFile.c_str(), &model->texture);
  device->CreateVertexDeclaration(kModelVertexElements, &model->vertexDeclaration);

  // An empty mesh (a file that could not be read) gets no buffers: there is nothing to hold, and
  // a buffer that was not made is never locked.
  const MeshData* mesh = model->mesh;
  void* data = nullptr;
  if (mesh->vertexCount > 0 &&
      SUCCEEDED(device->CreateVertexBuffer(mesh->vertexCount * sizeof(ModelVertex), 0, 0,
                                           D3DPOOL_DEFAULT, &model->vertexBuffer, nullptr))) {
    if (SUCCEEDED(model->vertexBuffer->Lock(0, 0, &data, 0))) {
      std::memcpy(data, mesh->vertices.data(), mesh->vertexCount * sizeof(ModelVertex));
      model->vertexBuffer->Unlock();
    }
  }
  if (mesh->indexCount > 0 &&
      SUCCEEDED(device->CreateIndexBuffer(mesh->indexCount * sizeof(uint32_t), 0, D3DFMT_INDEX32,
                                          D3DPOOL_DEFAULT, &model->indexBuffer, nullptr))) {
    if (SUCCEEDED(model->indexBuffer->Lock(0, 0, &data, 0))) {
      std::memcpy(data, mesh->indices.data(), mesh->indexCount * sizeof(uint32_t));
      model->indexBuffer->Unlock();
    }
  }
}

void Direct3DObj::ReleaseModelBuffers(Model* model) {
  model->ReleaseResources();
}
