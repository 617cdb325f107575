// The graphics system object of the OpenGL backend, and the registry of live devices that the
// shader checks compile on.
#pragma once

#include "platform/d3d9/d3d9.h"

namespace gl9 {

class GLDevice;

class GLDirect3D9 : public IDirect3D9 {
 public:
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override;
  HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override;
  HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD flags,
                       D3DPRESENT_PARAMETERS* params, IDirect3DDevice9** device) override;

 private:
  ULONG refs_ = 1;
};

void RegisterDevice(GLDevice* device);
void UnregisterDevice(GLDevice* device);
// The most recently made device still alive, or null.
GLDevice* LatestDevice();

}  // namespace gl9
