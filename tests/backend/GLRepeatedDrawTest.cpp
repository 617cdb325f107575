// The OpenGL device leaves out a draw that repeats the last draw into a target with nothing
// written into the target or its inputs since: the target must still hold what the draw makes,
// and every change of an input must bring the draw back.
#include <functional>
#include <memory>
#include <string>

#include "GLTestDevice.h"
#include "platform/d3d9/ShaderCode.h"

namespace gltest {
namespace {

constexpr UINT kSize = 4;
constexpr D3DCOLOR kSourceColour = D3DCOLOR_ARGB(255, 64, 128, 192);
constexpr D3DCOLOR kOtherColour = D3DCOLOR_ARGB(255, 255, 0, 0);

Rgba FloatColour(D3DCOLOR c, float scale = 1.0f) {
  return {scale * ((c >> 16) & 0xFF) / 255.0f, scale * ((c >> 8) & 0xFF) / 255.0f,
          scale * (c & 0xFF) / 255.0f, scale * ((c >> 24) & 0xFF) / 255.0f};
}

// Copies the source target into the target through a pixel shader that multiplies by "tint".
class RepeatedDrawTest : public DeviceFixture {
 protected:
  void SetUp() override {
    DeviceFixture::SetUp();
    MakeTarget(kSize, kSize, D3DFMT_A32B32G32R32F, &source_);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, kSourceColour, 1.0f, 0);
    MakeTarget(kSize, kSize, D3DFMT_A32B32G32R32F, &target_);
    code_ = CompiledCode("main", "ps_2_0",
                         "in vec2 vTex0;\nuniform sampler2D s0;\nuniform vec4 tint;\n"
                         "out vec4 outColour;\n"
                         "void main() { outColour = texture(s0, vTex0) * tint; }\n");
    SetTint(1.0f);
    ASSERT_EQ(
        device_->CreatePixelShader(reinterpret_cast<const DWORD*>(code_.get()), shader_.out()),
        D3D_OK);
  }

  void TearDown() override {
    device_->SetPixelShader(nullptr);
    device_->SetTexture(0, nullptr);
    shader_.reset();
    for (Target* t : {&source_, &target_}) {
      t->surface.reset();
      t->texture.reset();
    }
    other_.reset();
    DeviceFixture::TearDown();
  }

  void SetTint(float value) {
    SetConstant(*code_->constants, "tint", {value, value, value, value});
  }

  void Copy() {
    device_->SetRenderTarget(0, target_.surface.get());
    device_->SetTexture(0, source_.texture.get());
    device_->SetPixelShader(shader_.get());
    DrawTargetQuad(kSize, kSize);
  }

  Target source_, target_;
  std::unique_ptr<ShaderCode> code_;
  Ref<IDirect3DPixelShader9> shader_;
  Ref<IDirect3DTexture9> other_;
};

TEST_F(RepeatedDrawTest, ARepeatIsLeftOutOnlyWhileNothingItDependsOnHasChanged) {
  struct Case {
    const char* between;
    std::function<void()> change;
    Rgba expected;
    bool leftOut;
  };
  const Case cases[] = {
      {"nothing", [] {}, FloatColour(kSourceColour), true},
      {"the source drawn into",
       [this] {
         device_->SetRenderTarget(0, source_.surface.get());
         device_->Clear(0, nullptr, D3DCLEAR_TARGET, kOtherColour, 1.0f, 0);
       },
       FloatColour(kOtherColour), false},
      {"the target cleared",
       [this] {
         device_->SetRenderTarget(0, target_.surface.get());
         device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
       },
       FloatColour(kSourceColour), false},
      {"another draw into the target",
       [this] {
         device_->SetPixelShader(nullptr);
         DrawScreenRect(device_, -0.5f, -0.5f, kSize - 0.5f, kSize - 0.5f, kOtherColour);
       },
       FloatColour(kSourceColour), false},
      {"a changed constant", [this] { SetTint(0.5f); }, FloatColour(kSourceColour, 0.5f), false},
      {"a changed sampler state",
       [this] { device_->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR); },
       FloatColour(kSourceColour), false},
      {"blending switched on",
       [this] {
         device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
         device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
         device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
       },
       FloatColour(kSourceColour, 2.0f), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.between);
    device_->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device_->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    device_->SetRenderTarget(0, source_.surface.get());
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, kSourceColour, 1.0f, 0);
    SetTint(1.0f);
    Copy();
    int before = CountDrawShortcuts(device_).leftOut;
    c.change();
    Copy();
    EXPECT_EQ(CountDrawShortcuts(device_).leftOut - before, c.leftOut ? 1 : 0);
    EXPECT_TRUE(Near(Read(target_.surface.get()).At(1, 2), c.expected, 0.01f));
  }
  device_->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
}

// A draw whose depth test the device cannot settle without GL is drawn again: it may reject
// other pixels than the first time.
TEST_F(RepeatedDrawTest, ADrawTestedAgainstDepthIsDrawnAgain) {
  device_->SetRenderTarget(0, target_.surface.get());
  device_->SetRenderState(D3DRS_ZENABLE, TRUE);
  device_->SetRenderState(D3DRS_ZFUNC, 5);  // greater: the quad's depth 0 fails against 0.5
  device_->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 0.5f, 0);
  int before = CountDrawShortcuts(device_).leftOut;
  for (int i = 0; i < 2; ++i) Copy();
  EXPECT_EQ(CountDrawShortcuts(device_).leftOut, before);
  device_->SetRenderState(D3DRS_ZENABLE, FALSE);
}

}  // namespace
}  // namespace gltest
