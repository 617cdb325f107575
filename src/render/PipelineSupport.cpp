/*
 * Holds the steps that the glow and bloom passes repeat: compiling a shader and creating it on the
 * device, making and binding render targets, and drawing a quad over the current target. A pass
 * typically binds a target, sets its pixel shader and textures, calls DrawShiftedQuad, which takes
 * its size from whatever target is bound, and then releases the surface that BindTarget returned.
 */
#include "render/PipelineSupport.h"

namespace {

// The compiler reports a failure on standard error once per file, entry point and message.
ID3DXBuffer* Compile(const char* file, const char* entryPoint, const char* profile,
                     ID3DXConstantTable** constants) {
  ID3DXBuffer* code = nullptr;
  ID3DXBuffer* errors = nullptr;
  HRESULT result = D3DXCompileShaderFromFileA(file, nullptr, nullptr, entryPoint, profile, 0, &code,
                                              &errors, constants);
  // The message has already been reported, so its buffer is released unread. After a failure the
  // code slot is cleared as well, and callers need only test for null.
  ReleaseSlot(errors);
  if (FAILED(result)) ReleaseSlot(code);
  return code;
}

}  // namespace

bool MakePixelShader(IDirect3DDevice9* device, const char* file, const char* entryPoint,
                     IDirect3DPixelShader9** shader, ID3DXConstantTable** constants) {
  ID3DXBuffer* code = Compile(file, entryPoint, "ps_2_0", constants);
  if (code == nullptr) return false;
  device->CreatePixelShader(static_cast<const DWORD*>(code->GetBufferPointer()), shader);
  code->Release();
  return true;
}

bool MakeVertexShader(IDirect3DDevice9* device, const char* file, const char* entryPoint,
                      IDirect3DVertexShader9** shader, ID3DXConstantTable** constants) {
  ID3DXBuffer* code = Compile(file, entryPoint, "vs_2_0", constants);
  if (code == nullptr) return false;
  device->CreateVertexShader(static_cast<const DWORD*>(code->GetBufferPointer()), shader);
  code->Release();
  return true;
}

IDirect3DTexture9* CreateTarget(IDirect3DDevice9* device, UINT width, UINT height,
                                D3DFORMAT format) {
  IDirect3DTexture9* texture = nullptr;
  if (FAILED(device->CreateTexture(width, height, 1, D3DUSAGE_RENDERTARGET, format, D3DPOOL_DEFAULT,
                                   &texture, nullptr)) ||
      texture == nullptr)
    return nullptr;
  // GetRenderTarget adds a reference, so the surface is released once it has been put back.
  IDirect3DSurface9* previous = nullptr;
  device->GetRenderTarget(0, &previous);
  IDirect3DSurface9* surface = BindTarget(device, texture);
  if (surface != nullptr) {
    // Binding a target also resets the viewport to its full size, so this clear reaches every
    // texel.
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    surface->Release();
  }
  if (previous != nullptr) {
    device->SetRenderTarget(0, previous);
    previous->Release();
  }
  return texture;
}

IDirect3DSurface9* BindTarget(IDirect3DDevice9* device, IDirect3DTexture9* texture) {
  IDirect3DSurface9* surface = nullptr;
  // On failure the target in force stays bound and there is nothing for the caller to release.
  if (texture == nullptr || FAILED(texture->GetSurfaceLevel(0, &surface))) return nullptr;
  device->SetRenderTarget(0, surface);
  return surface;
}

void TextureSize(IDirect3DTexture9* texture, UINT* width, UINT* height) {
  // Zeroed first, so a missing texture gives 0 x 0.
  D3DSURFACE_DESC desc = {};
  if (texture != nullptr) texture->GetLevelDesc(0, &desc);
  *width = desc.Width;
  *height = desc.Height;
}

void RenderTargetSize(IDirect3DDevice9* device, UINT* width, UINT* height) {
  D3DSURFACE_DESC desc = {};
  IDirect3DSurface9* target = nullptr;
  if (SUCCEEDED(device->GetRenderTarget(0, &target)) && target != nullptr) {
    target->GetDesc(&desc);
    target->Release();
  }
  *width = desc.Width;
  *height = desc.Height;
}

void FillQuad(QuadVertex quad[4], float left, float top, float right, float bottom) {
  quad[0] = {left, top, 0, 1, 0, 0};
  quad[1] = {right, top, 0, 1, 1, 0};
  quad[2] = {left, bottom, 0, 1, 0, 1};
  quad[3] = {right, bottom, 0, 1, 1, 1};
}

void SetLinearFiltering(IDirect3DDevice9* device, DWORD stage) {
  device->SetSamplerState(stage, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
  device->SetSamplerState(stage, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
}

void SetClampAddressing(IDirect3DDevice9* device, DWORD stage) {
  device->SetSamplerState(stage, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
  device->SetSamplerState(stage, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
}

void DrawShiftedQuad(IDirect3DDevice9* device, bool linearFiltering, DWORD clampedStages) {
  UINT width = 0, height = 0;
  RenderTargetSize(device, &width, &height);
  QuadVertex quad[4];
  // Direct3D 9 puts pixel centres at whole coordinates and texel centres at halves. On an 800 x
  // 600 target the quad runs from -0.5 to 799.5 and 599.5, so pixel 0 samples at 0.5 / 800, the
  // middle of the first texel of an equally wide texture.
  FillQuad(quad, -0.5f, -0.5f, static_cast<float>(width) - 0.5f, static_cast<float>(height) - 0.5f);
  device->SetVertexShader(nullptr);
  device->SetFVF(kQuadFvf);
  if (linearFiltering) SetLinearFiltering(device, 0);
  // Without clamping, filtering or blur taps at a border could wrap round to the opposite edge.
  for (DWORD stage = 0; stage < clampedStages; ++stage) SetClampAddressing(device, stage);
  // DrawPrimitiveUP leaves stream 0 unset, so a later draw from a vertex buffer has to set its
  // stream source again.
  device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(QuadVertex));
}
