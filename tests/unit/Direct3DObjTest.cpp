// The renderer's device side: creation, the device check around a loss, the release and restore
// lists, and the window-mode switch, on the recording device and the scripted window.
#include <cmath>
#include <map>
#include <set>

#include "RenderTestSupport.h"
#include "platform/win32/Win32Backend.h"
#include "platform/win32/scripted/ScriptedWindow.h"
#include "render/GlowPipeline.h"
#include "render/ImageSurface.h"

namespace {

using Renderer = RendererFixture;

void ExpectMatrixEq(const D3DMATRIX& actual, const D3DMATRIX& expected) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      EXPECT_FLOAT_EQ(actual.m[r][c], expected.m[r][c]) << "row " << r << " column " << c;
}

D3DXMATRIX ExpectedProjection() {
  D3DXMATRIX projection;
  D3DXMatrixPerspectiveFovLH(&projection, 0.7853982f, 1.3333334f, 1, 1000);
  return projection;
}

D3DXMATRIX ViewOf(Camera camera) {
  D3DXMATRIX view;
  camera.GetViewMatrix(&view);
  return view;
}

void ExpectFixedState(RecordingDeviceControl* control) {
  EXPECT_EQ(control->RenderState(D3DRS_ZENABLE), 1u);
  EXPECT_EQ(control->RenderState(D3DRS_NORMALIZENORMALS), 1u);
  for (D3DSAMPLERSTATETYPE filter : {D3DSAMP_MINFILTER, D3DSAMP_MAGFILTER, D3DSAMP_MIPFILTER})
    EXPECT_EQ(control->SamplerState(0, filter), DWORD{D3DTEXF_LINEAR});
}

// The resources made after the last Reset in the log, in order.
std::vector<RecordedResource> MadeSinceLastReset(RecordingDeviceControl* control) {
  std::vector<RecordedResource> made;
  for (const RecordedCall& call : control->Log()) {
    if (call.kind == RecordedKind::Reset) made.clear();
    if (call.kind == RecordedKind::Create) made.push_back(call.created);
  }
  return made;
}

TEST_F(Renderer, StartsFullScreenWithItsParametersStateFontSpriteAndSplash) {
  const D3DPRESENT_PARAMETERS& p = renderer->presentParams;
  EXPECT_EQ(p.BackBufferWidth, 800u);
  EXPECT_EQ(p.BackBufferHeight, 600u);
  EXPECT_EQ(p.BackBufferFormat, D3DFMT_X8R8G8B8);  // the recording adapter's display mode
  EXPECT_EQ(p.BackBufferCount, 0u);
  EXPECT_EQ(p.SwapEffect, D3DSWAPEFFECT_DISCARD);
  EXPECT_EQ(p.hDeviceWindow, window);
  EXPECT_EQ(p.Windowed, FALSE);
  EXPECT_EQ(p.EnableAutoDepthStencil, TRUE);
  EXPECT_EQ(p.AutoDepthStencilFormat, D3DFMT_D24S8);
  EXPECT_EQ(p.PresentationInterval, D3DPRESENT_INTERVAL_DEFAULT);
  EXPECT_FALSE(renderer->resourcesReleased);
  EXPECT_EQ(gDirect3DObj, renderer);

  ExpectFixedState(control);
  ExpectMatrixEq(control->Transform(D3DTS_PROJECTION), ExpectedProjection());
  ExpectMatrixEq(control->Transform(D3DTS_VIEW), ViewOf(*renderer->camera));
  EXPECT_FLOAT_EQ(renderer->camera->position.y, 50);  // the start pose outside level play

  EXPECT_NE(renderer->font, nullptr);
  EXPECT_NE(renderer->sprite, nullptr);
  EXPECT_EQ(gBackBuffer, control->RenderTarget(0));
  ASSERT_NE(renderer->splashTexture, nullptr);
  D3DSURFACE_DESC splash;
  renderer->splashTexture->GetLevelDesc(0, &splash);
  EXPECT_EQ(splash.Width, 64u);
  EXPECT_EQ(splash.Pool, D3DPOOL_MANAGED);
  // In the default pool only the HDR pipeline's targets (and the back-buffer reference).
  for (const RecordedResource& r : control->Resources()) {
    if (r.pool == D3DPOOL_DEFAULT) {
      EXPECT_TRUE(r.usage & D3DUSAGE_RENDERTARGET);
    }
  }
}

// At start-up every pass of the glow pipeline has been drawn once, so that the first screen to
// show the world does not wait for the rasteriser to make their code; nothing was presented and
// the back buffer is the render target again.
TEST_F(Renderer, StartUpDrawsEveryPassOfTheGlowPipelineOnceWithoutPresenting) {
  std::map<IDirect3DPixelShader9*, int> drawsWith;
  std::set<IDirect3DSurface9*> drawnInto;
  for (const RecordedCall& call : control->Log()) {
    ASSERT_NE(call.kind, RecordedKind::Present);
    if (call.kind != RecordedKind::DrawUP && call.kind != RecordedKind::Draw) continue;
    ++drawsWith[call.state.pixelShader];
    drawnInto.insert(call.state.renderTarget);
  }
  struct Pass {
    const char* name;
    IDirect3DPixelShader9* shader;
  };
  for (Pass pass :
       {Pass{"glow, a particle", gGlowPixelShader}, Pass{"grey scale", gGreyScaleShader},
        Pass{"luminance", gLuminanceDownShader}, Pass{"bright pass", gBrightPassShader},
        Pass{"data chain", gDataDownSampleShader}, Pass{"down-sample", gDownSampleShader},
        Pass{"blur", gHorizontalBlurShader}, Pass{"blur", gVerticalBlurShader}}) {
    SCOPED_TRACE(pass.name);
    ASSERT_NE(pass.shader, nullptr);
    EXPECT_GE(drawsWith[pass.shader], 1);
  }
  // The final pass compiles its shader each frame: its draw is the one into the scene texture.
  IDirect3DSurface9* scene = nullptr;
  ASSERT_EQ(gSceneTexture->GetSurfaceLevel(0, &scene), D3D_OK);
  EXPECT_EQ(drawnInto.count(scene), 1u);
  scene->Release();
  EXPECT_EQ(gBackBuffer, control->RenderTarget(0));
}

TEST_F(Renderer, NoGraphicsSystemOrNoDeviceEndsTheProgramWithAMessage) {
  EXPECT_EXIT(
      {
        FailNextDirect3DCreate();
        Direct3DObj second(window);
      },
      ::testing::ExitedWithCode(1), "cannot start the graphics system");
  EXPECT_EXIT(
      {
        FailNextCreateDevice();
        Direct3DObj second(window);
      },
      ::testing::ExitedWithCode(1), "cannot make the graphics device");
}

TEST_F(Renderer, ALossSkipsFramesAndReleasesOnceWhenTheDeviceCanBeReset) {
  IDirect3DSurface9* oldBackBuffer = gBackBuffer;
  control->ForceDeviceLoss(2);
  double before = ScriptedTime();

  EXPECT_FALSE(renderer->CheckDevice());  // lost: nothing released yet
  EXPECT_FALSE(renderer->CheckDevice());
  EXPECT_FALSE(renderer->resourcesReleased);
  EXPECT_EQ(control->ResetCalls(), 0);
  EXPECT_GE(ScriptedTime() - before, 200.0);  // 100 ms asleep per skipped frame

  EXPECT_FALSE(renderer->CheckDevice());  // resettable: release, reset, restore; still skipped
  EXPECT_EQ(control->SuccessfulResets(), 1);
  EXPECT_FALSE(renderer->resourcesReleased);
  EXPECT_NE(gBackBuffer, oldBackBuffer);
  EXPECT_EQ(gBackBuffer, control->RenderTarget(0));

  EXPECT_TRUE(renderer->CheckDevice());
  EXPECT_EQ(control->ResetCalls(), 1);
}

TEST_F(Renderer, AFailedResetIsRetriedEveryFrameWithoutASecondRelease) {
  IDirect3DVertexBuffer9* blocker = MakeResetBlocker();
  control->ForceDeviceLoss(0);
  EXPECT_FALSE(renderer->CheckDevice());
  EXPECT_TRUE(renderer->resourcesReleased);
  EXPECT_EQ(renderer->font, nullptr);
  EXPECT_EQ(gBackBuffer, nullptr);

  // A second release would release what stands in the screen slot now (which the restore leaves
  // alone, as no controls or credits screen is shown; the slots it fills it empties first).
  IDirect3DSurface9* marker = nullptr;
  renderer->device->CreateOffscreenPlainSurface(4, 4, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &marker,
                                                nullptr);
  marker->AddRef();
  gScreenSurface = marker;
  EXPECT_FALSE(renderer->CheckDevice());
  EXPECT_FALSE(renderer->CheckDevice());
  EXPECT_EQ(control->ResetCalls(), 3);
  EXPECT_EQ(control->SuccessfulResets(), 0);
  EXPECT_TRUE(renderer->resourcesReleased);

  blocker->Release();
  EXPECT_FALSE(renderer->CheckDevice());
  EXPECT_EQ(control->SuccessfulResets(), 1);
  EXPECT_FALSE(renderer->resourcesReleased);
  EXPECT_NE(renderer->font, nullptr);
  ASSERT_EQ(gScreenSurface, marker);
  gScreenSurface = nullptr;
  EXPECT_EQ(marker->Release(), 1u);  // never released by the renderer
  EXPECT_EQ(marker->Release(), 0u);
  EXPECT_TRUE(renderer->CheckDevice());
}

struct RestoreCase {
  int state;
  bool screenShown;
};

TEST_F(Renderer, RestoreRemakesItsResourcesInOrderAndReappliesStateAndTransforms) {
  size_t hdrTargets = 0;
  for (const RecordedResource& r : control->Resources())
    hdrTargets += (r.usage & D3DUSAGE_RENDERTARGET) ? 1 : 0;
  for (RestoreCase c : {RestoreCase{6, true}, RestoreCase{1, false}, RestoreCase{2, false}}) {
    SCOPED_TRACE(c.state);
    gGameState = c.state;
    if (c.screenShown) {
      gScreenImageFile = "Models\\controlscreen.png";
      gScreenSurface = LoadImageSurface(renderer->device, gScreenImageFile.c_str());
    }
    renderer->camera->position = D3DXVECTOR3(10, 60, 5);
    renderer->camera->look = D3DXVECTOR3(0, 1, 1);
    control->ForceDeviceLoss(0);
    renderer->CheckDevice();
    ASSERT_FALSE(renderer->resourcesReleased);

    // First the HDR targets, then the font's glyphs, then the image surfaces in their order.
    std::vector<RecordedResource> made = MadeSinceLastReset(control);
    size_t targets = 0;
    while (targets < made.size() && (made[targets].usage & D3DUSAGE_RENDERTARGET)) ++targets;
    EXPECT_EQ(targets, hdrTargets);
    ASSERT_EQ(made.size(), targets + (c.screenShown ? 4u : 3u));
    EXPECT_EQ(made[targets].pool, D3DPOOL_MANAGED);  // the font's glyphs
    EXPECT_EQ(made[targets].type, D3DRTYPE_TEXTURE);
    EXPECT_EQ(made[targets + 1].width, 40u);  // menu background, made in every case
    EXPECT_EQ(made[targets + 2].width, 20u);  // pause image
    if (c.screenShown) {
      EXPECT_EQ(made[targets + 3].width, 16u);  // the screen on show
    }
    for (size_t i = targets + 1; i < made.size(); ++i) {
      EXPECT_EQ(made[i].pool, D3DPOOL_DEFAULT);
      EXPECT_EQ(made[i].format, D3DFMT_A8R8G8B8);
      EXPECT_EQ(made[i].type, D3DRTYPE_SURFACE);
    }
    EXPECT_NE(gMenuBackground, nullptr);
    EXPECT_NE(gPauseSurface, nullptr);
    EXPECT_EQ(gScreenSurface != nullptr, c.screenShown);
    EXPECT_NE(renderer->sprite, nullptr);
    EXPECT_EQ(gBackBuffer, control->RenderTarget(0));

    ExpectFixedState(control);
    ExpectMatrixEq(control->Transform(D3DTS_VIEW), ViewOf(*renderer->camera));
    EXPECT_FLOAT_EQ(control->Transform(D3DTS_VIEW)._41, -10);
    ExpectMatrixEq(control->Transform(D3DTS_PROJECTION), ExpectedProjection());
    gScreenImageFile.clear();
  }
}

TEST_F(Renderer, ReleaseLeavesNoDefaultPoolResourceOfItsOwn) {
  gScreenSurface = LoadImageSurface(renderer->device, "Models\\controlscreen.png");
  gMenuBackground = LoadImageSurface(renderer->device, "Models\\logo.png");
  gPauseSurface = LoadImageSurface(renderer->device, "Models\\Pause.png");
  renderer->ReleaseDeviceResources();
  EXPECT_TRUE(renderer->resourcesReleased);
  EXPECT_EQ(control->LiveResources(D3DPOOL_DEFAULT), 0);
  EXPECT_EQ(gScreenSurface, nullptr);
  EXPECT_EQ(renderer->sprite, nullptr);
  EXPECT_EQ(renderer->device->Reset(&renderer->presentParams), D3D_OK);
  renderer->RestoreDeviceResources();
}

// Systems reach the renderer through the global: once it is destroyed they must find none,
// rather than a dangling pointer.
TEST_F(Renderer, DestroyedLeavesNoGlobalBehind) {
  ASSERT_EQ(gDirect3DObj, renderer);
  DestroyGameParts(nullptr, nullptr, renderer);
  renderer = nullptr;
  EXPECT_EQ(gDirect3DObj, nullptr);
}

// The client area of a window: its outer rectangle less the frame of its style.
RECT ClientOf(HWND window) {
  RECT frame = FrameForStyle(window->style);
  return {window->outer.left + frame.left, window->outer.top + frame.top,
          window->outer.right - frame.right, window->outer.bottom - frame.bottom};
}

TEST_F(Renderer, ToggleSwitchesTheModeOnceWithTheWindowAtItsPlace) {
  SetRecordingDisplayMode({1280, 1024, 60, D3DFMT_A8R8G8B8});
  gFullscreenRequest = true;
  renderer->ToggleFullscreen(window);
  EXPECT_FALSE(gFullscreenRequest);
  EXPECT_EQ(renderer->presentParams.Windowed, TRUE);
  EXPECT_EQ(renderer->presentParams.BackBufferFormat, D3DFMT_A8R8G8B8);
  EXPECT_EQ(control->PresentParams().Windowed, TRUE);
  EXPECT_EQ(window->style & WS_OVERLAPPEDWINDOW, WS_OVERLAPPEDWINDOW);
  RECT client = ClientOf(window);
  EXPECT_EQ(window->outer.left, 500);
  EXPECT_EQ(window->outer.top, 100);
  EXPECT_EQ(client.right - client.left, 800);
  EXPECT_EQ(client.bottom - client.top, 600);
  EXPECT_EQ(control->SuccessfulResets(), 1);
  EXPECT_FALSE(renderer->resourcesReleased);

  renderer->ToggleFullscreen(window);
  EXPECT_EQ(renderer->presentParams.Windowed, FALSE);
  EXPECT_EQ(window->style & WS_POPUP, WS_POPUP);
  EXPECT_EQ(window->style & WS_CAPTION, 0u);
  EXPECT_EQ(window->outer.left, 500);
  EXPECT_EQ(window->outer.top, 100);
  EXPECT_EQ(window->outer.right, 1300);
  EXPECT_EQ(window->outer.bottom, 700);
  EXPECT_EQ(control->SuccessfulResets(), 2);
  SetRecordingDisplayMode({1024, 768, 60, D3DFMT_X8R8G8B8});
}

TEST_F(Renderer, AToggleWhoseResetFailsKeepsTheNewModeForTheRetry) {
  IDirect3DVertexBuffer9* blocker = MakeResetBlocker();
  gFullscreenRequest = true;
  renderer->ToggleFullscreen(window);
  EXPECT_FALSE(gFullscreenRequest);
  EXPECT_TRUE(renderer->resourcesReleased);
  EXPECT_EQ(renderer->presentParams.Windowed, TRUE);
  EXPECT_EQ(window->style & WS_OVERLAPPEDWINDOW, WS_OVERLAPPEDWINDOW);

  blocker->Release();
  EXPECT_FALSE(renderer->CheckDevice());  // the retry: no release, a reset with the new mode
  EXPECT_EQ(control->SuccessfulResets(), 1);
  EXPECT_EQ(control->PresentParams().Windowed, TRUE);
  EXPECT_FALSE(renderer->resourcesReleased);
  EXPECT_NE(renderer->font, nullptr);
}

}  // namespace
