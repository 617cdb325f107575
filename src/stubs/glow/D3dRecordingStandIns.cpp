// Stand-ins for branch d3d-recording (the renderer system and line drawing) until they land:
// the device made as InitDevice makes it, with the HDR resources, and LineList::Draw.
#include <cstring>

#include "render/Camera.h"
#include "render/Direct3DObj.h"
#include "render/GlowPipeline.h"
#include "render/LineList.h"

Direct3DObj::Direct3DObj(HWND window) {
  // Set before InitDevice, so that code called from there already finds the renderer.
  gDirect3DObj = this;
  InitDevice(window);
}

Direct3DObj::~Direct3DObj() {
  delete camera;
  // The device goes before the Direct3D object that made it; both are null-checked because
  // InitDevice can stop early.
  if (device != nullptr) device->Release();
  if (direct3D != nullptr) direct3D->Release();
}

void Direct3DObj::Update() {}

HRESULT Direct3DObj::InitDevice(HWND window) {
  direct3D = Direct3DCreate9(D3D_SDK_VERSION);
  if (direct3D == nullptr) return E_FAIL;
  D3DDISPLAYMODE mode = {};
  direct3D->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode);
  // Zeroes the fields that are not set below, so none reaches CreateDevice with a stale value.
  presentParams = {};
  presentParams.BackBufferWidth = 800;
  presentParams.BackBufferHeight = 600;
  presentParams.BackBufferFormat = mode.Format;
  presentParams.SwapEffect = D3DSWAPEFFECT_DISCARD;
  presentParams.hDeviceWindow = window;
  presentParams.Windowed = TRUE;
  presentParams.EnableAutoDepthStencil = TRUE;
  presentParams.AutoDepthStencilFormat = D3DFMT_D24S8;
  direct3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                         D3DCREATE_HARDWARE_VERTEXPROCESSING, &presentParams, &device);
  device->SetRenderState(D3DRS_ZENABLE, TRUE);
  for (D3DSAMPLERSTATETYPE filter : {D3DSAMP_MINFILTER, D3DSAMP_MAGFILTER, D3DSAMP_MIPFILTER})
    device->SetSamplerState(0, filter, D3DTEXF_LINEAR);
  camera = new Camera;
  camera->right = {1, 0, 0};
  camera->up = {0, 1, 0};
  camera->look = {0, 0, 1};
  camera->position = {0, 150, 0};
  D3DXMATRIX view;
  // With the camera's axes along the world's, the view is only the opposite of its position: a
  // point at (0, 150, 10) lands at (0, 0, 10). Change the two together.
  D3DXMatrixTranslation(&view, 0, -150, 0);
  device->SetTransform(D3DTS_VIEW, &view);
  D3DXMATRIX projection;
  // The angle is 45 degrees in radians and the aspect is 800 / 600, so it has to follow the back
  // buffer's size.
  D3DXMatrixPerspectiveFovLH(&projection, 0.7853982f, 1.3333334f, 1.0f, 1000.0f);
  device->SetTransform(D3DTS_PROJECTION, &projection);
  // These come last, once the device exists and has its states and transforms.
  CreateGlowResources();
  CreateLuminanceResources();
  CreateBloomResources();
  return S_OK;
}

void LineList::Draw() {
  if (records.empty()) return;
  IDirect3DDevice9* device = gDirect3DObj->device;
  // The vertices carry a colour and no normal, so lighting is off for the draw; it is switched on
  // afterwards whatever it was before.
  device->SetRenderState(D3DRS_LIGHTING, FALSE);
  // Two vertices per record, so 3 lines copy 6. The vertices array must already have been built
  // for the current records, as the copy reads that many from it.
  UINT bytes = static_cast<UINT>(records.size() * 2 * sizeof(LineVertex));
  void* data = nullptr;
  if (vertexBuffer != nullptr && SUCCEEDED(vertexBuffer->Lock(0, bytes, &data, 0))) {
    std::memcpy(data, vertices, bytes);
    vertexBuffer->Unlock();
  }
  device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
  device->SetStreamSource(0, vertexBuffer, 0, sizeof(LineVertex));
  device->DrawPrimitive(D3DPT_LINELIST, 0, static_cast<UINT>(records.size()));
  device->SetRenderState(D3DRS_LIGHTING, TRUE);
}
