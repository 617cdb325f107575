// The second stage of the HDR pipeline: the luminance chain (243 down to 1 texel), the bloom
// (bright pass, down-sampling to one eighth, nine-tap blurs) and the final combine and copy onto
// the back buffer.
#include <cmath>

#include "render/GlowPipeline.h"
#include "render/PipelineSupport.h"
#include "render/RenderDevice.h"

// Turns the rendered data and glow textures into the finished frame by drawing full-screen quads
// from one texture into the next. MeasureLuminance reduces gDataTexture to the single texel of
// gLuminanceTextures[0], and RenderBloom carries its bright parts, joined by gGlowTexture, through
// to gVBlurTexture. RenderFinalPass reads both results together with gDataTexture, so it has to
// come after the other two in a frame. The textures, shaders and constant tables are shared
// globals, made by the Create functions and emptied by the Release functions around a device
// reset. A missing piece makes a pass stop early or fall back to a plain copy.
IDirect3DTexture9* gLuminanceTextures[kLuminanceLevels] = {};
IDirect3DPixelShader9* gGreyScaleShader = nullptr;
ID3DXConstantTable* gGreyScaleConstants = nullptr;
IDirect3DPixelShader9* gLuminanceDownShader = nullptr;
ID3DXConstantTable* gLuminanceDownConstants = nullptr;

IDirect3DTexture9* gBrightTexture = nullptr;
IDirect3DTexture9* gDataFullTexture = nullptr;
IDirect3DTexture9* gBrightSmallTexture = nullptr;
IDirect3DTexture9* gDataSmallTexture = nullptr;
IDirect3DTexture9* gHBlurTexture = nullptr;
IDirect3DTexture9* gVBlurTexture = nullptr;
IDirect3DPixelShader9* gBrightPassShader = nullptr;
ID3DXConstantTable* gBrightPassConstants = nullptr;
IDirect3DPixelShader9* gDataDownSampleShader = nullptr;
ID3DXConstantTable* gDataDownSampleConstants = nullptr;
IDirect3DPixelShader9* gDownSampleShader = nullptr;
ID3DXConstantTable* gDownSampleConstants = nullptr;
IDirect3DPixelShader9* gHorizontalBlurShader = nullptr;
ID3DXConstantTable* gHorizontalBlurConstants = nullptr;
IDirect3DPixelShader9* gVerticalBlurShader = nullptr;
ID3DXConstantTable* gVerticalBlurConstants = nullptr;

// These three are sent to the shaders anew on each run, so a changed value takes effect on the
// next frame without recreating anything. gGaussianScalar acts twice: it scales the blur weights
// and also goes to the final shader.
float gBrightPassThreshold = 0.8f;
float gGaussianScalar = 0.6f;
float gExposure = 0.5f;

namespace {

constexpr const char* kLuminanceFile = "Luminance.psh";
constexpr const char* kDownSampleFile = "DownSample.psh";
constexpr const char* kFinalPassFile = "FinalPass.psh";
// Floating-point channels let the targets hold values above 1, which an 8-bit format would cut off
// before exposure is applied.
constexpr D3DFORMAT kFloat4 = D3DFMT_A32B32G32R32F;
constexpr D3DFORMAT kFloat2 = D3DFMT_G32R32F;
// The one-eighth targets: W and H shifted right by three bits.
constexpr UINT kBloomShift = 3;
constexpr int kDownSampleGrid = 4;
// Both the shrink factor between luminance levels and the width of the sampling grid. The two must
// agree: with a factor of 3 and 3 by 3 samples, each source texel is read once.
constexpr int kLuminanceGrid = 3;

// Setters that fail, rather than crash, on a table that a failed compile left out.
HRESULT SetVectors(ID3DXConstantTable* table, IDirect3DDevice9* device, D3DXHANDLE name,
                   const D3DXVECTOR4* vectors, UINT count) {
  // MeasureLuminance tests this result and skips the draw on failure.
  if (table == nullptr) return E_FAIL;
  return table->SetVectorArray(device, name, vectors, count);
}

HRESULT SetFloats(ID3DXConstantTable* table, IDirect3DDevice9* device, D3DXHANDLE name,
                  const float* values, UINT count) {
  if (table == nullptr) return E_FAIL;
  return table->SetFloatArray(device, name, values, count);
}

HRESULT SetFloat(ID3DXConstantTable* table, IDirect3DDevice9* device, D3DXHANDLE name,
                 float value) {
  if (table == nullptr) return E_FAIL;
  return table->SetFloat(device, name, value);
}

// Half a texel diagonally around the sample point, for a texture of width x height.
void HalfTexelOffsets(UINT width, UINT height, D3DXVECTOR4 offsets[4]) {
  // For an 800 by 600 texture the offsets are 0.000625 across and 0.000833 down. Width and height
  // must not be zero.
  float x = 0.5f / static_cast<float>(width);
  float y = 0.5f / static_cast<float>(height);
  offsets[0] = {-x, y, 0, 0};
  offsets[1] = {x, y, 0, 0};
  offsets[2] = {-x, -y, 0, 0};
  offsets[3] = {x, -y, 0, 0};
}

// Vector grid * a + b = ((a - centre) / width, (b - centre) / height), x the outer index.
template <int kGrid>
void GridOffsets(UINT width, UINT height, D3DXVECTOR4 offsets[kGrid * kGrid]) {
  // The middle of the grid in steps: 1 for a grid of 3, giving steps -1, 0, 1, and 1.5 for a grid
  // of 4, giving -1.5, -0.5, 0.5, 1.5. The samples thus lie evenly around the point being drawn.
  constexpr float kCentre = (kGrid - 1) * 0.5f;
  for (int a = 0; a < kGrid; ++a)
    for (int b = 0; b < kGrid; ++b)
      offsets[kGrid * a + b] = {(a - kCentre) / static_cast<float>(width),
                                (b - kCentre) / static_cast<float>(height), 0, 0};
}

// The nine blur offsets (i - 4) / size, in texels of a target of that size.
void BlurOffsets(UINT size, float offsets[kBlurTaps]) {
  for (int i = 0; i < kBlurTaps; ++i)
    offsets[i] = static_cast<float>(i - 4) / static_cast<float>(size);
}

// The bloom runs only on a complete set: a stop in CreateBloomResources leaves targets out.
bool BloomComplete() {
  // gDataTexture and gGlowTexture are not made by CreateBloomResources, but RenderBloom reads them
  // as its sources, so they are checked here too.
  return gBrightPassShader != nullptr && gBrightTexture != nullptr && gDataFullTexture != nullptr &&
         gBrightSmallTexture != nullptr && gDataSmallTexture != nullptr &&
         gHBlurTexture != nullptr && gVBlurTexture != nullptr && gDataTexture != nullptr &&
         gGlowTexture != nullptr;
}

// The opaque copy of a texture onto the whole back buffer. The quad spans 0..W and 0..H exactly,
// without the half-pixel shift of the other quads; its texture coordinates are shifted by half a
// texel instead, so that each pixel centre reads its own texel's centre and the filtered copy is
// exact rather than an average of four neighbours.
void CopyOntoBackBuffer(IDirect3DDevice9* device, IDirect3DTexture9* source) {
  // The target changes before the source is bound, because gSceneTexture is still the render
  // target when RenderFinalPass calls this. Shader, vertex format and filtering are not set here;
  // they stay as the caller left them.
  device->SetRenderTarget(0, gSavedRenderTarget);
  device->SetTexture(0, source);
  D3DSURFACE_DESC desc = {};
  gSavedRenderTarget->GetDesc(&desc);
  float width = static_cast<float>(desc.Width), height = static_cast<float>(desc.Height);
  QuadVertex quad[4];
  FillQuad(quad, 0, 0, width, height);
  for (QuadVertex& vertex : quad) {
    // At a width of 800, pixel 0 reads u = 0.5 / 800, the centre of texel 0.
    vertex.u += 0.5f / width;
    vertex.v += 0.5f / height;
  }
  // The shift carries the coordinates at the far edges just past 1; clamping holds them on the
  // last texel instead of wrapping to the opposite side.
  SetClampAddressing(device, 0);
  device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(QuadVertex));
}

// Without a final shader the data target goes straight onto the back buffer, so the frame
// still shows the world (unmapped, without bloom).
void CopyDataOntoBackBuffer(IDirect3DDevice9* device) {
  // With both shaders off, the fixed-function pipeline draws the quad, so the vertex format has to
  // be given explicitly.
  device->SetPixelShader(nullptr);
  device->SetVertexShader(nullptr);
  device->SetFVF(kQuadFvf);
  SetLinearFiltering(device, 0);
  CopyOntoBackBuffer(device, gDataTexture);
}

}  // namespace

// Samples a Gaussian of variance 0.64 at steps of 0.25 from -1 to 1. With the scalar at 0.6 the
// centre weight is about 0.299 and the outermost about 0.137. The nine add up to about 2.02 rather
// than 1, so they are not normalised, and raising gGaussianScalar raises them all in proportion.
void BlurWeights(float weights[kBlurTaps]) {
  constexpr float kHalfInverseVariance = 0.78125f;  // 1 / (2 * 0.64)
  constexpr float kTwoPiVariance = 4.0212388f;      // 2 * pi * 0.64
  for (int i = 0; i < kBlurTaps; ++i) {
    float x = static_cast<float>(i - 4) * 0.25f;
    weights[i] =
        gGaussianScalar * std::exp(-kHalfInverseVariance * x * x) / std::sqrt(kTwoPiVariance);
  }
}

// Builds the chain from the smallest level up: index 0 is 1 texel wide, index 1 is 3, index 2 is
// 9, and so on. The old set is released first, so a repeated call does not leak.
void CreateLuminanceResources() {
  ReleaseLuminanceResources();
  IDirect3DDevice9* device = RenderDevice();
  UINT size = 1;
  for (IDirect3DTexture9*& texture : gLuminanceTextures) {
    texture = CreateTarget(device, size, size, kFloat2);
    size *= kLuminanceGrid;
  }
  // On failure the second shader stays null; the targets already made are kept until the next
  // release.
  if (!MakePixelShader(device, kLuminanceFile, "GreyScaleDownSample", &gGreyScaleShader,
                       &gGreyScaleConstants))
    return;
  MakePixelShader(device, kLuminanceFile, "DownSample", &gLuminanceDownShader,
                  &gLuminanceDownConstants);
}

void ReleaseLuminanceResources() {
  for (IDirect3DTexture9*& texture : gLuminanceTextures) ReleaseSlot(texture);
  ReleaseSlot(gGreyScaleConstants);
  ReleaseSlot(gLuminanceDownConstants);
  ReleaseSlot(gGreyScaleShader);
  ReleaseSlot(gLuminanceDownShader);
}

// Works from the highest index down to 0. A missing target or a failed constant upload ends the
// chain at once, and the levels below then keep their earlier contents.
void MeasureLuminance() {
  IDirect3DDevice9* device = RenderDevice();

  IDirect3DSurface9* target = BindTarget(device, gLuminanceTextures[kLuminanceLevels - 1]);
  if (target == nullptr) return;
  device->SetTexture(0, gDataTexture);
  SetLinearFiltering(device, 0);
  device->SetPixelShader(gGreyScaleShader);
  UINT width = 0, height = 0;
  TextureSize(gDataTexture, &width, &height);
  D3DXVECTOR4 lumOffsets[4];
  // The first step reads the data texture, so the offsets are measured in its texels, not in those
  // of the target.
  HalfTexelOffsets(width, height, lumOffsets);
  bool set = SUCCEEDED(SetVectors(gGreyScaleConstants, device, "tcLumOffsets", lumOffsets, 4));
  if (set) DrawFullScreenQuad(device);
  // BindTarget hands back a surface reference that must be given up whether or not the quad was
  // drawn.
  target->Release();
  if (!set) return;

  // Each pass reads the level just written and fills the next smaller one. From 27 to 9 texels,
  // for example, the offsets are -1/27, 0 and 1/27, so one target texel covers a 3 by 3 block of
  // the source.
  for (int level = kLuminanceLevels - 1; level > 0; --level) {
    IDirect3DTexture9* source = gLuminanceTextures[level];
    target = BindTarget(device, gLuminanceTextures[level - 1]);
    if (target == nullptr) return;
    device->SetTexture(0, source);
    SetLinearFiltering(device, 0);
    device->SetPixelShader(gLuminanceDownShader);
    TextureSize(source, &width, &height);
    D3DXVECTOR4 offsets[kLuminanceGrid * kLuminanceGrid];
    GridOffsets<kLuminanceGrid>(width, height, offsets);
    set = SUCCEEDED(SetVectors(gLuminanceDownConstants, device, "tcDSOffsets", offsets,
                               kLuminanceGrid * kLuminanceGrid));
    if (set) DrawFullScreenQuad(device);
    target->Release();
    if (!set) return;
  }
}

// Sizes follow the current back buffer, so this has to run again after a reset that changes them.
// At 800 by 600 the small targets are 100 by 75.
void CreateBloomResources() {
  ReleaseBloomResources();
  IDirect3DDevice9* device = RenderDevice();
  IDirect3DSurface9* backBuffer = nullptr;
  D3DSURFACE_DESC desc = {};
  if (SUCCEEDED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer)) &&
      backBuffer != nullptr)
    backBuffer->GetDesc(&desc);
  UINT width = desc.Width, height = desc.Height;
  UINT smallWidth = width >> kBloomShift, smallHeight = height >> kBloomShift;

  gBrightTexture = CreateTarget(device, width, height, kFloat4);
  gDataFullTexture = CreateTarget(device, width, height, kFloat4);
  // The second shader is compiled only if the first succeeds. If either fails, the small targets
  // stay null and BloomComplete keeps RenderBloom from running.
  bool compiled = MakePixelShader(device, kDownSampleFile, "BrightPass", &gBrightPassShader,
                                  &gBrightPassConstants) &&
                  MakePixelShader(device, kDownSampleFile, "DataDownSample", &gDataDownSampleShader,
                                  &gDataDownSampleConstants);
  if (compiled) {
    gBrightSmallTexture = CreateTarget(device, smallWidth, smallHeight, kFloat4);
    gDataSmallTexture = CreateTarget(device, smallWidth, smallHeight, kFloat4);
    MakePixelShader(device, kDownSampleFile, "DownSample", &gDownSampleShader,
                    &gDownSampleConstants);
    gHBlurTexture = CreateTarget(device, smallWidth, smallHeight, kFloat4);
    MakePixelShader(device, kDownSampleFile, "HorizontalBlur", &gHorizontalBlurShader,
                    &gHorizontalBlurConstants);
    gVBlurTexture = CreateTarget(device, smallWidth, smallHeight, kFloat4);
    MakePixelShader(device, kDownSampleFile, "VerticalBlur", &gVerticalBlurShader,
                    &gVerticalBlurConstants);
  }
  // GetBackBuffer added a reference; while it is held, a device reset fails.
  ReleaseSlot(backBuffer);
}

// Render targets live in the default pool, so they must all be gone before the device can be
// reset.
void ReleaseBloomResources() {
  ReleaseSlot(gBrightTexture);
  ReleaseSlot(gDataFullTexture);
  ReleaseSlot(gBrightSmallTexture);
  ReleaseSlot(gDataSmallTexture);
  ReleaseSlot(gHBlurTexture);
  ReleaseSlot(gVBlurTexture);
  ReleaseSlot(gBrightPassConstants);
  ReleaseSlot(gDataDownSampleConstants);
  ReleaseSlot(gDownSampleConstants);
  ReleaseSlot(gHorizontalBlurConstants);
  ReleaseSlot(gVerticalBlurConstants);
  ReleaseSlot(gBrightPassShader);
  ReleaseSlot(gDataDownSampleShader);
  ReleaseSlot(gDownSampleShader);
  ReleaseSlot(gHorizontalBlurShader);
  ReleaseSlot(gVerticalBlurShader);
}

// Two chains run side by side. The bright one goes from gDataTexture through gBrightTexture to
// gBrightSmallTexture; the data one goes from gGlowTexture through gDataFullTexture to
// gDataSmallTexture. They meet in the horizontal blur, whose result the vertical blur turns into
// gVBlurTexture.
void RenderBloom(IDirect3DDevice9* device) {
  if (!BloomComplete()) return;

  // Bright pass, data target into the full-size bright target.
  IDirect3DSurface9* target = BindTarget(device, gBrightTexture);
  device->SetTexture(0, gDataTexture);
  if (FAILED(device->SetPixelShader(gBrightPassShader))) {
    ReleaseSlot(target);
    return;
  }
  SetFloat(gBrightPassConstants, device, "fBrightPassThreshold", gBrightPassThreshold);
  UINT width = 0, height = 0;
  TextureSize(gDataTexture, &width, &height);
  D3DXVECTOR4 halfTexel[4];
  HalfTexelOffsets(width, height, halfTexel);
  SetVectors(gBrightPassConstants, device, "tcDownSampleOffsets", halfTexel, 4);
  // The data shader gets its offsets here for its first, full-size draw; they are replaced below
  // before its second.
  SetVectors(gDataDownSampleConstants, device, "tcDownSampleOffsets", halfTexel, 4);
  DrawFullScreenQuad(device);
  ReleaseSlot(target);

  // Data chain, first step.
  device->SetTexture(0, gGlowTexture);
  device->SetPixelShader(gDataDownSampleShader);
  target = BindTarget(device, gDataFullTexture);
  DrawFullScreenQuad(device);
  ReleaseSlot(target);

  // The bright result down to one eighth; the offsets are in texels of the small target.
  target = BindTarget(device, gBrightSmallTexture);
  device->SetTexture(0, gBrightTexture);
  device->SetPixelShader(gDownSampleShader);
  UINT smallWidth = 0, smallHeight = 0;
  // Reads the size of the target bound just above, so it must follow BindTarget. The blurs below
  // reuse the size.
  RenderTargetSize(device, &smallWidth, &smallHeight);
  D3DXVECTOR4 grid[kDownSampleGrid * kDownSampleGrid];
  GridOffsets<kDownSampleGrid>(smallWidth, smallHeight, grid);
  SetVectors(gDownSampleConstants, device, "tcDownSampleOffsets", grid,
             kDownSampleGrid * kDownSampleGrid);
  // Must come after the first data draw, because the same shader and table serve both steps and
  // this overwrites the half-texel offsets.
  SetVectors(gDataDownSampleConstants, device, "tcDownSampleOffsets", grid,
             kDownSampleGrid * kDownSampleGrid);
  DrawFullScreenQuad(device);
  ReleaseSlot(target);

  // Data chain, second step.
  device->SetPixelShader(gDataDownSampleShader);
  target = BindTarget(device, gDataSmallTexture);
  // gDataFullTexture can be read only now that the target has moved on to gDataSmallTexture; a
  // texture must not be source and target at once.
  device->SetTexture(0, gDataFullTexture);
  DrawFullScreenQuad(device);
  ReleaseSlot(target);

  float weights[kBlurTaps];
  // One set of weights serves both directions; only the offsets differ.
  BlurWeights(weights);
  float offsets[kBlurTaps];

  target = BindTarget(device, gHBlurTexture);
  device->SetTexture(0, gBrightSmallTexture);
  device->SetTexture(1, gDataSmallTexture);
  device->SetPixelShader(gHorizontalBlurShader);
  SetFloats(gHorizontalBlurConstants, device, "HBloomWeights", weights, kBlurTaps);
  // For a target 100 wide the taps run from -0.04 to 0.04.
  BlurOffsets(smallWidth, offsets);
  SetFloats(gHorizontalBlurConstants, device, "HBloomOffsets", offsets, kBlurTaps);
  DrawFullScreenQuad(device);
  ReleaseSlot(target);

  target = BindTarget(device, gVBlurTexture);
  device->SetTexture(0, gHBlurTexture);
  device->SetPixelShader(gVerticalBlurShader);
  SetFloats(gVerticalBlurConstants, device, "VBloomWeights", weights, kBlurTaps);
  // The vertical step uses the height: at 75 the taps reach about 0.053 either way, the same four
  // texels as across.
  BlurOffsets(smallHeight, offsets);
  SetFloats(gVerticalBlurConstants, device, "VBloomOffsets", offsets, kBlurTaps);
  DrawFullScreenQuad(device);
  ReleaseSlot(target);
}

void DrawFinalQuad() {
  DrawShiftedQuad(RenderDevice(), true, kFinalPassStages);
}

// Combines data, luminance and bloom into gSceneTexture, then copies that onto the saved back
// buffer. If the shader does not compile or an input is missing, the data texture is copied
// instead.
void RenderFinalPass(IDirect3DDevice9* device) {
  if (gSavedRenderTarget == nullptr) return;
  // Compiled every frame, so an edited file shows on the next frame; released at the end.
  IDirect3DPixelShader9* shader = nullptr;
  ID3DXConstantTable* constants = nullptr;
  bool compiled = MakePixelShader(device, kFinalPassFile, "main", &shader, &constants);
  if (!compiled || shader == nullptr || gSceneTexture == nullptr || gDataTexture == nullptr ||
      gLuminanceTextures[0] == nullptr || gVBlurTexture == nullptr) {
    // A failed check can still leave a shader or table from this frame's compile, so both slots
    // are released on this path too.
    ReleaseSlot(shader);
    ReleaseSlot(constants);
    CopyDataOntoBackBuffer(device);
    return;
  }

  IDirect3DSurface9* sceneSurface = BindTarget(device, gSceneTexture);
  device->SetTexture(0, gDataTexture);
  device->SetTexture(1, gLuminanceTextures[0]);
  device->SetTexture(2, gVBlurTexture);
  device->SetPixelShader(shader);
  UINT bloomWidth = 0, bloomHeight = 0;
  TextureSize(gVBlurTexture, &bloomWidth, &bloomHeight);
  // One bloom texel as a step in texture coordinates: 0.01 across and about 0.0133 down for 100 by
  // 75.
  SetFloat(constants, device, "g_rcp_bloom_tex_w", 1.0f / static_cast<float>(bloomWidth));
  SetFloat(constants, device, "g_rcp_bloom_tex_h", 1.0f / static_cast<float>(bloomHeight));
  SetFloat(constants, device, "fExposure", gExposure);
  SetFloat(constants, device, "fGaussianScalar", gGaussianScalar);
  DrawFinalQuad();

  // The copy below needs no shader, and the inputs are unbound because later passes draw into
  // these same textures.
  device->SetPixelShader(nullptr);
  device->SetTexture(2, nullptr);
  device->SetTexture(1, nullptr);
  device->SetTexture(0, nullptr);

  CopyOntoBackBuffer(device, gSceneTexture);

  ReleaseSlot(shader);
  ReleaseSlot(constants);
  ReleaseSlot(sceneSurface);
}
