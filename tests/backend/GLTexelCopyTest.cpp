// The OpenGL device copies a texture's image straight onto the target when a fixed-function quad
// maps every pixel centre onto its own texel's centre (the pipeline's final copy). The copy must
// give what the draw gives, and a quad that is not such a copy must still be drawn.
#include <functional>

#include "GLTestDevice.h"

namespace gltest {
namespace {

constexpr UINT kSize = 8;

// XYZRHW | DIFFUSE | TEX1
struct ColourScreenVertex {
  float x, y, z, rhw;
  D3DCOLOR colour;
  float u, v;
};

class TexelCopyTest : public DeviceFixture {
 protected:
  void SetUp() override {
    DeviceFixture::SetUp();
    // Every column of the source its own colour, so that a shift or a blend shows.
    MakeTarget(kSize, kSize, D3DFMT_X8R8G8B8, &source_);
    for (UINT column = 0; column < kSize; ++column)
      DrawScreenRect(device_, column - 0.5f, -0.5f, column + 0.5f, kSize - 0.5f,
                     D3DCOLOR_XRGB(30 * column, 255 - 30 * column, (70 * column) % 256));
    sourceImage_ = Read(source_.surface.get());
    device_->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device_->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    device_->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    device_->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    device_->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
  }

  void TearDown() override {
    device_->SetTexture(0, nullptr);
    for (Target* t : {&source_, &target_}) {
      t->surface.reset();
      t->texture.reset();
    }
    DeviceFixture::TearDown();
  }

  // The final copy's quad over a size x size target: corners on the pixel edges, texture
  // coordinates shifted by the given share of a texel (half a texel puts centres on centres).
  void DrawCopyQuad(UINT size, float shift) {
    float s = static_cast<float>(size), d = shift / s;
    ScreenVertex quad[4] = {{0, 0, 0, 1, d, d},
                            {s, 0, 0, 1, 1 + d, d},
                            {0, s, 0, 1, d, 1 + d},
                            {s, s, 0, 1, 1 + d, 1 + d}};
    device_->SetFVF(kScreenTexFvf);
    device_->SetTexture(0, source_.texture.get());
    ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof quad[0]), D3D_OK);
  }

  Rgba Source(int x, int y) const {
    x = std::clamp(x, 0, static_cast<int>(kSize) - 1);
    y = std::clamp(y, 0, static_cast<int>(kSize) - 1);
    return sourceImage_.At(static_cast<UINT>(x), static_cast<UINT>(y));
  }

  Target source_, target_;
  Image sourceImage_;
};

TEST_F(TexelCopyTest, OnlyAQuadThatCopiesTexelsOneToOneIsCopied) {
  auto half = [](Rgba a, Rgba b) {
    return Rgba{(a.r + b.r) / 2, (a.g + b.g) / 2, (a.b + b.b) / 2, 1};
  };
  struct Case {
    const char* quad;
    UINT targetSize;
    std::function<void()> draw;
    std::function<Rgba(int, int)> expected;
    bool copied;
  };
  const Case cases[] = {
      {"the final copy's", kSize, [this] { DrawCopyQuad(kSize, 0.5f); },
       [this](int x, int y) { return Source(x, y); }, true},
      {"one with its texture coordinates half a texel off", kSize,
       [this] { DrawCopyQuad(kSize, 0.0f); },
       [&](int x, int y) {
         return half(half(Source(x - 1, y - 1), Source(x, y - 1)),
                     half(Source(x - 1, y), Source(x, y)));
       },
       false},
      {"one over a target twice the size", 2 * kSize,
       [this] {
         device_->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
         DrawCopyQuad(2 * kSize, 0.5f);
       },
       [this](int x, int y) { return Source(x / 2, y / 2); }, false},
      {"one with a vertex colour", kSize,
       [this] {
         float s = kSize, d = 0.5f / s;
         D3DCOLOR grey = D3DCOLOR_ARGB(255, 128, 128, 128);
         ColourScreenVertex quad[4] = {{0, 0, 0, 1, grey, d, d},
                                       {s, 0, 0, 1, grey, 1 + d, d},
                                       {0, s, 0, 1, grey, d, 1 + d},
                                       {s, s, 0, 1, grey, 1 + d, 1 + d}};
         device_->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
         device_->SetTexture(0, source_.texture.get());
         ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof quad[0]), D3D_OK);
       },
       [this](int x, int y) {
         Rgba p = Source(x, y);
         float grey = 128.0f / 255;
         return Rgba{p.r * grey, p.g * grey, p.b * grey, 1};
       },
       false},
      {"one blended onto the target", kSize,
       [this] {
         device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
         device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
         device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
         DrawCopyQuad(kSize, 0.5f);
         device_->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
       },
       [this](int x, int y) {
         Rgba p = Source(x, y);
         float base = 16.0f / 255;
         return Rgba{std::min(1.0f, p.r + base), std::min(1.0f, p.g + base),
                     std::min(1.0f, p.b + base), 1};
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.quad);
    MakeTarget(c.targetSize, c.targetSize, D3DFMT_X8R8G8B8, &target_);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(16, 16, 16), 1.0f, 0);
    device_->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    int before = CountDrawShortcuts(device_).copies;
    c.draw();
    EXPECT_EQ(CountDrawShortcuts(device_).copies - before, c.copied ? 1 : 0);
    Image image = Read(target_.surface.get());
    int wrong = 0;
    for (UINT y = 0; y < image.height; ++y)
      for (UINT x = 0; x < image.width; ++x)
        if (!Near(image.At(x, y), c.expected(static_cast<int>(x), static_cast<int>(y)), 2.0f / 255))
          ++wrong;
    EXPECT_EQ(wrong, 0);
  }
}

}  // namespace
}  // namespace gltest
