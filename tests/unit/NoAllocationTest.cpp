// No particle system allocates in its Update or Render once it has stopped emitting. The test
// program's allocator counts allocations while a test watches (see AllocationCounter.h); drawing
// goes to a device that allocates nothing itself, so that only the game's own allocations count.
// The whole game's steady frame on the real device is counted by the backend tests (GameFrames).
#include <gtest/gtest.h>

#include "../common/AllocationCounter.h"
#include "SimulationFixture.h"
#include "game/particles/PFireworks.h"
#include "game/particles/PGun.h"
#include "game/particles/PRandEffects.h"
#include "game/particles/PStarSky.h"
#include "game/particles/SuperNova.h"
#include "game/particles/Warp.h"

namespace {

// A vertex buffer whose locks hand out one fixed block.
class StillBuffer : public IDirect3DVertexBuffer9 {
 public:
  // The reference count is a constant because the buffer is a member of StillDevice and lives as
  // long as the fixture; no count may ever reach zero and destroy it.
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT GetDevice(IDirect3DDevice9**) override { return E_FAIL; }
  HRESULT Lock(UINT offset, UINT size, void** data, DWORD) override {
    // The range is checked against the whole block, so a lock may end exactly on its last byte but
    // not beyond it. A refused lock leaves the caller's pointer unset.
    if (offset + size > sizeof bytes) return D3DERR_INVALIDCALL;
    *data = bytes + offset;
    return D3D_OK;
  }
  HRESULT Unlock() override { return D3D_OK; }

  // One block serves every system, since the device hands out the same buffer each time. Systems
  // overwrite each other's vertices, which does no harm here: draws are counted by number and
  // their contents are never looked at.
  alignas(16) unsigned char bytes[2048 * sizeof(ParticleVertex)];
};

// A device that accepts every call and keeps nothing.
class StillDevice : public IDirect3DDevice9 {
 public:
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT TestCooperativeLevel() override { return D3D_OK; }
  HRESULT Reset(D3DPRESENT_PARAMETERS*) override { return D3D_OK; }
  HRESULT Present(const RECT*, const RECT*, HWND, const void*) override { return D3D_OK; }
  HRESULT Clear(DWORD, const void*, DWORD, D3DCOLOR, float, DWORD) override { return D3D_OK; }
  HRESULT BeginScene() override { return D3D_OK; }
  HRESULT EndScene() override { return D3D_OK; }
  // Calls that would hand out an object fail and leave the out pointer untouched; the vertex
  // buffer is the one exception, because systems need it to draw at all.
  HRESULT GetBackBuffer(UINT, UINT, D3DBACKBUFFER_TYPE, IDirect3DSurface9**) override {
    return E_FAIL;
  }
  HRESULT GetRenderTarget(DWORD, IDirect3DSurface9**) override { return E_FAIL; }
  HRESULT SetRenderTarget(DWORD, IDirect3DSurface9*) override { return D3D_OK; }
  HRESULT StretchRect(IDirect3DSurface9*, const RECT*, IDirect3DSurface9*, const RECT*,
                      D3DTEXTUREFILTERTYPE) override {
    return D3D_OK;
  }
  HRESULT GetDeviceCaps(D3DCAPS9*) override { return E_FAIL; }
  HRESULT CreateTexture(UINT, UINT, UINT, DWORD, D3DFORMAT, D3DPOOL, IDirect3DTexture9**,
                        HANDLE*) override {
    return E_FAIL;
  }
  // The requested length is ignored and the embedded buffer returned, so creating a system's ring
  // costs no allocation on the device's side.
  HRESULT CreateVertexBuffer(UINT, DWORD, DWORD, D3DPOOL, IDirect3DVertexBuffer9** buffer,
                             HANDLE*) override {
    *buffer = &vertexBuffer;
    return D3D_OK;
  }
  HRESULT CreateIndexBuffer(UINT, DWORD, D3DFORMAT, D3DPOOL, IDirect3DIndexBuffer9**,
                            HANDLE*) override {
    return E_FAIL;
  }
  HRESULT CreateOffscreenPlainSurface(UINT, UINT, D3DFORMAT, D3DPOOL, IDirect3DSurface9**,
                                      HANDLE*) override {
    return E_FAIL;
  }
  HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9*,
                                  IDirect3DVertexDeclaration9**) override {
    return E_FAIL;
  }
  HRESULT CreateVertexShader(const DWORD*, IDirect3DVertexShader9**) override { return E_FAIL; }
  HRESULT CreatePixelShader(const DWORD*, IDirect3DPixelShader9**) override { return E_FAIL; }
  HRESULT SetRenderState(D3DRENDERSTATETYPE, DWORD) override {
    ++stateChanges;
    return D3D_OK;
  }
  HRESULT GetRenderState(D3DRENDERSTATETYPE, DWORD*) override { return D3D_OK; }
  HRESULT SetSamplerState(DWORD, D3DSAMPLERSTATETYPE, DWORD) override { return D3D_OK; }
  HRESULT GetSamplerState(DWORD, D3DSAMPLERSTATETYPE, DWORD*) override { return D3D_OK; }
  HRESULT SetTransform(D3DTRANSFORMSTATETYPE, const D3DMATRIX*) override { return D3D_OK; }
  HRESULT GetTransform(D3DTRANSFORMSTATETYPE, D3DMATRIX*) override { return D3D_OK; }
  HRESULT SetViewport(const D3DVIEWPORT9*) override { return D3D_OK; }
  HRESULT GetViewport(D3DVIEWPORT9*) override { return D3D_OK; }
  HRESULT SetTexture(DWORD, IDirect3DBaseTexture9*) override { return D3D_OK; }
  HRESULT SetStreamSource(UINT, IDirect3DVertexBuffer9*, UINT, UINT) override { return D3D_OK; }
  HRESULT SetIndices(IDirect3DIndexBuffer9*) override { return D3D_OK; }
  HRESULT SetFVF(DWORD) override { return D3D_OK; }
  HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9*) override { return D3D_OK; }
  HRESULT SetVertexShader(IDirect3DVertexShader9*) override { return D3D_OK; }
  HRESULT SetPixelShader(IDirect3DPixelShader9*) override { return D3D_OK; }
  HRESULT GetTexture(DWORD, IDirect3DBaseTexture9**) override { return E_FAIL; }
  HRESULT GetStreamSource(UINT, IDirect3DVertexBuffer9**, UINT*, UINT*) override { return E_FAIL; }
  HRESULT GetFVF(DWORD*) override { return E_FAIL; }
  HRESULT GetVertexDeclaration(IDirect3DVertexDeclaration9**) override { return E_FAIL; }
  HRESULT GetVertexShader(IDirect3DVertexShader9**) override { return E_FAIL; }
  HRESULT GetPixelShader(IDirect3DPixelShader9**) override { return E_FAIL; }
  // For a point list one primitive is one particle, so the sum is the number of particles drawn. A
  // test reads it to prove that Render got as far as drawing.
  HRESULT DrawPrimitive(D3DPRIMITIVETYPE, UINT, UINT count) override {
    drawn += count;
    return D3D_OK;
  }
  HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE, UINT, const void*, UINT) override { return D3D_OK; }

  StillBuffer vertexBuffer;
  long drawn = 0;
  long stateChanges = 0;
};

// The renderer draws on a StillDevice while the test runs.
class NoAllocation : public RenderingTest {
 protected:
  // The base class goes first because it makes the renderer and the game used below. The device is
  // swapped before any system is kept, so that each Init takes its buffer from the still device.
  void SetUp() override {
    RenderingTest::SetUp();
    // Kept so that TearDown can put it back before the base class takes the renderer down.
    recordingDevice = renderer->device;
    renderer->device = &still;
    game->levelValue = 80;
  }
  // Order matters: the systems go first, then the game's lists are emptied of pointers to them,
  // and the recording device returns before the base class cleans up.
  void TearDown() override {
    for (PSystem* system : systems) {
      system->vertexBuffer = nullptr;  // the still device's buffer is not to be released
      delete system;
    }
    // These lists hold the same pointers that were just deleted through the fixture's own list, so
    // they are cleared and not deleted a second time.
    game->blackHoles.clear();
    game->warps.clear();
    game->planets.clear();
    for (Planet* planet : planets) delete planet;
    game->levelStars = nullptr;
    renderer->device = recordingDevice;
    RenderingTest::TearDown();
  }

  // Takes ownership of the system and returns it with its own type, so that a test can keep it in
  // a typed variable or a list of the game in the same expression.
  template <class System>
  System* Keep(System* system) {
    // The result is not checked: a system gets its vertex buffer even when its texture does not
    // load, and the buffer is all that drawing needs here.
    system->Init("Textures\\glow.png");
    systems.push_back(system);
    return system;
  }

  // Steps every kept system warm, then counts the allocations of more updates and draws.
  long CountSteadyAllocations(int warmFrames, int countedFrames) {
    // Growth of containers during emission falls in these frames, before the counter exists, and
    // so is not counted.
    for (int frame = 0; frame < warmFrames; ++frame) Frame();
    AllocationCounter counter;
    for (int frame = 0; frame < countedFrames; ++frame) Frame();
    return counter.Count();
  }

  // Systems are stepped in the order in which they were kept. In the stream test the stream comes
  // last, so it meets holes, warps and stars that have already been updated this frame.
  void Frame() {
    for (PSystem* system : systems) {
      system->Update(1.0f / 60);
      system->Render();
    }
  }

  StillDevice still;
  IDirect3DDevice9* recordingDevice = nullptr;
  // Owns the systems, in stepping order.
  std::vector<PSystem*> systems;
  std::vector<Planet*> planets;
};

TEST_F(NoAllocation, TheStreamOfAFullLevelOnceItHasEmittedItsCount) {
  if (!AllocationCountingAvailable())
    GTEST_SKIP() << "allocations are not counted under the address sanitizer";
  // The centres lie at x = -40, -10, 20 and 50. The fixture owns the planets and the game only
  // borrows them, which is why TearDown deletes them from its own list.
  for (int i = 0; i < 4; ++i) {
    planets.push_back(new Planet(8, -40.0f + 30 * i, -30, 100));
    game->planets.push_back(planets.back());
  }
  game->blackHoles = {Keep(new PBlackHole(0, 40, 100, 10, 0.5f, 25, true)),
                      Keep(new PBlackHole(60, -10, 100, 10, 0.5f, 25, false))};
  // The game's list holds only the entry, and the other end is reached through its exit pointer.
  // Both are kept, since each has to be stepped, drawn and deleted.
  Warp* entry = Keep(new Warp({-60, 20, 100}, 6));
  entry->exit = Keep(new Warp({40, 60, 100}, 6));
  game->warps = {entry};
  PStarSky* stars = Keep(new PStarSky(0, false));
  for (int i = 0; i < 10; ++i) stars->AddStar({-70.0f + 15 * i, 5.0f * (i % 3), 100}, 0xFFFF2828);
  game->levelStars = stars;
  PStream* stream = Keep(new PStream({-100, 0, 100}, 2000));
  // At ten particles a frame the 2000 are out after 200 frames. The other 200 warm frames last 3.3
  // s, longer than the longest lifetime of 3 s, so restarts have begun before counting starts.
  EXPECT_EQ(CountSteadyAllocations(400, 120), 0);
  // Guards against an empty success: the stream did emit everything, and restarted particles were
  // reused without adding to the count.
  EXPECT_EQ(stream->particles.size(), 2000u);
  EXPECT_GT(still.drawn, 0);
}

TEST_F(NoAllocation, EveryOtherSystemOnceItHasStoppedEmitting) {
  if (!AllocationCountingAvailable())
    GTEST_SKIP() << "allocations are not counted under the address sanitizer";
  Keep(new PStarSky(2000, true));
  Keep(new SuperNova({0, 0, 100}, 20));
  Keep(new PFireworks({0, 0, 100}, 500));
  Keep(new PRandEffects({0, 0, 100}, {0, 2000, 100}));  // vertical: its sparks live on
  // This gun has no camera and is given its one particle by hand.
  PGun* gun = Keep(new PGun(nullptr));
  gun->AddParticle(0xFFFF2828, 40);
  gun->particles.back().velocity = {0, 0, -200};  // flies away from the plane for good
  // Black holes and warps emit on every update; they keep reusing the places of the sparks
  // that die.
  Keep(new PBlackHole(0, 0, 100, 10, 1.0f, 25, false));
  Keep(new Warp({0, 0, 100}, 8));
  // The warm-up is 3.3 s of game time and the counted part another 2 s.
  EXPECT_EQ(CountSteadyAllocations(200, 120), 0);
}

}  // namespace
