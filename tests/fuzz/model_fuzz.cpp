// Arbitrary bytes as a model file through the game's model import, on the null backends: the
// import into a scene, the mesh build, then the model's texture, declaration and buffers. The
// input is written to a file named ".fbx", which goes to assimp's FBX reader (binary when it
// starts with the binary signature, ASCII otherwise). Each input gets a fresh import context, as
// the game's cache would keep every mesh and scene to the end. Run from the game's data folder
// (tests/fuzz/run.sh does).
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "FuzzFolder.h"
#include "platform/Backends.h"
#include "platform/d3d9/recording/RecordingDevice.h"
#include "render/Direct3DObj.h"
#include "render/FbxLoader.h"
#include "render/Model.h"

namespace {

void StartOnce() {
  static bool started = false;
  if (started) return;
  started = true;
  UseNullBackends();
  new Direct3DObj(nullptr);
}

// Frees every scene the import context made and leaves it as before the first import.
void ResetImportContext() {
  FbxLoader& loader = gFbxLoader;
  if (loader.manager != nullptr) loader.manager->Destroy();
  loader.manager = nullptr;
  loader.importer = nullptr;
  loader.scene = nullptr;
  loader.rootNode = nullptr;
  loader.meshNode = nullptr;
}

}  // namespace

// assimp 5.2's FBX reader leaks its tokens when it gives up on a damaged file, and the inflate
// state of a compressed array it gives up on (a stack that ends in zlib, which keeps no frame
// pointers, so only its entry point names it); the leak check at exit is for the game's own
// memory.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libassimp.so\nleak:inflateInit2_\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  StartOnce();
  const std::string path = FuzzFolder() + "/model.fbx";
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  {
    MeshData mesh;
    if (ImportFbxScene(path)) BuildMeshData(&mesh);
    Model model;
    model.textureFile = "Models\\planetring.png";
    model.mesh = &mesh;
    gDirect3DObj->CreateModelBuffers(&model);
  }
  ResetImportContext();
  RecordingDevice()->ClearLog();  // it keeps every call until cleared
  return 0;
}
