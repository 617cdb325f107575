// The recording device keeps the original device's rules that the renderer's release lists and
// drawing depend on: pools and Reset, device loss, references, locks, and what a draw logs.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

#include "RenderTestSupport.h"
#include "platform/d3d9/d3dx9.h"

namespace {

using RecordingDevice9 = RecordingDeviceFixture;

// One way of obtaining a resource that must block Reset. Each make returns a single counted
// reference that the caller owns and has to release; name only labels a failure through
// SCOPED_TRACE.
struct DefaultPoolCase {
  const char* name;
  std::function<IUnknown*(IDirect3DDevice9*)> make;
};

// The cases share one device, so each must end with a successful Reset before the next begins. The
// test checks both directions: the one live reference is enough to refuse Reset, and dropping it
// is enough to allow it.
TEST_F(RecordingDevice9, ResetFailsWhileAnyDefaultPoolResourceLivesAndSucceedsOnceReleased) {
  const DefaultPoolCase cases[] = {
      {"vertex buffer",
       [](IDirect3DDevice9* d) -> IUnknown* {
         IDirect3DVertexBuffer9* b = nullptr;
         d->CreateVertexBuffer(64, 0, D3DFVF_XYZ, D3DPOOL_DEFAULT, &b, nullptr);
         return b;
       }},
      {"index buffer",
       [](IDirect3DDevice9* d) -> IUnknown* {
         IDirect3DIndexBuffer9* b = nullptr;
         d->CreateIndexBuffer(64, 0, D3DFMT_INDEX32, D3DPOOL_DEFAULT, &b, nullptr);
         return b;
       }},
      {"render-target texture",
       [](IDirect3DDevice9* d) -> IUnknown* {
         IDirect3DTexture9* t = nullptr;
         d->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A32B32G32R32F, D3DPOOL_DEFAULT, &t,
                          nullptr);
         return t;
       }},
      {"surface of a render-target texture",
       [](IDirect3DDevice9* d) -> IUnknown* {
         IDirect3DTexture9* t = nullptr;
         d->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_G32R32F, D3DPOOL_DEFAULT, &t,
                          nullptr);
         // A surface level counts as a use of its texture, so this case covers a holder that kept
         // only the surface and no longer has a pointer to the texture.
         IDirect3DSurface9* s = nullptr;
         t->GetSurfaceLevel(0, &s);
         t->Release();  // the surface alone keeps the texture
         return s;
       }},
      {"off-screen surface",
       [](IDirect3DDevice9* d) -> IUnknown* {
         IDirect3DSurface9* s = nullptr;
         d->CreateOffscreenPlainSurface(8, 8, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &s, nullptr);
         return s;
       }},
      {"back-buffer reference",
       [](IDirect3DDevice9* d) -> IUnknown* {
         // The back buffer belongs to the device, yet a reference fetched by a caller blocks Reset
         // just like a resource the caller created. The same holds for GetRenderTarget in the next
         // case.
         IDirect3DSurface9* s = nullptr;
         d->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &s);
         return s;
       }},
      {"render-target reference",
       [](IDirect3DDevice9* d) -> IUnknown* {
         IDirect3DSurface9* s = nullptr;
         d->GetRenderTarget(0, &s);
         return s;
       }},
  };
  for (const DefaultPoolCase& c : cases) {
    SCOPED_TRACE(c.name);
    IUnknown* resource = c.make(device);
    ASSERT_NE(resource, nullptr);
    EXPECT_EQ(device->Reset(&params), D3DERR_INVALIDCALL);
    // A refused Reset leaves the device in the not-reset state. It stays there until a later Reset
    // succeeds, which the last two checks of the loop confirm.
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    // Release returns the count that remains. Zero proves that make handed out the last reference,
    // so nothing else can be what holds up the Reset that follows.
    EXPECT_EQ(resource->Release(), 0u);
    EXPECT_EQ(device->Reset(&params), D3D_OK);
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
  }
}

// Unlike the default pool, managed textures and vertex declarations may stay alive across Reset.
// The test also checks that the pixels are kept, not just the object.
TEST_F(RecordingDevice9, ManagedTexturesAndShadersSurviveReset) {
  IDirect3DTexture9* texture = nullptr;
  ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
            D3D_OK);
  D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                  D3DDECL_END()};
  IDirect3DVertexDeclaration9* declaration = nullptr;
  ASSERT_EQ(device->CreateVertexDeclaration(elements, &declaration), D3D_OK);
  D3DLOCKED_RECT locked;
  ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
  // Pixel 5 of a texture 4 pixels wide is column 1 of row 1. At 4 bytes a pixel it starts at byte
  // 20, which is where the contents are read back after the Reset.
  static_cast<uint32_t*>(locked.pBits)[5] = 0xFF123456;
  texture->UnlockRect(0);

  EXPECT_EQ(device->Reset(&params), D3D_OK);
  EXPECT_EQ(control->LiveResources(D3DPOOL_MANAGED), 1);
  const std::vector<uint8_t>* pixels = control->Contents(texture);
  ASSERT_NE(pixels, nullptr);
  uint32_t kept;
  std::memcpy(&kept, pixels->data() + 20, 4);
  EXPECT_EQ(kept, 0xFF123456u);
  EXPECT_EQ(control->LiveDeclarations(), 1);
  IDirect3DSurface9* level = nullptr;
  texture->GetSurfaceLevel(0, &level);
  // The level's reference has to go first, because the texture's own Release is expected to return
  // 0. After that, level serves only as a key for the lookup and is never dereferenced.
  level->Release();
  EXPECT_EQ(texture->Release(), 0u);
  EXPECT_EQ(control->Contents(level), nullptr);  // the levels go with their texture
  declaration->Release();
}

// Every value set here differs from its default, so a Reset that forgot one of them would show:
// lighting goes back from 0 to 1, the filter from linear to point, the view's x translation from 1
// to 0, and the FVF to 0.
TEST_F(RecordingDevice9, ResetPutsStateBackToDefaultsAndMakesANewBackBuffer) {
  // This pointer carries no reference to release; a counted one would make the Reset below fail.
  // Once the Reset is done it is only compared as an address.
  IDirect3DSurface9* before = control->RenderTarget(0);
  D3DXMATRIX view;
  D3DXMatrixTranslation(&view, 1, 2, 3);
  device->SetTransform(D3DTS_VIEW, &view);
  device->SetRenderState(D3DRS_LIGHTING, FALSE);
  device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
  device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);

  ASSERT_EQ(device->Reset(&params), D3D_OK);
  EXPECT_EQ(control->RenderState(D3DRS_LIGHTING), 1u);
  EXPECT_EQ(control->SamplerState(0, D3DSAMP_MINFILTER), DWORD{D3DTEXF_POINT});
  EXPECT_EQ(control->Transform(D3DTS_VIEW)._41, 0.0f);
  EXPECT_EQ(control->Fvf(), 0u);
  IDirect3DSurface9* back = nullptr;
  device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
  EXPECT_NE(back, before);
  EXPECT_EQ(control->RenderTarget(0), back);
  back->Release();
}

// The calls must come in this order, because the state moves on as the device is polled: lost
// first, then resettable, and usable again only after a Reset succeeds. Polling a second time in
// the resettable state does not restore the device.
TEST_F(RecordingDevice9, ForcedLossReportsLostThenResettableUntilAResetSucceeds) {
  control->ForceDeviceLoss(2);
  EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
  EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
  EXPECT_EQ(device->Reset(&params), D3DERR_DEVICELOST);  // not yet resettable
  EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
  EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
  EXPECT_EQ(device->Reset(&params), D3D_OK);
  EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
  EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  // The refused Reset counts as a call too: two calls, one success.
  EXPECT_EQ(control->ResetCalls(), 2);
  EXPECT_EQ(control->SuccessfulResets(), 1);
}

// The buffer is 96 bytes long and the lock covers bytes 48 to 95. Byte 47 must therefore stay 0
// while byte 48 takes the written value, which shows that the returned pointer already includes
// the offset.
TEST_F(RecordingDevice9, BufferLocksGiveMemoryWithinTheBufferAndAreLogged) {
  IDirect3DVertexBuffer9* buffer = nullptr;
  ASSERT_EQ(
      device->CreateVertexBuffer(96, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
                                 D3DFVF_XYZ | D3DFVF_DIFFUSE, D3DPOOL_DEFAULT, &buffer, nullptr),
      D3D_OK);
  IDirect3DVertexBuffer9* fixed = nullptr;
  ASSERT_EQ(device->CreateVertexBuffer(32, 0, D3DFVF_XYZ, D3DPOOL_DEFAULT, &fixed, nullptr),
            D3D_OK);
  // Clearing the log here makes the indices below count only the locks of this test.
  control->ClearLog();

  void* data = nullptr;
  ASSERT_EQ(buffer->Lock(48, 48, &data, D3DLOCK_NOOVERWRITE), D3D_OK);
  std::memset(data, 0xAB, 48);
  buffer->Unlock();
  EXPECT_EQ((*control->Contents(buffer))[47], 0);
  EXPECT_EQ((*control->Contents(buffer))[48], 0xAB);
  // 48 + 49 = 97, one byte more than the buffer holds. D3DLOCK_DISCARD on the next line is refused
  // for another reason: it needs a buffer created with D3DUSAGE_DYNAMIC.
  EXPECT_EQ(buffer->Lock(48, 49, &data, 0), D3DERR_INVALIDCALL);             // past the end
  EXPECT_EQ(fixed->Lock(0, 0, &data, D3DLOCK_DISCARD), D3DERR_INVALIDCALL);  // not dynamic

  auto locks = control->Calls(RecordedKind::Lock);
  // Refused locks are logged as well, with their result, so all three appear in call order.
  ASSERT_EQ(locks.size(), 3u);
  EXPECT_EQ(locks[0]->resource, buffer);
  EXPECT_EQ(locks[0]->offset, 48u);
  EXPECT_EQ(locks[0]->size, 48u);
  EXPECT_EQ(locks[0]->flags, D3DLOCK_NOOVERWRITE);
  EXPECT_EQ(locks[1]->result, D3DERR_INVALIDCALL);
  buffer->Release();
  fixed->Release();
}

// The layout has to match D3DFVF_XYZ | D3DFVF_DIFFUSE: three floats and then the colour, 16 bytes
// in all. Reordering or adding fields would make the device and VerticesOf read the wrong bytes.
struct Vertex {
  float x, y, z;
  D3DCOLOR colour;
};

TEST_F(RecordingDevice9, DrawLogsItsVerticesAndTheStateInForce) {
  IDirect3DVertexBuffer9* buffer = nullptr;
  device->CreateVertexBuffer(4 * sizeof(Vertex), 0, D3DFVF_XYZ | D3DFVF_DIFFUSE, D3DPOOL_DEFAULT,
                             &buffer, nullptr);
  void* data = nullptr;
  // A size of 0 locks the whole buffer.
  buffer->Lock(0, 0, &data, 0);
  // The colours 1 to 4 act as labels, so the checks can tell which vertices a draw took.
  Vertex vertices[4] = {{0, 0, 0, 1}, {1, 0, 0, 2}, {2, 0, 0, 3}, {3, 0, 0, 4}};
  std::memcpy(data, vertices, sizeof vertices);
  buffer->Unlock();
  IDirect3DTexture9* texture = nullptr;
  device->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr);

  device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
  device->SetStreamSource(0, buffer, 0, sizeof(Vertex));
  device->SetTexture(1, texture);
  EXPECT_EQ(device->DrawPrimitive(D3DPT_LINELIST, 0, 1), D3DERR_INVALIDCALL);  // no scene
  device->BeginScene();
  EXPECT_EQ(device->DrawPrimitive(D3DPT_LINELIST, 1, 1), D3D_OK);
  // Two lines starting at vertex 1 need vertices 1 to 4, but the buffer ends at vertex 3.
  EXPECT_EQ(device->DrawPrimitive(D3DPT_LINELIST, 1, 2), D3DERR_INVALIDCALL);  // past the end
  device->EndScene();

  auto draws = control->Calls(RecordedKind::Draw);
  ASSERT_EQ(draws.size(), 3u);
  // Refused draws are logged too, so the one that succeeded is the second of three. One line from
  // vertex 1 takes vertices 1 and 2, whose colours are 2 and 3.
  const RecordedCall& draw = *draws[1];
  EXPECT_EQ(draw.primitive, D3DPT_LINELIST);
  EXPECT_EQ(draw.startVertex, 1u);
  EXPECT_EQ(draw.primitiveCount, 1u);
  auto drawn = VerticesOf<Vertex>(draw);
  ASSERT_EQ(drawn.size(), 2u);
  EXPECT_EQ(drawn[0].colour, 2u);
  EXPECT_EQ(drawn[1].colour, 3u);
  EXPECT_EQ(draw.state.fvf, D3DFVF_XYZ | D3DFVF_DIFFUSE);
  EXPECT_EQ(draw.state.textures[1], texture);
  EXPECT_EQ(draw.state.streamBuffer, buffer);
  EXPECT_EQ(draw.state.renderTarget, control->RenderTarget(0));
  texture->Release();
  buffer->Release();
}

// Direct3D 9 clears stream 0 after a draw from user memory, so code that mixes both kinds of
// drawing must call SetStreamSource again before its next DrawPrimitive. A buffer is bound first
// so that the unbinding can be seen.
TEST_F(RecordingDevice9, DrawingFromMemoryUnbindsStreamZero) {
  IDirect3DVertexBuffer9* buffer = nullptr;
  device->CreateVertexBuffer(64, 0, D3DFVF_XYZ, D3DPOOL_DEFAULT, &buffer, nullptr);
  device->SetStreamSource(0, buffer, 0, 16);
  device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
  Vertex points[1] = {{1, 2, 3, 4}};
  device->BeginScene();
  EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_POINTLIST, 1, points, sizeof(Vertex)), D3D_OK);
  device->EndScene();
  EXPECT_EQ(control->StreamSource(nullptr, nullptr), nullptr);
  EXPECT_EQ(VerticesOf<Vertex>(*control->Calls(RecordedKind::DrawUP)[0])[0].colour, 4u);
  buffer->Release();
}

// Since a binding does not keep an object alive, the texture's count falls to 0 while it is still
// bound to stage 0. The device must then forget it, or the stage would be left with a dangling
// pointer.
TEST_F(RecordingDevice9, BindingsHoldNoReferenceAndDropReleasedObjects) {
  IDirect3DTexture9* texture = nullptr;
  device->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr);
  device->SetTexture(0, texture);
  IDirect3DBaseTexture9* bound = nullptr;
  device->GetTexture(0, &bound);
  EXPECT_EQ(bound, texture);
  EXPECT_EQ(bound->Release(), 1u);  // GetTexture's reference; the binding holds none
  EXPECT_EQ(texture->Release(), 0u);
  EXPECT_EQ(control->Texture(0), nullptr);
}

// Gives each test a small shader file on disk, and Compile runs one entry point of that file
// through D3DX. A test that rewrites the file changes what its later compiles see.
class RecordingShaders : public RecordingDeviceFixture {
 protected:
  void SetUp() override {
    RecordingDeviceFixture::SetUp();
    // The text holds deliberate traps: GreyScale() and the uniform hidden occur only inside
    // comments, and one declaration names both an array and a scalar. The temporary stream closes
    // at the end of the statement, so the file is complete before anything compiles it.
    std::ofstream(file_) << "// GreyScale(): not this one\n"
                            "uniform vec4 tcOffsets[4], tint;\n"
                            "uniform mat4 matWorldViewProj; /* uniform float hidden; */\n"
                            "out vec4 outColour;\n"
                            "void DownSample() { outColour = tint; }\n";
  }
  void TearDown() override {
    std::remove(file_.c_str());
    RecordingDeviceFixture::TearDown();
  }
  // The caller owns whatever comes back through the three pointers and must release it. errors may
  // be null when the messages are not wanted.
  HRESULT Compile(const char* entry, ID3DXBuffer** code, ID3DXBuffer** errors,
                  ID3DXConstantTable** table) {
    return D3DXCompileShaderFromFileA(file_.c_str(), nullptr, nullptr, entry, "ps_2_0", 0, code,
                                      errors, table);
  }
  // One file per process: tests run side by side, and each writes and removes its own.
  std::string file_ =
      ::testing::TempDir() + "recording_shader_" + std::to_string(::getpid()) + ".psh";
};

TEST_F(RecordingShaders, CompilesOnlyEntryPointsThatTheFileDefines) {
  ID3DXBuffer* code = nullptr;
  ID3DXBuffer* errors = nullptr;
  ID3DXConstantTable* table = nullptr;
  ::testing::internal::CaptureStderr();
  // The name GreyScale does occur in the file, but only in a comment, so finding the text alone
  // must not count as a definition. On failure no code is returned and the message names the entry
  // point.
  EXPECT_TRUE(FAILED(Compile("GreyScale", &code, &errors, &table)));
  EXPECT_EQ(code, nullptr);
  ASSERT_NE(errors, nullptr);
  EXPECT_NE(std::string(static_cast<char*>(errors->GetBufferPointer())).find("GreyScale"),
            std::string::npos);
  errors->Release();
  EXPECT_TRUE(FAILED(D3DXCompileShaderFromFileA("NoSuchShader.psh", nullptr, nullptr, "main",
                                                "ps_2_0", 0, &code, &errors, &table)));
  errors->Release();
  // This also ends the capture, so it has to come after both failing compiles. The missing file
  // must be named on stderr, not only in the error buffer.
  std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("NoSuchShader.psh"), std::string::npos);

  ASSERT_EQ(Compile("DownSample", &code, &errors, &table), D3D_OK);
  const ShaderCode* compiled = ShaderCodeFrom(static_cast<const DWORD*>(code->GetBufferPointer()));
  ASSERT_NE(compiled, nullptr);
  // rfind with position 0 can match only at the very start, so this is a prefix test: the version
  // line comes first, followed by the define for the entry point.
  EXPECT_EQ(compiled->source.rfind("#version 330 core\n#define ENTRY_DownSample 1\n", 0), 0u);
  EXPECT_NE(compiled->source.find("void main() { DownSample(); }"), std::string::npos);
  code->Release();
  table->Release();
}

// Follows constants from the table to the draw: they are set by name before the shader is bound,
// and the draw's logged state must still carry them.
TEST_F(RecordingShaders, ConstantsAreSetByDeclaredNameAndReachTheDraw) {
  ID3DXBuffer* code = nullptr;
  ID3DXConstantTable* table = nullptr;
  ASSERT_EQ(Compile("DownSample", &code, nullptr, &table), D3D_OK);
  IDirect3DPixelShader9* shader = nullptr;
  ASSERT_EQ(device->CreatePixelShader(static_cast<const DWORD*>(code->GetBufferPointer()), &shader),
            D3D_OK);
  // The shader and the table are both used after this, so neither may depend on the code buffer
  // staying alive.
  code->Release();
  EXPECT_EQ(control->ShaderEntry(shader), file_ + ":DownSample");

  D3DXVECTOR4 offsets[4] = {{1, 2, 0, 0}, {3, 4, 0, 0}, {5, 6, 0, 0}, {7, 8, 0, 0}};
  D3DXMATRIX matrix;
  D3DXMatrixTranslation(&matrix, 10, 20, 30);
  EXPECT_EQ(table->SetVectorArray(device, "tcOffsets", offsets, 4), D3D_OK);
  EXPECT_EQ(table->SetMatrix(device, "matWorldViewProj", &matrix), D3D_OK);
  EXPECT_EQ(table->SetFloat(device, "hidden", 1), D3DERR_INVALIDCALL);  // only in a comment
  EXPECT_EQ(table->SetFloat(device, "missing", 1), D3DERR_INVALIDCALL);

  auto set = control->Calls(RecordedKind::SetConstant);
  // Only accepted sets are logged; the two refused names leave no entry. The array of 4 vectors
  // arrives as 16 floats.
  ASSERT_EQ(set.size(), 2u);
  EXPECT_EQ(set[0]->name, "tcOffsets");
  EXPECT_EQ(set[0]->values.size(), 16u);
  EXPECT_EQ(set[1]->values[12], 10.0f);  // row 4 holds the translation: D3DX's row-major order
  EXPECT_EQ(set[1]->entryPoint, "DownSample");

  device->SetPixelShader(shader);
  device->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1);
  // Each vertex is 6 floats: four for XYZRHW and two for the texture coordinates, which gives the
  // stride of 24 bytes. A strip of 2 triangles uses all 4 vertices.
  float quad[4][6] = {};
  device->BeginScene();
  device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, 24);
  device->EndScene();
  const RecordedDrawState& state = control->Calls(RecordedKind::DrawUP)[0]->state;
  EXPECT_EQ(state.pixelShader, shader);
  // Index 5 is the y of the second vector: 4 floats for {1, 2, 0, 0}, then 3, then 4.
  EXPECT_EQ(state.pixelConstants.at("tcOffsets")[5], 4.0f);
  table->Release();
  shader->Release();
}

// Compiles of unchanged text may hand out kept objects again: two compiles alive at once must
// still keep their own constants, and text changed in place (same length) must take effect.
TEST_F(RecordingShaders, RecompilesKeepTheirOwnConstantsAndSeeEditedText) {
  // Draws with the shader and returns the tint that the draw saw, or -1 if it saw no such
  // constant. The log is cleared first so that the draw is entry 0; constants already set survive
  // the clearing. A scene must be open, which is why the test body keeps one open throughout.
  auto drawnTint = [&](IDirect3DPixelShader9* shader) {
    control->ClearLog();
    device->SetPixelShader(shader);
    device->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1);
    float quad[4][6] = {};
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, 24);
    const auto& constants = control->Calls(RecordedKind::DrawUP)[0]->state.pixelConstants;
    auto tint = constants.find("tint");
    return tint == constants.end() ? -1.0f : tint->second[0];
  };
  // Holds one reference to each object, or null where there is none. Nothing is released
  // automatically, so each value must be passed to release once.
  struct Compiled {
    IDirect3DPixelShader9* shader = nullptr;
    ID3DXConstantTable* table = nullptr;
  };
  auto compile = [&](bool makeShader = true) {
    Compiled made;
    ID3DXBuffer* code = nullptr;
    EXPECT_EQ(Compile("DownSample", &code, nullptr, &made.table), D3D_OK);
    // EXPECT_EQ does not stop the test, so this check keeps a failed compile from dereferencing a
    // null buffer.
    if (code == nullptr) return made;
    if (makeShader)
      device->CreatePixelShader(static_cast<const DWORD*>(code->GetBufferPointer()), &made.shader);
    code->Release();
    return made;
  };
  auto release = [](Compiled& made) {
    if (made.shader != nullptr) made.shader->Release();
    if (made.table != nullptr) made.table->Release();
  };

  device->BeginScene();
  // The second round starts when everything from the first has been released, which is when kept
  // objects could be handed out again. The results must be the same either way.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "first compiles" : "after every earlier one was released");
    Compiled first = compile(), second = compile();
    ASSERT_TRUE(first.table != nullptr && second.table != nullptr);
    ASSERT_NE(first.table, second.table);
    // Both tints are set before either shader draws. If the two compiles shared storage, the first
    // draw would return 2 instead of 1.
    EXPECT_EQ(first.table->SetFloat(device, "tint", 1), D3D_OK);
    EXPECT_EQ(second.table->SetFloat(device, "tint", 2), D3D_OK);
    EXPECT_EQ(drawnTint(first.shader), 1.0f);
    EXPECT_EQ(drawnTint(second.shader), 2.0f);
    release(first);
    release(second);
  }
  // A table alone, without its code or a shader, is still in use.
  Compiled tableOnly = compile(false), next = compile();
  // If a table could be reused as soon as its code and shader were gone, next would receive the
  // one that tableOnly still holds.
  EXPECT_NE(tableOnly.table, next.table);
  release(tableOnly);
  release(next);

  // The same length, another constant name.
  std::string text;
  // The text contains no null character, so using one as the delimiter reads the whole file in one
  // call.
  std::getline(std::ifstream(file_), text, '\0');
  // Renames both the declaration and its use in DownSample. The search can resume at the same
  // position because the replaced text no longer matches.
  for (size_t at = text.find("tint"); at != std::string::npos; at = text.find("tint", at))
    text.replace(at, 4, "tone");
  // Path and length stay the same, so only a comparison of the content can reveal that an earlier
  // compile no longer applies.
  std::ofstream(file_) << text;
  Compiled edited = compile();
  ASSERT_NE(edited.table, nullptr);
  EXPECT_EQ(edited.table->SetFloat(device, "tint", 1), D3DERR_INVALIDCALL);
  EXPECT_EQ(edited.table->SetFloat(device, "tone", 3), D3D_OK);
  // The edited shader knows only tone, and the refused set must leave nothing behind, so the draw
  // reports no tint.
  EXPECT_EQ(drawnTint(edited.shader), -1.0f);
  release(edited);
  device->EndScene();
}

// The staged failure applies to one call: the first create returns null, and the next one works
// without any reset in between.
TEST(RecordingSystem, StagedCreationFailuresAreConsumedOnce) {
  UseNullBackends();
  FailNextDirect3DCreate();
  EXPECT_EQ(Direct3DCreate9(D3D_SDK_VERSION), nullptr);
  IDirect3D9* direct3D = Direct3DCreate9(D3D_SDK_VERSION);
  ASSERT_NE(direct3D, nullptr);
  EXPECT_EQ(Direct3DCreate9(31), nullptr);  // another SDK version
  D3DDISPLAYMODE mode;
  EXPECT_EQ(direct3D->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode), D3D_OK);
  EXPECT_EQ(mode.Format, D3DFMT_X8R8G8B8);
  direct3D->Release();
}

}  // namespace
