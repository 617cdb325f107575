// The renderer system's device side: creating the device and what is made with it, releasing and
// restoring the default-pool resources around a device reset, the device check of each frame and
// the switch between full-screen and windowed mode.
#include "render/Direct3DObj.h"

#include "engine/Engine.h"
#include "engine/GameStates.h"
#include "game/GameDeviceResources.h"
#include "platform/Fatal.h"
#include "render/GlowPipeline.h"
#include "render/ImageSurface.h"
#include "render/Menus.h"
#include "render/RenderDevice.h"

Direct3DObj* gDirect3DObj = nullptr;
IDirect3DSurface9* gBackBuffer = nullptr;
IDirect3DSurface9* gMenuBackground = nullptr;
IDirect3DSurface9* gScreenSurface = nullptr;
IDirect3DSurface9* gPauseSurface = nullptr;
bool gFullscreenRequest = false;

namespace {

constexpr UINT kScreenWidth = 800;
constexpr UINT kScreenHeight = 600;
constexpr int kWindowX = 500;
constexpr int kWindowY = 100;
constexpr DWORD kLostDeviceSleepMs = 100;

constexpr const char* kFontFile = "VeLmArOtInE.ttf";
constexpr const char* kFontFace = "Segoe Print";
constexpr int kFontHeight = 20;
constexpr UINT kFontWeight = 400;
constexpr const char* kSplashFile = "brennok.png";
constexpr const char* kMenuBackgroundFile = "Models\\logo.png";
constexpr const char* kPauseFile = "Models\\Pause.png";

constexpr float kFieldOfView = 0.7853982f;  // pi / 4
constexpr float kAspect = 1.3333334f;       // 4 / 3
constexpr float kNearPlane = 1;
constexpr float kFarPlane = 1000;

// The state set when the device is made and again after every reset.
void ApplyFixedState(IDirect3DDevice9* device) {
  device->SetRenderState(D3DRS_ZENABLE, TRUE);
  device->SetRenderState(D3DRS_NORMALIZENORMALS, TRUE);
  device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
  device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
  device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
}

void SetProjection(IDirect3DDevice9* device) {
  D3DXMATRIX projection;
  D3DXMatrixPerspectiveFovLH(&projection, kFieldOfView, kAspect, kNearPlane, kFarPlane);
  device->SetTransform(D3DTS_PROJECTION, &projection);
}

// Each maker below releases what its slot holds first, so that nothing it replaces outlives
// the release list.

// The game's font file installed, then the overlay font made from it.
void MakeFont(IDirect3DDevice9* device, ID3DXFont** font) {
  ReleaseSlot(*font);
  AddFontResourceA(kFontFile);
  D3DXCreateFontA(device, kFontHeight, 0, kFontWeight, 1, FALSE, 0, 0, 0, 0, kFontFace, font);
}

void MakeSprite(IDirect3DDevice9* device, ID3DXSprite** sprite) {
  ReleaseSlot(*sprite);
  D3DXCreateSprite(device, sprite);
}

// gBackBuffer: the back buffer of swap chain 0.
void TakeBackBuffer(IDirect3DDevice9* device) {
  ReleaseSlot(gBackBuffer);
  device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &gBackBuffer);
}

}  // namespace

IDirect3DDevice9* RenderDevice() {
  return gDirect3DObj != nullptr ? gDirect3DObj->device : nullptr;
}

bool LoadTexture(IDirect3DTexture9** texture, const char* file) {
  ReleaseSlot(*texture);
  IDirect3DDevice9* device = RenderDevice();
  if (device == nullptr || FAILED(D3DXCreateTextureFromFileA(device, file, texture))) {
    *texture = nullptr;
    return false;
  }
  return true;
}

Direct3DObj::Direct3DObj(HWND window) {
  gDirect3DObj = this;
  InitDevice(window);
  resourcesReleased = false;
  // Nothing the renderer does can go on without a device.
  if (direct3D == nullptr) FatalError("cannot start the graphics system");
  if (device == nullptr) FatalError("cannot make the graphics device for the game's window");
}

Direct3DObj::~Direct3DObj() {
  // Nothing made with the device outlives the run: the default-pool resources go as before a
  // reset (the game's own among them; their owners, destroyed after the renderer, find those
  // slots empty), then the menu buttons and the splash image when the game ends during the
  // splash; the device and the Direct3D object go last.
  if (gDirect3DObj == this) {
    if (!resourcesReleased) ReleaseDeviceResources();
    ClearButtons();
  }
  ReleaseSlot(splashTexture);
  if (device != nullptr) device->Release();
  if (direct3D != nullptr) direct3D->Release();
  device = nullptr;
  direct3D = nullptr;
  if (gDirect3DObj == this) gDirect3DObj = nullptr;  // nothing reaches a destroyed renderer
}

HRESULT Direct3DObj::InitDevice(HWND window) {
  direct3D = Direct3DCreate9(D3D_SDK_VERSION);
  if (direct3D == nullptr) return E_FAIL;

  D3DDISPLAYMODE mode = {};
  direct3D->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode);
  presentParams = {};
  presentParams.BackBufferWidth = kScreenWidth;
  presentParams.BackBufferHeight = kScreenHeight;
  presentParams.BackBufferFormat = mode.Format;
  presentParams.BackBufferCount = 0;
  presentParams.MultiSampleType = D3DMULTISAMPLE_NONE;
  presentParams.MultiSampleQuality = 0;
  presentParams.SwapEffect = D3DSWAPEFFECT_DISCARD;
  presentParams.hDeviceWindow = window;
  presentParams.Windowed = FALSE;
  presentParams.EnableAutoDepthStencil = TRUE;
  presentParams.AutoDepthStencilFormat = D3DFMT_D24S8;
  presentParams.Flags = 0;
  presentParams.FullScreen_RefreshRateInHz = 0;
  presentParams.PresentationInterval = D3DPRESENT_INTERVAL_DEFAULT;
  HRESULT created =
      direct3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                             D3DCREATE_HARDWARE_VERTEXPROCESSING, &presentParams, &device);
  // Every later step draws with the device: without one there is nothing to set up.
  if (FAILED(created) || device == nullptr) {
    device = nullptr;
    return FAILED(created) ? created : E_FAIL;
  }

  ApplyFixedState(device);
  MakeFont(device, &font);
  MakeSprite(device, &sprite);
  TakeBackBuffer(device);
  D3DXCreateTextureFromFileA(device, kSplashFile, &splashTexture);

  camera = new Camera;
  camera->Reset();
  SetViewFromCamera();
  SetProjection(device);

  CreateGlowResources();
  CreateLuminanceResources();
  CreateBloomResources();
  PrepareGlowPipeline();
  return S_OK;
}

void Direct3DObj::ReleaseDeviceResources() {
  ReleaseGlowResources();
  ReleaseLuminanceResources();
  ReleaseBloomResources();
  ReleaseSceneTargets();

  ReleaseSlot(gPauseSurface);
  ReleaseSlot(gMenuBackground);
  ReleaseSlot(gScreenSurface);
  ReleaseSlot(font);
  ReleaseSlot(sprite);
  ReleaseSlot(gBackBuffer);

  ReleaseGameDeviceResources();
  for (Model* model : models) ReleaseModelBuffers(model);
  resourcesReleased = true;
}

void Direct3DObj::RestoreDeviceResources() {
  resourcesReleased = false;
  CreateGlowResources();
  CreateLuminanceResources();
  CreateBloomResources();
  RestoreGameLineSets();
  RestorePlanetOutlines();
  for (Model* model : models) CreateModelBuffers(model);
  MakeFont(device, &font);
  MakeSprite(device, &sprite);
  LoadImageSurface(&gMenuBackground, device, kMenuBackgroundFile);
  LoadImageSurface(&gPauseSurface, device, kPauseFile);
  if (gGameState == kStateScreen && !gScreenImageFile.empty())
    LoadImageSurface(&gScreenSurface, device, gScreenImageFile.c_str());
  TakeBackBuffer(device);
  RestoreParticleBuffers();

  ApplyFixedState(device);
  SetViewFromCamera();
  SetProjection(device);
}

void Direct3DObj::SetViewFromCamera() {
  D3DXMATRIX view;
  camera->GetViewMatrix(&view);
  device->SetTransform(D3DTS_VIEW, &view);
}

bool Direct3DObj::CheckDevice() {
  HRESULT state = device->TestCooperativeLevel();
  if (SUCCEEDED(state)) {
    resourcesReleased = false;
    return true;
  }
  if (state == D3DERR_DEVICENOTRESET) {
    if (!resourcesReleased) ReleaseDeviceResources();
    if (SUCCEEDED(device->Reset(&presentParams))) RestoreDeviceResources();
  }
  Sleep(kLostDeviceSleepMs);
  return false;
}

void Direct3DObj::ToggleFullscreen(HWND window) {
  gFullscreenRequest = false;
  D3DDISPLAYMODE mode = {};
  direct3D->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode);
  presentParams.BackBufferFormat = mode.Format;

  DWORD style;
  if (presentParams.Windowed) {
    presentParams.Windowed = FALSE;
    style = WS_POPUP;
  } else {
    presentParams.Windowed = TRUE;
    style = WS_OVERLAPPEDWINDOW;
  }
  presentParams.BackBufferWidth = kScreenWidth;
  presentParams.BackBufferHeight = kScreenHeight;
  presentParams.SwapEffect = D3DSWAPEFFECT_DISCARD;
  presentParams.EnableAutoDepthStencil = TRUE;
  presentParams.AutoDepthStencilFormat = D3DFMT_D24S8;
  presentParams.PresentationInterval = D3DPRESENT_INTERVAL_DEFAULT;

  RECT rect = {0, 0, static_cast<LONG>(kScreenWidth), static_cast<LONG>(kScreenHeight)};
  AdjustWindowRect(&rect, style, FALSE);
  SetWindowLongA(window, GWL_STYLE, static_cast<LONG>(style));
  SetWindowPos(window, nullptr, kWindowX, kWindowY, rect.right - rect.left, rect.bottom - rect.top,
               SWP_NOZORDER | SWP_SHOWWINDOW);

  if (!resourcesReleased) ReleaseDeviceResources();
  if (SUCCEEDED(device->Reset(&presentParams))) RestoreDeviceResources();
}
