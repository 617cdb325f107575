// Stand-ins for the renderer system and the recording device until they land.
#include "platform/d3d9/D3D9Backend.h"
#include "render/Direct3DObj.h"

Direct3DObj* gDirect3DObj = nullptr;

Direct3DObj::Direct3DObj(HWND window) {
  gDirect3DObj = this;
}
Direct3DObj::~Direct3DObj() {}
void Direct3DObj::Update() {}

void UseRecordingDevice() {}
