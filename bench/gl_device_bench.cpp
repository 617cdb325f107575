// The OpenGL device's cost for a frame's heavy parts, on whatever GL the machine has (llvmpipe on
// a machine without a GPU): 4000 point sprites from two dynamic buffers in batches (two
// 2000-particle streams), six full-screen passes between 800 x 600 float targets, and both with
// the copy onto the back buffer and Present. Each iteration waits for the device to finish.
//
// Run: build/bench/gl_device_bench --benchmark_repetitions=9 --benchmark_report_aggregates_only
// (SDL_VIDEODRIVER=offscreen is set unless the environment names a driver.)
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/NativeWindow.h"
#include "platform/d3d9/D3D9Backend.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3dx9.h"
#include "platform/d3d9/gl/OpenGLDevice.h"

namespace {

// The back buffer and both float targets share this size, so the passes and the final copy move
// pixels one to one, without scaling.
constexpr UINT kWidth = 800, kHeight = 600;
// The capacity must stay a whole multiple of the batch, here two, because DrawStream locks a full
// batch at each position. A stream of 2000 particles becomes one batch of 1024 and one of 976.
constexpr UINT kCapacity = 2048, kBatch = 1024, kParticles = 2000, kStreams = 2;

// The layout is tied to the vertex declaration in Open: position at byte 0, colour at 12, size at
// 16 and second at 20, 24 bytes in all. The glow shader does not read second, but it still counts
// towards the stride.
struct ParticleVertex {
  float x, y, z;
  D3DCOLOR colour;
  float size, second;
};
// Already in screen coordinates, so no matrix applies; the order of the fields must match
// D3DFVF_XYZRHW | D3DFVF_TEX1 in DrawPasses.
struct QuadVertex {
  float x, y, z, rhw, u, v;
};

// The vector stands on the left of the product because the D3DX matrices are built for row
// vectors. The max keeps the division finite for a particle at the eye. A size of 14 at distance
// 100, with 800 in viewportHeight, gives 14 * 800 / 100 * 0.12 = 13.4 pixels.
const char* kGlowVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec4 aColour;
layout(location = 2) in float aSize;
uniform mat4 matWorldViewProj;
uniform vec3 eyePos;
uniform float viewportHeight;
out vec4 vColour;
void main() {
  gl_Position = vec4(aPosition, 1.0) * matWorldViewProj;
  // The game's glow shader scales sizes by 0.12: sprites of about 13 pixels at the play plane.
  gl_PointSize = aSize * viewportHeight / max(length(aPosition - eyePos), 1.0) * 0.12;
  vColour = aColour;
}
)";
// HDRScalar multiplies only the colour, which may then exceed 1 in the float target; alpha stays
// within 0 to 1 because it is the blend weight.
const char* kGlowPixel = R"(
in vec4 vColour;
uniform sampler2D s0;
uniform float HDRScalar;
out vec4 outColour;
void main() {
  vec4 texel = texture(s0, gl_PointCoord);
  outColour = vec4(vColour.rgb * texel.rgb * HDRScalar, vColour.a * texel.a);
}
)";
// Averages four reads around the pixel. The weight 0.25 belongs to exactly four offsets, so a
// change in their number must change the loop, the array and the weight together.
const char* kPassPixel = R"(
in vec2 vTex0;
uniform sampler2D s0;
uniform vec4 offsets[4];
out vec4 outColour;
void main() {
  vec4 sum = vec4(0.0);
  for (int i = 0; i < 4; ++i) sum += texture(s0, vTex0 + offsets[i].xy);
  outColour = sum * 0.25;
}
)";

// The compiler call in Open takes a path, so the text goes through a file in the temporary folder.
// The unnamed stream closes at the end of its statement, so the file is complete before the path
// is returned.
std::string WriteShader(const std::string& name, const char* text) {
  auto path = std::filesystem::temp_directory_path() / ("tessivane-bench-" + name);
  std::ofstream(path) << text;
  return path.string();
}

// Not a real window, only a key: RegisterNativeWindow ties it to the SDL window, and device
// creation must then be given the same value.
HWND Handle() {
  return reinterpret_cast<HWND>(static_cast<uintptr_t>(0xBE7C));
}

// The device and everything the frame draws with.
struct Scene {
  SDL_Window* window = nullptr;
  IDirect3D9* d3d = nullptr;
  IDirect3DDevice9* device = nullptr;
  IDirect3DVertexBuffer9* buffers[kStreams] = {};
  // First vertex of the next batch in each ring. It moves in whole batches, so it is 0, 1024 or
  // 2048, and 2048 wraps to 0 before the next lock.
  UINT writePosition[kStreams] = {};
  // Filled once in Open and only read afterwards, so each iteration uploads and draws the same
  // particles.
  std::vector<ParticleVertex> particles[kStreams];
  IDirect3DVertexDeclaration9* declaration = nullptr;
  IDirect3DTexture9* particleTexture = nullptr;
  IDirect3DVertexShader9* glowVertex = nullptr;
  IDirect3DPixelShader9* glowPixel = nullptr;
  ID3DXConstantTable* glowVertexConstants = nullptr;
  ID3DXConstantTable* glowPixelConstants = nullptr;
  IDirect3DPixelShader9* passPixel = nullptr;
  ID3DXConstantTable* passConstants = nullptr;
  IDirect3DTexture9* targets[2] = {};
  // The surfaces are the same memory as the textures above: a pass draws into a surface and
  // samples a texture.
  IDirect3DSurface9* targetSurfaces[2] = {};
  IDirect3DSurface9* backBuffer = nullptr;

  bool Open() {
    // Must come before SDL's video start, which is when the driver is chosen.
    if (std::getenv("SDL_VIDEODRIVER") == nullptr) setenv("SDL_VIDEODRIVER", "offscreen", 1);
    UseOpenGLDevice();  // before the first window made for OpenGL
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    window = SDL_CreateWindow("bench", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL);
    if (window == nullptr) return false;
    RegisterNativeWindow(Handle(), window);
    d3d = Direct3DCreate9(D3D_SDK_VERSION);
    if (d3d == nullptr) return false;
    D3DPRESENT_PARAMETERS params{};
    params.BackBufferWidth = kWidth;
    params.BackBufferHeight = kHeight;
    params.BackBufferFormat = D3DFMT_X8R8G8B8;
    params.SwapEffect = D3DSWAPEFFECT_DISCARD;
    params.hDeviceWindow = Handle();
    params.Windowed = TRUE;
    params.EnableAutoDepthStencil = TRUE;
    params.AutoDepthStencilFormat = D3DFMT_D24S8;
    if (FAILED(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, Handle(),
                                 D3DCREATE_HARDWARE_VERTEXPROCESSING, &params, &device)))
      return false;
    // Kept because DrawParticles and DrawPasses put the float targets in its place; Show needs it
    // to draw to the window again.
    device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer);

    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        {0, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
        {0, 16, D3DDECLTYPE_FLOAT1, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_PSIZE, 0},
        {0, 20, D3DDECLTYPE_FLOAT1, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 1},
        D3DDECL_END()};
    device->CreateVertexDeclaration(elements, &declaration);

    // Particles scattered in front of the camera, as two streams would be.
    unsigned state = 12345;
    // A generator with a fixed seed, so every run scatters the particles alike. It returns 15 bits
    // scaled to 0 up to but not including 1: the first call gives 7584 / 32768 = 0.231, which
    // makes the first x 0.231 * 160 - 80 = -43.
    auto unit = [&] {
      state = state * 214013u + 2531011u;
      return ((state >> 16) & 0x7FFF) / 32768.0f;
    };
    for (UINT s = 0; s < kStreams; ++s) {
      // The buffer has to be dynamic for the discard and no-overwrite locks in DrawStream.
      device->CreateVertexBuffer(kCapacity * sizeof(ParticleVertex),
                                 D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY | D3DUSAGE_POINTS,
                                 D3DFVF_XYZ | D3DFVF_DIFFUSE, D3DPOOL_DEFAULT, &buffers[s],
                                 nullptr);
      // Depths run from 60 to 180. With the 45 degree view below, particles nearer than about 145
      // can lie outside the picture, so not all of them cost pixels.
      for (UINT i = 0; i < kParticles; ++i)
        particles[s].push_back({unit() * 160 - 80, unit() * 120 - 60, 60 + unit() * 120,
                                D3DCOLOR_ARGB(200, 80 + s * 100, 160, 255), 14.0f, 1.0f});
    }

    // A soft round particle image.
    device->CreateTexture(64, 64, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &particleTexture,
                          nullptr);
    D3DLOCKED_RECT locked{};
    particleTexture->LockRect(0, &locked, nullptr, 0);
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        // The centre lies between texels 31 and 32. Texel (32, 32) has d = 0.022 and alpha 249;
        // the corner (0, 0) has d = 1.39, which fmax turns into alpha 0 instead of converting a
        // negative number to unsigned.
        float d = std::hypot(x - 31.5f, y - 31.5f) / 32.0f;
        auto a = static_cast<unsigned>(255 * std::fmax(0.0f, 1.0f - d));
        // Pitch is in bytes and may exceed the row's 256, so the row offset comes from it, divided
        // by the 4 bytes of a texel.
        static_cast<D3DCOLOR*>(locked.pBits)[y * locked.Pitch / 4 + x] =
            D3DCOLOR_ARGB(a, 255, 255, 255);
      }
    particleTexture->UnlockRect(0);

    ID3DXBuffer* code = nullptr;
    ID3DXBuffer* errors = nullptr;
    // Each call overwrites the shared code pointer, so the caller makes its shader and releases
    // the buffer before compiling the next one.
    auto compile = [&](const char* name, const char* text, const char* entry, const char* profile,
                       ID3DXConstantTable** table) {
      std::string file = WriteShader(name, text);
      if (FAILED(D3DXCompileShaderFromFileA(file.c_str(), nullptr, nullptr, entry, profile, 0,
                                            &code, &errors, table)))
        return false;
      return true;
    };
    if (!compile("glow.vsh", kGlowVertex, "main", "vs_2_0", &glowVertexConstants)) return false;
    device->CreateVertexShader(static_cast<const DWORD*>(code->GetBufferPointer()), &glowVertex);
    code->Release();
    if (!compile("glow.psh", kGlowPixel, "main", "ps_2_0", &glowPixelConstants)) return false;
    device->CreatePixelShader(static_cast<const DWORD*>(code->GetBufferPointer()), &glowPixel);
    code->Release();
    if (!compile("pass.psh", kPassPixel, "main", "ps_2_0", &passConstants)) return false;
    device->CreatePixelShader(static_cast<const DWORD*>(code->GetBufferPointer()), &passPixel);
    code->Release();

    for (int i = 0; i < 2; ++i) {
      device->CreateTexture(kWidth, kHeight, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A32B32G32R32F,
                            D3DPOOL_DEFAULT, &targets[i], nullptr);
      targets[i]->GetSurfaceLevel(0, &targetSurfaces[i]);
    }

    D3DXMATRIX view, projection, viewProjection;
    D3DXMatrixIdentity(&view);
    D3DXMatrixPerspectiveFovLH(&projection, 0.7853982f, 4.0f / 3.0f, 1.0f, 1000.0f);
    D3DXMatrixMultiply(&viewProjection, &view, &projection);
    device->SetTransform(D3DTS_VIEW, &view);
    device->SetTransform(D3DTS_PROJECTION, &projection);
    glowVertexConstants->SetMatrix(device, "matWorldViewProj", &viewProjection);
    // Must agree with the identity view matrix, which puts the camera at the origin.
    float eye[3] = {0, 0, 0};
    glowVertexConstants->SetValue(device, "eyePos", eye, sizeof eye);
    glowVertexConstants->SetFloat(device, "viewportHeight", static_cast<float>(kWidth));
    glowPixelConstants->SetFloat(device, "HDRScalar", 3.0f);
    // Half a texel in each diagonal direction. With linear filtering each read then blends four
    // neighbouring texels, so a pass is a small blur over 3 x 3 texels.
    D3DXVECTOR4 offsets[4] = {{-0.5f / kWidth, 0.5f / kHeight, 0, 0},
                              {0.5f / kWidth, 0.5f / kHeight, 0, 0},
                              {-0.5f / kWidth, -0.5f / kHeight, 0, 0},
                              {0.5f / kWidth, -0.5f / kHeight, 0, 0}};
    passConstants->SetVectorArray(device, "offsets", offsets, 4);
    return true;
  }

  // One stream drawn as PSystem::Render does: batches through the ring, discard at position 0.
  void DrawStream(UINT s) {
    device->SetStreamSource(0, buffers[s], 0, sizeof(ParticleVertex));
    // The previous frame leaves the position at the end of the ring; wrapping here makes this
    // frame start with a discard.
    if (writePosition[s] >= kCapacity) writePosition[s] = 0;
    auto lock = [&] {
      void* data = nullptr;
      // No-overwrite promises that vertices of pending draws stay untouched, which holds because
      // the position only moves forward until the wrap. At 0 the discard gives fresh memory, so
      // the device need not be waited for.
      buffers[s]->Lock(writePosition[s] * sizeof(ParticleVertex), kBatch * sizeof(ParticleVertex),
                       &data, writePosition[s] == 0 ? D3DLOCK_DISCARD : D3DLOCK_NOOVERWRITE);
      return static_cast<ParticleVertex*>(data);
    };
    ParticleVertex* out = lock();
    UINT count = 0;
    for (const ParticleVertex& p : particles[s]) {
      out[count++] = p;
      if (count == kBatch) {
        // A buffer must not be locked while it is drawn from, hence unlock, draw, advance, lock
        // again.
        buffers[s]->Unlock();
        device->DrawPrimitive(D3DPT_POINTLIST, writePosition[s], kBatch);
        writePosition[s] += kBatch;
        if (writePosition[s] >= kCapacity) writePosition[s] = 0;
        out = lock();
        count = 0;
      }
    }
    buffers[s]->Unlock();
    // A particle count that is a multiple of 1024 leaves an empty batch locked, which is unlocked
    // but not drawn.
    if (count > 0) device->DrawPrimitive(D3DPT_POINTLIST, writePosition[s], count);
    // Advances by a full batch even after a partial one: 976 vertices drawn from 1024 still move
    // it to 2048. This keeps every lock inside the buffer.
    writePosition[s] += kBatch;
  }

  void DrawParticles() {
    device->SetRenderTarget(0, targetSurfaces[0]);
    // Follows SetRenderTarget because it clears whatever target is current.
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    device->SetVertexShader(glowVertex);
    device->SetPixelShader(glowPixel);
    device->SetVertexDeclaration(declaration);
    device->SetTexture(0, particleTexture);
    device->SetRenderState(D3DRS_POINTSPRITEENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // The particles are not sorted by depth; if they wrote depth, a near one would hide those
    // drawn after it behind its transparent edge.
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    for (UINT s = 0; s < kStreams; ++s) DrawStream(s);
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    // The passes must replace their target's contents, not blend with them.
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetRenderState(D3DRS_POINTSPRITEENABLE, FALSE);
    // DrawPasses sets no vertex shader of its own and relies on this one being gone for its
    // screen-space quad.
    device->SetVertexShader(nullptr);
    device->SetPixelShader(nullptr);
  }

  // Six passes, each reading the last target and drawing a full quad into the other.
  void DrawPasses() {
    // Direct3D 9 puts pixel centres at whole coordinates. The shift by half a pixel makes pixel 0
    // read u = 0.5 / 800, the centre of texel 0.
    QuadVertex quad[4] = {{-0.5f, -0.5f, 0, 1, 0, 0},
                          {kWidth - 0.5f, -0.5f, 0, 1, 1, 0},
                          {-0.5f, kHeight - 0.5f, 0, 1, 0, 1},
                          {kWidth - 0.5f, kHeight - 0.5f, 0, 1, 1, 1}};
    device->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1);
    device->SetPixelShader(passPixel);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    // Without clamping, the offset reads at the border would wrap round to the opposite edge.
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    for (int pass = 0; pass < 6; ++pass) {
      // Pass 0 reads target 0 and writes 1; pass 5 reads 1 and writes 0. The number of passes must
      // stay even, since Show copies target 0.
      int from = pass % 2, to = 1 - from;
      device->SetRenderTarget(0, targetSurfaces[to]);
      device->SetTexture(0, targets[from]);
      // Drawing from user memory clears stream 0, so DrawStream has to set its buffer again each
      // time.
      device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof quad[0]);
    }
    device->SetPixelShader(nullptr);
    // Unbinds target 1, the last one sampled, so that it is free to be drawn into.
    device->SetTexture(0, nullptr);
  }

  void Show() {
    device->SetRenderTarget(0, backBuffer);
    device->StretchRect(targetSurfaces[0], nullptr, backBuffer, nullptr, D3DTEXF_NONE);
    device->Present(nullptr, nullptr, nullptr, nullptr);
  }
};

// Opens the scene on the first call, before that benchmark's timed loop, and shares it with the
// others. A failed opening ends the process, so no times are reported without a device.
Scene& TheScene() {
  static Scene scene;
  static bool opened = scene.Open();
  if (!opened) std::abort();
  return scene;
}

void BM_PointSprites4000(benchmark::State& state) {
  Scene& scene = TheScene();
  for (auto _ : state) {
    scene.device->BeginScene();
    scene.DrawParticles();
    scene.device->EndScene();
    FinishDevice(scene.device);
  }
}
// Real time, because a software rasteriser works on other threads, whose time the main thread's
// CPU clock would miss.
BENCHMARK(BM_PointSprites4000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SixFloatPasses(benchmark::State& state) {
  Scene& scene = TheScene();
  for (auto _ : state) {
    scene.device->BeginScene();
    scene.DrawPasses();
    scene.device->EndScene();
    FinishDevice(scene.device);
  }
}
BENCHMARK(BM_SixFloatPasses)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CopyAndPresent(benchmark::State& state) {
  Scene& scene = TheScene();
  for (auto _ : state) {
    scene.device->BeginScene();
    scene.Show();
    scene.device->EndScene();
    FinishDevice(scene.device);
  }
}
BENCHMARK(BM_CopyAndPresent)->Unit(benchmark::kMillisecond)->UseRealTime();

// Presents without drawing or copying; the difference from BM_CopyAndPresent is roughly the cost
// of the copy.
void BM_Present(benchmark::State& state) {
  Scene& scene = TheScene();
  for (auto _ : state) {
    scene.device->Present(nullptr, nullptr, nullptr, nullptr);
    FinishDevice(scene.device);
  }
}
BENCHMARK(BM_Present)->Unit(benchmark::kMillisecond)->UseRealTime();

// The order matters: the particles land in target 0, the passes start from it and end in it, and
// Show copies it.
void BM_FrameWithPresent(benchmark::State& state) {
  Scene& scene = TheScene();
  for (auto _ : state) {
    scene.device->BeginScene();
    scene.DrawParticles();
    scene.DrawPasses();
    scene.Show();
    scene.device->EndScene();
    FinishDevice(scene.device);
  }
}
BENCHMARK(BM_FrameWithPresent)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
