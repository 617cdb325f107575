// The OpenGL backend: the graphics system object, device creation on the game's SDL window, the
// shader check and the test hooks of OpenGLDevice.h.
#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/NativeWindow.h"
#include "platform/d3d9/D3D9Backend.h"
#include "platform/d3d9/gl/GLDevice.h"
#include "platform/d3d9/gl/GLDirect3D9.h"
#include "platform/d3d9/gl/OpenGLDevice.h"

namespace gl9 {
namespace {

std::vector<GLDevice*>& Devices() {
  static std::vector<GLDevice*> devices;
  return devices;
}

bool VersionAtLeast33() {
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  int major = 0, minor = 0;
  if (version == nullptr || std::sscanf(version, "%d.%d", &major, &minor) != 2) return false;
  return major > 3 || (major == 3 && minor >= 3);
}

class OpenGLBackend : public D3D9Backend {
 public:
  IDirect3D9* Create() override { return new GLDirect3D9(); }
  bool CompileShader(const ShaderCode& code, std::string* errors) override {
    GLDevice* device = LatestDevice();
    if (device == nullptr) {
      if (errors != nullptr) *errors = "no graphics device to compile shaders on";
      return false;
    }
    return device->CheckShader(code, errors);
  }
};

// The software rasteriser (llvmpipe) runs a thread per core and wakes all of them for each render
// target a frame draws into. A frame of the game draws into fifteen, most of them a few texels
// wide, so on a machine with many cores waking the threads can cost more than they save. On a
// 15-core virtual machine, five interleaved rounds of bench/frame_bench.cpp gave median frames of
// 13.9 ms with eight threads, 14.9 ms with six, 14.3 ms with all 15 and about 19 ms with four;
// while the machine was slow (its host busy), all 15 took 1.2 to 1.6 times as long as six.
// Hardware drivers ignore the setting.
constexpr unsigned kRasteriserThreads = 8;

// Read once, when GL is first loaded; a value the environment already has is kept.
void LimitRasteriserThreads() {
  unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  std::string threads = std::to_string(std::min(cores, kRasteriserThreads));
  setenv("LP_NUM_THREADS", threads.c_str(), 0);
}

}  // namespace

void RegisterDevice(GLDevice* device) {
  Devices().push_back(device);
}

void UnregisterDevice(GLDevice* device) {
  auto& devices = Devices();
  devices.erase(std::remove(devices.begin(), devices.end(), device), devices.end());
}

GLDevice* LatestDevice() {
  return Devices().empty() ? nullptr : Devices().back();
}

ULONG GLDirect3D9::Release() {
  ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}

HRESULT GLDirect3D9::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) {
  if (mode == nullptr) return D3DERR_INVALIDCALL;
  if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    return D3DERR_NOTAVAILABLE;
  SDL_DisplayMode desktop;
  if (SDL_GetDesktopDisplayMode(static_cast<int>(adapter), &desktop) != 0)
    return D3DERR_INVALIDCALL;
  mode->Width = static_cast<UINT>(desktop.w);
  mode->Height = static_cast<UINT>(desktop.h);
  mode->RefreshRate = static_cast<UINT>(desktop.refresh_rate);
  mode->Format = D3DFMT_X8R8G8B8;
  return D3D_OK;
}

HRESULT GLDirect3D9::CreateDevice(UINT, D3DDEVTYPE, HWND focusWindow, DWORD,
                                  D3DPRESENT_PARAMETERS* params, IDirect3DDevice9** device) {
  if (params == nullptr || device == nullptr) return D3DERR_INVALIDCALL;
  *device = nullptr;
  HWND handle = params->hDeviceWindow != nullptr ? params->hDeviceWindow : focusWindow;
  SDL_Window* window = NativeWindow(handle);
  if (window == nullptr) {
    std::fprintf(stderr, "graphics: the device window has no SDL window behind it\n");
    return D3DERR_INVALIDCALL;
  }
  if (!(SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL)) {
    std::fprintf(stderr, "graphics: the window was not made for OpenGL\n");
    return D3DERR_NOTAVAILABLE;
  }
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GLContext context = SDL_GL_CreateContext(window);
  if (context == nullptr) {
    std::fprintf(stderr, "graphics: cannot make an OpenGL 3.3 core context: %s\n", SDL_GetError());
    return D3DERR_NOTAVAILABLE;
  }
  if (!VersionAtLeast33()) {
    std::fprintf(stderr, "graphics: OpenGL %s is older than 3.3\n",
                 reinterpret_cast<const char*>(glGetString(GL_VERSION)));
    SDL_GL_DeleteContext(context);
    return D3DERR_NOTAVAILABLE;
  }
  auto* made = new GLDevice(this, window, context, *params);
  if (!made->Initialise()) {
    std::fprintf(stderr, "graphics: the OpenGL device could not be set up\n");
    made->Release();
    return D3DERR_NOTAVAILABLE;
  }
  made->CopyPresentation(params);
  *device = made;
  return D3D_OK;
}

}  // namespace gl9

void UseOpenGLDevice() {
  gl9::LimitRasteriserThreads();
  static gl9::OpenGLBackend backend;
  SelectD3D9Backend(&backend);
}

void ForceDeviceLoss(IDirect3DDevice9* device, int lostReports) {
  if (auto* gl = dynamic_cast<gl9::GLDevice*>(device)) gl->ForceLoss(lostReports);
}

bool ReadSurfacePixels(IDirect3DSurface9* surface, std::vector<float>* rgba, UINT* width,
                       UINT* height) {
  auto* gl = dynamic_cast<gl9::GLSurface*>(surface);
  if (gl == nullptr || rgba == nullptr) return false;
  if (width != nullptr) *width = gl->width();
  if (height != nullptr) *height = gl->height();
  return gl->Owner()->ReadPixels(gl, rgba);
}

void FinishDevice(IDirect3DDevice9* device) {
  if (auto* gl = dynamic_cast<gl9::GLDevice*>(device)) gl->Finish();
}

OpenGLObjectCounts CountOpenGLObjects(IDirect3DDevice9* device) {
  auto* gl = dynamic_cast<gl9::GLDevice*>(device);
  return gl != nullptr ? gl->Counts() : OpenGLObjectCounts{};
}

OpenGLDrawShortcuts CountDrawShortcuts(IDirect3DDevice9* device) {
  auto* gl = dynamic_cast<gl9::GLDevice*>(device);
  return gl != nullptr ? gl->shortcuts() : OpenGLDrawShortcuts{};
}
