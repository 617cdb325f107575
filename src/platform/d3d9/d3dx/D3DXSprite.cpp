// The sprite batch: textured, tinted screen-space quads, transformed on the CPU by the batch's 2-D
// transform and drawn as pre-transformed triangles from memory. Quads of one texture are drawn
// together; the batch flushes when the texture changes and at End. The batch holds a reference on
// the texture it has queued until it flushes, since a caller may release the texture (a button
// that clears the menu) between Draw and End. Begin saves every device state the batch changes and
// End puts it back.
#include <array>

#include "platform/d3d9/d3dx/D3DXCommon.h"

namespace {

struct SpriteVertex {
  float x, y, z, rhw;
  D3DCOLOR colour;
  float u, v;
};
static_assert(sizeof(SpriteVertex) == 28);
constexpr DWORD kSpriteFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

constexpr std::array<D3DRENDERSTATETYPE, 7> kSavedRenderStates = {
    D3DRS_ALPHABLENDENABLE, D3DRS_SRCBLEND, D3DRS_DESTBLEND,        D3DRS_ZENABLE,
    D3DRS_ZWRITEENABLE,     D3DRS_CULLMODE, D3DRS_POINTSPRITEENABLE};
constexpr std::array<D3DSAMPLERSTATETYPE, 5> kSavedSamplerStates = {
    D3DSAMP_ADDRESSU, D3DSAMP_ADDRESSV, D3DSAMP_MAGFILTER, D3DSAMP_MINFILTER, D3DSAMP_MIPFILTER};

// What Begin found on the device, to be put back by End.
struct SavedState {
  std::array<DWORD, kSavedRenderStates.size()> renderStates = {};
  std::array<DWORD, kSavedSamplerStates.size()> samplerStates = {};
  IDirect3DBaseTexture9* texture = nullptr;
  DWORD fvf = 0;
  IDirect3DVertexDeclaration9* declaration = nullptr;
  IDirect3DVertexShader9* vertexShader = nullptr;
  IDirect3DPixelShader9* pixelShader = nullptr;
  IDirect3DVertexBuffer9* stream = nullptr;
  UINT streamOffset = 0, streamStride = 0;
};

template <class T>
void Drop(T*& object) {
  if (object != nullptr) object->Release();
  object = nullptr;
}

class Sprite : public CountedObject<ID3DXSprite> {
 public:
  explicit Sprite(IDirect3DDevice9* device) : CountedObject("sprite"), device_(device) {
    device_->AddRef();
    D3DXMatrixIdentity(&transform_);
  }

  HRESULT Begin(DWORD flags) override {
    if (open_) return D3DERR_INVALIDCALL;
    open_ = true;
    Save();
    bool blend = flags & D3DXSPRITE_ALPHABLEND;
    device_->SetRenderState(D3DRS_ALPHABLENDENABLE, blend ? TRUE : FALSE);
    device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device_->SetRenderState(D3DRS_ZENABLE, FALSE);
    device_->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device_->SetRenderState(D3DRS_POINTSPRITEENABLE, FALSE);
    device_->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    device_->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    device_->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    device_->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    device_->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    device_->SetVertexShader(nullptr);
    device_->SetPixelShader(nullptr);
    device_->SetFVF(kSpriteFvf);
    return D3D_OK;
  }

  HRESULT Draw(IDirect3DTexture9* texture, const RECT* sourceRect, const D3DXVECTOR3* centre,
               const D3DXVECTOR3* position, D3DCOLOR colour) override {
    if (!open_ || texture == nullptr) return D3DERR_INVALIDCALL;
    D3DSURFACE_DESC desc = {};
    if (FAILED(texture->GetLevelDesc(0, &desc)) || desc.Width == 0 || desc.Height == 0)
      return D3DERR_INVALIDCALL;
    RECT source = sourceRect != nullptr
                      ? *sourceRect
                      : RECT{0, 0, static_cast<LONG>(desc.Width), static_cast<LONG>(desc.Height)};
    D3DXVECTOR3 c = centre != nullptr ? *centre : D3DXVECTOR3(0, 0, 0);
    D3DXVECTOR3 p = position != nullptr ? *position : D3DXVECTOR3(0, 0, 0);
    if (texture != batchTexture_) {
      Flush();
      batchTexture_ = texture;
      batchTexture_->AddRef();
    }

    float width = static_cast<float>(source.right - source.left);
    float height = static_cast<float>(source.bottom - source.top);
    float u0 = source.left / static_cast<float>(desc.Width);
    float v0 = source.top / static_cast<float>(desc.Height);
    float u1 = source.right / static_cast<float>(desc.Width);
    float v1 = source.bottom / static_cast<float>(desc.Height);
    SpriteVertex corners[4] = {
        Corner(0, 0, c, p, colour, u0, v0), Corner(width, 0, c, p, colour, u1, v0),
        Corner(0, height, c, p, colour, u0, v1), Corner(width, height, c, p, colour, u1, v1)};
    for (int i : {0, 1, 2, 2, 1, 3}) batch_.push_back(corners[i]);
    return D3D_OK;
  }

  HRESULT SetTransform(const D3DXMATRIX* transform) override {
    if (transform == nullptr) return D3DERR_INVALIDCALL;
    transform_ = *transform;
    return D3D_OK;
  }

  HRESULT End() override {
    if (!open_) return D3DERR_INVALIDCALL;
    Flush();
    Restore();
    open_ = false;
    return D3D_OK;
  }

 protected:
  ~Sprite() override {
    if (open_) Restore();
    device_->Release();
  }

 private:
  // A corner of the quad: texel space about the centre, moved to the position, through the
  // transform, then half a pixel up and left so that texel (i, j) lands on pixel (i, j).
  SpriteVertex Corner(float x, float y, const D3DXVECTOR3& centre, const D3DXVECTOR3& position,
                      D3DCOLOR colour, float u, float v) const {
    D3DXVECTOR3 local(x - centre.x + position.x, y - centre.y + position.y, position.z - centre.z);
    D3DXVECTOR3 screen;
    D3DXVec3TransformCoord(&screen, &local, &transform_);
    return {screen.x - 0.5f, screen.y - 0.5f, screen.z, 1.0f, colour, u, v};
  }

  // Draws the queued quads, then lets go of their texture.
  void Flush() {
    if (!batch_.empty()) {
      device_->SetTexture(0, batchTexture_);
      device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, static_cast<UINT>(batch_.size() / 3),
                               batch_.data(), sizeof(SpriteVertex));
      batch_.clear();
    }
    Drop(batchTexture_);
  }

  void Save() {
    for (size_t i = 0; i < kSavedRenderStates.size(); ++i)
      device_->GetRenderState(kSavedRenderStates[i], &saved_.renderStates[i]);
    for (size_t i = 0; i < kSavedSamplerStates.size(); ++i)
      device_->GetSamplerState(0, kSavedSamplerStates[i], &saved_.samplerStates[i]);
    device_->GetTexture(0, &saved_.texture);
    device_->GetFVF(&saved_.fvf);
    device_->GetVertexDeclaration(&saved_.declaration);
    device_->GetVertexShader(&saved_.vertexShader);
    device_->GetPixelShader(&saved_.pixelShader);
    device_->GetStreamSource(0, &saved_.stream, &saved_.streamOffset, &saved_.streamStride);
  }

  void Restore() {
    for (size_t i = 0; i < kSavedRenderStates.size(); ++i)
      device_->SetRenderState(kSavedRenderStates[i], saved_.renderStates[i]);
    for (size_t i = 0; i < kSavedSamplerStates.size(); ++i)
      device_->SetSamplerState(0, kSavedSamplerStates[i], saved_.samplerStates[i]);
    device_->SetTexture(0, saved_.texture);
    if (saved_.declaration != nullptr)
      device_->SetVertexDeclaration(saved_.declaration);
    else
      device_->SetFVF(saved_.fvf);
    device_->SetVertexShader(saved_.vertexShader);
    device_->SetPixelShader(saved_.pixelShader);
    device_->SetStreamSource(0, saved_.stream, saved_.streamOffset, saved_.streamStride);
    Drop(saved_.texture);
    Drop(saved_.declaration);
    Drop(saved_.vertexShader);
    Drop(saved_.pixelShader);
    Drop(saved_.stream);
    batch_.clear();
    Drop(batchTexture_);
  }

  IDirect3DDevice9* device_;
  D3DXMATRIX transform_;
  bool open_ = false;
  SavedState saved_;
  IDirect3DTexture9* batchTexture_ = nullptr;
  std::vector<SpriteVertex> batch_;
};

}  // namespace

HRESULT D3DXCreateSprite(IDirect3DDevice9* device, ID3DXSprite** sprite) {
  if (sprite == nullptr) return D3DERR_INVALIDCALL;
  *sprite = nullptr;
  if (device == nullptr) return D3DERR_INVALIDCALL;
  *sprite = new Sprite(device);
  return D3D_OK;
}
