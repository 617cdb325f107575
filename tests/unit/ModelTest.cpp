// The "Model" component on the recording device: the mesh cache, the model's own resources, their
// rebuild after a device reset, and the path rules.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>

#include "../common/GameTeardown.h"
#include "engine/GameFactory.h"
#include "platform/Backends.h"
#include "platform/d3d9/recording/RecordingDevice.h"
#include "render/Direct3DObj.h"
#include "render/FbxLoader.h"
#include "render/Model.h"

namespace {

// Loads as mesh key "planetring" with the texture "Models\\planetring.png".
constexpr const char* kRing = "Models\\planetring.fbx";

// Owns a renderer on the recording device and the models a test adds. Models enter the renderer's
// list when initialized and leave it when destroyed, and the tests follow that list, the mesh
// cache and the device's record of resources through loads, resets and unloads.
class ModelTest : public testing::Test {
 protected:
  // The backends are chosen first, because the renderer gets its device while it is being
  // constructed.
  void SetUp() override {
    UseNullBackends();
    renderer_ = std::make_unique<Direct3DObj>(nullptr);
  }
  // The models go while the renderer still exists, since a dying model is taken off the renderer's
  // list. After that, release() hands the renderer over to DestroyGameParts, so the unique_ptr
  // does not delete it a second time.
  void TearDown() override {
    models_.clear();
    DestroyGameParts(nullptr, nullptr, renderer_.release());
    gGameFactory = nullptr;  // a test's own factory lives on its stack
  }

  // Takes a model through the two load steps in their order: Serialize reads the path, then
  // Initialize derives the names and makes the resources. The path must hold no spaces, as
  // Serialize reads a single word. The returned pointer stays good while models_ grows, because
  // the vector holds pointers, and ends when its entry is removed.
  Model* AddModel(const std::string& path) {
    models_.push_back(std::make_unique<Model>());
    std::istringstream objectFile(path + " WorldCoord");
    models_.back()->Serialize(objectFile);
    models_.back()->Initialize();
    return models_.back().get();
  }

  // Looks an object up by address in a fresh snapshot of the device's resources, and gives null if
  // it is not there. The result points into resources_, which the next call replaces, so finish
  // with one result before asking for another.
  const RecordedResource* Resource(const void* object) {
    resources_ = RecordingDevice()->Resources();
    for (const RecordedResource& resource : resources_)
      if (resource.object == object) return &resource;
    return nullptr;
  }

  // The model's buffers hold its mesh's vertices and indices.
  void ExpectBuffersHoldMesh(const Model* model) {
    // The sizes are asserted before each memcmp, which would otherwise read past the shorter
    // block. A failed ASSERT leaves only this helper; the calling test carries on.
    const MeshData* mesh = model->mesh;
    const std::vector<uint8_t>* vertices = RecordingDevice()->Contents(model->vertexBuffer);
    ASSERT_NE(vertices, nullptr);
    ASSERT_EQ(vertices->size(), mesh->vertices.size() * sizeof(ModelVertex));
    EXPECT_EQ(std::memcmp(vertices->data(), mesh->vertices.data(), vertices->size()), 0);
    const std::vector<uint8_t>* indices = RecordingDevice()->Contents(model->indexBuffer);
    ASSERT_NE(indices, nullptr);
    ASSERT_EQ(indices->size(), mesh->indices.size() * sizeof(uint32_t));
    EXPECT_EQ(std::memcmp(indices->data(), mesh->indices.data(), indices->size()), 0);
  }

  // Runs the frame's device check through a forced loss until the reset is done.
  void LoseAndResetDevice() {
    RecordingDevice()->ForceDeviceLoss(1);
    EXPECT_FALSE(renderer_->CheckDevice());  // lost
    EXPECT_FALSE(renderer_->CheckDevice());  // released, reset, restored; this frame is skipped
    EXPECT_TRUE(renderer_->CheckDevice());
  }

  std::unique_ptr<Direct3DObj> renderer_;
  std::vector<std::unique_ptr<Model>> models_;
  std::vector<RecordedResource> resources_;
};

TEST_F(ModelTest, TwoModelsOfOneFileShareTheMeshButNotTheirResources) {
  Model* first = AddModel(kRing);
  // The loader's scene pointer serves as a witness: if it is unchanged after the second load, the
  // mesh came from the cache.
  KFbxScene* imported = gFbxLoader.scene;
  Model* second = AddModel(kRing);

  EXPECT_EQ(gFbxLoader.scene, imported) << "the second model imported the file again";
  ASSERT_EQ(renderer_->meshCache.size(), 1u);
  EXPECT_EQ(renderer_->meshCache.count("planetring"), 1u);
  EXPECT_EQ(first->mesh, second->mesh);
  EXPECT_EQ(renderer_->FindMesh("planetring"), first->mesh);
  // Serialize stored the whole path in name; Initialize has replaced it with the mesh key.
  EXPECT_EQ(first->name, "planetring");
  EXPECT_EQ(first->textureFile, "Models\\planetring.png");
  EXPECT_THAT(renderer_->models, testing::ElementsAre(first, second));

  for (Model* model : {first, second}) {
    ASSERT_NE(model->vertexBuffer, nullptr);
    ASSERT_NE(model->indexBuffer, nullptr);
    ASSERT_NE(model->texture, nullptr);
    ASSERT_NE(model->vertexDeclaration, nullptr);
    ExpectBuffersHoldMesh(model);
  }
  // Separate resources let one model be destroyed or rebuilt without touching the other's.
  EXPECT_NE(first->vertexBuffer, second->vertexBuffer);
  EXPECT_NE(first->indexBuffer, second->indexBuffer);
  EXPECT_NE(first->texture, second->texture);
  EXPECT_NE(first->vertexDeclaration, second->vertexDeclaration);
}

TEST_F(ModelTest, ResourcesAreMadeAsTheRendererExpects) {
  Model* model = AddModel(kRing);
  const RecordedResource* vertices = Resource(model->vertexBuffer);
  ASSERT_NE(vertices, nullptr);
  // Direct3D 9 requires default-pool resources to be released before a reset, which is why the
  // buffers have to be rebuilt; the managed texture checked below may live through it.
  EXPECT_EQ(vertices->pool, D3DPOOL_DEFAULT);
  EXPECT_EQ(vertices->usage, 0u);
  // No vertex format code is given, because the vertex declaration describes the layout.
  EXPECT_EQ(vertices->fvf, 0u);
  // A vertex is 20 bytes: 12 for the three position floats and 8 for the two texture coordinates.
  EXPECT_EQ(vertices->length, model->mesh->vertexCount * 20u);

  const RecordedResource* indices = Resource(model->indexBuffer);
  ASSERT_NE(indices, nullptr);
  EXPECT_EQ(indices->pool, D3DPOOL_DEFAULT);
  EXPECT_EQ(indices->format, D3DFMT_INDEX32);
  EXPECT_EQ(indices->length, model->mesh->indexCount * 4u);

  const RecordedResource* texture = Resource(model->texture);
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->pool, D3DPOOL_MANAGED);
  EXPECT_EQ(texture->width, 256u);
  EXPECT_EQ(texture->height, 64u);

  std::vector<D3DVERTEXELEMENT9> elements =
      RecordingDevice()->DeclarationElements(model->vertexDeclaration);
  // Position and texture coordinate only; the end marker that closes a declaration is not counted.
  ASSERT_EQ(elements.size(), 2u);
  EXPECT_EQ(elements[0].Stream, 0);
  EXPECT_EQ(elements[0].Offset, 0);
  EXPECT_EQ(elements[0].Type, D3DDECLTYPE_FLOAT3);
  EXPECT_EQ(elements[0].Usage, D3DDECLUSAGE_POSITION);
  EXPECT_EQ(elements[1].Offset, 12);
  EXPECT_EQ(elements[1].Type, D3DDECLTYPE_FLOAT2);
  EXPECT_EQ(elements[1].Usage, D3DDECLUSAGE_TEXCOORD);
  EXPECT_EQ(elements[1].UsageIndex, 0);
}

TEST_F(ModelTest, ResourcesAreRebuiltAfterADeviceReset) {
  Model* first = AddModel(kRing);
  Model* second = AddModel(kRing);
  LoseAndResetDevice();
  // Reset fails in Direct3D 9 while a default-pool resource is alive, so a success means that both
  // models had let go of their buffers.
  ASSERT_EQ(RecordingDevice()->SuccessfulResets(), 1);
  for (Model* model : {first, second}) {
    ASSERT_NE(Resource(model->vertexBuffer), nullptr);
    ASSERT_NE(Resource(model->indexBuffer), nullptr);
    ASSERT_NE(Resource(model->texture), nullptr);
    ASSERT_NE(model->vertexDeclaration, nullptr);
    ExpectBuffersHoldMesh(model);
  }
  // The rebuild reuses the cached mesh; nothing is imported again.
  EXPECT_EQ(renderer_->meshCache.size(), 1u);
}

TEST_F(ModelTest, ModelDestroyedWithItsLevelIsNotWalkedByALaterReset) {
  Model* kept = AddModel(kRing);
  Model* unloaded = AddModel(kRing);
  // Counts the default pool only, so the drop of two expected below is the vertex and the index
  // buffer; the managed texture does not enter into it.
  const int liveBefore = RecordingDevice()->LiveResources(D3DPOOL_DEFAULT);
  models_.pop_back();  // as the level's unload deletes the object that owns it

  EXPECT_THAT(renderer_->models, testing::ElementsAre(kept));
  EXPECT_EQ(RecordingDevice()->LiveResources(D3DPOOL_DEFAULT), liveBefore - 2);
  LoseAndResetDevice();
  EXPECT_EQ(RecordingDevice()->SuccessfulResets(), 1);
  ExpectBuffersHoldMesh(kept);
  // The unloaded model no longer exists; its pointer is compared as a value and must not be
  // dereferenced.
  EXPECT_THAT(renderer_->models, testing::Not(testing::Contains(unloaded)));
}

// A null fixture stands for a file that does not exist; otherwise it names a file under
// tests/data/fbx.
struct UnusableCase {
  const char* name;
  const char* fixture;  // copied to a path of this test's own (messages are given once a run)
};

// ModelTest is already a gtest fixture, so the parameter is added through WithParamInterface;
// TestWithParam would bring in a second testing::Test base.
class UnusableModel : public ModelTest, public testing::WithParamInterface<UnusableCase> {};

TEST_P(UnusableModel, IsEmptyAndTheGameGoesOn) {
  std::string path = "Models\\missing.fbx";
  if (GetParam().fixture != nullptr) {
    path = (std::filesystem::temp_directory_path() / "tessivane_unusable_model.fbx").string();
    std::filesystem::copy_file(
        std::string(TESSIVANE_SOURCE_DIR) + "/tests/data/fbx/" + GetParam().fixture, path,
        std::filesystem::copy_options::overwrite_existing);
  }
  // The capture spans both loads, so that a second report of the same file would be seen.
  testing::internal::CaptureStderr();
  Model* model = AddModel(path);
  Model* again = AddModel(path);
  const std::string messages = testing::internal::GetCapturedStderr();

  // Reported once, when first imported (the texture's own message aside).
  EXPECT_EQ(messages.find("Model \"" + path + "\""), messages.rfind("Model \"" + path + "\""));
  // The first and last positions are also equal when the message is absent altogether, so its
  // presence needs this check of its own.
  EXPECT_NE(messages.find("Model \"" + path + "\""), std::string::npos);
  // A failed import still yields a mesh, empty but not null, and the second model gets that same
  // one from the cache.
  EXPECT_EQ(model->mesh, again->mesh);
  EXPECT_EQ(model->mesh->vertexCount, 0);
  EXPECT_EQ(model->mesh->indexCount, 0);
  EXPECT_EQ(model->vertexBuffer, nullptr);
  EXPECT_EQ(model->indexBuffer, nullptr);
  EXPECT_EQ(model->texture, nullptr);
  // Empty models are listed too, so the reset below walks them and has to cope with null buffers.
  EXPECT_THAT(renderer_->models, testing::ElementsAre(model, again));

  // Anything the rebuild prints is swallowed; only the reset's success matters here.
  testing::internal::CaptureStderr();
  LoseAndResetDevice();
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(RecordingDevice()->SuccessfulResets(), 1);
  if (GetParam().fixture != nullptr) std::filesystem::remove(path);
}

INSTANTIATE_TEST_SUITE_P(Files, UnusableModel,
                         testing::Values(UnusableCase{"Missing", nullptr},
                                         // Two nodes that are each other's parent crashed the
                                         // importer.
                                         UnusableCase{"ParentCycle", "parent_cycle_binary.fbx"}),
                         [](const testing::TestParamInfo<UnusableCase>& info) {
                           return std::string(info.param.name);
                         });

// Here the model is built and owned by a game object, as a component from an object file, instead
// of by the fixture. The factory and creators are locals, so they are gone by the time TearDown
// clears the global pointer.
TEST_F(ModelTest, LevelObjectWithAModelSurvivesAResetAndItsUnload) {
  GameFactory factory;
  TemplatedCreator<Model> modelCreator;
  TemplatedCreator<WorldCoord> worldCoordCreator;
  GameFactory::RegisterCreator("Model", &modelCreator);
  GameFactory::RegisterCreator("WorldCoord", &worldCoordCreator);
  std::unique_ptr<GameObject> object(GameFactory::BuildObject("Levels\\decor_model.txt"));
  ASSERT_EQ(object->components.count("Model"), 1u);
  object->Initialize();
  // The cast holds because the creator registered under "Model" makes Model objects.
  auto* model = static_cast<Model*>(object->components["Model"]);
  EXPECT_EQ(model->name, "planetring");
  ASSERT_NE(model->texture, nullptr);
  ExpectBuffersHoldMesh(model);

  LoseAndResetDevice();
  ExpectBuffersHoldMesh(model);
  // Deleting the object deletes its model, which leaves the renderer's list empty for the second
  // reset.
  object.reset();
  EXPECT_TRUE(renderer_->models.empty());
  LoseAndResetDevice();
  // The count runs over the whole test, so it includes the reset made before the unload.
  EXPECT_EQ(RecordingDevice()->SuccessfulResets(), 2);
}

// A model path with the texture path and mesh key expected from it.
struct PathCase {
  const char* path;
  const char* texture;
  const char* key;
};

// The path rules are free functions of the path alone, so no device or renderer is set up.
class ModelPathRules : public testing::TestWithParam<PathCase> {};

TEST_P(ModelPathRules, TextureAndMeshKeyComeFromTheModelPath) {
  EXPECT_EQ(ModelTexturePath(GetParam().path), GetParam().texture);
  EXPECT_EQ(ModelMeshKey(GetParam().path), GetParam().key);
}

// The texture path drops the last four characters and adds ".png"; the key drops the first seven
// and, on longer paths, the last four as well. Both go by count, not by looking for a separator or
// a dot: "Models\\x.f" has ten characters, so its texture loses "\\x.f" while its key keeps "x.f".
INSTANTIATE_TEST_SUITE_P(
    Paths, ModelPathRules,
    testing::Values(PathCase{"", ".png", ""},             //
                    PathCase{"abc", "abc.png", "abc"},    // shorter than four: all of it kept
                    PathCase{"abcd", ".png", "abcd"},     // exactly four: only ".png"
                    PathCase{"Model", "M.png", "Model"},  // shorter than seven: the whole key
                    PathCase{"Models\\", "Mod.png", ""},  // seven
                    PathCase{"Models\\x.f", "Models.png", "x.f"},  // 7 to 10: only the front goes
                    PathCase{"Models\\planetring.fbx", "Models\\planetring.png", "planetring"}));

// No model loads from "abc", yet the names are set and the mesh is cached under its key all the
// same.
TEST_F(ModelTest, InitializeAppliesThePathRules) {
  testing::internal::CaptureStderr();
  Model* model = AddModel("abc");
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(model->textureFile, "abc.png");
  EXPECT_EQ(model->name, "abc");
  EXPECT_EQ(renderer_->FindMesh("abc"), model->mesh);
}

// Runs without the fixture, since reading the path needs no renderer. Leading spaces are skipped
// and reading stops at the newline, so the next word is left in the stream for whatever is read
// after the model.
TEST(ModelSerialize, ReadsOneWord) {
  Model model;
  std::istringstream in("  Models\\planetring.fbx\nWorldCoord 1");
  model.Serialize(in);
  EXPECT_EQ(model.name, "Models\\planetring.fbx");
  std::string rest;
  in >> rest;
  EXPECT_EQ(rest, "WorldCoord");
}

}  // namespace
