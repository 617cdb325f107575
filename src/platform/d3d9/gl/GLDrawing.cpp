// The OpenGL device, continued: drawing, with the fixed-function pipeline emulated by
// internal shaders (transforms, vertex colour times texture stage 0, point sprites, depth).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/d3d9/gl/GLDevice.h"
#include "platform/d3d9/gl/GLEnums.h"
#include "platform/d3d9/gl/GLFormats.h"

namespace gl9 {
namespace {

// Row i of a times column j of b. With Direct3D's row vectors the product applies a first and then
// b, so the order of the arguments matters: world, then view.
D3DMATRIX Multiply(const D3DMATRIX& a, const D3DMATRIX& b) {
  D3DMATRIX r{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += a.m[i][k] * b.m[k][j];
      r.m[i][j] = sum;
    }
  return r;
}

// Float `index` of vertex `vertex` of vertices in memory.
float VertexFloat(const void* vertices, UINT stride, UINT vertex, UINT index) {
  // Copied byte by byte because the caller's vertices need not be aligned for floats.
  float value;
  std::memcpy(&value,
              static_cast<const uint8_t*>(vertices) + vertex * stride + index * sizeof(float),
              sizeof value);
  return value;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Drawing

void GLDevice::ApplyRenderStates() {
  // Depth is not set here although it is render state too: its GL setting depends on each draw, so
  // ApplyDepth handles it every time.
  renderStatesDirty_ = false;
  SetBlend(renderStates_[D3DRS_ALPHABLENDENABLE] != 0, BlendFactor(renderStates_[D3DRS_SRCBLEND]),
           BlendFactor(renderStates_[D3DRS_DESTBLEND]));
  // Targets keep Direct3D's screen coordinates, so Direct3D's clockwise is GL's
  // counter-clockwise: culling Direct3D's counter-clockwise faces culls GL's back faces.
  switch (renderStates_[D3DRS_CULLMODE]) {
    case D3DCULL_NONE:
      SetCull(false, GL_BACK);
      break;
    case D3DCULL_CW:
      SetCull(true, GL_FRONT);
      break;
    default:
      SetCull(true, GL_BACK);
      break;
  }
  SetScissor(false);
}

void GLDevice::ApplySamplers() {
  samplersDirty_ = false;
  for (int unit = 0; unit < kStages; ++unit) {
    Sampler& s = samplerStates_[unit];
    // The flag on the device says that some sampler changed; this one tells which, so the others
    // keep their GL parameters.
    if (!s.dirty) continue;
    s.dirty = false;
    bool minLinear = s.minFilter == D3DTEXF_LINEAR;
    GLint minFilter;
    // GL packs two Direct3D filters into one value, so a change of either needs the pair worked
    // out again. Linear minification with point mip filtering gives GL_LINEAR_MIPMAP_NEAREST;
    // without a mip filter the mip levels are not used.
    switch (s.mipFilter) {
      case D3DTEXF_POINT:
        minFilter = minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
        break;
      case D3DTEXF_LINEAR:
        minFilter = minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
        break;
      default:
        minFilter = minLinear ? GL_LINEAR : GL_NEAREST;
        break;
    }
    auto wrap = [](DWORD address) {
      return static_cast<GLint>(address == D3DTADDRESS_CLAMP ? GL_CLAMP_TO_EDGE : GL_REPEAT);
    };
    GLuint sampler = samplerObjects_[unit];
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, minFilter);
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER,
                        s.magFilter == D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, wrap(s.addressU));
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, wrap(s.addressV));
  }
}

void GLDevice::ApplyViewport() {
  viewportDirty_ = false;
  // The rectangle goes to GL without turning y over, because the targets keep Direct3D's
  // coordinates.
  SetViewportRect(static_cast<GLint>(viewport_.X), static_cast<GLint>(viewport_.Y),
                  static_cast<GLint>(viewport_.Width), static_cast<GLint>(viewport_.Height));
  if (depthRange_[0] != viewport_.MinZ || depthRange_[1] != viewport_.MaxZ) {
    glDepthRange(viewport_.MinZ, viewport_.MaxZ);
    depthRange_[0] = viewport_.MinZ;
    depthRange_[1] = viewport_.MaxZ;
  }
}

// glUniform calls act on the program in use, so PrepareDraw must call UseProgram first. GL keeps
// uniform values per program; the versions stored in LinkedProgram tell which of them are out of
// date, and a program unused for a while catches up at its next draw.
void GLDevice::UploadProgramUniforms(LinkedProgram& program, const VertexLayout& layout) {
  if (program.worldView >= 0 && program.transformVersion != transformVersion_) {
    program.transformVersion = transformVersion_;
    // The product belongs to the device and is shared by its programs: the first to draw after a
    // change computes it, the next ones just upload it.
    if (worldViewVersion_ != transformVersion_) {
      worldView_ = Multiply(world_, view_);
      worldViewVersion_ = transformVersion_;
    }
    // A row-major Direct3D matrix read as column-major is its transpose, so the shader's
    // M * v equals Direct3D's v * M.
    glUniformMatrix4fv(program.worldView, 1, GL_FALSE, &worldView_.m[0][0]);
    if (program.projection >= 0)
      glUniformMatrix4fv(program.projection, 1, GL_FALSE, &projection_.m[0][0]);
  }
  // Whether vertices carry their own size depends on the layout, not on a render state, so
  // pointStateVersion_ does not cover it and the program remembers it separately.
  int fromVertex = layout.hasPointSize ? 1 : 0;
  if (program.pointSize >= 0 &&
      (program.pointVersion != pointStateVersion_ || program.pointSizeFromVertex != fromVertex)) {
    program.pointVersion = pointStateVersion_;
    program.pointSizeFromVertex = fromVertex;
    // The application's maximum may lie above what maxPointSize_ allows; the smaller of the two
    // reaches the shader.
    float maxSize = std::min(FloatState(D3DRS_POINTSIZE_MAX), maxPointSize_);
    glUniform4f(program.pointSize, FloatState(D3DRS_POINTSIZE), FloatState(D3DRS_POINTSIZE_MIN),
                maxSize, static_cast<float>(fromVertex));
    if (program.pointScale >= 0)
      glUniform4f(program.pointScale, FloatState(D3DRS_POINTSCALE_A),
                  FloatState(D3DRS_POINTSCALE_B), FloatState(D3DRS_POINTSCALE_C),
                  renderStates_[D3DRS_POINTSCALEENABLE] ? 1.0f : 0.0f);
  }
  if (program.viewport >= 0 && program.viewportVersion != viewportVersion_) {
    program.viewportVersion = viewportVersion_;
    glUniform4f(program.viewport, static_cast<float>(viewport_.X), static_cast<float>(viewport_.Y),
                static_cast<float>(viewport_.Width), static_cast<float>(viewport_.Height));
  }
  UploadConstants(program, vertexShader_, false);
  UploadConstants(program, pixelShader_, true);
}

// Sends a shader's stored constants to the uniforms of the same name. Names that the linked
// program lacks, empty values and uniform types outside the switch are passed over. Without a
// shader there is nothing to send.
void GLDevice::UploadConstants(LinkedProgram& program, const GLShader* shader, bool pixel) {
  if (shader == nullptr || shader->constants() == nullptr) return;
  const ShaderConstantStore& store = *shader->constants();
  uint64_t& serial = pixel ? program.pixelSerial : program.vertexSerial;
  uint64_t& version = pixel ? program.pixelVersion : program.vertexVersion;
  // The version alone would not do: two shaders may have equal version numbers, so the serial
  // tells whose constants the program holds. Both must match to skip the upload.
  if (serial == shader->serial() && version == store.version) return;
  serial = shader->serial();
  version = store.version;
  for (const auto& [name, values] : store.values) {
    auto found = program.uniforms.find(name);
    if (found == program.uniforms.end() || values.empty()) continue;
    const UniformInfo& u = found->second;
    int components;
    switch (u.type) {
      case GL_FLOAT:
        components = 1;
        break;
      case GL_FLOAT_VEC2:
        components = 2;
        break;
      case GL_FLOAT_VEC3:
        components = 3;
        break;
      case GL_FLOAT_VEC4:
        components = 4;
        break;
      case GL_FLOAT_MAT4:
        components = 16;
        break;
      default:
        // This continues the loop over the constants, not the switch, so the second switch sees
        // just the types listed here.
        continue;
    }
    // A value shorter than the uniform fills what it covers; the rest of a partial element is 0.
    GLsizei elements = static_cast<GLsizei>(std::min<size_t>(
        static_cast<size_t>(u.size), (values.size() + components - 1) / components));
    const float* data = values.data();
    // GL reads whole elements, so a short value would make it read past the end of the vector. Six
    // floats for an array of three vec4 give (6 + 3) / 4 = 2 elements, which need 8 floats: the
    // six are copied and two zeros follow. The third element is not touched.
    if (values.size() < static_cast<size_t>(elements) * components) {
      constantScratch_.assign(static_cast<size_t>(elements) * components, 0.0f);
      std::copy(values.begin(), values.end(), constantScratch_.begin());
      data = constantScratch_.data();
    }
    switch (u.type) {
      case GL_FLOAT:
        glUniform1fv(u.location, elements, data);
        break;
      case GL_FLOAT_VEC2:
        glUniform2fv(u.location, elements, data);
        break;
      case GL_FLOAT_VEC3:
        glUniform3fv(u.location, elements, data);
        break;
      case GL_FLOAT_VEC4:
        glUniform4fv(u.location, elements, data);
        break;
      // Game matrices come in D3DX's row-major order and shaders write v * M.
      case GL_FLOAT_MAT4:
        glUniformMatrix4fv(u.location, elements, GL_TRUE, data);
        break;
    }
  }
}

// Describes to the depth model what a draw may do to depth. It starts with a wide answer, the
// viewport's range, and narrows it to one depth and then to a covered rectangle as far as the
// vertices prove it. Each early return leaves a true but less exact description, so a new
// condition must return before the field it guards is filled in.
DeferredDepth::Draw GLDevice::DepthDraw(D3DPRIMITIVETYPE type, const VertexLayout& layout,
                                        const void* vertices, UINT stride, UINT count) const {
  DeferredDepth::Draw draw;
  draw.func = renderStates_[D3DRS_ZFUNC];
  draw.write = renderStates_[D3DRS_ZWRITEENABLE] != 0;
  // Clipping keeps every pixel's depth within the viewport's range.
  draw.minDepth = std::clamp(std::min(viewport_.MinZ, viewport_.MaxZ), 0.0f, 1.0f);
  draw.maxDepth = std::clamp(std::max(viewport_.MinZ, viewport_.MaxZ), 0.0f, 1.0f);
  // Only positions already in screen space can be judged without running a shader. DrawPrimitive
  // passes null, since its vertices lie in a GL buffer, and so gets just the range.
  if (vertices == nullptr || !layout.pretransformed || type != D3DPT_TRIANGLESTRIP || count != 4)
    return draw;
  float x[4], y[4], z[4];
  for (UINT i = 0; i < 4; ++i) {
    x[i] = VertexFloat(vertices, stride, i, 0);
    y[i] = VertexFloat(vertices, stride, i, 1);
    z[i] = VertexFloat(vertices, stride, i, 2);
  }
  // One depth for every pixel; only depths that GL and the model both hold exactly.
  if (z[1] != z[0] || z[2] != z[0] || z[3] != z[0] || z[0] < 0.0f || z[0] > 1.0f) return draw;
  // The viewport maps z into its range. With a range of 0 to 1, z = 1 gives depth 1 and goes on,
  // while z = 0.5 gives 0.5 and leaves with the range alone.
  float depth = viewport_.MinZ + z[0] * (viewport_.MaxZ - viewport_.MinZ);
  if (depth != 0.0f && depth != 1.0f) return draw;
  draw.minDepth = draw.maxDepth = depth;
  // Which pixels it writes is known for a quad of screen pixels: a strip whose corners 0 and 3
  // (and 1 and 2) are opposite corners of an upright rectangle, drawn whole (not culled, no
  // pixel discarded).
  bool upright = (x[0] == x[2] && x[1] == x[3] && y[0] == y[1] && y[2] == y[3]) ||
                 (x[0] == x[1] && x[2] == x[3] && y[0] == y[2] && y[1] == y[3]);
  // Equal opposite corners mean a quad without area, for which no coverage is claimed.
  if (!upright || x[0] == x[3] || y[0] == y[3]) return draw;
  if (QuadCulled(x, y)) return draw;
  if (pixelShader_ != nullptr && pixelShader_->mayDiscard()) return draw;
  // The rectangle ends at the smallest of three limits: viewport, render target, and back buffer,
  // whose size the depth buffer has. A viewport of 1024 on a target of 512 stops at 512.
  DeferredDepth::Rect clip{
      static_cast<int>(viewport_.X), static_cast<int>(viewport_.Y),
      static_cast<int>(std::min(
          {viewport_.X + viewport_.Width, renderTarget_->width(), params_.BackBufferWidth})),
      static_cast<int>(std::min(
          {viewport_.Y + viewport_.Height, renderTarget_->height(), params_.BackBufferHeight})),
      depth};
  draw.rect = DeferredDepth::Coverage(x[0], y[0], x[3], y[3], clip, &draw.covered);
  return draw;
}

// Asks the model how the draw must treat depth, then sets GL's test, function and write mask. With
// the depth test off the model is not asked, because GL then neither tests nor writes depth.
void GLDevice::ApplyDepth(const DeferredDepth::Draw& draw) {
  bool test = renderStates_[D3DRS_ZENABLE] != 0;
  bool write = renderStates_[D3DRS_ZWRITEENABLE] != 0;
  if (test) switch (depth_.Decide(draw)) {
      case DeferredDepth::Action::kSkipDepth:
        // The model has settled the outcome, so GL's depth buffer is neither read nor written for
        // this draw.
        test = write = false;
        break;
      case DeferredDepth::Action::kMaterialise:
        // GL's buffer must hold the modelled depths before the draw tests against them.
        MaterialiseDepth();
        break;
      case DeferredDepth::Action::kUseGL:
        break;
    }
  // This has to follow the switch: MaterialiseDepth turns depth writes on for its clears, and the
  // draw's own setting must replace that.
  SetDepth(test, CompareFunction(renderStates_[D3DRS_ZFUNC]), write);
}

// Brings GL's depth buffer to the contents the model describes: one clear to the base depth, then
// a scissored clear for each rectangle, in list order, so a later one wins where they overlap. It
// leaves the back buffer's framebuffer bound, and callers must bind their own target again.
void GLDevice::MaterialiseDepth() {
  float base = 1.0f;
  std::vector<DeferredDepth::Rect> rects;
  depth_.Materialisation(&base, &rects);
  // The back buffer has the depth buffer's size, so its framebuffer reaches every depth pixel.
  BindFramebuffer(backBuffer_->Framebuffer());
  // glClear obeys the depth write mask and the scissor, so writes must be on, and the scissor off
  // for the first clear to reach the whole buffer.
  SetDepthWrites(true);
  SetScissor(false);
  glClearDepth(base);
  glClear(GL_DEPTH_BUFFER_BIT);
  for (const DeferredDepth::Rect& r : rects) {
    SetScissor(true);
    glScissor(r.left, r.top, r.right - r.left, r.bottom - r.top);
    glClearDepth(r.depth);
    glClear(GL_DEPTH_BUFFER_BIT);
  }
  SetScissor(false);
}

// Brings GL to the state that the draw needs and returns false if the shaders do not form a usable
// program; the callers then return D3D_OK without drawing. The order matters: pending clears and
// depth may bind other framebuffers, and uniforms need their program in use.
bool GLDevice::PrepareDraw(D3DPRIMITIVETYPE type, const VertexLayout& layout, GLuint buffer,
                           UINT offset, UINT stride, const DeferredDepth::Draw& depth) {
  ApplyPendingClears(renderTarget_);
  BindFramebuffer(renderTarget_->Framebuffer());
  if (viewportDirty_) ApplyViewport();

  // A missing shader is replaced on its own side, so an application's vertex shader can run with a
  // fixed pixel stage and the other way round.
  ShaderStage* vertex = vertexShader_ != nullptr ? vertexShader_->stage()
                                                 : shaderCache_->FixedVertex(layout.pretransformed);
  ShaderStage* pixel =
      pixelShader_ != nullptr
          ? pixelShader_->stage()
          : shaderCache_->FixedPixel(
                textures_[0] != nullptr,
                type == D3DPT_POINTLIST && renderStates_[D3DRS_POINTSPRITEENABLE] != 0);
  // Draws often repeat the pair of stages, so the last program is kept and the cache is asked only
  // when either stage differs.
  if (lastProgram_ == nullptr || lastProgram_->vertex != vertex || lastProgram_->pixel != pixel) {
    bool created = false;
    lastProgram_ = shaderCache_->Program(vertex, pixel, &created);
    // gl_ records what GL has current. A newly created program is entered here directly, outside
    // UseProgram.
    if (created) gl_.program = lastProgram_->program;
  }
  // Leaves before ApplyDepth, so depth is not written out for a draw that will not happen.
  if (!lastProgram_->ok) return false;
  ApplyDepth(depth);
  // ApplyDepth may have bound the back buffer's framebuffer to write depth out; without this the
  // draw could land there.
  BindFramebuffer(renderTarget_->Framebuffer());
  UseProgram(lastProgram_->program);
  UploadProgramUniforms(*lastProgram_, layout);

  if (renderStatesDirty_) ApplyRenderStates();
  // Bindings carry no dirty flag, so each unit is gone through, and an empty stage gets texture 0
  // so that no earlier texture stays bound.
  for (int unit = 0; unit < kStages; ++unit)
    BindTextureUnit(unit, textures_[unit] != nullptr ? textures_[unit]->name() : 0);
  if (samplersDirty_) ApplySamplers();

  BindVertexArray(vertexArray_);
  // The four values together decide the attribute pointers. If they equal the last setup, the
  // vertex array already holds it and this whole step is skipped.
  if (attributes_.layoutId != layout.id || attributes_.buffer != buffer ||
      attributes_.offset != offset || attributes_.stride != stride) {
    // glVertexAttribPointer records the buffer bound to GL_ARRAY_BUFFER at the time of the call,
    // so the binding must come first.
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    uint32_t enabled = 0;
    for (const VertexAttribute& a : layout.attributes) {
      glVertexAttribPointer(
          a.location, a.size, a.type, a.normalised, static_cast<GLsizei>(stride),
          reinterpret_cast<const void*>(static_cast<uintptr_t>(offset + a.offset)));
      enabled |= 1u << a.location;
    }
    // Only the differences from the last mask reach GL. Going from position and coordinates (bits
    // 0 and 3, mask 0x9) to the same with colour (mask 0xB) enables location 1 alone. An array
    // left enabled would keep reading with its old pointer.
    for (GLuint location = 0; location < 16; ++location) {
      uint32_t bit = 1u << location;
      if ((enabled & bit) && !(attributes_.enabledMask & bit)) glEnableVertexAttribArray(location);
      if (!(enabled & bit) && (attributes_.enabledMask & bit)) glDisableVertexAttribArray(location);
    }
    attributes_ = {layout.id, buffer, offset, stride, enabled};
  }
  return true;
}

HRESULT GLDevice::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) {
  if (!MakeCurrent()) return D3DERR_INVALIDCALL;
  // A lost device and an empty draw both count as success and change nothing, and this is decided
  // before the bindings are checked.
  if (loss_.Lost() || primitiveCount == 0) return D3D_OK;
  const VertexLayout* layout = CurrentLayout();
  if (stream_ == nullptr || layout == nullptr || streamStride_ == 0) return D3DERR_INVALIDCALL;
  UINT count = VertexCountOf(type, primitiveCount);
  // The end of the last vertex in bytes: two listed triangles from vertex 4 with stride 24 and
  // offset 0 end at (4 + 6) * 24 = 240, which the buffer must reach.
  UINT end = streamOffset_ + (startVertex + count) * streamStride_;
  if (end > stream_->storage().length()) return D3DERR_INVALIDCALL;
  if (!PrepareDraw(type, *layout, stream_->storage().name(), streamOffset_, streamStride_,
                   DepthDraw(type, *layout, nullptr, streamStride_, count)))
    return D3D_OK;
  glDrawArrays(PrimitiveMode(type), static_cast<GLint>(startVertex), static_cast<GLsizei>(count));
  // A new stamp marks the target's contents as changed, so that an earlier draw kept for
  // comparison no longer counts as the last thing written.
  renderTarget_->MarkWritten(NextStamp());
  return D3D_OK;
}

// Draws from the caller's memory by the cheapest way that gives the same pixels: leaving out a
// repeated draw, copying texels, or sending the vertices through the ring buffer and drawing
// normally.
HRESULT GLDevice::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices,
                                  UINT stride) {
  if (!MakeCurrent()) return D3DERR_INVALIDCALL;
  stream_ = nullptr;  // drawing from memory leaves stream 0 unbound
  streamOffset_ = streamStride_ = 0;
  if (loss_.Lost() || primitiveCount == 0) return D3D_OK;
  const VertexLayout* layout = CurrentLayout();
  if (vertices == nullptr || layout == nullptr || stride == 0) return D3DERR_INVALIDCALL;
  UINT count = VertexCountOf(type, primitiveCount);
  // A draw that overwrites its pixels, repeated into a target untouched since, changes nothing.
  bool overwrites = renderStates_[D3DRS_ALPHABLENDENABLE] == 0;
  if (overwrites) {
    GatherDrawInputs(type, *layout, vertices, stride, count, &drawInputs_);
    // Equal inputs settle the colours alone; depth must be settled as well, or leaving the draw
    // out could lose a depth write. One draw may ask the depth model here, in DrawAsTexelCopy and
    // in ApplyDepth, so asking it repeatedly must do no harm.
    if (renderTarget_->Repeats(drawInputs_) &&
        DepthSettledWithoutGL(DepthDraw(type, *layout, vertices, stride, count))) {
      ++shortcuts_.leftOut;
      return D3D_OK;
    }
  }
  if (overwrites && DrawAsTexelCopy(type, vertices, stride, count)) {
    ++shortcuts_.copies;
    renderTarget_->KeepLastDraw(drawInputs_, NextStamp());
    return D3D_OK;
  }
  UINT bytes = count * stride;
  // Vertices go to a ring in one GL buffer; each batch starts on a whole vertex so that the draw
  // can address it by index and the attribute setup stays the same from draw to draw.
  UINT position = (streamBufferUsed_ + stride - 1) / stride * stride;
  BindCopyBuffer(streamBuffer_);
  if (bytes > streamBufferSize_) {
    // At least doubling keeps growth rare. The buffer keeps its GL name, so the recorded attribute
    // setup stays valid.
    streamBufferSize_ = std::max(bytes, streamBufferSize_ * 2);
    glBufferData(GL_COPY_WRITE_BUFFER, streamBufferSize_, nullptr, GL_STREAM_DRAW);
    position = 0;
  } else if (position + bytes > streamBufferSize_) {
    // Fresh storage under the same name: draws already issued keep reading the old one. Going back
    // to 0 without this would overwrite vertices that GL may still need, as the mapping below does
    // not wait.
    glBufferData(GL_COPY_WRITE_BUFFER, streamBufferSize_, nullptr, GL_STREAM_DRAW);
    position = 0;
  }
  void* target =
      glMapBufferRange(GL_COPY_WRITE_BUFFER, position, bytes,
                       GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT | GL_MAP_INVALIDATE_RANGE_BIT);
  if (target == nullptr) return D3DERR_INVALIDCALL;
  std::memcpy(target, vertices, bytes);
  glUnmapBuffer(GL_COPY_WRITE_BUFFER);
  // Advanced before PrepareDraw, so the space counts as used even if the draw is then dropped.
  streamBufferUsed_ = position + bytes;
  // The offset is 0 because the first vertex index given to glDrawArrays carries the position. A
  // changing offset would force new attribute pointers at every draw.
  if (!PrepareDraw(type, *layout, streamBuffer_, 0, stride,
                   DepthDraw(type, *layout, vertices, stride, count)))
    return D3D_OK;
  glDrawArrays(PrimitiveMode(type), static_cast<GLint>(position / stride),
               static_cast<GLsizei>(count));
  // KeepLastDraw stores what a later identical call is compared with. A blended draw must not be
  // kept, so it just marks the target as written.
  if (overwrites)
    renderTarget_->KeepLastDraw(drawInputs_, NextStamp());
  else
    renderTarget_->MarkWritten(NextStamp());
  return D3D_OK;
}

// Equality here means that the draw would give the same pixels, so each new input to drawing must
// be added both here and in GatherDrawInputs. Floats in the constants, matrices and viewport are
// compared by their bits: a NaN equals itself, while 0.0 and -0.0 differ, which at worst costs one
// more draw.
bool DrawInputs::operator==(const DrawInputs& other) const {
  return vertexShader == other.vertexShader && pixelShader == other.pixelShader &&
         layout == other.layout && type == other.type && stride == other.stride &&
         renderStates == other.renderStates && samplers == other.samplers &&
         textures == other.textures && textureStamps == other.textureStamps &&
         std::memcmp(&viewport, &other.viewport, sizeof viewport) == 0 &&
         std::memcmp(&world, &other.world, sizeof world) == 0 &&
         std::memcmp(&view, &other.view, sizeof view) == 0 &&
         std::memcmp(&projection, &other.projection, sizeof projection) == 0 &&
         vertices == other.vertices &&
         std::equal(constants.begin(), constants.end(), other.constants.begin(),
                    other.constants.end(),
                    [](float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; });
}

// Records what the result of a draw depends on, with copies of the vertices and constants because
// the caller may change its own afterwards. The vectors keep their capacity from draw to draw.
void GLDevice::GatherDrawInputs(D3DPRIMITIVETYPE type, const VertexLayout& layout,
                                const void* vertices, UINT stride, UINT count,
                                DrawInputs* inputs) const {
  inputs->vertexShader = vertexShader_ != nullptr ? vertexShader_->serial() : 0;
  inputs->pixelShader = pixelShader_ != nullptr ? pixelShader_->serial() : 0;
  inputs->constants.clear();
  for (const GLShader* shader : {vertexShader_, pixelShader_}) {
    if (shader == nullptr || shader->constants() == nullptr) continue;
    for (const auto& [name, values] : shader->constants()->values) {
      // The length goes before the values so that the flat list keeps their borders: {1, 2}, {3}
      // becomes 2, 1, 2, 1, 3 while {1}, {2, 3} becomes 1, 1, 2, 2, 3.
      inputs->constants.push_back(static_cast<float>(values.size()));
      inputs->constants.insert(inputs->constants.end(), values.begin(), values.end());
    }
  }
  inputs->renderStates = renderStates_;
  for (int stage = 0; stage < kStages; ++stage) {
    const Sampler& s = samplerStates_[stage];
    // Five entries for each stage: stage 1 fills 5 to 9.
    DWORD* sampler = &inputs->samplers[5 * static_cast<size_t>(stage)];
    sampler[0] = s.minFilter;
    sampler[1] = s.magFilter;
    sampler[2] = s.mipFilter;
    sampler[3] = s.addressU;
    sampler[4] = s.addressV;
    inputs->textures[stage] = textures_[stage];
    // The pointer alone would miss new contents in the same texture; the stamp reveals them.
    inputs->textureStamps[stage] =
        textures_[stage] != nullptr ? textures_[stage]->contentStamp() : 0;
  }
  inputs->viewport = viewport_;
  inputs->world = world_;
  inputs->view = view_;
  inputs->projection = projection_;
  inputs->layout = layout.id;
  inputs->type = type;
  inputs->stride = stride;
  const auto* bytes = static_cast<const uint8_t*>(vertices);
  inputs->vertices.assign(bytes, bytes + static_cast<size_t>(count) * stride);
}

// The final copy of the pipeline draws the scene texture onto the back buffer with a quad whose
// pixel centres read their own texels' centres: the image is copied as it is, and GL copies it
// without running a shader over every pixel. The draw qualifies when nothing can change a texel on
// the way: the fixed-function stages with white vertices (no colour in the format), no blending,
// an upright quad over the whole target and viewport whose texture coordinates put every pixel
// centre on the centre of the texel with the same index (to a thousandth of a texel, where even
// linear filtering of 8-bit texels gives the texel), a render-target texture of the target's size
// and format on stage 0, not culled, with depth settled without GL.
bool GLDevice::DrawAsTexelCopy(D3DPRIMITIVETYPE type, const void* vertices, UINT stride,
                               UINT count) {
  constexpr float kTexelTolerance = 1.0f / 1024;
  // The exact FVF fixes where the coordinates lie: four floats of position, then u and v as floats
  // 4 and 5, so a vertex needs at least 24 bytes.
  if (type != D3DPT_TRIANGLESTRIP || count != 4 || declaration_ != nullptr ||
      fvf_ != (D3DFVF_XYZRHW | D3DFVF_TEX1) || stride < 6 * sizeof(float) ||
      vertexShader_ != nullptr || pixelShader_ != nullptr)
    return false;
  GLTexture* texture = textures_[0];
  if (texture == nullptr || !(texture->usage() & D3DUSAGE_RENDERTARGET)) return false;
  GLSurface* source = texture->LevelSurface(0);
  UINT width = renderTarget_->width(), height = renderTarget_->height();
  FormatInfo format = FormatFor(renderTarget_->format());
  // The source must be another surface, since a blit between overlapping areas of one surface is
  // undefined in GL.
  if (source == renderTarget_ || source->width() != width || source->height() != height ||
      texture->format() != renderTarget_->format() || format.bytesPerPixel != 4 ||
      viewport_.X != 0 || viewport_.Y != 0 || viewport_.Width != width ||
      viewport_.Height != height)
    return false;
  float x[4], y[4], u[4], v[4];
  for (UINT i = 0; i < 4; ++i) {
    x[i] = VertexFloat(vertices, stride, i, 0);
    y[i] = VertexFloat(vertices, stride, i, 1);
    u[i] = VertexFloat(vertices, stride, i, 4);
    v[i] = VertexFloat(vertices, stride, i, 5);
  }
  bool upright = x[0] == x[2] && x[1] == x[3] && y[0] == y[1] && y[2] == y[3];
  float left = std::min(x[0], x[1]), right = std::max(x[0], x[1]);
  float top = std::min(y[0], y[2]), bottom = std::max(y[0], y[2]);
  // Direct3D 9 puts pixel centres on whole numbers, so the first centre is 0 and the last is width
  // - 1. An edge at width - 0.5 already covers it.
  if (!upright || left > 0.0f || top > 0.0f || right < width - 0.5f || bottom < height - 0.5f)
    return false;
  // Pixel centre (x, y) must read texel centre (x + 0.5, y + 0.5) of the texture's coordinates.
  for (UINT i = 0; i < 4; ++i)
    if (std::fabs(u[i] * width - x[i] - 0.5f) > kTexelTolerance ||
        std::fabs(v[i] * height - y[i] - 0.5f) > kTexelTolerance)
      return false;
  if (QuadCulled(x, y)) return false;
  if (!DepthSettledWithoutGL(DepthDraw(type, FvfLayout(fvf_), vertices, stride, count)))
    return false;
  // The source's waiting clear must happen before it is read. The target's can be dropped, because
  // the copy overwrites each of its pixels. Up to here nothing has been drawn, so the caller can
  // still draw normally after a false.
  ApplyPendingClear(source);
  DropPendingClear(renderTarget_);
  // Blits obey the scissor, which would cut the copy.
  SetScissor(false);
  // Both framebuffers first: making one binds it for reading and drawing.
  GLuint read = source->Framebuffer(), draw = renderTarget_->Framebuffer();
  glBindFramebuffer(GL_READ_FRAMEBUFFER, read);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, draw);
  // Reading and drawing now use different framebuffers, which the single recorded name cannot
  // express. An impossible name makes the next BindFramebuffer bind again.
  gl_.framebuffer = ~0u;
  GLint w = static_cast<GLint>(width), h = static_cast<GLint>(height);
  glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  return true;
}

// Keeps a clear back until the target is drawn to or read. There is at most one entry for a
// target: a second clear replaces the first colour, which nobody would have seen.
void GLDevice::SetPendingClear(GLSurface* target, const std::array<float, 4>& rgba) {
  auto found = std::find_if(pendingClears_.begin(), pendingClears_.end(),
                            [&](const PendingClear& p) { return p.target == target; });
  if (found != pendingClears_.end())
    found->rgba = rgba;
  else
    pendingClears_.push_back({target, rgba});
}

void GLDevice::DropPendingClear(const GLSurface* target) {
  pendingClears_.erase(std::remove_if(pendingClears_.begin(), pendingClears_.end(),
                                      [&](const PendingClear& p) { return p.target == target; }),
                       pendingClears_.end());
}

void GLDevice::ApplyPendingClear(GLSurface* target) {
  for (auto it = pendingClears_.begin(); it != pendingClears_.end(); ++it) {
    if (it->target != target) continue;
    // The colour is copied out first because erasing the entry ends the life of what the iterator
    // points to. For the same reason the function returns without going on with the loop.
    std::array<float, 4> rgba = it->rgba;
    pendingClears_.erase(it);
    BindFramebuffer(target->Framebuffer());
    ClearBound(rgba[0], rgba[1], rgba[2], rgba[3]);
    return;
  }
}

// Carries out the clears that the coming draw could notice: that of its target, and those of
// surfaces belonging to a texture bound to a stage. The rest stay waiting and may yet be replaced
// or dropped.
void GLDevice::ApplyPendingClears(const GLSurface* target) {
  if (pendingClears_.empty()) return;
  for (size_t i = 0; i < pendingClears_.size();) {
    GLSurface* pending = pendingClears_[i].target;
    bool read = false;
    for (GLTexture* texture : textures_)
      if (texture != nullptr && pending->kind() == GLSurface::Kind::TextureLevel &&
          pending->Parent() == texture)
        read = true;
    if (pending == target || read)
      ApplyPendingClear(pending);
    else
      ++i;
  }
}

bool GLDevice::QuadCulled(const float x[4], const float y[4]) const {
  // Screen y points down: a positive cross product is clockwise.
  float cross = (x[1] - x[0]) * (y[2] - y[0]) - (y[1] - y[0]) * (x[2] - x[0]);
  DWORD cull = renderStates_[D3DRS_CULLMODE];
  return (cull == D3DCULL_CCW && cross < 0) || (cull == D3DCULL_CW && cross > 0);
}

// True when leaving the draw out of GL loses nothing in the depth buffer: depth is off, or the
// model takes over the draw's whole effect on it. Both shortcuts of DrawPrimitiveUP depend on
// this.
bool GLDevice::DepthSettledWithoutGL(const DeferredDepth::Draw& draw) {
  return renderStates_[D3DRS_ZENABLE] == 0 ||
         depth_.Decide(draw) == DeferredDepth::Action::kSkipDepth;
}

}  // namespace gl9
