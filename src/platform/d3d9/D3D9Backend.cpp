/*
 * Holds the selected backend without owning it; Direct3DCreate9 gives null before selection or for
 * another SDK version.
 */
#include "platform/d3d9/D3D9Backend.h"

namespace {
D3D9Backend* gCurrentBackend = nullptr;
}

void SelectD3D9Backend(D3D9Backend* backend) {
  gCurrentBackend = backend;
}

D3D9Backend* CurrentD3D9Backend() {
  return gCurrentBackend;
}

IDirect3D9* Direct3DCreate9(UINT sdkVersion) {
  if (gCurrentBackend == nullptr || sdkVersion != D3D_SDK_VERSION) return nullptr;
  return gCurrentBackend->Create();
}
