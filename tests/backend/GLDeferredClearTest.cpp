// A colour clear of a whole target waits on the OpenGL device until the target is used: whatever
// reads or draws into the target next must still find the clear colour, and a later clear or copy
// of the whole target must win over it.
#include <functional>

#include "GLTestDevice.h"

namespace gltest {
namespace {

constexpr UINT kSize = 8;
constexpr D3DCOLOR kRed = D3DCOLOR_XRGB(255, 0, 0);
constexpr D3DCOLOR kBlue = D3DCOLOR_XRGB(0, 0, 255);
constexpr D3DCOLOR kGreen = D3DCOLOR_XRGB(0, 255, 0);
constexpr Rgba kRedPixel{1, 0, 0, 1}, kBluePixel{0, 0, 1, 1}, kGreenPixel{0, 1, 0, 1};

class DeferredClearTest : public DeviceFixture {
 protected:
  // Two new targets: other_ cleared green, then target_ cleared red (the target in force).
  void MakeTargets() {
    MakeTarget(kSize, kSize, D3DFMT_X8R8G8B8, &other_);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, kGreen, 1.0f, 0);
    MakeTarget(kSize, kSize, D3DFMT_X8R8G8B8, &target_);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, kRed, 1.0f, 0);
  }

  void TearDown() override {
    device_->SetTexture(0, nullptr);
    for (Target* t : {&target_, &other_}) {
      t->surface.reset();
      t->texture.reset();
    }
    DeviceFixture::TearDown();
  }

  // target_ drawn through a quad onto other_, which is then the image read. Blending that keeps
  // only the source makes the device draw the quad rather than copy the image.
  void SampleIntoOther() {
    device_->SetRenderTarget(0, other_.surface.get());
    device_->SetTexture(0, target_.texture.get());
    device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
    DrawTargetQuad(kSize, kSize);
    device_->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device_->SetTexture(0, nullptr);
  }

  Target target_, other_;
};

TEST_F(DeferredClearTest, TheClearColourIsWhatTheNextUseOfTheTargetFinds) {
  struct Case {
    const char* after;
    std::function<void()> use;
    const Target* read;
    Rgba centre, corner;  // pixel (4, 4) and pixel (0, 0) of the image read
  };
  const Case cases[] = {
      {"nothing", [] {}, &target_, kRedPixel, kRedPixel},
      {"a small quad drawn into it",
       [this] { DrawScreenRect(device_, 3.5f, 3.5f, 5.5f, 5.5f, kBlue); }, &target_, kBluePixel,
       kRedPixel},
      {"a second clear", [this] { device_->Clear(0, nullptr, D3DCLEAR_TARGET, kBlue, 1.0f, 0); },
       &target_, kBluePixel, kBluePixel},
      {"a clear of a rectangle",
       [this] {
         const LONG rect[4] = {3, 3, 6, 6};  // x1, y1, x2, y2
         device_->Clear(1, rect, D3DCLEAR_TARGET, kBlue, 1.0f, 0);
       },
       &target_, kBluePixel, kRedPixel},
      {"a read through a texture stage", [this] { SampleIntoOther(); }, &other_, kRedPixel,
       kRedPixel},
      {"a copy of its image through a quad",
       [this] {
         device_->SetRenderTarget(0, other_.surface.get());
         device_->SetTexture(0, target_.texture.get());
         DrawTargetQuad(kSize, kSize);
         device_->SetTexture(0, nullptr);
       },
       &other_, kRedPixel, kRedPixel},
      {"a copy of it onto another target",
       [this] {
         device_->StretchRect(target_.surface.get(), nullptr, other_.surface.get(), nullptr,
                              D3DTEXF_NONE);
       },
       &other_, kRedPixel, kRedPixel},
      {"a copy of another target over all of it",
       [this] {
         device_->StretchRect(other_.surface.get(), nullptr, target_.surface.get(), nullptr,
                              D3DTEXF_NONE);
       },
       &target_, kGreenPixel, kGreenPixel},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.after);
    MakeTargets();
    c.use();
    Image image = Read(c.read->surface.get());
    EXPECT_TRUE(Near(image.At(4, 4), c.centre));
    EXPECT_TRUE(Near(image.At(0, 0), c.corner));
  }
}

}  // namespace
}  // namespace gltest
