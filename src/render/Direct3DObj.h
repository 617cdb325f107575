// The renderer system: the device and everything the game draws with, the frame and its screens,
// device-loss recovery and the window-mode switch.
#pragma once

#include <list>
#include <map>
#include <string>

#include "engine/MasterSystem.h"
#include "platform/d3d9/d3dx9.h"
#include "render/Camera.h"

class Model;
struct MeshData;

// One line of overlay text, drawn opaque at whole pixels.
struct TextMessage {
  TextMessage(std::string text, float x, float y, uint8_t red, uint8_t green, uint8_t blue);
  bool operator==(const std::string& other) const;

  std::string text;
  float x, y;
  uint8_t red, green, blue;
};

// A menu image button; its file name is its identity.
struct MenuButton {
  bool IsMouseOver() const;

  IDirect3DTexture9* texture = nullptr;
  float x = 0, y = 0, width = 0, height = 0;
  std::string file;
};

struct FadeColour {
  uint8_t red, green, blue, alpha;
};

class Direct3DObj : public MasterSystem {
 public:
  explicit Direct3DObj(HWND window);
  ~Direct3DObj() override;
  void Update() override;

  HRESULT InitDevice(HWND window);
  void ReleaseDeviceResources();
  void RestoreDeviceResources();
  void ToggleFullscreen(HWND window);
  // The device check at the start of a frame: true when the frame may be drawn. A device that
  // can be reset is released once per loss, then reset; the frame is skipped after a 100 ms
  // sleep while the device is not usable.
  bool CheckDevice();
  // Sets the device's view transform from the camera's current pose.
  void SetViewFromCamera();

  static void AddText(std::string text, float x, float y, uint8_t red, uint8_t green, uint8_t blue);
  static void RemoveText(const std::string& text);
  MenuButton MakeButton(std::string file, float x, float y, float width, float height);

  MeshData* FindMesh(std::string key);
  void CreateModelBuffers(Model* model);
  // Releases what CreateModelBuffers made (buffers, texture, declaration) and clears the slots,
  // before a device reset.
  void ReleaseModelBuffers(Model* model);

  std::list<Model*> models;
  std::list<MenuButton> buttons;
  std::map<std::string, MeshData*> meshCache;
  std::list<TextMessage> textList;
  FadeColour fadeColour = {255, 255, 255, 255};
  float splashDelay = 2.0f;
  float splashStart = 0;
  IDirect3DTexture9* splashTexture = nullptr;
  IDirect3DDevice9* device = nullptr;
  IDirect3D9* direct3D = nullptr;
  D3DPRESENT_PARAMETERS presentParams = {};
  ID3DXFont* font = nullptr;
  ID3DXSprite* sprite = nullptr;
  Camera* camera = nullptr;
  bool resourcesReleased = false;
};

extern Direct3DObj* gDirect3DObj;
extern IDirect3DSurface9* gBackBuffer;
extern IDirect3DSurface9* gMenuBackground;
extern IDirect3DSurface9* gScreenSurface;
extern IDirect3DSurface9* gPauseSurface;
extern bool gFullscreenRequest;
extern int gPreviousState;
