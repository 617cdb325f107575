// Game shaders on the real OpenGL device: constants by name, pairing with the internal stages,
// the compile check and the reuse of identical text.
#include <memory>
#include <string>

#include "GLTestDevice.h"
#include "platform/d3d9/ShaderCode.h"

namespace gltest {
namespace {

const char* kTintPixel = kTintPixelText;

class ShaderTest : public DeviceFixture {
 protected:
  void SetUp() override {
    DeviceFixture::SetUp();
    MakeTarget(8, 8, D3DFMT_A32B32G32R32F, &target_);
  }
  // The target must go before the fixture closes the device, which expects no resource to be left;
  // the member's own destructor would run only after TearDown.
  void TearDown() override {
    target_.surface.reset();
    target_.texture.reset();
    DeviceFixture::TearDown();
  }
  void DrawQuad() { DrawTargetQuad(8, 8); }
  Rgba Centre() { return Read(target_.surface.get()).At(4, 4); }
  // Checks the code as the shader compiler does, then makes the pixel shader from it.
  void CompileAndMake(const ShaderCode& code, Ref<IDirect3DPixelShader9>* shader) {
    std::string errors;
    ASSERT_TRUE(CurrentD3D9Backend()->CompileShader(code, &errors)) << errors;
    // The device takes the address of the ShaderCode object itself where Direct3D has byte code,
    // hence the cast.
    ASSERT_EQ(device_->CreatePixelShader(reinterpret_cast<const DWORD*>(&code), shader->out()),
              D3D_OK);
  }

  Target target_;
};

TEST_F(ShaderTest, PixelShaderReadsConstantsByName) {
  auto code = CompiledCode("Tint", "ps_2_0", kTintPixel);
  Ref<IDirect3DPixelShader9> shader;
  CompileAndMake(*code, &shader);
  ShaderConstantStore& store = *code->constants;
  SetConstant(store, "tint", {0.25f, 0.5f, 0.75f, 1.0f});
  SetConstant(store, "weights", {0.0f, 2.0f, 0.0f});
  // Arrays are stored flat, four floats to a vec4: the 9s fill offsets[0], which the shader does
  // not read, and offsets[1] is (0, 0.25, 0.5, 0).
  SetConstant(store, "offsets", {9.0f, 9.0f, 9.0f, 9.0f, 0.0f, 0.25f, 0.5f, 0.0f});
  // A name the shader does not declare must be passed over without a GL error, which the fixture
  // looks for at close.
  SetConstant(store, "notInTheShader", {5.0f});
  device_->SetPixelShader(shader.get());
  DrawQuad();
  // The colour is tint * 2 + offsets[1]: for green, 0.5 * 2 + 0.25 = 1.25.
  EXPECT_TRUE(Near(Centre(), {0.5f, 1.25f, 2.0f, 2.0f}, 1e-4f));
  // A changed constant is in force at the next draw.
  SetConstant(store, "tint", {1.0f, 1.0f, 1.0f, 1.0f});
  // Nothing but the constant differs from the first draw, so the device must not take this one for
  // a repeat and leave it out.
  DrawQuad();
  EXPECT_TRUE(Near(Centre(), {2.0f, 2.25f, 2.5f, 2.0f}, 1e-4f));
  device_->SetPixelShader(nullptr);
}

const char* kParticleVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec4 aColour;
layout(location = 2) in float aSize;
uniform mat4 matWorldViewProj;
out vec4 vColour;
void main() {
  gl_Position = vec4(aPosition, 1.0) * matWorldViewProj;
  gl_PointSize = aSize;
  vColour = aColour;
}
)";

TEST_F(ShaderTest, VertexShaderPairsWithTheFixedOrTheSetPixelStage) {
  device_->SetRenderTarget(0, nullptr);  // refused: target 0 stays
  Ref<IDirect3DSurface9> back;
  device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, back.out());
  device_->SetRenderTarget(0, back.get());
  Ref<IDirect3DVertexDeclaration9> declaration;
  ASSERT_EQ(device_->CreateVertexDeclaration(kParticleElements, declaration.out()), D3D_OK);
  auto code = CompiledCode("main", "vs_2_0", kParticleVertex);
  Ref<IDirect3DVertexShader9> shader;
  ASSERT_EQ(device_->CreateVertexShader(reinterpret_cast<const DWORD*>(code.get()), shader.out()),
            D3D_OK);
  // A translation by (0.5, 0.5) in D3DX's row-major order: the fourth row moves the point.
  std::vector<float> translate(16, 0.0f);
  translate[0] = translate[5] = translate[10] = translate[15] = 1.0f;
  translate[12] = 0.5f;
  translate[13] = 0.5f;
  SetConstant(*code->constants, "matWorldViewProj", translate);
  device_->SetVertexShader(shader.get());
  device_->SetVertexDeclaration(declaration.get());
  device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
  ParticleVertex point{0.0f, 0.0f, 0.5f, 0xFFFF0000, 10.0f, 1.0f};
  // No pixel shader is set yet, so the fixed pixel stage has to take up the vColour that the
  // vertex shader writes.
  ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &point, sizeof point), D3D_OK);
  Image image = ReadBackBuffer();
  // Clip (0.5, 0.5) is three quarters across and a quarter down.
  EXPECT_TRUE(Near(image.At(600, 150), {1, 0, 0, 1}));
  // An ignored or transposed matrix would leave the point here: with the 0.5s in the last column,
  // a point at x = y = 0 stays put and its w stays 1.
  EXPECT_TRUE(Near(image.At(400, 300), {0, 0, 0, 1}));

  // The vertex's red comes out as green, so one pixel shows both that this shader ran and that
  // vColour reached it. No clear is needed, as the second point covers the first.
  auto green = CompiledCode("main", "ps_2_0",
                            "in vec4 vColour;\nout vec4 outColour;\n"
                            "void main() { outColour = vec4(0.0, vColour.r, 0.0, 1.0); }\n");
  Ref<IDirect3DPixelShader9> pixel;
  ASSERT_EQ(device_->CreatePixelShader(reinterpret_cast<const DWORD*>(green.get()), pixel.out()),
            D3D_OK);
  device_->SetPixelShader(pixel.get());
  ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &point, sizeof point), D3D_OK);
  EXPECT_TRUE(Near(ReadBackBuffer().At(600, 150), {0, 1, 0, 1}));
  device_->SetPixelShader(nullptr);
  device_->SetVertexShader(nullptr);
}

TEST_F(ShaderTest, CompileCheckReportsTheCompilersMessages) {
  // The last case declares Missing without defining it, and CompiledCode adds a main that calls
  // it. Such an error may come to light only at linking, so the check has to go that far.
  struct Case {
    const char* what;
    std::string entry, profile, text;
    bool ok;
  } cases[] = {
      {"good pixel shader", "Tint", "ps_2_0", kTintPixel, true},
      {"good vertex shader", "main", "vs_2_0", kParticleVertex, true},
      {"syntax error", "main", "ps_2_0", "out vec4 outColour;\nvoid main() { outColour = ; }\n",
       false},
      {"entry point missing", "Missing", "ps_2_0",
       "out vec4 outColour;\nvoid Missing();\nvoid Other() { outColour = vec4(1.0); }\n", false},
  };
  for (const Case& c : cases) {
    auto code = CompiledCode(c.entry, c.profile, c.text);
    std::string errors;
    EXPECT_EQ(CurrentD3D9Backend()->CompileShader(*code, &errors), c.ok) << c.what;
    EXPECT_EQ(errors.empty(), c.ok) << c.what << ": " << errors;
    Ref<IDirect3DPixelShader9> pixel;
    Ref<IDirect3DVertexShader9> vertex;
    // The profile's first letter picks the stage: "ps_2_0" makes a pixel shader, anything else a
    // vertex shader. Code that fails the check must be refused here too.
    HRESULT made =
        c.profile[0] == 'p'
            ? device_->CreatePixelShader(reinterpret_cast<const DWORD*>(code.get()), pixel.out())
            : device_->CreateVertexShader(reinterpret_cast<const DWORD*>(code.get()), vertex.out());
    EXPECT_EQ(made == D3D_OK, c.ok) << c.what;
  }
}

TEST_F(ShaderTest, RecompilingIdenticalTextEveryFrameReusesTheCompiledShader) {
  OpenGLObjectCounts first{};
  for (int frame = 0; frame < 40; ++frame) {
    // As the final pass: compiled, made, given constants, drawn and released every frame.
    auto code = CompiledCode("Tint", "ps_2_0", kTintPixel);
    Ref<IDirect3DPixelShader9> shader;
    CompileAndMake(*code, &shader);
    float value = frame * 0.125f;
    // Each frame's store is new and has its version raised equally often, so a reused program
    // cannot tell the stores apart by version alone. Red equals value only if offsets, which is
    // not set here, reads as zero.
    SetConstant(*code->constants, "tint", {value, 1.0f, 0.0f, 1.0f});
    SetConstant(*code->constants, "weights", {0.0f, 1.0f, 0.0f});
    device_->SetPixelShader(shader.get());
    DrawQuad();
    device_->SetPixelShader(nullptr);
    shader.reset();
    // Read after the shader is unset and released, so the draw's result must outlive its shader.
    EXPECT_NEAR(Centre().r, value, 1e-5f) << "frame " << frame;
    // The baseline is taken after one full frame, when the objects needed for compiling, drawing
    // and reading back exist; the other 39 frames must add none.
    if (frame == 0) first = CountOpenGLObjects(device_);
  }
  OpenGLObjectCounts last = CountOpenGLObjects(device_);
  EXPECT_EQ(last.shaders, first.shaders);
  EXPECT_EQ(last.programs, first.programs);
  EXPECT_EQ(last.textures, first.textures);
  EXPECT_EQ(last.buffers, first.buffers);

  // Many different texts: the compiled shaders no one uses any more are not all kept.
  for (int variant = 0; variant < 40; ++variant) {
    auto code = CompiledCode("main", "ps_2_0",
                             "out vec4 outColour;\nvoid main() { outColour = vec4(" +
                                 std::to_string(variant) + ".0); }\n");
    std::string errors;
    ASSERT_TRUE(CurrentD3D9Backend()->CompileShader(*code, &errors)) << errors;
  }
  // Keeping all 40 new texts would add 40 shaders, so a growth below 20 means that more than half
  // were freed. Each code object dies with its iteration and keeps nothing in use.
  EXPECT_LT(CountOpenGLObjects(device_).shaders, first.shaders + 20);
}

}  // namespace
}  // namespace gltest
