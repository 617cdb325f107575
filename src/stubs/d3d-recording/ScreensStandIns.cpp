// Stand-ins for branch screens (the frame and the menus) until it lands: a frame that runs the
// device check and presents.
#include "render/Direct3DObj.h"
#include "render/Menus.h"

int gPreviousState = 0;
std::string gScreenImageFile;

void Direct3DObj::Update() {
  if (gFullscreenRequest) ToggleFullscreen(presentParams.hDeviceWindow);
  if (!CheckDevice()) return;
  device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  device->Present(nullptr, nullptr, nullptr, nullptr);
}
