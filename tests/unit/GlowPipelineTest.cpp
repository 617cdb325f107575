// The HDR glow and bloom pipeline on the recording device: what one frame binds, sets and draws,
// in which order, and what the release lists leave for a reset.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "../common/GlowScene.h"
#include "engine/Engine.h"
#include "engine/GameFactory.h"
#include "engine/Random.h"
#include "platform/Backends.h"
#include "platform/d3d9/recording/RecordingDevice.h"
#include "render/GlowPipeline.h"

namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAreArray;
using ::testing::FloatNear;
using ::testing::Pointwise;

// Tight enough for texture offsets: the smallest non-zero one expected here is half a texel, 0.5 /
// 800 = 0.000625.
constexpr float kTolerance = 1e-6f;

// GetSurfaceLevel adds a reference, which is dropped at once so that the live resource counts stay
// unchanged. The result is therefore borrowed: it is for comparing pointers and must not outlive
// its texture. A null texture gives null.
IDirect3DSurface9* SurfaceOf(IDirect3DTexture9* texture) {
  IDirect3DSurface9* surface = nullptr;
  if (texture != nullptr) {
    texture->GetSurfaceLevel(0, &surface);
    surface->Release();
  }
  return surface;
}

// Stage-n bindings and render targets by name, for readable expectations.
std::map<const void*, std::string> PipelineNames() {
  std::map<const void*, std::string> names = {
      {gDataTexture, "data"},           {gSceneTexture, "scene"},
      {gGlowTexture, "glow"},           {gBrightTexture, "bright"},
      {gDataFullTexture, "dataFull"},   {gBrightSmallTexture, "brightSmall"},
      {gDataSmallTexture, "dataSmall"}, {gHBlurTexture, "hBlur"},
      {gVBlurTexture, "vBlur"},         {gSavedRenderTarget, "backBuffer"},
  };
  // The index rises with the size, so slot 0 is the 1 by 1 texture at the end of the chain.
  // kLuminanceLevels must not exceed the six names listed here.
  const char* luminance[] = {"lum1", "lum3", "lum9", "lum27", "lum81", "lum243"};
  for (int i = 0; i < kLuminanceLevels; ++i) names[gLuminanceTextures[i]] = luminance[i];
  // Each texture's top surface gets the texture's name too, so a bound texture and a render target
  // read alike. The loop walks a copy because it inserts into the map: a freshly added surface
  // could otherwise be visited and cast to a texture. The saved render target is left out since it
  // is already a surface.
  for (auto [object, name] : std::map<const void*, std::string>(names))
    if (object != gSavedRenderTarget && object != nullptr)
      names[SurfaceOf(static_cast<IDirect3DTexture9*>(const_cast<void*>(object)))] = name;
  return names;
}

// A dash means that nothing is bound, while a question mark means an object outside the pipeline's
// own, so a failed expectation tells the two apart.
std::string NameOf(const std::map<const void*, std::string>& names, const void* object) {
  if (object == nullptr) return "-";
  auto found = names.find(object);
  return found == names.end() ? "?" : found->second;
}

// Pads each pair to four floats, because the recorded offset arrays hold one whole four-component
// vector for each sample.
std::vector<float> Vectors(std::initializer_list<std::pair<float, float>> xy) {
  std::vector<float> values;
  for (auto [x, y] : xy) values.insert(values.end(), {x, y, 0, 0});
  return values;
}

// Builds n * n offsets centred on zero, with x changing slowest. An odd n samples texel centres (n
// = 3 gives -1, 0, 1), an even n falls between them (n = 4 gives -1.5, -0.5, 0.5, 1.5). Width and
// height turn these into texture coordinates.
std::vector<float> Grid(int n, float width, float height) {
  std::vector<float> values;
  float centre = (n - 1) * 0.5f;
  for (int a = 0; a < n; ++a)
    for (int b = 0; b < n; ++b)
      values.insert(values.end(), {(a - centre) / width, (b - centre) / height, 0, 0});
  return values;
}

// Symmetric around the fifth weight, which belongs to the zero offset in Steps.
const std::vector<float> kBlurWeights = {0.1369868f, 0.1928054f, 0.2461207f, 0.2849480f, 0.2992067f,
                                         0.2849480f, 0.2461207f, 0.1928054f, 0.1369868f};

// Nine offsets from -4 to 4 steps, so 0.01 gives -0.04 to 0.04. These are single floats, without
// the padding that Vectors adds.
std::vector<float> Steps(float step) {
  std::vector<float> values;
  for (int i = 0; i < 9; ++i) values.push_back((i - 4) * step);
  return values;
}

// A renderer on the recording device with a Game, in a data folder of its own so that a test
// may change the shader files.
class GlowPipelineTest : public ::testing::Test {
 protected:
  // The process id in the folder name keeps test processes running side by side apart, and
  // removing the folder first clears what an aborted run left behind. The working directory moves
  // there before Start creates the engine objects, so relative file names lead to the copies. The
  // fixed seed makes the scene repeatable.
  void SetUp() override {
    UseNullBackends();
    previousDirectory_ = fs::current_path();
    fs::path data = fs::path(TESSIVANE_SOURCE_DIR) / "data";
    directory_ = fs::temp_directory_path() / ("glow-test-" + std::to_string(::getpid()));
    fs::remove_all(directory_);
    fs::create_directories(directory_);
    for (const char* file :
         {"GlowMap.vsh", "GlowMap.psh", "Luminance.psh", "DownSample.psh", "FinalPass.psh"})
      fs::copy_file(data / file, directory_ / file);
    fs::copy(data / "Textures", directory_ / "Textures");
    fs::current_path(directory_);
    gGameState = 2;
    SeedRandom(7);
  }

  // The scene goes before the game it was built on, and the renderer goes last because the other
  // objects hold device resources. Deleting null is harmless, so this also works when Start never
  // ran. The members keep their old pointers, so a test that calls this itself must reach Start
  // again before the fixture's own call.
  void TearDown() override {
    delete scene_;
    delete game_;
    gGame = nullptr;
    delete factory_;
    gGameFactory = nullptr;
    for (PSystem* stream : gLevelSelectStreams) delete stream;
    gLevelSelectStreams.clear();
    delete gLevelSelectStars;
    gLevelSelectStars = nullptr;
    delete gLevelSelectLines;
    gLevelSelectLines = nullptr;
    // Without a renderer there are no pipeline resources to release. With one, they have to go
    // before the device does.
    if (renderer_ != nullptr) {
      ReleaseGlowResources();
      ReleaseLuminanceResources();
      ReleaseBloomResources();
      ReleaseSceneTargets();
      delete renderer_->camera;  // the engine's shut-down frees it, not the renderer
      delete renderer_;
      gDirect3DObj = nullptr;
    }
    // The process leaves the folder before it is removed, since some systems refuse to delete the
    // current directory.
    fs::current_path(previousDirectory_);
    fs::remove_all(directory_);
  }

  // The renderer must exist before the game and scene, whose vertex buffers live on its device,
  // and before the recording control is fetched. Write any changed shader file before calling
  // this, so that no load can pick up the old text.
  void Start(const GlowSceneSize& size) {
    factory_ = new GameFactory;
    renderer_ = new Direct3DObj(reinterpret_cast<HWND>(1));
    game_ = new Game;
    scene_ = new GlowScene(game_, size);
    for (int i = 0; i < 3; ++i) scene_->Update(1.0f / 60);
    recording_ = RecordingDevice();
    ASSERT_NE(recording_, nullptr);
  }

  // One pipeline frame; the calls it made, kept until the next frame.
  const std::vector<RecordedCall>& Frame() {
    // Dropping the earlier calls leaves exactly one frame in the log, without the set-up work or
    // the previous frame.
    recording_->ClearLog();
    renderer_->device->BeginScene();
    RenderHdrScene();
    renderer_->device->EndScene();
    log_ = recording_->Log();
    return log_;
  }

  // The result points into the given log, so that log has to outlive it. Passing Frame() directly
  // works because it returns a reference to log_, but the pointers end with the next Frame().
  static std::vector<const RecordedCall*> Of(const std::vector<RecordedCall>& log,
                                             RecordedKind kind) {
    std::vector<const RecordedCall*> calls;
    for (const RecordedCall& call : log)
      if (call.kind == kind) calls.push_back(&call);
    return calls;
  }

  // Replaces the whole file. The temporary stream closes at the end of the statement, so the text
  // is complete on disk before the next frame reads it.
  void WriteShader(const char* file, const std::string& text) {
    std::ofstream(directory_ / file) << text;
  }

  fs::path previousDirectory_, directory_;
  // The fixture owns these four raw pointers and TearDown deletes them; the recording control
  // below them is only borrowed.
  GameFactory* factory_ = nullptr;
  Direct3DObj* renderer_ = nullptr;
  Game* game_ = nullptr;
  GlowScene* scene_ = nullptr;
  RecordingDeviceControl* recording_ = nullptr;
  std::vector<RecordedCall> log_;
};

// Fields not set here keep their defaults. The drawing order test relies on those for its two
// black holes, two streams and two warps.
GlowSceneSize SmallScene() {
  GlowSceneSize size;
  size.skyStars = 20;
  size.streamParticles = 20;
  size.fireworks = 10;
  size.superNovas = 1;
  size.planets = 1;
  size.gun = true;
  size.levelSelectLines = true;
  size.levelSelectStreams = 1;
  return size;
}

TEST_F(GlowPipelineTest, FrameBindsTargetsTexturesAndShadersInOrder) {
  Start(SmallScene());
  std::vector<RecordedCall> log = Frame();
  auto names = PipelineNames();

  std::vector<std::string> targets;
  for (const RecordedCall* call : Of(log, RecordedKind::SetRenderTarget))
    targets.push_back(NameOf(names, call->surface));
  // Sixteen targets for fourteen quads: the first two, the data target and the restored back
  // buffer, belong to the glow pass, which draws objects instead of quads.
  EXPECT_THAT(targets, ElementsAreArray({"data", "backBuffer", "lum243", "lum81", "lum27", "lum9",
                                         "lum3", "lum1", "bright", "dataFull", "brightSmall",
                                         "dataSmall", "hBlur", "vBlur", "scene", "backBuffer"}));

  struct Quad {
    const char* target;
    const char* stage0;
    const char* stage1;
    const char* stage2;
    const char* entry;
  };
  // The rows follow the image. Its luminance shrinks by three a side from 243 to a single texel,
  // then the bright parts are cut out, reduced and blurred across and down. The final pass joins
  // the data, that one texel and the blur into the scene, which is copied to the back buffer. A
  // dash is checked as well: a texture left bound from an earlier pass fails the test.
  const Quad expected[] = {
      {"lum243", "data", "-", "-", "GreyScaleDownSample"},
      {"lum81", "lum243", "-", "-", "DownSample"},
      {"lum27", "lum81", "-", "-", "DownSample"},
      {"lum9", "lum27", "-", "-", "DownSample"},
      {"lum3", "lum9", "-", "-", "DownSample"},
      {"lum1", "lum3", "-", "-", "DownSample"},
      {"bright", "data", "-", "-", "BrightPass"},
      {"dataFull", "glow", "-", "-", "DataDownSample"},
      {"brightSmall", "bright", "-", "-", "DownSample"},
      {"dataSmall", "dataFull", "-", "-", "DataDownSample"},
      {"hBlur", "brightSmall", "dataSmall", "-", "HorizontalBlur"},
      {"vBlur", "hBlur", "dataSmall", "-", "VerticalBlur"},
      {"scene", "data", "lum1", "vBlur", "*"},
      {"backBuffer", "scene", "-", "-", ""},
  };
  std::vector<const RecordedCall*> quads = Of(log, RecordedKind::DrawUP);
  ASSERT_EQ(quads.size(), std::size(expected));
  for (size_t i = 0; i < quads.size(); ++i) {
    const RecordedDrawState& state = quads[i]->state;
    SCOPED_TRACE("quad " + std::to_string(i) + " into " + expected[i].target);
    EXPECT_EQ(NameOf(names, state.renderTarget), expected[i].target);
    EXPECT_EQ(NameOf(names, state.textures[0]), expected[i].stage0);
    EXPECT_EQ(NameOf(names, state.textures[1]), expected[i].stage1);
    EXPECT_EQ(NameOf(names, state.textures[2]), expected[i].stage2);
    // "*": the final pass's own shader, released by the end of the frame.
    if (std::string(expected[i].entry) == "*")
      EXPECT_NE(state.pixelShader, nullptr);
    else
      EXPECT_THAT(recording_->ShaderEntry(state.pixelShader),
                  ::testing::EndsWith(expected[i].entry));
    EXPECT_EQ(state.fvf, kQuadFvf);
    // The glow pass binds a vertex shader, so it has to be unset before the first quad, whose
    // vertices are already in screen space.
    EXPECT_EQ(state.vertexShader, nullptr);
    EXPECT_EQ(quads[i]->primitive, D3DPT_TRIANGLESTRIP);
  }
}

TEST_F(GlowPipelineTest, FrameSetsTheConstantsOfEveryPass) {
  Start(SmallScene());
  std::vector<RecordedCall> log = Frame();
  std::vector<const RecordedCall*> quads = Of(log, RecordedKind::DrawUP);
  ASSERT_EQ(quads.size(), 14u);
  // A constant that was never set gives an empty list, so the comparison fails with a readable
  // size mismatch.
  auto constant = [&](size_t quad, const char* name) {
    const auto& constants = quads[quad]->state.pixelConstants;
    auto found = constants.find(name);
    return found == constants.end() ? std::vector<float>{} : found->second;
  };
  struct Case {
    size_t quad;
    const char* name;
    std::vector<float> values;
  };
  const float w = 800, h = 600;
  // Quad numbers are the row positions in the table of the previous test. In the luminance chain
  // the offsets step by texels of the source: quad 1 reads the 243 texture and steps by 1 / 243,
  // quad 5 reads the 3 by 3 one and steps by a third. Quad 8 steps by texels of its 100 by 75
  // target instead, so one step covers eight pixels of the 800 wide source.
  const Case cases[] = {
      {0, "tcLumOffsets",
       Vectors({{-0.5f / w, 0.5f / h},
                {0.5f / w, 0.5f / h},
                {-0.5f / w, -0.5f / h},
                {0.5f / w, -0.5f / h}})},
      {1, "tcDSOffsets", Grid(3, 243, 243)},
      {2, "tcDSOffsets", Grid(3, 81, 81)},
      {5, "tcDSOffsets",
       Vectors({{-1 / 3.0f, -1 / 3.0f},
                {-1 / 3.0f, 0},
                {-1 / 3.0f, 1 / 3.0f},
                {0, -1 / 3.0f},
                {0, 0},
                {0, 1 / 3.0f},
                {1 / 3.0f, -1 / 3.0f},
                {1 / 3.0f, 0},
                {1 / 3.0f, 1 / 3.0f}})},
      {6, "fBrightPassThreshold", {0.8f}},
      {8, "tcDownSampleOffsets", Grid(4, 100, 75)},
      {10, "HBloomWeights", kBlurWeights},
      {10, "HBloomOffsets", Steps(0.01f)},
      {11, "VBloomWeights", kBlurWeights},
      {11, "VBloomOffsets", Steps(1 / 75.0f)},
      {12, "g_rcp_bloom_tex_w", {0.01f}},
      {12, "g_rcp_bloom_tex_h", {1 / 75.0f}},
      {12, "fExposure", {0.5f}},
      {12, "fGaussianScalar", {0.6f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " at quad " + std::to_string(c.quad));
    EXPECT_THAT(constant(c.quad, c.name), Pointwise(FloatNear(kTolerance), c.values));
  }
  // The edge values the offsets must reach.
  std::vector<float> downSample = constant(8, "tcDownSampleOffsets");
  // Sixteen samples of four floats each, so index 60 is the x of the last sample.
  ASSERT_EQ(downSample.size(), 64u);
  EXPECT_NEAR(downSample[0], -0.015f, kTolerance);
  EXPECT_NEAR(downSample[1], -0.02f, kTolerance);
  EXPECT_NEAR(downSample[60], 0.015f, kTolerance);
  EXPECT_NEAR(constant(11, "VBloomOffsets")[8], 0.0533333f, kTolerance);

  // The weights add up to about 2, not 1, so each blur direction also doubles the brightness.
  // Normalising them would dim the glow.
  float sum = 0;
  for (float weight : constant(10, "HBloomWeights")) sum += weight;
  EXPECT_NEAR(sum, 2.0209286f, 1e-5f);
}

TEST_F(GlowPipelineTest, QuadsSpanTheirTargetWithTheHalfPixelShiftButTheCopyDoesNot) {
  Start(SmallScene());
  std::vector<const RecordedCall*> quads = Of(Frame(), RecordedKind::DrawUP);
  ASSERT_EQ(quads.size(), 14u);
  // The recorded vertices are raw bytes, so their size is checked before the copy. On a mismatch
  // the corners stay zero and the checks below fail without reading past the end.
  auto corners = [](const RecordedCall* call) {
    std::vector<QuadVertex> vertices(4);
    EXPECT_EQ(call->vertices.size(), sizeof(QuadVertex) * 4);
    if (call->vertices.size() < sizeof(QuadVertex) * 4) return vertices;
    std::memcpy(vertices.data(), call->vertices.data(), sizeof(QuadVertex) * 4);
    return vertices;
  };
  struct Case {
    size_t quad;
    float right, bottom;
  };
  // Direct3D 9 puts pixel centres on whole coordinates and texel centres on halves, so moving a
  // quad by -0.5 lines them up. A 243 wide target thus spans -0.5 to 242.5, and the 1 by 1 target
  // -0.5 to 0.5. Vertices 0 and 3 are opposite corners of the strip.
  for (Case c : {Case{0, 242.5f, 242.5f}, Case{5, 0.5f, 0.5f}, Case{6, 799.5f, 599.5f},
                 Case{8, 99.5f, 74.5f}, Case{12, 799.5f, 599.5f}}) {
    std::vector<QuadVertex> v = corners(quads[c.quad]);
    EXPECT_FLOAT_EQ(v[0].x, -0.5f);
    EXPECT_FLOAT_EQ(v[0].y, -0.5f);
    EXPECT_FLOAT_EQ(v[3].x, c.right);
    EXPECT_FLOAT_EQ(v[3].y, c.bottom);
    EXPECT_FLOAT_EQ(v[0].rhw, 1.0f);
    EXPECT_FLOAT_EQ(v[3].u, 1.0f);
    EXPECT_FLOAT_EQ(v[3].v, 1.0f);
  }
  // The copy reaches the same alignment from the other side: the corners stay on whole pixels and
  // the texture coordinates move by half a texel.
  std::vector<QuadVertex> copy = corners(quads[13]);
  EXPECT_FLOAT_EQ(copy[0].x, 0.0f);
  EXPECT_FLOAT_EQ(copy[0].y, 0.0f);
  EXPECT_FLOAT_EQ(copy[3].x, 800.0f);
  EXPECT_FLOAT_EQ(copy[3].y, 600.0f);
  // Half a texel into each texel, so that the filtered copy reads texel centres.
  EXPECT_FLOAT_EQ(copy[0].u, 0.5f / 800);
  EXPECT_FLOAT_EQ(copy[0].v, 0.5f / 600);
  EXPECT_FLOAT_EQ(copy[3].u, 1 + 0.5f / 800);
  EXPECT_EQ(quads[13]->state.pixelShader, nullptr);
  // With blending on, the copy would mix with what the back buffer already holds.
  EXPECT_EQ(quads[13]->state.renderStates.at(D3DRS_ALPHABLENDENABLE), FALSE);
}

TEST_F(GlowPipelineTest, GlowPassSetsItsConstantsAndClearsTheDataTarget) {
  Start(SmallScene());
  std::vector<RecordedCall> log = Frame();
  std::vector<const RecordedCall*> clears = Of(log, RecordedKind::Clear);
  ASSERT_FALSE(clears.empty());
  EXPECT_EQ(clears[0]->flags, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER);
  // Zero clears alpha as well as the colour channels.
  EXPECT_EQ(clears[0]->colour, 0u);
  EXPECT_EQ(clears[0]->z, 1.0f);

  std::vector<const RecordedCall*> draws = Of(log, RecordedKind::Draw);
  ASSERT_FALSE(draws.empty());
  const RecordedDrawState& first = draws[0]->state;
  EXPECT_EQ(first.vertexShader, gGlowVertexShader);
  EXPECT_EQ(first.pixelShader, gGlowPixelShader);
  EXPECT_EQ(first.declaration, gParticleDeclaration);
  EXPECT_THAT(first.vertexConstants.at("viewportHeight"), ElementsAreArray({800.0f}));
  EXPECT_THAT(first.pixelConstants.at("HDRScalar"), ElementsAreArray({3.0f}));
  EXPECT_THAT(first.vertexConstants.at("eyePos"), ElementsAreArray({0.0f, 150.0f, 0.0f}));
  // The world matrix is the identity for these draws, so view times projection is the whole
  // transform. It is compared in row order, without a transpose.
  D3DXMATRIX view, projection, expected;
  std::memcpy(&view, &first.view, sizeof view);
  std::memcpy(&projection, &first.projection, sizeof projection);
  D3DXMatrixMultiply(&expected, &view, &projection);
  EXPECT_THAT(
      first.vertexConstants.at("matWorldViewProj"),
      Pointwise(FloatNear(1e-5f), std::vector<float>(&expected.m[0][0], &expected.m[0][0] + 16)));

  std::vector<D3DVERTEXELEMENT9> elements = recording_->DeclarationElements(gParticleDeclaration);
  ASSERT_EQ(elements.size(), 4u);
  const BYTE usages[] = {D3DDECLUSAGE_POSITION, D3DDECLUSAGE_COLOR, D3DDECLUSAGE_PSIZE,
                         D3DDECLUSAGE_TEXCOORD};
  const BYTE types[] = {D3DDECLTYPE_FLOAT3, D3DDECLTYPE_D3DCOLOR, D3DDECLTYPE_FLOAT1,
                        D3DDECLTYPE_FLOAT1};
  for (int i = 0; i < 4; ++i) {
    // The position takes 12 bytes and each later element 4, so the offsets are 0, 12, 16 and 20.
    // The last element is texture coordinate set 1, not 0, and the shader input has to match that.
    EXPECT_EQ(elements[i].Offset, 4 * (i == 0 ? 0 : i + 2));
    EXPECT_EQ(elements[i].Usage, usages[i]);
    EXPECT_EQ(elements[i].Type, types[i]);
    EXPECT_EQ(elements[i].UsageIndex, i == 3 ? 1 : 0);
  }
}

TEST_F(GlowPipelineTest, AnEmptyLevelStillClearsTheDataTarget) {
  GlowSceneSize empty;
  empty.skyStars = empty.streams = empty.warps = empty.blackHoles = empty.fireworks = 0;
  empty.levelStars = false;
  Start(empty);
  std::vector<RecordedCall> log = Frame();
  ASSERT_FALSE(Of(log, RecordedKind::Clear).empty());
  // Keeps the last target set before the first clear, which is the surface that clear acts on.
  IDirect3DSurface9* cleared = nullptr;
  for (const RecordedCall& call : log) {
    if (call.kind == RecordedKind::Clear) break;
    if (call.kind == RecordedKind::SetRenderTarget) cleared = call.surface;
  }
  EXPECT_EQ(cleared, SurfaceOf(gDataTexture));
  EXPECT_TRUE(Of(log, RecordedKind::Draw).empty());
  // The quads do not depend on there being objects. Without the clear they would process the image
  // left by the previous frame.
  EXPECT_EQ(Of(log, RecordedKind::DrawUP).size(), 14u);
}

// The objects of a frame by their vertex buffers, in drawing order.
TEST_F(GlowPipelineTest, DrawsTheObjectsOfLevelAndLevelSelectInOrder) {
  Start(SmallScene());
  Game& game = *game_;
  // Keyed by the buffers that exist after Start. A buffer created later would show up as a
  // question mark in the order.
  std::map<const void*, std::string> buffers = {
      {game.blackHoles[0]->vertexBuffer, "hole0"},
      {game.blackHoles[1]->vertexBuffer, "hole1"},
      {game.emitters[0]->stream->vertexBuffer, "stream0"},
      {game.emitters[1]->stream->vertexBuffer, "stream1"},
      {game.warps[0]->vertexBuffer, "warp0"},
      {game.warps[0]->exit->vertexBuffer, "exit0"},
      {game.warps[1]->vertexBuffer, "warp1"},
      {game.warps[1]->exit->vertexBuffer, "exit1"},
      {game.backgroundStars->vertexBuffer, "sky"},
      {game.levelStars->vertexBuffer, "stars"},
      {gTransientEffects[0]->vertexBuffer, "burst"},
      {gLevelSelectStreams[0]->vertexBuffer, "lightStream"},
      {gGun->vertexBuffer, "gun"},
      {game.lineList->vertexBuffer, "selectLines"},
      {game.planets[0]->lines->vertexBuffer, "outline"},
      {game.superNovas[0]->vertexBuffer, "nova"},
  };
  struct Case {
    int state;
    std::vector<std::string> order;
  };
  // Both states share this beginning. The level select then adds its light stream before the gun
  // and its lines after it.
  const std::vector<std::string> glowing = {"hole0", "hole1", "stream0", "stream1",
                                            "warp0", "exit0", "warp1",   "exit1",
                                            "sky",   "stars", "burst"};
  std::vector<std::string> level = glowing, select = glowing;
  level.insert(level.end(), {"gun", "outline", "nova"});
  select.insert(select.end(), {"lightStream", "gun", "selectLines", "outline", "nova"});
  // One scene serves both states, so a difference in the order can come only from gGameState.
  for (const Case& c : {Case{2, level}, Case{10, select}}) {
    gGameState = c.state;
    std::vector<std::string> drawn;
    for (const RecordedCall* call : Of(Frame(), RecordedKind::Draw))
      drawn.push_back(NameOf(buffers, call->state.streamBuffer));
    EXPECT_EQ(drawn, c.order) << "game state " << c.state;
  }
}

TEST_F(GlowPipelineTest, GlowingObjectsUseTheShadersAndPlainOnesTheFixedPipeline) {
  Start(SmallScene());
  D3DXMATRIX identity;
  D3DXMatrixIdentity(&identity);
  for (const RecordedCall* call : Of(Frame(), RecordedKind::Draw)) {
    // A draw counts as plain if it is a line list or has no vertex shader. Plain draws must have
    // no pixel shader either, so fixed vertex processing is never paired with the glow pixel
    // shader.
    bool plain = call->primitive == D3DPT_LINELIST || call->state.vertexShader == nullptr;
    EXPECT_EQ(call->state.pixelShader, plain ? nullptr : gGlowPixelShader);
    EXPECT_EQ(call->state.renderTarget, SurfaceOf(gDataTexture));
    EXPECT_EQ(std::memcmp(&call->state.world, &identity, sizeof identity), 0);
  }
}

// After a line set the supernovas are read as position and colour and take the system's point
// size; with no line set before them they keep the particle declaration.
TEST_F(GlowPipelineTest, SupernovaPointSizeDependsOnTheLineSetsBeforeIt) {
  struct Case {
    int planets;
    bool lines;
    int state;
    bool afterLineSet;
  };
  // A planet outline is a line set in a level, while the level select lines are drawn only in
  // state 10. The third case has those lines in state 2, so nothing switches the vertex format
  // before the supernova.
  for (Case c : {Case{1, false, 2, true}, Case{0, true, 10, true}, Case{0, true, 2, false}}) {
    SCOPED_TRACE("planets " + std::to_string(c.planets) + " state " + std::to_string(c.state));
    GlowSceneSize size = SmallScene();
    size.planets = c.planets;
    size.levelSelectLines = c.lines;
    // Every case needs a newly built scene. The first call undoes only the framework's SetUp, as
    // nothing has been started yet.
    TearDown();
    SetUp();
    Start(size);
    // Set after SetUp, which puts the state back to 2.
    gGameState = c.state;
    std::vector<const RecordedCall*> draws = Of(Frame(), RecordedKind::Draw);
    ASSERT_FALSE(draws.empty());
    const RecordedCall* nova = draws.back();
    ASSERT_EQ(nova->state.streamBuffer, game_->superNovas[0]->vertexBuffer);
    // The render state holds the bits of a float, hence the conversion. The value 4 is expected in
    // all three cases; what differs is the vertex format.
    EXPECT_EQ(nova->state.renderStates.at(D3DRS_POINTSIZE), FloatToDword(4.0f));
    if (c.afterLineSet) {
      EXPECT_EQ(nova->state.fvf, D3DFVF_XYZ | D3DFVF_DIFFUSE);
      EXPECT_EQ(nova->state.declaration, nullptr);
    } else {
      EXPECT_EQ(nova->state.declaration, gParticleDeclaration);
    }
  }
}

TEST_F(GlowPipelineTest, ReleaseListsFreeEveryDefaultPoolResourceSoThatResetSucceeds) {
  Start(SmallScene());
  Frame();
  IDirect3DDevice9* device = renderer_->device;
  int shaders = recording_->LiveShaders();
  int declarations = recording_->LiveDeclarations();
  // Direct3D 9 refuses a reset while default pool resources are alive. The failure here shows that
  // the frame left some, so the success further down means something.
  EXPECT_EQ(device->Reset(&renderer_->presentParams), D3DERR_INVALIDCALL);

  renderer_->ReleaseDeviceResources();
  EXPECT_EQ(recording_->LiveResources(D3DPOOL_DEFAULT), 0);
  EXPECT_EQ(gDataTexture, nullptr);
  EXPECT_EQ(gVBlurTexture, nullptr);
  EXPECT_EQ(gLuminanceTextures[0], nullptr);
  EXPECT_EQ(gSavedRenderTarget, nullptr);
  // A second release of the pipeline finds only cleared slots.
  ReleaseGlowResources();
  ReleaseLuminanceResources();
  ReleaseBloomResources();
  ReleaseSceneTargets();
  EXPECT_EQ(device->Reset(&renderer_->presentParams), D3D_OK);

  renderer_->RestoreDeviceResources();
  // Equal counts show that restoring neither loses a shader or declaration nor creates a second
  // one beside the old.
  EXPECT_EQ(recording_->LiveShaders(), shaders);
  EXPECT_EQ(recording_->LiveDeclarations(), declarations);
  EXPECT_EQ(Of(Frame(), RecordedKind::DrawUP).size(), 14u);
}

TEST_F(GlowPipelineTest, FinalPassIsCompiledEveryFrameWithoutGrowing) {
  Start(SmallScene());
  Frame();
  // Counted after one frame, when everything that stays loaded exists. A final pass shader kept
  // from each later frame would raise it by five.
  int shaders = recording_->LiveShaders();
  for (int i = 0; i < 5; ++i) Frame();
  EXPECT_EQ(recording_->LiveShaders(), shaders);
  EXPECT_EQ(recording_->LiveResources(D3DPOOL_DEFAULT), recording_->LiveResources(D3DPOOL_DEFAULT));

  // A changed file takes effect on the next frame: this one has no exposure constant.
  WriteShader(
      "FinalPass.psh",
      "in vec2 vTex0;\nuniform sampler2D s0;\nuniform float fGaussianScalar;\n"
      "out vec4 outColour;\nvoid main() { outColour = texture(s0, vTex0) * fGaussianScalar; }\n");
  std::vector<const RecordedCall*> quads = Of(Frame(), RecordedKind::DrawUP);
  ASSERT_EQ(quads.size(), 14u);
  // Quad 12 is the final pass. Its new shader has no exposure uniform, so none is recorded, yet
  // the frame goes on and still sets the scalar.
  EXPECT_EQ(quads[12]->state.pixelConstants.count("fExposure"), 0u);
  EXPECT_EQ(quads[12]->state.pixelConstants.count("fGaussianScalar"), 1u);
  EXPECT_EQ(recording_->LiveShaders(), shaders);
}

// A missing or broken shader file is reported once; the frame still ends with a copy of the
// world onto the back buffer.
TEST_F(GlowPipelineTest, MissingOrBrokenShaderFilesAreReportedOnceAndTheWorldStillShows) {
  struct Case {
    const char* file;
    bool broken;         // broken text rather than missing
    const char* copied;  // what the last quad copies onto the back buffer
    int quads;           // quads per frame
  };
  // Losing the final pass costs one quad, 14 - 1 = 13, and the data texture is copied instead of
  // the scene. Losing the luminance shader costs six, as many as there are luminance targets, and
  // the scene is still composed. A bad glow shader costs no quad, since that pass draws objects.
  const Case cases[] = {
      {"FinalPass.psh", false, "data", 13}, {"FinalPass.psh", true, "data", 13},
      {"DownSample.psh", false, "data", 7}, {"Luminance.psh", false, "scene", 8},
      {"GlowMap.vsh", true, "scene", 14},   {"GlowMap.psh", false, "scene", 14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + (c.broken ? " broken" : " missing"));
    TearDown();
    SetUp();
    if (c.broken)
      WriteShader(c.file, "broken text without its entry point\n");
    else
      fs::remove(directory_ / c.file);
    ::testing::internal::CaptureStderr();
    Start(SmallScene());
    std::vector<const RecordedCall*> quads;
    // Three frames, because a report repeated on every frame would show only from the second one
    // on.
    for (int i = 0; i < 3; ++i) quads = Of(Frame(), RecordedKind::DrawUP);
    // This also ends the capture, so it comes before any assertion that could leave the test.
    std::string errors = ::testing::internal::GetCapturedStderr();
    size_t reports = 0;
    // Searching on from one past each match counts every mention of the file name in the output.
    for (size_t at = errors.find(c.file); at != std::string::npos; at = errors.find(c.file, at + 1))
      ++reports;
    EXPECT_EQ(reports, 1u) << errors;
    ASSERT_EQ(static_cast<int>(quads.size()), c.quads);
    auto names = PipelineNames();
    EXPECT_EQ(NameOf(names, quads.back()->state.renderTarget), "backBuffer");
    EXPECT_EQ(NameOf(names, quads.back()->state.textures[0]), c.copied);
    EXPECT_FALSE(Of(recording_->Log(), RecordedKind::Clear).empty());
  }
}

// When "matWorldViewProj" cannot be set the data target is neither cleared nor drawn that frame.
TEST_F(GlowPipelineTest, GlowPassStopsWhenTheTransformCannotBeSet) {
  // This shader is valid but has no transform uniform, so it tests a failed constant and not a
  // failed load. It is written before Start so that the first load already sees it.
  WriteShader(
      "GlowMap.vsh",
      "layout(location = 0) in vec3 inPosition;\nuniform vec3 eyePos;\nout vec4 vColour;\n"
      "void main() { gl_Position = vec4(inPosition - eyePos, 1.0); vColour = vec4(1.0); }\n");
  Start(SmallScene());
  std::vector<RecordedCall> log = Frame();
  EXPECT_TRUE(Of(log, RecordedKind::Clear).empty());
  EXPECT_TRUE(Of(log, RecordedKind::Draw).empty());
  // The later passes still run, so the frame is completed although the glow pass gave up.
  EXPECT_EQ(Of(log, RecordedKind::DrawUP).size(), 14u);
}

}  // namespace
