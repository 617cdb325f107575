// What the glow and bloom passes share: shaders made from their source files with failures
// reported once, render-target helpers and the full-screen quad.
#pragma once

#include "platform/d3d9/d3dx9.h"
#include "render/GlowPipeline.h"
#include "render/RenderDevice.h"

// Compiles an entry point of a shader file for ps_2_0 (no macros, no include handler, flags 0),
// keeps the constant table, makes the shader and releases the code. False when the file does not
// compile (the compiler says why on standard error, once).
bool MakePixelShader(IDirect3DDevice9* device, const char* file, const char* entryPoint,
                     IDirect3DPixelShader9** shader, ID3DXConstantTable** constants);
// The same for vs_2_0.
bool MakeVertexShader(IDirect3DDevice9* device, const char* file, const char* entryPoint,
                      IDirect3DVertexShader9** shader, ID3DXConstantTable** constants);

// A one-level render-target texture in the default pool, cleared to transparent black so that
// a pass that is left out reads black rather than undefined texels. The render target in force
// before is restored.
IDirect3DTexture9* CreateTarget(IDirect3DDevice9* device, UINT width, UINT height,
                                D3DFORMAT format);

// Level 0 of a texture as render target 0. The surface reference is the caller's to release
// once the pass has drawn.
IDirect3DSurface9* BindTarget(IDirect3DDevice9* device, IDirect3DTexture9* texture);

// Width and height of level 0 (0 and 0 for a missing texture).
void TextureSize(IDirect3DTexture9* texture, UINT* width, UINT* height);
// Width and height of the device's render target 0.
void RenderTargetSize(IDirect3DDevice9* device, UINT* width, UINT* height);

// A triangle strip of four vertices, z 0 and rhw 1, spanning the rectangle with texture
// coordinates 0..1: top left, top right, bottom left, bottom right.
void FillQuad(QuadVertex quad[4], float left, float top, float right, float bottom);

// Linear magnification and minification filtering on a stage.
void SetLinearFiltering(IDirect3DDevice9* device, DWORD stage);
// Clamp addressing in U and V on a stage.
void SetClampAddressing(IDirect3DDevice9* device, DWORD stage);

// One quad over the whole current render target, shifted by half a pixel, with no vertex shader
// and the quad format; linear filtering on stage 0 when asked and clamp addressing on the first
// clampedStages stages are set before it is drawn. Pixel shader and textures are the caller's.
void DrawShiftedQuad(IDirect3DDevice9* device, bool linearFiltering, DWORD clampedStages);
