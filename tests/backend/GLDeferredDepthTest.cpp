// Depth on the real OpenGL device while the device keeps the depth buffer's content to itself
// (clears and full-screen quads whose tests pass): a later draw that needs the real values still
// sees every depth that was cleared or written before it.
#include <memory>
#include <string>
#include <vector>

#include "GLTestDevice.h"
#include "platform/d3d9/ShaderCode.h"

namespace gltest {
namespace {

// What runs before the probe: a depth clear (of the viewport) or a quad of screen pixels.
struct Step {
  enum Kind { kClear, kQuad } kind;
  float depth;
  RECT area;  // the viewport of a clear; the quad's pixels (drawn from -0.5 to right - 0.5)
  BOOL write = TRUE;
  D3DCULL cull = D3DCULL_NONE;
  bool discard = false;      // a pixel shader that discards every pixel
  bool smallTarget = false;  // into a 100 x 75 target instead of the back buffer
};

constexpr RECT kWhole{0, 0, 800, 600};
constexpr RECT kLeftHalf{0, 0, 400, 600};

class DeferredDepthTest : public DeviceFixture {
 protected:
  void SetUp() override {
    DeviceFixture::SetUp();
    ASSERT_EQ(device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, back_.out()), D3D_OK);
    MakeTarget(100, 75, D3DFMT_A32B32G32R32F, &small_);
    discardCode_ =
        CompiledCode("main", "ps_2_0",
                     "in vec4 vColour;\nout vec4 outColour;\n"
                     "void main() { if (vColour.a >= 0.0) discard; outColour = vColour; }\n");
    ASSERT_EQ(device_->CreatePixelShader(reinterpret_cast<const DWORD*>(discardCode_.get()),
                                         discard_.out()),
              D3D_OK);
    Use(back_.get());
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    device_->SetRenderState(D3DRS_ZENABLE, TRUE);
    device_->SetRenderState(D3DRS_ZFUNC, 4);  // less or equal
  }
  void TearDown() override {
    device_->SetPixelShader(nullptr);
    back_.reset();
    discard_.reset();
    small_.surface.reset();
    small_.texture.reset();
    DeviceFixture::TearDown();
  }

  void Use(IDirect3DSurface9* target) { ASSERT_EQ(device_->SetRenderTarget(0, target), D3D_OK); }

  void Quad(const RECT& area, float z, D3DCOLOR colour) {
    DrawScreenRect(device_, area.left - 0.5f, area.top - 0.5f, area.right - 0.5f,
                   area.bottom - 0.5f, colour, z);
  }

  void Run(const Step& step) {
    Use(step.smallTarget ? small_.surface.get() : back_.get());
    if (step.kind == Step::kClear) {
      D3DVIEWPORT9 viewport{static_cast<DWORD>(step.area.left),
                            static_cast<DWORD>(step.area.top),
                            static_cast<DWORD>(step.area.right - step.area.left),
                            static_cast<DWORD>(step.area.bottom - step.area.top),
                            0.0f,
                            1.0f};
      device_->SetViewport(&viewport);
      ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, step.depth, 0), D3D_OK);
    } else {
      device_->SetRenderState(D3DRS_ZWRITEENABLE, step.write);
      device_->SetRenderState(D3DRS_CULLMODE, step.cull);
      device_->SetPixelShader(step.discard ? discard_.get() : nullptr);
      // Blue, so that it stands apart from the probe's red.
      Quad(step.area, step.depth, 0xFF0000FF);
      device_->SetPixelShader(nullptr);
      device_->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
      device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    }
    Use(back_.get());
  }

  Ref<IDirect3DSurface9> back_;
  Target small_;
  std::unique_ptr<ShaderCode> discardCode_;
  Ref<IDirect3DPixelShader9> discard_;
};

TEST_F(DeferredDepthTest, ALaterDrawSeesEveryDepthClearedOrWrittenBeforeIt) {
  struct Case {
    const char* what;
    std::vector<Step> steps;
    bool left, right;  // whether the probe at depth 0.5 shows at (100, 300) and (700, 300)
    bool corner;       // and at (50, 40), inside the small target's area
  } cases[] = {
      {"cleared to 1", {}, true, true, true},
      {"cleared to 0.25", {{Step::kClear, 0.25f, kWhole}}, false, false, false},
      {"a quad at 0 over the left half", {{Step::kQuad, 0.0f, kLeftHalf}}, false, true, false},
      {"the same quad with counter-clockwise faces culled",
       {{Step::kQuad, 0.0f, kLeftHalf, TRUE, D3DCULL_CCW}},
       false,
       true,
       false},
      {"a quad at 0 over everything", {{Step::kQuad, 0.0f, kWhole}}, false, false, false},
      {"the same quad without depth writes",
       {{Step::kQuad, 0.0f, kWhole, FALSE}},
       true,
       true,
       true},
      {"a quad over the left half that culling drops",
       {{Step::kQuad, 0.0f, kLeftHalf, TRUE, D3DCULL_CW}},
       true,
       true,
       true},
      {"a quad over the left half whose pixels are all discarded",
       {{Step::kQuad, 0.0f, kLeftHalf, TRUE, D3DCULL_NONE, true}},
       true,
       true,
       true},
      {"a quad at 0 over all of a small target",
       {{Step::kQuad, 0.0f, {0, 0, 100, 75}, TRUE, D3DCULL_NONE, false, true}},
       true,
       true,
       false},
      {"a clear of the left half to 0", {{Step::kClear, 0.0f, kLeftHalf}}, false, true, false},
      {"the left half at 0, then everything cleared to 1 again",
       {{Step::kQuad, 0.0f, kLeftHalf}, {Step::kClear, 1.0f, kWhole}},
       true,
       true,
       true},
      {"everything at 0, then the right half cleared to 1",
       {{Step::kQuad, 0.0f, kWhole}, {Step::kClear, 1.0f, {400, 0, 800, 600}}},
       false,
       true,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    D3DVIEWPORT9 whole{0, 0, 800, 600, 0.0f, 1.0f};
    device_->SetViewport(&whole);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    for (const Step& step : c.steps) Run(step);
    device_->SetViewport(&whole);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    // The probe writes no depth, so that it can be drawn twice.
    device_->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    Quad(kWhole, 0.5f, 0xFFFF0000);
    device_->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    Image image = ReadBackBuffer();
    auto shown = [&](UINT x, UINT y) { return image.At(x, y).r > 0.5f; };
    EXPECT_EQ(shown(100, 300), c.left);
    EXPECT_EQ(shown(700, 300), c.right);
    EXPECT_EQ(shown(50, 40), c.corner);
  }
}

// After the quads, a draw whose test fails everywhere stays hidden, and one that passes shows.
TEST_F(DeferredDepthTest, TransformedDrawingIsTestedAgainstTheQuadsDepth) {
  Quad(kWhole, 0.0f, 0xFF0000FF);
  Quad(kWhole, 0.0f, 0xFF00FF00);  // equal depth passes less-or-equal
  EXPECT_TRUE(Near(ReadBackBuffer().At(400, 300), {0, 1, 0, 1}));
  Quad(kWhole, 0.25f, 0xFFFF0000);
  EXPECT_TRUE(Near(ReadBackBuffer().At(400, 300), {0, 1, 0, 1}));
  device_->SetRenderState(D3DRS_ZFUNC, 8);  // always
  Quad(kWhole, 0.25f, 0xFFFF0000);
  EXPECT_TRUE(Near(ReadBackBuffer().At(400, 300), {1, 0, 0, 1}));
  device_->SetRenderState(D3DRS_ZFUNC, 4);
  Quad(kWhole, 0.2f, 0xFFFFFFFF);  // in front of 0.25 now
  EXPECT_TRUE(Near(ReadBackBuffer().At(400, 300), {1, 1, 1, 1}));
}

}  // namespace
}  // namespace gltest
