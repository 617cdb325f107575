// The floor of the glow pipeline: the game's frame of a level against plain OpenGL drawing the
// same frame. Three frames are timed in turn, A, B, C, A, B, C, ... in one run:
//   A  the game's whole frame, every system's Update in the engine's order (game_frame_bench's
//      frame: the renderer is waited for, the frame's busy wait is left out);
//   B  a plain OpenGL replay of that frame through the same passes: the sprites and lines that one
//      of the game's frames drew into the float data target (captured with their vertices, render
//      states and textures), then the luminance chain, the bright pass, the data chain, the
//      down-sample, both blurs, the final combine, the copy onto an 800 x 600 back buffer and the
//      present, each pass a full-screen quad with the game's own shader file at its entry point;
//      the depth test runs where the captured states enable it;
//   C  the single-pass floor: the same sprites and lines, then one tone-map pass onto the back
//      buffer and the present.
// B and C call OpenGL on a context of their own, without the Direct3D layer, and read the game's
// shader files (or those of another folder, --replay-shaders, to hold B and C to shaders of
// another version). Before the timing, B's picture is compared with the game's frame it was
// captured from. Reports for each the median,
// p95 and p99 frame, the CPU time per frame of all threads (the rasteriser's threads included) and
// of the main thread alone, the load average before and after, and the ratios A/B and A/C of the
// medians.
//   build/bench/floor_bench [--level N] [--frames N] [--replay-shaders DIR]
// Run from anywhere; it works in the data folder. Level 13 (the default) is the heaviest.
#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "engine/GameWindow.h"
#include "platform/Letterbox.h"
#include "platform/NativeWindow.h"
#include "platform/d3d9/gl/GL.h"
#include "platform/d3d9/gl/GLEnums.h"
#include "platform/d3d9/gl/GLShaderCache.h"
#include "platform/d3d9/gl/OpenGLDevice.h"
#include "played_level.h"
#include "render/Camera.h"
#include "render/Direct3DObj.h"
#include "render/GlowPipeline.h"

namespace {

using Clock = std::chrono::steady_clock;

// The first 20 rounds of A, B and C go through the same code but are thrown away, because main
// empties the three series when the round count reaches this number.
constexpr int kTimedWarmUp = 20;
constexpr GLsizei kWidth = kBackBufferWidth, kHeight = kBackBufferHeight;

double Milliseconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// CPU time of a clock: CLOCK_PROCESS_CPUTIME_ID, every thread of the process (the rasteriser's
// included); CLOCK_THREAD_CPUTIME_ID, the calling thread (the one that runs the game and issues
// the drawing).
double CpuMilliseconds(clockid_t clock) {
  // The start point of either clock is of no use here; callers subtract two readings. A reading of
  // 2 s and 500,000,000 ns becomes 2500 ms.
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The nearest rank, without interpolation. The vector is taken by value because sorting must not
// reorder the caller's samples. With 300 samples the median is index 0.5 * 299 + 0.5 = 150, p95 is
// index 284 (from 284.55) and p99 is index 296 (from 296.51). An empty series gives 0.
double Quantile(std::vector<double> values, double q) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  size_t index = static_cast<size_t>(q * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(index, values.size() - 1)];
}

// The one-minute average, the first that getloadavg fills in. It returns the number of samples it
// got, so anything but 1 is reported as -1, which cannot be mistaken for an idle machine.
double LoadAverage() {
  double load[1] = {0};
  return getloadavg(load, 1) == 1 ? load[0] : -1;
}

// ---------------------------------------------------------------------------------------------
// Capture: what one of the game's frames draws into the data target

struct Attribute {
  // The shader input slot. LayoutOf puts the position at 0, the diffuse colour at 1 and texture
  // coordinates at 3; slots 2 and 4 take the two single floats of the particle declaration.
  GLuint location;
  GLint size;  // components, or GL_BGRA for a D3DCOLOR
  GLenum type;
  // GL_TRUE for the colour bytes, which the shader then reads as 0 to 1 instead of 0 to 255.
  GLboolean normalised;
  // Bytes from the start of one vertex. Replay::Draw adds the draw's firstByte to reach the place
  // in the shared vertex store.
  GLuint offset;
};

// One draw with the whole state it needs, read when the draw was issued. Replay::Draw sets the
// blending, depth and filter state anew for each of these, so no draw leans on what the one before
// it left behind.
struct SceneDraw {
  GLenum mode;
  // The count is in vertices, as glDrawArrays wants it, not in Direct3D primitives.
  GLsizei count, stride;
  size_t firstByte;  // in CapturedFrame::vertices
  std::vector<Attribute> layout;
  // True for the particle declaration alone. It reaches the fixed-function vertex shader as the
  // fourth component of uPointSize.
  bool sizeFromVertex;
  bool glowShaders;  // the glow shaders, else the fixed-function pipeline
  bool blend;
  GLenum source, dest;
  bool depthTest, depthWrite;
  GLenum depthFunc;
  bool sprite, pointScale;
  float pointSize, pointMin, pointMax, scaleA, scaleB, scaleC;
  int texture;  // index into CapturedFrame::textures, or -1
  GLint minFilter, magFilter;
  // Kept per draw, since the fixed-function shader takes the two matrices separately. Glow draws
  // use the frame's one worldViewProjection instead.
  D3DMATRIX worldView, projection;
};

struct CapturedTexture {
  // The address of the game's texture, used to recognise it when another draw binds it. It is
  // compared and never followed.
  const void* identity;
  GLsizei width, height;
  // Rows packed at width * 4 bytes, with the padding of the locked surface left out, so
  // glTexImage2D can read them in one go.
  std::vector<uint8_t> bgra;
};

// Filled by CapturingDevice during one game frame and read-only afterwards. Replay keeps a
// reference to it, so it has to outlive the Replay.
struct CapturedFrame {
  std::vector<SceneDraw> draws;
  std::vector<uint8_t> vertices;
  std::vector<CapturedTexture> textures;
  D3DMATRIX worldViewProjection{};  // "matWorldViewProj" as the glow pass sets it
  D3DVECTOR eye{};
  int overlayDraws = 0;  // onto the back buffer besides the final copy: the text overlay
  // Sprites are the vertices of point lists; lines are half the vertices of line lists. Line
  // strips and triangles are drawn in the replay but counted in neither.
  size_t sprites = 0, lines = 0;
};

// Row-vector order, as Direct3D uses it: the transform in a is applied first, then b. World times
// view times projection is therefore written from left to right. The result starts zeroed because
// the loop adds into it.
D3DMATRIX Multiply(const D3DMATRIX& a, const D3DMATRIX& b) {
  D3DMATRIX r{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      for (int k = 0; k < 4; ++k) r.m[i][j] += a.m[i][k] * b.m[k][j];
  return r;
}

// Direct3D passes float render states as the bits of a DWORD, so a converting cast would give the
// wrong number: the bits 0x3F800000 mean 1.0, not 1065353216.
float FloatOf(DWORD bits) {
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// The attributes of the particle declaration, or of a flexible vertex format.
std::vector<Attribute> LayoutOf(bool particleDeclaration, DWORD fvf, bool* sizeFromVertex) {
  *sizeFromVertex = particleDeclaration;
  // A fixed 24-byte vertex: position in bytes 0 to 11, colour in 12 to 15, one float at 16 and one
  // at 20. The vertex format is not looked at in this case.
  if (particleDeclaration)
    return {{0, 3, GL_FLOAT, GL_FALSE, 0},
            {1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 12},
            {2, 1, GL_FLOAT, GL_FALSE, 16},
            {4, 1, GL_FLOAT, GL_FALSE, 20}};
  // A flexible vertex format has a fixed field order, so the offsets follow from the flags
  // present. Position, diffuse and one set of texture coordinates gives 0, 12 and 16; without the
  // diffuse colour the coordinates move up to 12. These three fields are the ones understood here.
  std::vector<Attribute> layout;
  GLuint offset = 0;
  if (fvf & D3DFVF_XYZ) {
    layout.push_back({0, 3, GL_FLOAT, GL_FALSE, offset});
    offset += 12;
  }
  if (fvf & D3DFVF_DIFFUSE) {
    layout.push_back({1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, offset});
    offset += 4;
  }
  if (fvf & D3DFVF_TEX1) layout.push_back({3, 2, GL_FLOAT, GL_FALSE, offset});
  return layout;
}

// Mipmaps matter only when a texture is shrunk, so magnification ignores the mip filter. A linear
// filter with a point mip filter gives GL_LINEAR_MIPMAP_NEAREST for minification and GL_LINEAR for
// magnification. Anything other than D3DTEXF_LINEAR counts as nearest for the base filter.
GLint FilterOf(DWORD filter, DWORD mipFilter, bool minification) {
  bool linear = filter == D3DTEXF_LINEAR;
  if (!minification || mipFilter == D3DTEXF_NONE) return linear ? GL_LINEAR : GL_NEAREST;
  if (mipFilter == D3DTEXF_LINEAR)
    return linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
  return linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
}

// Forwards every call to the game's device, and keeps what is drawn into the data target: the
// vertices each draw read, the states and textures it drew with.
class CapturingDevice : public IDirect3DDevice9 {
 public:
  // The surface pointer is wanted only for comparing with later render targets. The reference
  // taken by GetSurfaceLevel is given back at once, as the texture itself keeps its level alive.
  CapturingDevice(IDirect3DDevice9* device, CapturedFrame* frame) : real_(device), frame_(frame) {
    IDirect3DSurface9* data = nullptr;
    if (gDataTexture != nullptr && SUCCEEDED(gDataTexture->GetSurfaceLevel(0, &data))) {
      dataSurface_ = data;
      data->Release();
    }
  }

  // Reference counts go to the real device. The wrapper is a local of CaptureFrame, and its
  // lifetime does not depend on them.
  ULONG AddRef() override { return real_->AddRef(); }
  ULONG Release() override { return real_->Release(); }
  HRESULT TestCooperativeLevel() override { return real_->TestCooperativeLevel(); }
  HRESULT Reset(D3DPRESENT_PARAMETERS* params) override { return real_->Reset(params); }
  HRESULT GetDeviceCaps(D3DCAPS9* caps) override { return real_->GetDeviceCaps(caps); }
  HRESULT Present(const RECT* source, const RECT* dest, HWND window, const void* dirty) override {
    return real_->Present(source, dest, window, dirty);
  }
  HRESULT Clear(DWORD count, const void* rects, DWORD flags, D3DCOLOR colour, float z,
                DWORD stencil) override {
    return real_->Clear(count, rects, flags, colour, z, stencil);
  }
  HRESULT BeginScene() override { return real_->BeginScene(); }
  HRESULT EndScene() override { return real_->EndScene(); }
  HRESULT GetBackBuffer(UINT chain, UINT index, D3DBACKBUFFER_TYPE type,
                        IDirect3DSurface9** surface) override {
    return real_->GetBackBuffer(chain, index, type, surface);
  }
  HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** surface) override {
    return real_->GetRenderTarget(index, surface);
  }
  HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) override {
    // The draw calls look at this to tell a draw into the data target from one onto the back
    // buffer or into another pass's target.
    target_ = surface;
    // The matrices are read at the moment the data target is bound, so the game must have set them
    // by then. If a frame binds this target more than once, the last binding's matrices and eye
    // position are the ones kept.
    if (surface == dataSurface_) {
      D3DMATRIX world, view, projection;
      real_->GetTransform(D3DTS_WORLD, &world);
      real_->GetTransform(D3DTS_VIEW, &view);
      real_->GetTransform(D3DTS_PROJECTION, &projection);
      frame_->worldViewProjection = Multiply(Multiply(world, view), projection);
      const D3DXVECTOR3& eye = gDirect3DObj->camera->position;
      frame_->eye = {eye.x, eye.y, eye.z};
    }
    return real_->SetRenderTarget(index, surface);
  }
  HRESULT StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* dest,
                      const RECT* destRect, D3DTEXTUREFILTERTYPE filter) override {
    return real_->StretchRect(source, sourceRect, dest, destRect, filter);
  }
  HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                        D3DPOOL pool, IDirect3DTexture9** texture, HANDLE* shared) override {
    return real_->CreateTexture(width, height, levels, usage, format, pool, texture, shared);
  }
  HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                             IDirect3DVertexBuffer9** buffer, HANDLE* shared) override {
    return real_->CreateVertexBuffer(length, usage, fvf, pool, buffer, shared);
  }
  HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                            IDirect3DIndexBuffer9** buffer, HANDLE* shared) override {
    return real_->CreateIndexBuffer(length, usage, format, pool, buffer, shared);
  }
  HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                      IDirect3DSurface9** surface, HANDLE* shared) override {
    return real_->CreateOffscreenPlainSurface(width, height, format, pool, surface, shared);
  }
  HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                  IDirect3DVertexDeclaration9** declaration) override {
    return real_->CreateVertexDeclaration(elements, declaration);
  }
  HRESULT CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader) override {
    return real_->CreateVertexShader(function, shader);
  }
  HRESULT CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) override {
    return real_->CreatePixelShader(function, shader);
  }
  HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override {
    return real_->SetRenderState(state, value);
  }
  HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override {
    return real_->GetRenderState(state, value);
  }
  HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override {
    return real_->SetSamplerState(sampler, type, value);
  }
  HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) override {
    return real_->GetSamplerState(sampler, type, value);
  }
  HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override {
    return real_->SetTransform(state, matrix);
  }
  HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override {
    return real_->GetTransform(state, matrix);
  }
  HRESULT SetViewport(const D3DVIEWPORT9* viewport) override {
    return real_->SetViewport(viewport);
  }
  HRESULT GetViewport(D3DVIEWPORT9* viewport) override { return real_->GetViewport(viewport); }
  HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override {
    return real_->SetTexture(stage, texture);
  }
  HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset,
                          UINT stride) override {
    return real_->SetStreamSource(stream, buffer, offset, stride);
  }
  HRESULT SetIndices(IDirect3DIndexBuffer9* buffer) override { return real_->SetIndices(buffer); }
  HRESULT SetFVF(DWORD fvf) override { return real_->SetFVF(fvf); }
  HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) override {
    return real_->SetVertexDeclaration(declaration);
  }
  HRESULT SetVertexShader(IDirect3DVertexShader9* shader) override {
    return real_->SetVertexShader(shader);
  }
  HRESULT SetPixelShader(IDirect3DPixelShader9* shader) override {
    return real_->SetPixelShader(shader);
  }
  HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) override {
    return real_->GetTexture(stage, texture);
  }
  HRESULT GetStreamSource(UINT stream, IDirect3DVertexBuffer9** buffer, UINT* offset,
                          UINT* stride) override {
    return real_->GetStreamSource(stream, buffer, offset, stride);
  }
  HRESULT GetFVF(DWORD* fvf) override { return real_->GetFVF(fvf); }
  HRESULT GetVertexDeclaration(IDirect3DVertexDeclaration9** declaration) override {
    return real_->GetVertexDeclaration(declaration);
  }
  HRESULT GetVertexShader(IDirect3DVertexShader9** shader) override {
    return real_->GetVertexShader(shader);
  }
  HRESULT GetPixelShader(IDirect3DPixelShader9** shader) override {
    return real_->GetPixelShader(shader);
  }

  HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT start, UINT primitives) override {
    // The vertices are copied before the draw is forwarded. If the buffer cannot be locked, the
    // game still draws but the replay lacks this draw.
    if (target_ == dataSurface_) {
      IDirect3DVertexBuffer9* buffer = nullptr;
      UINT offset = 0, stride = 0;
      real_->GetStreamSource(0, &buffer, &offset, &stride);
      // Only the vertices this draw reads are locked: the range begins start whole vertices past
      // the stream's offset. With a stride of 24 and a start of 10, that is byte 240 after the
      // offset.
      UINT bytes = VertexCountOf(type, primitives) * stride;
      void* data = nullptr;
      if (buffer != nullptr &&
          SUCCEEDED(buffer->Lock(offset + start * stride, bytes, &data, D3DLOCK_READONLY))) {
        Keep(type, primitives, data, stride);
        buffer->Unlock();
      }
      // GetStreamSource added a reference that has to be given back, or the game's buffer would
      // never be freed.
      if (buffer != nullptr) buffer->Release();
    } else {
      CountOverlayDraw();
    }
    return real_->DrawPrimitive(type, start, primitives);
  }
  HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitives, const void* vertices,
                          UINT stride) override {
    // The vertices are in the caller's memory here, so they can be copied without a lock.
    if (target_ == dataSurface_)
      Keep(type, primitives, vertices, stride);
    else
      CountOverlayDraw();
    return real_->DrawPrimitiveUP(type, primitives, vertices, stride);
  }

 private:
  // A draw onto the back buffer other than the final copy of the scene texture.
  void CountOverlayDraw() {
    // Draws into the intermediate targets of the glow passes end here. They need no capture, as
    // Replay issues those passes itself.
    if (target_ != gSavedRenderTarget) return;
    IDirect3DBaseTexture9* texture = nullptr;
    real_->GetTexture(0, &texture);
    // The final copy is known by the texture it has bound. Any other texture, or none, makes the
    // draw count as overlay.
    if (texture != gSceneTexture) ++frame_->overlayDraws;
    if (texture != nullptr) texture->Release();
  }

  // Gives 0 if the device refuses the query, which reads as "off" for the flags.
  DWORD State(D3DRENDERSTATETYPE state) {
    DWORD value = 0;
    real_->GetRenderState(state, &value);
    return value;
  }

  // Sampler 0 only, matching the single texture that Keep records for a draw.
  DWORD Sampler(D3DSAMPLERSTATETYPE type) {
    DWORD value = 0;
    real_->GetSamplerState(0, type, &value);
    return value;
  }

  // Finds the texture among those already copied, or copies it and returns its new index, so a
  // texture shared by many draws is stored once. A draw with no texture, or with one that cannot
  // be read, gets -1 and is replayed without a texture.
  int TextureIndex(IDirect3DBaseTexture9* base) {
    if (base == nullptr) return -1;
    std::vector<CapturedTexture>& textures = frame_->textures;
    for (size_t i = 0; i < textures.size(); ++i)
      if (textures[i].identity == base) return static_cast<int>(i);
    auto* texture = static_cast<IDirect3DTexture9*>(base);
    D3DSURFACE_DESC desc{};
    D3DLOCKED_RECT locked{};
    // The lock comes last in the test, so when an earlier condition fails there is nothing to
    // unlock. The copy assumes four bytes a pixel, hence the demand for D3DFMT_A8R8G8B8.
    if (FAILED(texture->GetLevelDesc(0, &desc)) || desc.Format != D3DFMT_A8R8G8B8 ||
        FAILED(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY)))
      return -1;
    CapturedTexture kept{
        base, static_cast<GLsizei>(desc.Width), static_cast<GLsizei>(desc.Height), {}};
    // Copied row by row because the pitch may be larger than the row. For a texture 60 pixels wide
    // with a pitch of 256 bytes, 240 bytes of each row are kept and 16 skipped.
    for (UINT y = 0; y < desc.Height; ++y) {
      const auto* row = static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch;
      kept.bgra.insert(kept.bgra.end(), row, row + desc.Width * 4);
    }
    texture->UnlockRect(0);
    textures.push_back(std::move(kept));
    return static_cast<int>(textures.size() - 1);
  }

  // Turns the device's present state into a SceneDraw and appends the vertices to the frame's one
  // store. It must run before the next state change, so both draw methods call it ahead of
  // forwarding. Every Get call that returns an object adds a reference, which is released as soon
  // as the object has been compared.
  void Keep(D3DPRIMITIVETYPE type, UINT primitives, const void* vertices, UINT stride) {
    SceneDraw draw{};
    draw.mode = gl9::PrimitiveMode(type);
    draw.count = static_cast<GLsizei>(VertexCountOf(type, primitives));
    draw.stride = static_cast<GLsizei>(stride);
    // Taken before the insert, so it points at the first of this draw's own bytes. If the first
    // draw has 100 vertices of 24 bytes, the second begins at 2400.
    draw.firstByte = frame_->vertices.size();
    const auto* bytes = static_cast<const uint8_t*>(vertices);
    frame_->vertices.insert(frame_->vertices.end(), bytes, bytes + draw.count * stride);

    IDirect3DVertexDeclaration9* declaration = nullptr;
    real_->GetVertexDeclaration(&declaration);
    DWORD fvf = 0;
    real_->GetFVF(&fvf);
    // The null test keeps a draw that uses a vertex format from matching the particle declaration
    // when both pointers are null.
    draw.layout = LayoutOf(declaration != nullptr && declaration == gParticleDeclaration, fvf,
                           &draw.sizeFromVertex);
    if (declaration != nullptr) declaration->Release();
    IDirect3DVertexShader9* shader = nullptr;
    real_->GetVertexShader(&shader);
    // A bound vertex shader of any kind is taken to be the glow shader; no vertex shader means the
    // fixed-function pipeline.
    draw.glowShaders = shader != nullptr;
    if (shader != nullptr) shader->Release();

    draw.blend = State(D3DRS_ALPHABLENDENABLE) != 0;
    draw.source = gl9::BlendFactor(State(D3DRS_SRCBLEND));
    draw.dest = gl9::BlendFactor(State(D3DRS_DESTBLEND));
    draw.depthTest = State(D3DRS_ZENABLE) != 0;
    draw.depthWrite = State(D3DRS_ZWRITEENABLE) != 0;
    draw.depthFunc = gl9::CompareFunction(State(D3DRS_ZFUNC));
    // The point sprite state means something for point lists only. It may still be set while lines
    // are drawn, so the primitive type is checked as well.
    draw.sprite = type == D3DPT_POINTLIST && State(D3DRS_POINTSPRITEENABLE) != 0;
    draw.pointScale = State(D3DRS_POINTSCALEENABLE) != 0;
    draw.pointSize = FloatOf(State(D3DRS_POINTSIZE));
    draw.pointMin = FloatOf(State(D3DRS_POINTSIZE_MIN));
    draw.pointMax = FloatOf(State(D3DRS_POINTSIZE_MAX));
    draw.scaleA = FloatOf(State(D3DRS_POINTSCALE_A));
    draw.scaleB = FloatOf(State(D3DRS_POINTSCALE_B));
    draw.scaleC = FloatOf(State(D3DRS_POINTSCALE_C));

    IDirect3DBaseTexture9* texture = nullptr;
    real_->GetTexture(0, &texture);
    draw.texture = TextureIndex(texture);
    if (texture != nullptr) texture->Release();
    // One mip filter serves both calls below; the last argument tells FilterOf whether it applies.
    DWORD mip = Sampler(D3DSAMP_MIPFILTER);
    draw.minFilter = FilterOf(Sampler(D3DSAMP_MINFILTER), mip, true);
    draw.magFilter = FilterOf(Sampler(D3DSAMP_MAGFILTER), mip, false);

    D3DMATRIX world, view;
    real_->GetTransform(D3DTS_WORLD, &world);
    real_->GetTransform(D3DTS_VIEW, &view);
    real_->GetTransform(D3DTS_PROJECTION, &draw.projection);
    draw.worldView = Multiply(world, view);
    if (draw.mode == GL_POINTS) frame_->sprites += static_cast<size_t>(draw.count);
    if (draw.mode == GL_LINES) frame_->lines += static_cast<size_t>(draw.count) / 2;
    frame_->draws.push_back(std::move(draw));
  }

  IDirect3DDevice9* real_;
  CapturedFrame* frame_;
  IDirect3DSurface9* dataSurface_ = nullptr;
  IDirect3DSurface9* target_ = nullptr;
};

// One frame of the game with the capturing device in the renderer's place.
CapturedFrame CaptureFrame() {
  // The capturing device writes into this local through a pointer, so the frame is returned only
  // once the game's own device is back in place.
  CapturedFrame frame;
  IDirect3DDevice9* device = gDirect3DObj->device;
  CapturingDevice capturing(device, &frame);
  IDirect3DSurface9* target = nullptr;
  // The wrapper has seen no SetRenderTarget yet. It is told the target already bound, so that
  // draws made before the game's first target change are sorted correctly.
  device->GetRenderTarget(0, &target);
  capturing.SetRenderTarget(0, target);
  target->Release();
  // The game reaches the device through this pointer, so exchanging it sends the whole frame
  // through the wrapper. It has to be put back before returning, because the wrapper is on the
  // stack and would leave the pointer dangling.
  gDirect3DObj->device = &capturing;
  RunGameFrame();
  gDirect3DObj->device = device;
  return frame;
}

// ---------------------------------------------------------------------------------------------
// B and C: plain OpenGL

// Every full-screen pass: one quad over the target whose pixel centres read the texel centres
// of a texture of the target's size (the half-pixel-shifted quads of the pipeline).
const char* const kQuadVertex = R"(#version 330 core
out vec2 vTex0;
void main() {
  vec2 corner = vec2(float(gl_VertexID & 1), float(gl_VertexID >> 1));
  vTex0 = corner;
  gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Source and target have the same size and the quad samples at texel centres, so the picture is
// carried over unfiltered even through the linear sampler.
const char* const kCopyPixel = R"(#version 330 core
in vec2 vTex0;
uniform sampler2D s0;
out vec4 outColour;
void main() { outColour = texture(s0, vTex0); }
)";

// The floor's one pass: the data target exposed and mapped to the 8-bit back buffer.
const char* const kToneMapPixel = R"(#version 330 core
in vec2 vTex0;
uniform sampler2D s0;
out vec4 outColour;
void main() {
  vec3 light = max(texture(s0, vTex0).rgb, vec3(0.0));
  outColour = vec4(vec3(1.0) - exp(-light), 1.0);
}
)";

// Where B and C read the shader files: the game's data folder unless --replay-shaders says.
std::filesystem::path gReplayShaders = ".";

// A file that cannot be read is reported and gives an empty text. The run is not stopped here; the
// trouble shows again when the program is compiled and linked.
std::string ReadFile(const char* file) {
  std::ifstream in(gReplayShaders / file, std::ios::binary);
  if (!in) std::fprintf(stderr, "floor_bench: cannot read %s\n", (gReplayShaders / file).c_str());
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A game shader file at an entry point, as the game's shader compiler wraps it.
std::string GameShader(const char* file, const std::string& entry, bool vertex) {
  // The version line has to come first in the text. For the entry BrightPass, the file is preceded
  // by a define of ENTRY_BrightPass and followed by a main that calls BrightPass(), so one file
  // can serve several passes.
  std::string text = "#version 330 core\n#define ENTRY_" + entry + " 1\n";
  // A vertex shader's own main is renamed so that the added main can run it and then correct the
  // position. When the entry is not main, the small main appended after the file is renamed in the
  // same way.
  if (vertex) text += "#define main GameMain\n";
  text += ReadFile(file);
  if (entry != "main") text += "\nvoid main() { " + entry + "(); }\n";
  // Depth goes from Direct3D's range of 0 to w to OpenGL's -w to w: z = 0 becomes -w and z = w
  // stays w. Turning y over puts the top of the picture in row 0 of the targets, which BackBuffer
  // and Present rely on.
  if (vertex)
    text +=
        "\n#undef main\nvoid main() { GameMain(); gl_Position = vec4(gl_Position.x, "
        "-gl_Position.y, 2.0 * gl_Position.z - gl_Position.w, gl_Position.w); }\n";
  return text;
}

// A failed compile is printed with its log, and the shader is returned all the same, so the link
// that follows fails too.
GLuint CompileStage(GLenum type, const std::string& text, const std::string& name) {
  GLuint shader = glCreateShader(type);
  const char* source = text.c_str();
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok != GL_TRUE) {
    char log[2048] = {};
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    std::fprintf(stderr, "floor_bench: %s does not compile: %s\n", name.c_str(), log);
  }
  return shader;
}

struct Program {
  GLuint name = 0;
  // Looked up by name at each call, so the lookups made while drawing are part of the frame times
  // of B and C. A name the program does not use gives -1, which the glUniform calls ignore.
  GLint Uniform(const char* uniform) const { return glGetUniformLocation(name, uniform); }
};

Program Link(const std::string& vertex, const std::string& pixel, const std::string& name) {
  GLuint vs = CompileStage(GL_VERTEX_SHADER, vertex, name);
  GLuint ps = CompileStage(GL_FRAGMENT_SHADER, pixel, name);
  Program program{glCreateProgram()};
  glAttachShader(program.name, vs);
  glAttachShader(program.name, ps);
  // This takes effect at the next link, so it has to stand before glLinkProgram.
  glBindFragDataLocation(program.name, 0, "outColour");
  glLinkProgram(program.name);
  // The shaders are attached to the program, so this only marks them; they are freed together with
  // it.
  glDeleteShader(vs);
  glDeleteShader(ps);
  // glUniform1i acts on the program in use. The program stays in use on return, and Prepare counts
  // on that when it sets uniforms straight after a link.
  glUseProgram(program.name);
  const char* const samplers[] = {"s0", "s1", "s2"};
  // Texture unit n feeds the sampler named s followed by n, for all programs alike. One that
  // declares fewer samplers ignores the rest.
  for (int unit = 0; unit < 3; ++unit) glUniform1i(program.Uniform(samplers[unit]), unit);
  return program;
}

Program PostProgram(const char* file, const char* entry) {
  return Link(kQuadVertex, GameShader(file, entry, false), std::string(file) + " " + entry);
}

// A texture and the framebuffer that draws into it, with the size Pass needs for the viewport. It
// owns nothing in the C++ sense: the GL objects go when the context is deleted.
struct Target {
  GLuint texture = 0, framebuffer = 0;
  GLsizei width = 0, height = 0;
};

// Makes one texture level and a framebuffer around it. A depth of 0 means no depth buffer;
// otherwise the renderbuffer must have the target's size. The new target is left bound.
Target MakeTarget(GLsizei width, GLsizei height, GLenum format, GLuint depth) {
  Target target{0, 0, width, height};
  glGenTextures(1, &target.texture);
  glBindTexture(GL_TEXTURE_2D, target.texture);
  glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), width, height, 0, GL_RGBA, GL_FLOAT,
               nullptr);
  // There is no second level, and saying so keeps the texture complete even under a filter that
  // asks for mipmaps.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  glGenFramebuffers(1, &target.framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target.texture, 0);
  if (depth != 0)
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
  // New texture storage has undefined content. The clear gives a target defined texels even if it
  // is read before a pass has drawn into it.
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  return target;
}

// The pipeline's constants as the renderer sets them (half-texel, grid and blur offsets).
std::vector<float> HalfTexel(float width, float height) {
  // Four sample offsets, half a texel to either side in x and y, each padded to four floats
  // because SetVectors uploads vec4s. For 800 x 600 they are 0.000625 across and about 0.000833
  // down.
  float x = 0.5f / width, y = 0.5f / height;
  return {-x, y, 0, 0, x, y, 0, 0, -x, -y, 0, 0, x, -y, 0, 0};
}

std::vector<float> GridOffsets(int grid, float width, float height) {
  std::vector<float> offsets;
  // Centres the grid on the sampled point. A grid of 3 gives steps of -1, 0 and 1 texel; a grid of
  // 4 gives -1.5, -0.5, 0.5 and 1.5. The result holds grid * grid vec4s, which must match the
  // array in the shader.
  float centre = (grid - 1) * 0.5f;
  for (int a = 0; a < grid; ++a)
    for (int b = 0; b < grid; ++b)
      offsets.insert(offsets.end(), {(a - centre) / width, (b - centre) / height, 0, 0});
  return offsets;
}

std::vector<float> BlurOffsets(float size) {
  std::vector<float> offsets;
  // Tap 4 is the centre. For the blur target's width of 100 the first tap lies at -0.04 and the
  // next at -0.03.
  for (int i = 0; i < kBlurTaps; ++i) offsets.push_back(static_cast<float>(i - 4) / size);
  return offsets;
}

class Replay {
 public:
  // Nothing of OpenGL is touched yet; Prepare must succeed before any of the Run methods or
  // BackBuffer is called.
  Replay(SDL_Window* window, const CapturedFrame& frame) : window_(window), frame_(frame) {}

  ~Replay() {
    // Deleting the context frees the textures, buffers and programs with it, so they are not
    // deleted one by one.
    if (context_ != nullptr) SDL_GL_DeleteContext(context_);
  }

  // Makes the context and every object; false when there is none.
  bool Prepare() {
    // Must be called while the game's context is current, for this is the one RestoreGameContext
    // returns to.
    gameContext_ = SDL_GL_GetCurrentContext();
    context_ = SDL_GL_CreateContext(window_);
    if (context_ == nullptr) return false;
    SDL_GL_MakeCurrent(window_, context_);
    // Without this a swap could wait for the display's refresh, and the timing would measure that
    // wait.
    SDL_GL_SetSwapInterval(0);
    // The vertex shaders decide the size of each point; with this off OpenGL would ignore what
    // they write.
    glEnable(GL_PROGRAM_POINT_SIZE);
    // The scene is drawn with y turned over, so OpenGL's lower edge is the picture's upper edge.
    // Counting sprite coordinates from the lower left keeps the sprites' textures upright in the
    // picture.
    glPointParameteri(GL_POINT_SPRITE_COORD_ORIGIN, GL_LOWER_LEFT);
    // The colour a vertex gets when its layout has no diffuse field: white, which leaves a
    // texture's own colour unchanged when multiplied.
    glVertexAttrib4f(1, 1, 1, 1, 1);
    glGenVertexArrays(1, &vertexArray_);
    // Left bound for good. A core profile context refuses to draw without a vertex array object,
    // even for the quads, which read no attributes.
    glBindVertexArray(vertexArray_);
    glGenBuffers(1, &vertexBuffer_);

    glGenRenderbuffers(1, &depth_);
    glBindRenderbuffer(GL_RENDERBUFFER, depth_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, kWidth, kHeight);
    // The back buffer and the data target share one depth buffer, so clearing depth for the one
    // clears it for the other. The data target is in floats so that added light above 1 is not cut
    // off before the bright pass and the tone map.
    back_ = MakeTarget(kWidth, kHeight, GL_RGBA8, depth_);
    data_ = MakeTarget(kWidth, kHeight, GL_RGBA32F, depth_);
    scene_ = MakeTarget(kWidth, kHeight, GL_RGBA8, 0);
    glow_ = MakeTarget(kWidth, kHeight, GL_RGBA8, 0);
    // Each level is three times as wide as the one before: 1, 3, 9, 27 and so on. Level 0 is thus
    // the single texel at the end of the chain, and the last level is where the measurement
    // begins.
    GLsizei size = 1;
    for (Target& level : luminance_) {
      level = MakeTarget(size, size, GL_RG32F, 0);
      size *= 3;
    }
    bright_ = MakeTarget(kWidth, kHeight, GL_RGBA32F, 0);
    dataFull_ = MakeTarget(kWidth, kHeight, GL_RGBA32F, 0);
    // An eighth of the full size in each direction: 800 x 600 becomes 100 x 75.
    GLsizei smallWidth = kWidth >> 3, smallHeight = kHeight >> 3;
    brightSmall_ = MakeTarget(smallWidth, smallHeight, GL_RGBA32F, 0);
    dataSmall_ = MakeTarget(smallWidth, smallHeight, GL_RGBA32F, 0);
    hBlur_ = MakeTarget(smallWidth, smallHeight, GL_RGBA32F, 0);
    vBlur_ = MakeTarget(smallWidth, smallHeight, GL_RGBA32F, 0);

    for (const CapturedTexture& captured : frame_.textures) {
      GLuint texture = 0;
      glGenTextures(1, &texture);
      glBindTexture(GL_TEXTURE_2D, texture);
      // The captured bytes lie in memory as blue, green, red, alpha, and GL_BGRA names that order.
      // Rows are a multiple of four bytes, which suits OpenGL's default row alignment.
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, captured.width, captured.height, 0, GL_BGRA,
                   GL_UNSIGNED_BYTE, captured.bgra.data());
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
      // Pushed in the captured order, so that SceneDraw::texture indexes this vector just as it
      // did CapturedFrame::textures.
      textures_.push_back(texture);
    }
    // One sampler serves all the scene's draws, and Draw changes its filters as it goes. The
    // full-screen passes have two of their own, clamped so that offsets past an edge repeat the
    // border texel instead of reading the opposite side.
    glGenSamplers(1, &sceneSampler_);
    glGenSamplers(2, postSamplers_);
    for (int i = 0; i < 2; ++i) {
      GLint filter = i == 0 ? GL_LINEAR : GL_NEAREST;
      glSamplerParameteri(postSamplers_[i], GL_TEXTURE_MIN_FILTER, filter);
      glSamplerParameteri(postSamplers_[i], GL_TEXTURE_MAG_FILTER, filter);
      glSamplerParameteri(postSamplers_[i], GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      glSamplerParameteri(postSamplers_[i], GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }

    glowProgram_ = Link(GameShader("GlowMap.vsh", "main", true),
                        GameShader("GlowMap.psh", "main", false), "GlowMap");
    // The glow program's uniforms are set once, since the captured frame does not change. GL_TRUE
    // makes the rows of the D3DMATRIX the rows of the GLSL matrix, whereas Draw hands the
    // fixed-function matrices over untransposed, so there the rows become columns.
    glUniformMatrix4fv(glowProgram_.Uniform("matWorldViewProj"), 1, GL_TRUE,
                       &frame_.worldViewProjection.m[0][0]);
    glUniform3f(glowProgram_.Uniform("eyePos"), frame_.eye.x, frame_.eye.y, frame_.eye.z);
    glUniform1f(glowProgram_.Uniform("viewportHeight"), static_cast<float>(kWidth));
    glUniform1f(glowProgram_.Uniform("HDRScalar"), gHdrScalar);
    // The plain pass's fixed-function drawing, in the GLSL the device draws it with.
    for (int variant = 0; variant < 4; ++variant) {
      // Bit 0 of the variant means textured and bit 1 means point sprite; Draw builds its index
      // the same way. A textured sprite uses variant 3, an untextured line variant 0.
      fixed_[variant] =
          Link(gl9::ShaderCache::FixedVertexText(false),
               gl9::ShaderCache::FixedPixelText((variant & 1) != 0, (variant & 2) != 0),
               "fixed function");
      glUniform4f(fixed_[variant].Uniform("uViewport"), 0, 0, kWidth, kHeight);
    }
    // The largest point the driver draws. Draw limits the captured maximum to it, and the initial
    // 64 stands if the query writes nothing.
    GLfloat pointRange[2] = {1, 64};
    glGetFloatv(GL_POINT_SIZE_RANGE, pointRange);
    maxPointSize_ = pointRange[1];

    greyScale_ = PostProgram("Luminance.psh", "GreyScaleDownSample");
    luminanceDown_ = PostProgram("Luminance.psh", "DownSample");
    brightPass_ = PostProgram("DownSample.psh", "BrightPass");
    dataDown_ = PostProgram("DownSample.psh", "DataDownSample");
    downSample_ = PostProgram("DownSample.psh", "DownSample");
    hBlurProgram_ = PostProgram("DownSample.psh", "HorizontalBlur");
    vBlurProgram_ = PostProgram("DownSample.psh", "VerticalBlur");
    final_ = PostProgram("FinalPass.psh", "main");
    copy_ = Link(kQuadVertex, kCopyPixel, "copy");
    toneMap_ = Link(kQuadVertex, kToneMapPixel, "tone map");
    RestoreGameContext();
    return glGetError() == GL_NO_ERROR;
  }

  // B: the frame through every pass of the pipeline.
  void RunPipeline() {
    // The order is fixed by what each step reads. The scene fills data_, from which come the
    // luminance in luminance_[0] and the bloom in vBlur_; the final pass joins the three into
    // scene_, and the copy brings that to back_.
    Begin();
    DrawScene();
    MeasureLuminance();
    Bloom();
    FinalPass();
    Pass(back_, copy_, {scene_.texture}, {0});
    Present();
  }

  // C: the same scene, one tone-map pass.
  void RunFloor() {
    // The same scene work as B up to data_, so the time between B and C is what the passes after
    // the scene cost.
    Begin();
    DrawScene();
    Pass(back_, toneMap_, {data_.texture}, {0});
    Present();
  }

  // The back buffer as RGBA bytes, row 0 at the top.
  std::vector<uint8_t> BackBuffer() {
    // Reads what the last RunPipeline or RunFloor left in back_, not the window. No rows are
    // turned over here, as the targets already hold the top of the picture in row 0.
    SDL_GL_MakeCurrent(window_, context_);
    std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
    glBindFramebuffer(GL_FRAMEBUFFER, back_.framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    RestoreGameContext();
    return pixels;
  }

 private:
  // Game frames run between the replays and issue their calls on whatever context is current, so
  // each run has to end by giving theirs back.
  void RestoreGameContext() { SDL_GL_MakeCurrent(window_, gameContext_); }

  void Begin() {
    SDL_GL_MakeCurrent(window_, context_);
    glBindFramebuffer(GL_FRAMEBUFFER, back_.framebuffer);
    glViewport(0, 0, kWidth, kHeight);
    glClearColor(0, 0, 0, 1);
    // glClear leaves the depth buffer alone while depth writes are off, and the last scene draw of
    // the previous run may have turned them off.
    glDepthMask(GL_TRUE);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }

  // The data target: cleared, then every captured draw with its vertices uploaded anew, as the
  // game writes its particles each frame.
  void DrawScene() {
    glBindFramebuffer(GL_FRAMEBUFFER, data_.framebuffer);
    glViewport(0, 0, kWidth, kHeight);
    glClearColor(0, 0, 0, 0);
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glBindVertexArray(vertexArray_);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
    // All draws' vertices go up in one call. Giving the buffer a new store each frame lets the
    // driver keep the old one for drawing still under way, instead of waiting for it.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(frame_.vertices.size()),
                 frame_.vertices.data(), GL_STREAM_DRAW);
    glActiveTexture(GL_TEXTURE0);
    // The passes of the previous run left one of their clamped samplers on unit 0.
    glBindSampler(0, sceneSampler_);
    for (const SceneDraw& draw : frame_.draws) Draw(draw);
    // The quads that follow take no vertex data, and they must overwrite their targets, so the
    // arrays, blending and the depth test are all switched off here.
    for (GLuint location = 0; location < 8; ++location) glDisableVertexAttribArray(location);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
  }

  void Draw(const SceneDraw& draw) {
    const Program& program = draw.glowShaders
                                 ? glowProgram_
                                 : fixed_[(draw.texture >= 0 ? 1 : 0) | (draw.sprite ? 2 : 0)];
    glUseProgram(program.name);
    if (!draw.glowShaders) {
      // Set for each draw, because draws that share a program may have different matrices and
      // point states.
      glUniformMatrix4fv(program.Uniform("uWorldView"), 1, GL_FALSE, &draw.worldView.m[0][0]);
      glUniformMatrix4fv(program.Uniform("uProjection"), 1, GL_FALSE, &draw.projection.m[0][0]);
      glUniform4f(program.Uniform("uPointSize"), draw.pointSize, draw.pointMin,
                  std::min(draw.pointMax, maxPointSize_), draw.sizeFromVertex ? 1.0f : 0.0f);
      glUniform4f(program.Uniform("uPointScale"), draw.scaleA, draw.scaleB, draw.scaleC,
                  draw.pointScale ? 1.0f : 0.0f);
    }
    if (draw.blend) {
      glEnable(GL_BLEND);
      glBlendFunc(draw.source, draw.dest);
    } else {
      glDisable(GL_BLEND);
    }
    if (draw.depthTest) {
      glEnable(GL_DEPTH_TEST);
      glDepthFunc(draw.depthFunc);
    } else {
      glDisable(GL_DEPTH_TEST);
    }
    glDepthMask(draw.depthWrite ? GL_TRUE : GL_FALSE);
    // Texture 0 means none. The untextured variant of the fixed-function program has been picked
    // for that case above.
    glBindTexture(GL_TEXTURE_2D, draw.texture < 0 ? 0 : textures_[draw.texture]);
    glSamplerParameteri(sceneSampler_, GL_TEXTURE_MIN_FILTER, draw.minFilter);
    glSamplerParameteri(sceneSampler_, GL_TEXTURE_MAG_FILTER, draw.magFilter);
    // The draw before may have had more attributes. One left enabled would go on reading the
    // buffer at that draw's offset and stride.
    for (GLuint location = 0; location < 8; ++location) glDisableVertexAttribArray(location);
    for (const Attribute& a : draw.layout) {
      glEnableVertexAttribArray(a.location);
      // The draw's place in the buffer goes into the attribute offset and not into glDrawArrays'
      // first vertex, because strides differ between draws. After 101 vertices of 24 bytes, a draw
      // with a stride of 16 starts at byte 2424, which is vertex 151.5 and cannot be given as a
      // whole number.
      glVertexAttribPointer(a.location, a.size, a.type, a.normalised, draw.stride,
                            reinterpret_cast<const void*>(draw.firstByte + a.offset));
    }
    glDrawArrays(draw.mode, 0, draw.count);
  }

  // One full-screen quad into a target, with textures on units 0, 1, ... and their samplers
  // (0 linear, 1 nearest; clamped).
  void Pass(const Target& target, const Program& program, std::initializer_list<GLuint> textures,
            std::initializer_list<int> samplers) {
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    // Set on every pass, since the targets range from a single texel up to the full back buffer.
    glViewport(0, 0, target.width, target.height);
    glUseProgram(program.name);
    GLuint unit = 0;
    // Walks alongside the textures, so the caller must give at least as many samplers as textures.
    auto sampler = samplers.begin();
    for (GLuint texture : textures) {
      glActiveTexture(GL_TEXTURE0 + unit);
      glBindTexture(GL_TEXTURE_2D, texture);
      glBindSampler(unit, postSamplers_[*sampler++]);
      ++unit;
    }
    glActiveTexture(GL_TEXTURE0);
    // The corners come from gl_VertexID alone: 0 to 3 give (0,0), (1,0), (0,1) and (1,1), two
    // triangles that cover the target.
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  }

  static void SetVectors(const Program& program, const char* name,
                         const std::vector<float>& values) {
    // Makes the program current, as glUniform4fv needs. The values must come in groups of four; 16
    // floats are sent as 4 vectors.
    glUseProgram(program.name);
    glUniform4fv(program.Uniform(name), static_cast<GLsizei>(values.size() / 4), values.data());
  }

  static void SetFloats(const Program& program, const char* name,
                        const std::vector<float>& values) {
    glUseProgram(program.name);
    glUniform1fv(program.Uniform(name), static_cast<GLsizei>(values.size()), values.data());
  }

  void MeasureLuminance() {
    SetVectors(greyScale_, "tcLumOffsets", HalfTexel(kWidth, kHeight));
    // The first step goes straight from the full-size picture to the largest level of the chain.
    Pass(luminance_[kLuminanceLevels - 1], greyScale_, {data_.texture}, {0});
    // From the second largest level down to the single texel, each texel gathers a 3 x 3 grid of
    // the level above. The offsets are in texels of the source, so a source 9 wide uses steps of
    // 1/9 to fill the level 3 wide.
    for (int level = kLuminanceLevels - 1; level > 0; --level) {
      const Target& source = luminance_[level];
      SetVectors(
          luminanceDown_, "tcDSOffsets",
          GridOffsets(3, static_cast<float>(source.width), static_cast<float>(source.height)));
      Pass(luminance_[level - 1], luminanceDown_, {source.texture}, {0});
    }
  }

  void Bloom() {
    std::vector<float> halfTexel = HalfTexel(kWidth, kHeight);
    glUseProgram(brightPass_.name);
    glUniform1f(brightPass_.Uniform("fBrightPassThreshold"), gBrightPassThreshold);
    // dataDown_ runs twice in this method, at full size and at small size, so its offsets are set
    // here and again with the grid below.
    SetVectors(brightPass_, "tcDownSampleOffsets", halfTexel);
    SetVectors(dataDown_, "tcDownSampleOffsets", halfTexel);
    Pass(bright_, brightPass_, {data_.texture}, {0});
    // No pass draws into glow_, so this reads the zeros that MakeTarget cleared it to.
    Pass(dataFull_, dataDown_, {glow_.texture}, {0});
    // The grid is spaced in texels of the small target: 0.01 of the width apart, which is eight
    // texels of the 800-wide source. The outermost samples lie 0.015 from the centre.
    std::vector<float> grid = GridOffsets(4, static_cast<float>(brightSmall_.width),
                                          static_cast<float>(brightSmall_.height));
    SetVectors(downSample_, "tcDownSampleOffsets", grid);
    SetVectors(dataDown_, "tcDownSampleOffsets", grid);
    Pass(brightSmall_, downSample_, {bright_.texture}, {0});
    Pass(dataSmall_, dataDown_, {dataFull_.texture}, {0});
    // BlurWeights writes into a plain pointer, so the vector must already have its full length of
    // kBlurTaps. Both blurs use the same weights.
    std::vector<float> weights(kBlurTaps);
    BlurWeights(weights.data());
    SetFloats(hBlurProgram_, "HBloomWeights", weights);
    SetFloats(hBlurProgram_, "HBloomOffsets", BlurOffsets(static_cast<float>(hBlur_.width)));
    // The picture to blur is read with the linear sampler and the data beside it with the nearest
    // one, which keeps neighbouring data values from being mixed. The vertical blur then reads
    // this result, so the two passes cannot change places.
    Pass(hBlur_, hBlurProgram_, {brightSmall_.texture, dataSmall_.texture}, {0, 1});
    SetFloats(vBlurProgram_, "VBloomWeights", weights);
    SetFloats(vBlurProgram_, "VBloomOffsets", BlurOffsets(static_cast<float>(vBlur_.height)));
    Pass(vBlur_, vBlurProgram_, {hBlur_.texture, dataSmall_.texture}, {0, 1});
  }

  void FinalPass() {
    glUseProgram(final_.name);
    // The size of one bloom texel in texture coordinates: 1/100 across and 1/75 down.
    glUniform1f(final_.Uniform("g_rcp_bloom_tex_w"), 1.0f / static_cast<float>(vBlur_.width));
    glUniform1f(final_.Uniform("g_rcp_bloom_tex_h"), 1.0f / static_cast<float>(vBlur_.height));
    glUniform1f(final_.Uniform("fExposure"), gExposure);
    glUniform1f(final_.Uniform("fGaussianScalar"), gGaussianScalar);
    // Unit 0 is the scene's light, unit 1 the single luminance texel and unit 2 the finished
    // bloom. The order has to match s0, s1 and s2 in the shader.
    Pass(scene_, final_, {data_.texture, luminance_[0].texture, vBlur_.texture}, {0, 1, 1});
  }

  // The back buffer into the window, turned upright, as the device presents it.
  void Present() {
    int width = 0, height = 0;
    SDL_GL_GetDrawableSize(window_, &width, &height);
    Letterbox box = LetterboxFor(width, height);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, back_.framebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glClearColor(0, 0, 0, 1);
    // Paints the bars beside the letterboxed picture black; the blit covers only the box itself.
    glClear(GL_COLOR_BUFFER_BIT);
    // The box is measured from the window's top, while OpenGL counts rows from the bottom.
    GLint top = height - box.y;
    bool exact = box.width == kWidth && box.height == kHeight;
    // The target rows run from the top down, against the source rows, and that turns the picture
    // upright. In an 800 x 600 window, source rows 0 to 600 land on 600 to 0. Without scaling,
    // nearest copies the pixels as they are.
    glBlitFramebuffer(0, 0, kWidth, kHeight, box.x, top, box.x + box.width, top - box.height,
                      GL_COLOR_BUFFER_BIT, exact ? GL_NEAREST : GL_LINEAR);
    SDL_GL_SwapWindow(window_);
    // Waits until the drawing is done, so its cost falls into this frame's time and not into the
    // next one measured.
    glFinish();
    RestoreGameContext();
  }

  SDL_Window* window_;
  const CapturedFrame& frame_;
  SDL_GLContext gameContext_ = nullptr, context_ = nullptr;
  GLuint vertexArray_ = 0, vertexBuffer_ = 0, depth_ = 0;
  Target back_, data_, scene_, glow_, bright_, dataFull_, brightSmall_, dataSmall_, hBlur_, vBlur_;
  Target luminance_[kLuminanceLevels];
  std::vector<GLuint> textures_;
  GLuint sceneSampler_ = 0, postSamplers_[2] = {0, 0};
  float maxPointSize_ = 64;
  Program glowProgram_, fixed_[4], greyScale_, luminanceDown_, brightPass_, dataDown_, downSample_,
      hBlurProgram_, vBlurProgram_, final_, copy_, toneMap_;
};

// ---------------------------------------------------------------------------------------------
// Timing

struct Series {
  const char* name;
  // One entry a frame in milliseconds, pushed together by TimeFrame, so equal indexes belong to
  // the same frame.
  std::vector<double> wall, cpu, mainThread;
};

// Runs the work once and appends its three times. The CPU clocks are read outside the pair of
// wall-clock readings, so reading them does not add to the wall time. CPU time can exceed wall
// time: four threads busy for 10 ms make 40 ms.
template <class Work>
void TimeFrame(Series* series, Work work) {
  double cpu = CpuMilliseconds(CLOCK_PROCESS_CPUTIME_ID);
  double mainThread = CpuMilliseconds(CLOCK_THREAD_CPUTIME_ID);
  Clock::time_point start = Clock::now();
  work();
  series->wall.push_back(Milliseconds(start, Clock::now()));
  series->cpu.push_back(CpuMilliseconds(CLOCK_PROCESS_CPUTIME_ID) - cpu);
  series->mainThread.push_back(CpuMilliseconds(CLOCK_THREAD_CPUTIME_ID) - mainThread);
}

void PrintSeries(const Series& s) {
  // The column widths have to agree with the heading that main prints. The tails are given for
  // wall time only; both CPU columns are medians.
  std::printf("  %-22s %8.2f %8.2f %8.2f %10.2f %12.2f\n", s.name, Quantile(s.wall, 0.5),
              Quantile(s.wall, 0.95), Quantile(s.wall, 0.99), Quantile(s.cpu, 0.5),
              Quantile(s.mainThread, 0.5));
}

// The mean and largest difference of two RGBA pictures, in 8-bit steps, over the colour channels.
void Compare(const std::vector<uint8_t>& a, const std::vector<float>& b, double* mean, int* worst) {
  double sum = 0;
  *worst = 0;
  size_t count = 0;
  // Stops at the end of the shorter picture. The fourth value of each pixel is alpha and is left
  // out of the count too, so the mean is over colour channels alone.
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (i % 4 == 3) continue;
    // Brings the float picture to 8-bit steps before comparing: 0.5 gives 127.5 and rounds to 128,
    // and values above 1 are held at 255.
    int other = static_cast<int>(std::lround(std::clamp(b[i], 0.0f, 1.0f) * 255.0f));
    int difference = std::abs(static_cast<int>(a[i]) - other);
    sum += difference;
    *worst = std::max(*worst, difference);
    ++count;
  }
  *mean = count > 0 ? sum / static_cast<double>(count) : 0;
}

}  // namespace

int main(int argc, char** argv) {
  int level = 13, frames = 300;
  // Stops one short of the end, because an option needs a value after it; a last argument standing
  // alone is ignored. A frame count that is no number or below 1 becomes 1, which keeps the series
  // from being empty.
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--level") == 0) level = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--frames") == 0) frames = std::max(1, std::atoi(argv[i + 1]));
    // Made absolute now, while the folder the user started from is still the current one. After
    // the change to the data folder below, a relative path would lead elsewhere.
    if (std::strcmp(argv[i], "--replay-shaders") == 0)
      gReplayShaders = std::filesystem::absolute(argv[i + 1]);
  }
  std::filesystem::current_path(std::filesystem::path(TESSIVANE_SOURCE_DIR) / "data");
  double loadBefore = LoadAverage();
  if (!StartPlayedLevel(level)) {
    std::fprintf(stderr, "floor_bench: no OpenGL device on the offscreen driver, or no level %d\n",
                 level);
    std::_Exit(1);
  }
  // Needs the level running, since it swaps the device the renderer draws with.
  CapturedFrame frame = CaptureFrame();
  std::vector<float> gamePicture;
  // Read straight after the captured frame, before the timed game frames draw over the back
  // buffer.
  ReadSurfacePixels(gSavedRenderTarget, &gamePicture, nullptr, nullptr);

  SDL_Window* window = NativeWindow(gGameWindow->hwnd);
  Replay replay(window, frame);
  if (window == nullptr || !replay.Prepare()) {
    std::fprintf(stderr, "floor_bench: no OpenGL context for the replay\n");
    std::_Exit(1);
  }
  // One untimed run to fill the back buffer that is compared. If the game drew its text overlay in
  // the captured frame, its pixels count as differences, because the replay does not draw it.
  replay.RunPipeline();
  double meanDifference = 0;
  int worstDifference = 0;
  Compare(replay.BackBuffer(), gamePicture, &meanDifference, &worstDifference);

  Series a{"A game frame", {}, {}, {}}, b{"B plain replay", {}, {}, {}},
      c{"C single-pass floor", {}, {}, {}};
  // Interleaving spreads a slow spell of the machine over all three. A's frames move the game on,
  // while B and C draw the one captured frame again and again.
  for (int i = 0; i < kTimedWarmUp + frames; ++i) {
    // Happens once, before the first round that counts, so each series ends up with exactly the
    // requested number of frames.
    if (i == kTimedWarmUp)
      for (Series* s : {&a, &b, &c}) *s = {s->name, {}, {}, {}};
    TimeFrame(&a, [] { RunGameFrame(); });
    TimeFrame(&b, [&] { replay.RunPipeline(); });
    TimeFrame(&c, [&] { replay.RunFloor(); });
  }
  double loadAfter = LoadAverage();

  // The variable that sets the thread count of Mesa's software rasteriser. It is printed because
  // CPU and wall times depend on it.
  const char* threads = std::getenv("LP_NUM_THREADS");
  std::printf(
      "level %d: %zu sprites and %zu lines in %zu draws into the data target; %d draws of the "
      "text overlay not replayed; LP_NUM_THREADS %s\n",
      level, frame.sprites, frame.lines, frame.draws.size(), frame.overlayDraws,
      threads != nullptr ? threads : "unset");
  std::printf(
      "B's picture against the game's captured frame: mean difference %.3f / 255, "
      "largest %d / 255\n",
      meanDifference, worstDifference);
  if (gReplayShaders != ".")
    std::printf("B and C read the shader files of %s\n", gReplayShaders.c_str());
  std::printf("%d frames each, interleaved A, B, C; load average %.2f before, %.2f after\n", frames,
              loadBefore, loadAfter);
  std::printf("  %-22s %8s %8s %8s %10s %12s\n", "ms per frame", "median", "p95", "p99",
              "CPU/frame", "main thread");
  for (const Series* s : {&a, &b, &c}) PrintSeries(*s);
  double medianA = Quantile(a.wall, 0.5);
  // Above 1 means the game's frame takes longer: medians of 12 ms for A and 8 ms for B print as
  // 1.50.
  std::printf("A/B %.2f, A/C %.2f (medians); CPU A/B %.2f, A/C %.2f\n",
              medianA / Quantile(b.wall, 0.5), medianA / Quantile(c.wall, 0.5),
              Quantile(a.cpu, 0.5) / Quantile(b.cpu, 0.5),
              Quantile(a.cpu, 0.5) / Quantile(c.cpu, 0.5));
  // The process ends here, as the game's does after its run: the systems are not torn down.
  std::fflush(stdout);
  // _Exit runs no destructors and does not flush the standard streams, so the report would be lost
  // in a pipe without the flush before it.
  std::_Exit(0);
}
