// The OpenGL device, continued: the state storage: render, sampler and texture-stage states,
// transforms, viewport, bindings of streams, shaders and textures, as Direct3D keeps them.
#include <cstring>

#include "platform/d3d9/gl/GLDevice.h"

namespace gl9 {
namespace {

// These states reach the shaders as uniforms, so SetRenderState counts their changes apart from
// the others. D3DRS_POINTSPRITEENABLE stays out because PrepareDraw reads it at draw time to
// choose the pixel stage.
bool IsPointState(D3DRENDERSTATETYPE state) {
  return state == D3DRS_POINTSIZE || state == D3DRS_POINTSIZE_MIN || state == D3DRS_POINTSIZE_MAX ||
         state == D3DRS_POINTSCALEENABLE || state == D3DRS_POINTSCALE_A ||
         state == D3DRS_POINTSCALE_B || state == D3DRS_POINTSCALE_C;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// State

HRESULT GLDevice::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
  if (state >= renderStates_.size()) return D3DERR_INVALIDCALL;
  // Setting a value already held must not raise the dirty flag or the point version, or repeated
  // calls would cause needless GL work at the next draw.
  if (renderStates_[state] == value) return D3D_OK;
  renderStates_[state] = value;
  renderStatesDirty_ = true;
  // A counter, not a flag: each linked program remembers the version it last uploaded, so one
  // program catching up does not hide the change from the others.
  if (IsPointState(state)) ++pointStateVersion_;
  return D3D_OK;
}

HRESULT GLDevice::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
  if (value == nullptr || state >= renderStates_.size()) return D3DERR_INVALIDCALL;
  *value = renderStates_[state];
  return D3D_OK;
}

// Setter and getter share this lookup, so they accept exactly the same samplers and types. The
// pointer leads into samplerStates_ itself; whoever writes through it must also set the dirty
// flags.
DWORD* GLDevice::SamplerField(DWORD sampler, D3DSAMPLERSTATETYPE type) {
  if (sampler >= kStages) return nullptr;
  Sampler& s = samplerStates_[sampler];
  switch (type) {
    case D3DSAMP_ADDRESSU:
      return &s.addressU;
    case D3DSAMP_ADDRESSV:
      return &s.addressV;
    case D3DSAMP_MAGFILTER:
      return &s.magFilter;
    case D3DSAMP_MINFILTER:
      return &s.minFilter;
    case D3DSAMP_MIPFILTER:
      return &s.mipFilter;
  }
  // A type outside the five cases ends here, and both callers turn the null into
  // D3DERR_INVALIDCALL.
  return nullptr;
}

HRESULT GLDevice::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
  DWORD* field = SamplerField(sampler, type);
  if (field == nullptr) return D3DERR_INVALIDCALL;
  if (*field != value) {
    *field = value;
    // ApplySamplers needs both flags: samplersDirty_ makes it run at all, and the sampler's own
    // flag keeps it from skipping this one.
    samplerStates_[sampler].dirty = true;
    samplersDirty_ = true;
  }
  return D3D_OK;
}

HRESULT GLDevice::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) {
  DWORD* field = SamplerField(sampler, type);
  if (field == nullptr || value == nullptr) return D3DERR_INVALIDCALL;
  *value = *field;
  return D3D_OK;
}

HRESULT GLDevice::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
  if (matrix == nullptr) return D3DERR_INVALIDCALL;
  switch (state) {
    case D3DTS_WORLD:
      world_ = *matrix;
      break;
    case D3DTS_VIEW:
      view_ = *matrix;
      break;
    case D3DTS_PROJECTION:
      projection_ = *matrix;
      break;
    default:
      return D3DERR_INVALIDCALL;
  }
  // The version rises even for an equal matrix. The product of world and view is not computed here
  // but at the first draw that needs it, so setting several transforms in a row costs one
  // multiplication.
  ++transformVersion_;
  return D3D_OK;
}

HRESULT GLDevice::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) {
  if (matrix == nullptr) return D3DERR_INVALIDCALL;
  switch (state) {
    case D3DTS_WORLD:
      *matrix = world_;
      break;
    case D3DTS_VIEW:
      *matrix = view_;
      break;
    case D3DTS_PROJECTION:
      *matrix = projection_;
      break;
    default:
      return D3DERR_INVALIDCALL;
  }
  return D3D_OK;
}

HRESULT GLDevice::SetViewport(const D3DVIEWPORT9* viewport) {
  if (viewport == nullptr || viewport->Width == 0 || viewport->Height == 0)
    return D3DERR_INVALIDCALL;
  viewport_ = *viewport;
  // The flag is for GL's own viewport, the version for the copy that each program holds in a
  // uniform.
  viewportDirty_ = true;
  ++viewportVersion_;
  return D3D_OK;
}

HRESULT GLDevice::GetViewport(D3DVIEWPORT9* viewport) {
  if (viewport == nullptr) return D3DERR_INVALIDCALL;
  *viewport = viewport_;
  return D3D_OK;
}

HRESULT GLDevice::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) {
  if (stage >= kStages) return D3DERR_INVALIDCALL;
  auto* t = static_cast<GLTexture*>(texture);
  // The wrapper's GL name means something only on the device that made it, so an object of another
  // device is refused and the old binding stays.
  if (t != nullptr && t->Device() != this) return D3DERR_INVALIDCALL;
  // No dirty flag is needed: PrepareDraw goes through the texture units at every draw.
  textures_[stage] = t;
  return D3D_OK;
}

HRESULT GLDevice::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset,
                                  UINT stride) {
  if (stream != 0) return D3DERR_INVALIDCALL;
  auto* b = static_cast<GLVertexBuffer*>(buffer);
  if (b != nullptr && b->Device() != this) return D3DERR_INVALIDCALL;
  stream_ = b;
  streamOffset_ = offset;
  streamStride_ = stride;
  return D3D_OK;
}

HRESULT GLDevice::SetIndices(IDirect3DIndexBuffer9* buffer) {
  auto* b = static_cast<GLIndexBuffer*>(buffer);
  if (b != nullptr && b->Device() != this) return D3DERR_INVALIDCALL;
  indices_ = b;
  return D3D_OK;
}

HRESULT GLDevice::SetFVF(DWORD fvf) {
  fvf_ = fvf;
  // The pointer leads into fvfLayouts_, so that container must keep its elements in place as it
  // grows. An FVF of 0 leaves no layout, and draws then fail until one is set.
  fvfLayout_ = fvf != 0 ? &FvfLayout(fvf) : nullptr;
  // FVF and declaration replace each other. CurrentLayout prefers the declaration, so one left
  // here would hide the new FVF.
  declaration_ = nullptr;
  return D3D_OK;
}

HRESULT GLDevice::SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) {
  declaration_ = static_cast<GLVertexDeclaration*>(declaration);
  fvf_ = 0;
  fvfLayout_ = nullptr;
  return D3D_OK;
}

HRESULT GLDevice::SetVertexShader(IDirect3DVertexShader9* shader) {
  vertexShader_ = static_cast<GLShader*>(shader);
  return D3D_OK;
}

HRESULT GLDevice::SetPixelShader(IDirect3DPixelShader9* shader) {
  pixelShader_ = static_cast<GLShader*>(shader);
  return D3D_OK;
}

HRESULT GLDevice::GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) {
  if (texture == nullptr || stage >= kStages) return D3DERR_INVALIDCALL;
  *texture = textures_[stage];
  // The caller receives a reference of its own and must release it, as with the other getters that
  // return objects.
  if (*texture != nullptr) (*texture)->AddRef();
  return D3D_OK;
}

HRESULT GLDevice::GetStreamSource(UINT stream, IDirect3DVertexBuffer9** buffer, UINT* offset,
                                  UINT* stride) {
  if (buffer == nullptr || stream != 0) return D3DERR_INVALIDCALL;
  *buffer = stream_;
  if (stream_ != nullptr) stream_->AddRef();
  if (offset != nullptr) *offset = streamOffset_;
  if (stride != nullptr) *stride = streamStride_;
  return D3D_OK;
}

HRESULT GLDevice::GetFVF(DWORD* fvf) {
  if (fvf == nullptr) return D3DERR_INVALIDCALL;
  *fvf = fvf_;
  return D3D_OK;
}

HRESULT GLDevice::GetVertexDeclaration(IDirect3DVertexDeclaration9** declaration) {
  if (declaration == nullptr) return D3DERR_INVALIDCALL;
  *declaration = declaration_;
  if (declaration_ != nullptr) declaration_->AddRef();
  return D3D_OK;
}

HRESULT GLDevice::GetVertexShader(IDirect3DVertexShader9** shader) {
  if (shader == nullptr) return D3DERR_INVALIDCALL;
  *shader = vertexShader_;
  if (vertexShader_ != nullptr) vertexShader_->AddRef();
  return D3D_OK;
}

HRESULT GLDevice::GetPixelShader(IDirect3DPixelShader9** shader) {
  if (shader == nullptr) return D3DERR_INVALIDCALL;
  *shader = pixelShader_;
  if (pixelShader_ != nullptr) pixelShader_->AddRef();
  return D3D_OK;
}

// Builds the layout once per FVF and keeps it, so the same FVF keeps the same id and PrepareDraw
// can recognise an unchanged attribute setup. Offsets follow Direct3D's fixed order of vertex
// parts: XYZRHW with diffuse and TEX1 puts the position at 0, the colour at 16, the coordinates at
// 20, and gives a stride of 28.
const VertexLayout& GLDevice::FvfLayout(DWORD fvf) {
  auto found = fvfLayouts_.find(fvf);
  if (found != fvfLayouts_.end()) return found->second;
  VertexLayout layout;
  UINT offset = 0;
  if (fvf & D3DFVF_XYZRHW) {
    layout.attributes.push_back({0, 4, GL_FLOAT, GL_FALSE, offset});
    layout.pretransformed = true;
    offset += 16;
  } else if (fvf & D3DFVF_XYZ) {
    layout.attributes.push_back({0, 3, GL_FLOAT, GL_FALSE, offset});
    offset += 12;
  }
  if (fvf & kFvfPointSize) {
    layout.attributes.push_back({2, 1, GL_FLOAT, GL_FALSE, offset});
    layout.hasPointSize = true;
    offset += 4;
  }
  if (fvf & D3DFVF_DIFFUSE) {
    // A D3DCOLOR lies in memory as blue, green, red, alpha. GL_BGRA as the size puts the channels
    // in order, and GL accepts it only with normalised values.
    layout.attributes.push_back({1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, offset});
    offset += 4;
  }
  if (fvf & D3DFVF_TEX1) {
    layout.attributes.push_back({3, 2, GL_FLOAT, GL_FALSE, offset});
    offset += 8;
  }
  layout.fvfStride = offset;
  layout.id = NewLayoutId();
  return fvfLayouts_.emplace(fvf, std::move(layout)).first->second;
}

const VertexLayout* GLDevice::CurrentLayout() {
  if (declaration_ != nullptr) return &declaration_->layout();
  return fvfLayout_;
}

float GLDevice::FloatState(D3DRENDERSTATETYPE state) const {
  float value;
  // Direct3D passes float states as the bits of a DWORD, so they are copied, not converted:
  // 0x3F800000 gives 1.0.
  std::memcpy(&value, &renderStates_[state], sizeof value);
  return value;
}

}  // namespace gl9
