// The first stage of the HDR pipeline: the scene targets and glow shaders, the glow pass that
// draws every glowing particle system into the float data target, the plain pass that draws the
// gun, the line sets and the supernovas into it with the fixed-function pipeline, and the
// sequence of the whole pipeline for one frame, drawn once more at start-up to prepare it.
#include "game/ParticleScene.h"
#include "game/particles/PStarSky.h"
#include "render/Direct3DObj.h"
#include "render/GlowPipeline.h"
#include "render/LineList.h"
#include "render/PipelineSupport.h"
#include "render/RenderDevice.h"

IDirect3DSurface9* gSavedRenderTarget = nullptr;
IDirect3DSurface9* gHdrBackBuffer = nullptr;
D3DSURFACE_DESC gBackBufferDesc = {};
IDirect3DTexture9* gDataTexture = nullptr;
IDirect3DTexture9* gSceneTexture = nullptr;
IDirect3DTexture9* gGlowTexture = nullptr;
IDirect3DVertexDeclaration9* gParticleDeclaration = nullptr;
IDirect3DVertexShader9* gGlowVertexShader = nullptr;
ID3DXConstantTable* gGlowVertexConstants = nullptr;
IDirect3DPixelShader9* gGlowPixelShader = nullptr;
ID3DXConstantTable* gGlowPixelConstants = nullptr;
IDirect3DSurface9* gPreviousRenderTarget = nullptr;
float gHdrScalar = 3.0f;

namespace {

constexpr const char* kGlowVertexFile = "GlowMap.vsh";
constexpr const char* kGlowPixelFile = "GlowMap.psh";
// Every particle image has the format and filtering of this one.
constexpr const char* kPreparationStarTexture = "Textures\\star.png";

// ParticleVertex as the glow vertex shader reads it: the second value is texture coordinate
// set 1, not set 0.
constexpr D3DVERTEXELEMENT9 kParticleElements[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
    {0, 16, D3DDECLTYPE_FLOAT1, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_PSIZE, 0},
    {0, 20, D3DDECLTYPE_FLOAT1, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 1},
    D3DDECL_END(),
};

void SetIdentityWorld(IDirect3DDevice9* device) {
  D3DXMATRIX identity;
  D3DXMatrixIdentity(&identity);
  device->SetTransform(D3DTS_WORLD, &identity);
}

// The groups of a pass in its order, each system under the world transform its group asks for.
void DrawGroups(IDirect3DDevice9* device, DrawPass pass) {
  ForEachDrawnGroup(pass, [device](const ParticleGroup& group) {
    if (group.world == IdentityWorld::BeforeGroup) SetIdentityWorld(device);
    group.forEachSystem([device, &group](PSystem* system) {
      if (group.world == IdentityWorld::BeforeEach) SetIdentityWorld(device);
      system->Render();
    });
  });
}

}  // namespace

void CreateGlowResources() {
  ReleaseGlowResources();
  ReleaseSceneTargets();
  IDirect3DDevice9* device = RenderDevice();
  device->GetRenderTarget(0, &gSavedRenderTarget);
  device->CreateVertexDeclaration(kParticleElements, &gParticleDeclaration);
  device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &gHdrBackBuffer);
  gBackBufferDesc = {};
  if (gHdrBackBuffer != nullptr) gHdrBackBuffer->GetDesc(&gBackBufferDesc);
  UINT width = gBackBufferDesc.Width, height = gBackBufferDesc.Height;
  gSceneTexture = CreateTarget(device, width, height, gBackBufferDesc.Format);
  gDataTexture = CreateTarget(device, width, height, D3DFMT_A32B32G32R32F);
  // Nothing draws into the glow texture: it stays transparent black, as created.
  gGlowTexture = CreateTarget(device, width, height, gBackBufferDesc.Format);
  MakePixelShader(device, kGlowPixelFile, "main", &gGlowPixelShader, &gGlowPixelConstants);
  MakeVertexShader(device, kGlowVertexFile, "main", &gGlowVertexShader, &gGlowVertexConstants);
  // The width, not the height: the point sizes of the glow shader are tuned to it.
  if (gGlowVertexConstants != nullptr)
    gGlowVertexConstants->SetFloat(device, "viewportHeight", static_cast<float>(width));
}

void ReleaseGlowResources() {
  ReleaseSlot(gGlowPixelConstants);
  ReleaseSlot(gGlowVertexConstants);
  ReleaseSlot(gGlowPixelShader);
  ReleaseSlot(gGlowVertexShader);
  ReleaseSlot(gParticleDeclaration);
  ReleaseSlot(gHdrBackBuffer);
  ReleaseSlot(gDataTexture);
}

void ReleaseSceneTargets() {
  IDirect3DDevice9* device = RenderDevice();
  // Unbound so that no binding keeps a target alive through a reset.
  if (device != nullptr)
    for (DWORD stage = 0; stage < kFinalPassStages; ++stage) device->SetTexture(stage, nullptr);
  ReleaseSlot(gSavedRenderTarget);
  ReleaseSlot(gSceneTexture);
  ReleaseSlot(gGlowTexture);
  ReleaseSlot(gPreviousRenderTarget);
}

namespace {

// The glow shaders with their constants, and the data target bound and cleared, keeping the target
// it replaces in gPreviousRenderTarget; false, before the data target is bound, when the constants
// cannot be set.
bool BeginGlowData(IDirect3DDevice9* device, IDirect3DSurface9** dataSurface) {
  device->SetVertexShader(gGlowVertexShader);
  device->SetVertexDeclaration(gParticleDeclaration);

  D3DXMATRIX projection, view, world, worldView, worldViewProjection;
  device->GetTransform(D3DTS_PROJECTION, &projection);
  device->GetTransform(D3DTS_VIEW, &view);
  device->GetTransform(D3DTS_WORLD, &world);
  D3DXMatrixMultiply(&worldView, &world, &view);
  D3DXMatrixMultiply(&worldViewProjection, &worldView, &projection);

  // Without the glow shaders the particles are drawn through the fixed-function pipeline.
  if (gGlowVertexConstants != nullptr) {
    if (FAILED(gGlowVertexConstants->SetMatrix(device, "matWorldViewProj", &worldViewProjection)))
      return false;
    if (FAILED(gGlowVertexConstants->SetValue(device, "eyePos", &gDirect3DObj->camera->position,
                                              sizeof(D3DXVECTOR3))))
      return false;
  }
  if (gGlowPixelConstants != nullptr)
    gGlowPixelConstants->SetFloat(device, "HDRScalar", gHdrScalar);

  device->SetPixelShader(gGlowPixelShader);
  device->SetTexture(0, nullptr);

  device->GetRenderTarget(0, &gPreviousRenderTarget);
  *dataSurface = BindTarget(device, gDataTexture);
  device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
  return true;
}

// The render target from before the glow pass bound again.
void EndGlowData(IDirect3DDevice9* device, IDirect3DSurface9* dataSurface) {
  device->SetRenderTarget(0, gPreviousRenderTarget);
  ReleaseSlot(dataSurface);
  ReleaseSlot(gPreviousRenderTarget);
}

// One star drawn through the glow shaders, as the glow pass draws every particle system: the
// pass over an empty world draws no particle. The data target is cleared again by the first frame.
void DrawPreparationStar(IDirect3DDevice9* device) {
  IDirect3DSurface9* dataSurface = nullptr;
  if (!BeginGlowData(device, &dataSurface)) return;
  PStarSky star(0, false);
  if (star.Init(kPreparationStarTexture)) {
    star.AddStar(D3DXVECTOR3(0, 0, 0), D3DCOLOR_ARGB(255, 255, 255, 255));
    star.PreRender();
    star.Render();
    star.PostRender();
  }
  device->SetPixelShader(nullptr);
  device->SetVertexShader(nullptr);
  EndGlowData(device, dataSurface);
}

}  // namespace

void RenderGlowData() {
  IDirect3DDevice9* device = RenderDevice();
  if (gDataTexture == nullptr) return;
  IDirect3DSurface9* dataSurface = nullptr;
  if (!BeginGlowData(device, &dataSurface)) return;

  DrawGlowingObjects();
  device->SetPixelShader(nullptr);
  device->SetVertexShader(nullptr);
  DrawPlainObjects();

  EndGlowData(device, dataSurface);
}

void DrawGlowingObjects() {
  DrawGroups(RenderDevice(), DrawPass::Glow);
}

void DrawPlainObjects() {
  IDirect3DDevice9* device = RenderDevice();
  SetIdentityWorld(device);
  DrawGroups(device, DrawPass::Plain);
  ForEachDrawnLineSet([device](LineList* lines) {
    SetIdentityWorld(device);
    lines->Draw();
  });
  DrawGroups(device, DrawPass::AfterLines);
}

void DrawFullScreenQuad(IDirect3DDevice9* device) {
  DrawShiftedQuad(device, false, 1);
}

void RenderHdrScene() {
  IDirect3DDevice9* device = RenderDevice();
  RenderGlowData();
  MeasureLuminance();
  RenderBloom(device);
  RenderFinalPass(device);
}

void PrepareGlowPipeline() {
  IDirect3DDevice9* device = RenderDevice();
  device->BeginScene();
  RenderHdrScene();
  if (gDataTexture != nullptr) DrawPreparationStar(device);
  device->EndScene();
}
