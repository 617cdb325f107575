// Choosing the graphics backend behind d3d9.h and d3dx9.h (once, from platform/Backends.cpp),
// and what a backend provides beyond the device interfaces.
#pragma once

#include <string>
#include <string_view>

#include "platform/d3d9/ShaderCode.h"
#include "platform/d3d9/d3d9.h"

class D3D9Backend {
 public:
  virtual ~D3D9Backend() = default;
  // A new graphics system object, or null when it cannot be made.
  virtual IDirect3D9* Create() = 0;
  // Checks that the code builds for its profile; on failure fills the compiler's messages.
  virtual bool CompileShader(const ShaderCode& code, std::string* errors) = 0;
  // Told after a constant table stored a constant for a shader of the device (the values are in
  // the store under the name). The recording backend logs it; drawing backends read the stores
  // when they draw and need nothing here.
  virtual void ConstantSet(IDirect3DDevice9* device, const ShaderConstantStore& store,
                           std::string_view name) {}
};

// Makes the backend current (the caller keeps it alive).
void SelectD3D9Backend(D3D9Backend* backend);
// The current backend; null before one is selected.
D3D9Backend* CurrentD3D9Backend();

// OpenGL 3.3 core through an SDL2 context on the game's window. Called before the first window
// made for OpenGL: it also sets how many threads a software rasteriser uses.
void UseOpenGLDevice();
// Recording: keeps resources and state, records what is drawn, draws nothing
// (see recording/RecordingDevice.h).
void UseRecordingDevice();
