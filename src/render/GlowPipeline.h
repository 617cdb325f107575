// The HDR glow and bloom pipeline: the world is drawn into a float target (the data target), its
// luminance is measured, its bright parts are blurred into a bloom, and a final pass tone-maps
// both into the scene texture and copies that onto the back buffer.
//
// One set of resources, held in the globals below. Direct3DObj creates them when the device is
// made (CreateGlowResources, CreateLuminanceResources, CreateBloomResources, in that order) and
// releases them before every reset (ReleaseGlowResources, ReleaseLuminanceResources,
// ReleaseBloomResources, ReleaseSceneTargets); every release frees only what is held and clears
// the slot, so it may run on a partly created set. Every create first releases the set it makes,
// so that nothing it replaces outlives the release list.
//
// A shader file that is missing or does not compile is reported once on standard error; the
// frame then leaves that stage out and still shows the world.
#pragma once

#include "platform/d3d9/d3dx9.h"

// The vertex of every full-screen quad: pre-transformed position and one texture coordinate
// set, D3DFVF_XYZRHW | D3DFVF_TEX1.
struct QuadVertex {
  float x, y, z, rhw;
  float u, v;
};
static_assert(sizeof(QuadVertex) == 24);
constexpr DWORD kQuadFvf = D3DFVF_XYZRHW | D3DFVF_TEX1;

// The texture stages that the final pass binds: the data, the luminance and the bloom.
constexpr DWORD kFinalPassStages = 3;

// Scene targets and the glow shaders.
extern IDirect3DSurface9* gSavedRenderTarget;
extern IDirect3DSurface9* gHdrBackBuffer;
extern D3DSURFACE_DESC gBackBufferDesc;
extern IDirect3DTexture9* gDataTexture;
extern IDirect3DTexture9* gSceneTexture;
extern IDirect3DTexture9* gGlowTexture;
extern IDirect3DVertexDeclaration9* gParticleDeclaration;
extern IDirect3DVertexShader9* gGlowVertexShader;
extern ID3DXConstantTable* gGlowVertexConstants;
extern IDirect3DPixelShader9* gGlowPixelShader;
extern ID3DXConstantTable* gGlowPixelConstants;
extern IDirect3DSurface9* gPreviousRenderTarget;
extern float gHdrScalar;

// Luminance chain: index 0 is 1 x 1, index 5 is 243 x 243.
constexpr int kLuminanceLevels = 6;
extern IDirect3DTexture9* gLuminanceTextures[kLuminanceLevels];
extern IDirect3DPixelShader9* gGreyScaleShader;
extern ID3DXConstantTable* gGreyScaleConstants;
extern IDirect3DPixelShader9* gLuminanceDownShader;
extern ID3DXConstantTable* gLuminanceDownConstants;

// Bloom.
extern IDirect3DTexture9* gBrightTexture;
extern IDirect3DTexture9* gDataFullTexture;
extern IDirect3DTexture9* gBrightSmallTexture;
extern IDirect3DTexture9* gDataSmallTexture;
extern IDirect3DTexture9* gHBlurTexture;
extern IDirect3DTexture9* gVBlurTexture;
extern IDirect3DPixelShader9* gBrightPassShader;
extern ID3DXConstantTable* gBrightPassConstants;
extern IDirect3DPixelShader9* gDataDownSampleShader;
extern ID3DXConstantTable* gDataDownSampleConstants;
extern IDirect3DPixelShader9* gDownSampleShader;
extern ID3DXConstantTable* gDownSampleConstants;
extern IDirect3DPixelShader9* gHorizontalBlurShader;
extern ID3DXConstantTable* gHorizontalBlurConstants;
extern IDirect3DPixelShader9* gVerticalBlurShader;
extern ID3DXConstantTable* gVerticalBlurConstants;

extern float gBrightPassThreshold;  // 0.8
extern float gGaussianScalar;       // 0.6
extern float gExposure;             // 0.5

// The nine blur taps, i = 0..8.
constexpr int kBlurTaps = 9;
// A Gaussian of variance 0.64 at x = (i - 4) * 0.25, scaled by gGaussianScalar (they add up to
// about 2.02, not 1).
void BlurWeights(float weights[kBlurTaps]);

// Glow scene pass.
void CreateGlowResources();
void ReleaseGlowResources();
void ReleaseSceneTargets();
// The whole pipeline for one frame; the back buffer is render target 0 again at its end.
void RenderHdrScene();
// The pipeline drawn once over an empty world, with one star through the glow shaders, after its
// resources are made. A software rasteriser makes the code for a pass and its states at their
// first draw (about 20 ms, or most of a second without its shader cache); drawn here, that cost
// falls at start-up and not on the first frame of the first screen that shows the world. Nothing
// is presented.
void PrepareGlowPipeline();
void RenderGlowData();
void DrawGlowingObjects();
void DrawPlainObjects();
// One quad over the whole current render target, shifted by half a pixel.
void DrawFullScreenQuad(IDirect3DDevice9* device);

// Luminance, bloom and final pass.
void CreateLuminanceResources();
void ReleaseLuminanceResources();
void MeasureLuminance();
void CreateBloomResources();
void ReleaseBloomResources();
void RenderBloom(IDirect3DDevice9* device);
void RenderFinalPass(IDirect3DDevice9* device);
void DrawFinalQuad();
