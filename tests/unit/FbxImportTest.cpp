// The mesh import on small FBX files made by tools/make_fbx.py (tests/data/fbx/).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <utility>

#include "../common/GridModel.h"
#include "platform/fbx/assimp/FileCheck.h"
#include "render/FbxLoader.h"

namespace {

// Unoptimised and sanitized builds run many times slower: their time bounds are loosened.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TESSIVANE_ADDRESS_SANITIZER
#endif
#endif
#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__) || defined(TESSIVANE_ADDRESS_SANITIZER)
constexpr double kSlowBuild = 10;
#else
constexpr double kSlowBuild = 1;
#endif

std::string FbxFile(const std::string& name) {
  return std::string(TESSIVANE_SOURCE_DIR) + "/tests/data/fbx/" + name;
}

std::string TempFile(const std::string& name) {
  return (std::filesystem::temp_directory_path() / name).string();
}

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// An ASCII FBX file of Null nodes 1 to count and the connections (child, parent) between them,
// 0 being the root; objects and connections are added to their scopes as they stand.
std::string NullNodes(int count, const std::vector<std::pair<int, int>>& links,
                      const std::string& objects = "", const std::string& connections = "") {
  std::string text = "; FBX 7.4.0 project file\nFBXHeaderExtension: {\n\tFBXVersion: 7400\n}\n";
  text += "Objects: {\n" + objects;
  for (int i = 1; i <= count; ++i)
    text += "\tModel: " + std::to_string(i) + ",\"Model::Null" + std::to_string(i) +
            "\",\"Null\" {\n\t\tVersion: 232\n\t}\n";
  text += "}\nConnections: {\n";
  for (auto [child, parent] : links)
    text += "\tC: \"OO\"," + std::to_string(child) + "," + std::to_string(parent) + "\n";
  return text + connections + "}\n";
}

// Links of a chain of count nodes below the root, each the parent of the next.
std::vector<std::pair<int, int>> Chain(int count) {
  std::vector<std::pair<int, int>> links;
  for (int i = 1; i <= count; ++i) links.push_back({i, i - 1});
  return links;
}

// Links of levels of two nodes, each a child of both nodes of the level above: every level has
// twice as many paths from the root as the one above.
std::vector<std::pair<int, int>> Diamonds(int levels) {
  std::vector<std::pair<int, int>> links = {{1, 0}, {2, 0}};
  for (int level = 1; level < levels; ++level)
    for (int child : {2 * level + 1, 2 * level + 2})
      for (int parent : {2 * level - 1, 2 * level}) links.push_back({child, parent});
  return links;
}

// Imports and builds a file; the import's result in imported.
std::unique_ptr<MeshData> Build(const std::string& path, bool* imported = nullptr) {
  auto mesh = std::make_unique<MeshData>();
  bool ok = ImportFbxScene(path);
  if (imported != nullptr) *imported = ok;
  if (ok) BuildMeshData(mesh.get());
  return mesh;
}

bool HasVertex(const MeshData& mesh, ModelVertex want) {
  for (const ModelVertex& v : mesh.vertices)
    if (v.x == want.x && v.y == want.y && v.z == want.z && v.u == want.u && v.v == want.v)
      return true;
  return false;
}

struct CubeCase {
  const char* file;
  int vertexCount;
};

class CubeWelding : public testing::TestWithParam<CubeCase> {};

TEST_P(CubeWelding, SixQuadsBecomeTwelveTrianglesOverWeldedVertices) {
  bool imported = false;
  auto built = Build(FbxFile(GetParam().file), &imported);
  const MeshData& mesh = *built;
  ASSERT_TRUE(imported);
  EXPECT_EQ(mesh.vertexCount, GetParam().vertexCount);
  EXPECT_EQ(mesh.vertices.size(), static_cast<size_t>(GetParam().vertexCount));
  EXPECT_EQ(mesh.triangleCount, 12);
  EXPECT_EQ(mesh.indexCount, 36);
  ASSERT_EQ(mesh.indices.size(), 36u);
  for (uint32_t index : mesh.indices) EXPECT_LT(index, static_cast<uint32_t>(mesh.vertexCount));
  // The first triangle is the first quad's fan (0, 2, 3), in the order its corners were met.
  EXPECT_THAT(std::vector<uint32_t>(mesh.indices.begin(), mesh.indices.begin() + 6),
              testing::ElementsAre(0, 1, 2, 0, 2, 3));
}

INSTANTIATE_TEST_SUITE_P(Cubes, CubeWelding,
                         testing::Values(CubeCase{"cube_split_uv.fbx", 24},
                                         CubeCase{"cube_shared_uv.fbx", 8},
                                         // No UV set: every vertex has u = v = 1, so positions
                                         // alone weld.
                                         CubeCase{"cube_no_uv.fbx", 8},
                                         // The same cube in the binary form, with 32-bit and
                                         // 64-bit record headers.
                                         CubeCase{"cube_binary.fbx", 8},
                                         CubeCase{"cube_binary_wide.fbx", 8}));

TEST(FbxImport, UvIsFlippedVertically) {
  auto built = Build(FbxFile("cube_split_uv.fbx"));
  const MeshData& mesh = *built;
  // Face 1 starts at control point 4 (-1, -1, 1) with the UV (0.25, 0.75) in the file.
  EXPECT_TRUE(HasVertex(mesh, {-1, -1, 1, 0.25f, 0.25f}));
  for (const ModelVertex& v : mesh.vertices) EXPECT_NE(v.v, 0.75f);
}

TEST(FbxImport, MeshWithoutUvSetGetsUvOne) {
  auto built = Build(FbxFile("cube_no_uv.fbx"));
  const MeshData& mesh = *built;
  ASSERT_EQ(mesh.vertexCount, 8);
  for (const ModelVertex& v : mesh.vertices) {
    EXPECT_EQ(v.u, 1.0f);
    EXPECT_EQ(v.v, 1.0f);
  }
}

TEST(FbxImport, SceneWithoutBindPoseHasNoBonesOrWeights) {
  auto built = Build(FbxFile("cube_shared_uv.fbx"));
  const MeshData& mesh = *built;
  EXPECT_EQ(gFbxLoader.poseCount, 0);
  EXPECT_TRUE(mesh.bones.empty());
  EXPECT_TRUE(mesh.weights.empty());
  EXPECT_EQ(mesh.vertexCount, 8);
  EXPECT_EQ(mesh.indexCount, 36);
}

TEST(FbxImport, SkeletonIsBreadthFirstWithParents) {
  auto built = Build(FbxFile("skinned.fbx"));
  const MeshData& mesh = *built;
  ASSERT_EQ(mesh.bones.size(), 2u);
  EXPECT_EQ(mesh.bones[0]->name, "Root");
  EXPECT_EQ(mesh.bones[0]->parent, -1);
  EXPECT_EQ(mesh.bones[0]->index, 0);
  EXPECT_EQ(mesh.bones[1]->name, "Tip");
  EXPECT_EQ(mesh.bones[1]->parent, 0);
  EXPECT_EQ(mesh.bones[1]->index, 1);
  EXPECT_STREQ(mesh.bones[1]->node->GetName(), "Tip");
  // Three quads of a strip over 8 control points, each with its own UV.
  EXPECT_EQ(mesh.vertexCount, 8);
  EXPECT_EQ(mesh.triangleCount, 6);
}

TEST(FbxImport, FiveInfluencesKeepFiveWithOnlyTheFirstFourScaled) {
  auto built = Build(FbxFile("skinned.fbx"));
  const MeshData& mesh = *built;
  ASSERT_EQ(mesh.weights.size(), 8u);
  int fiveCount = 0, zeroCount = 0;
  for (const std::vector<Influence>& influences : mesh.weights) {
    ASSERT_GE(influences.size(), 4u);
    float sum = 0;
    for (int i = 0; i < 4; ++i) {
      EXPECT_TRUE(std::isfinite(influences[i].weight));
      sum += influences[i].weight;
    }
    if (influences.size() == 5) {
      ++fiveCount;
      // In the file: 0.2, 0.4, 0.6 on Root, then 0.8, 0.5 on Tip.
      const float weights[5] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f};
      const int bones[5] = {0, 0, 0, 1, 1};
      for (int i = 0; i < 5; ++i) {
        EXPECT_FLOAT_EQ(influences[i].weight, weights[i]) << i;
        EXPECT_EQ(influences[i].bone, bones[i]) << i;
      }
    } else if (sum == 0) {
      // A point without influence keeps four zero weights (not 0 / 0).
      ++zeroCount;
      EXPECT_EQ(influences.size(), 4u);
    } else {
      EXPECT_EQ(influences.size(), 4u);
      EXPECT_FLOAT_EQ(sum, 1.0f);
    }
  }
  EXPECT_EQ(fiveCount, 1);
  EXPECT_EQ(zeroCount, 2);
}

TEST(FbxImport, BindPoseGainsNoDuplicateLinks) {
  Build(FbxFile("skinned.fbx"));
  KFbxPose* pose = gFbxLoader.scene->GetPose(0);
  ASSERT_NE(pose, nullptr);
  EXPECT_TRUE(pose->IsBindPose());
  // The mesh node and the two bones, each once.
  EXPECT_EQ(pose->GetCount(), 3);
}

TEST(FbxImport, RightHandedFileIsMirroredIntoTheGameFrame) {
  ASSERT_TRUE(ImportFbxScene(FbxFile("cube_shared_uv.fbx")));
  const KFbxXMatrix& mirrored = gFbxLoader.meshNode->GetLocalTransform();
  EXPECT_EQ(mirrored.m[0][0], 1);
  EXPECT_EQ(mirrored.m[1][1], 1);
  EXPECT_EQ(mirrored.m[2][2], -1);

  ASSERT_TRUE(ImportFbxScene(FbxFile("cube_left_handed.fbx")));
  const KFbxXMatrix& kept = gFbxLoader.meshNode->GetLocalTransform();
  EXPECT_EQ(kept.m[2][2], 1);
  EXPECT_EQ(kept.m[3][0], 1);
  EXPECT_EQ(kept.m[3][1], 2);
  EXPECT_EQ(kept.m[3][2], 3);
}

TEST(FbxImport, UnreadableFilesLeaveAnEmptyMeshWithOneMessage) {
  const std::filesystem::path broken =
      std::filesystem::temp_directory_path() / "tessivane_broken_model.fbx";
  {
    std::ofstream out(broken);
    out << "; FBX 7.4.0 project file\nObjects: {\n";
  }
  const std::string cases[] = {
      FbxFile("no_such_model.fbx"), broken.string(),
      std::string(TESSIVANE_SOURCE_DIR) + "/tools/make_fbx.py",  // no reader for it
      FbxFile("cube_behind_null.fbx"),                           // the walk stops at the Null
  };
  for (const std::string& path : cases) {
    testing::internal::CaptureStderr();
    bool imported = true;
    std::unique_ptr<MeshData> mesh = Build(path, &imported);
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(imported) << path;
    EXPECT_EQ(gFbxLoader.meshNode, nullptr) << path;
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << path << ": " << message;
    EXPECT_NE(message.find(path), std::string::npos) << message;
    // The build of a failed import leaves the mesh empty.
    BuildMeshData(mesh.get());
    EXPECT_EQ(mesh->vertexCount, 0);
    EXPECT_EQ(mesh->indexCount, 0);
    EXPECT_TRUE(mesh->vertices.empty());
  }
  std::filesystem::remove(broken);
}

// Files that crashed the game inside the importer (a stack overflow, a double free) or drove it
// out of memory, before they were looked at first.
struct HostileCase {
  const char* name;
  std::string content;  // empty: the file of that name under tests/data/fbx
  const char* fault;
};

class HostileModelFile : public testing::TestWithParam<HostileCase> {};

TEST_P(HostileModelFile, IsReportedOnceAndLeftOut) {
  std::string path = FbxFile(GetParam().name);
  if (!GetParam().content.empty()) {
    path = TempFile(std::string("tessivane_") + GetParam().name);
    WriteFile(path, GetParam().content);
  }
  testing::internal::CaptureStderr();
  bool imported = true;
  std::unique_ptr<MeshData> mesh = Build(path, &imported);
  const std::string message = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(imported);
  EXPECT_EQ(gFbxLoader.meshNode, nullptr);
  EXPECT_EQ(mesh->vertexCount, 0);
  EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
  EXPECT_NE(message.find("Model \"" + path + "\""), std::string::npos) << message;
  EXPECT_NE(message.find(GetParam().fault), std::string::npos) << message;

  // Refused again, without a second message.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(ImportFbxScene(path));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  if (!GetParam().content.empty()) std::filesystem::remove(path);
}

INSTANTIATE_TEST_SUITE_P(
    Files, HostileModelFile,
    testing::Values(
        // The cube at the root, and a Null below the root that is also its own parent, or two
        // Nulls that are each other's parent; ASCII, binary with 32-bit and 64-bit headers.
        HostileCase{"self_parent.fbx", "", "its own parent or ancestor"},
        HostileCase{"self_parent_binary.fbx", "", "its own parent or ancestor"},
        HostileCase{"parent_cycle.fbx", "", "its own parent or ancestor"},
        HostileCase{"parent_cycle_binary.fbx", "", "its own parent or ancestor"},
        // No cycle, but a chain that overflows assimp's stack, and 16 levels of two nodes that
        // make 2^17 nodes (some 600 MB; 20 levels take 9 GB).
        HostileCase{"chain.fbx", NullNodes(10000, Chain(10000)), "more than 1000 levels deep"},
        HostileCase{"diamonds.fbx", NullNodes(32, Diamonds(16)), "more than 50000 nodes"},
        // A skin whose two clusters bind one bone, or two bones of one name; and what the fuzzer
        // found: one cluster linked to its skin twice.
        HostileCase{"skin_binds_a_bone_twice.fbx", "", "binds one bone name twice"},
        HostileCase{"skin_binds_two_bones_of_one_name.fbx", "", "binds one bone name twice"},
        HostileCase{"fuzz_skin_cluster_linked_twice.fbx", "", "binds one bone name twice"},
        // Found by the fuzzer: a 64-bit value list length that wraps assimp's pointer around.
        HostileCase{"fuzz_value_list_past_end.fbx", "", "values run past its end"}),
    [](const testing::TestParamInfo<HostileCase>& info) {
      std::string name = info.param.name;
      return name.substr(0, name.find('.'));
    });

struct FaultCase {
  const char* what;
  std::string file;
  bool refused;
};

// Skins 50 and 53, clusters 51 and 52, to be linked.
const std::string kSkin =
    "\tDeformer: 50,\"Deformer::Skin\",\"Skin\" {\n\t}\n"
    "\tDeformer: 53,\"Deformer::Skin\",\"Skin\" {\n\t}\n"
    "\tDeformer: 51,\"SubDeformer::A\",\"Cluster\" {\n\t}\n"
    "\tDeformer: 52,\"SubDeformer::B\",\"Cluster\" {\n\t}\n";

class ModelFileCheck : public testing::TestWithParam<FaultCase> {};

TEST_P(ModelFileCheck, ReadsObjectsAndLinksAsTheImporterDoes) {
  EXPECT_EQ(!FbxFileFault(GetParam().file).empty(), GetParam().refused);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ModelFileCheck,
    testing::Values(
        FaultCase{"tree", NullNodes(3, {{1, 0}, {2, 1}, {3, 1}}), false},
        FaultCase{"cycle out of the root's reach", NullNodes(2, {{1, 2}, {2, 1}}), true},
        FaultCase{"chain at the limit", NullNodes(1000, Chain(1000)), false},
        FaultCase{"chain past the limit", NullNodes(1001, Chain(1001)), true},
        // Some 2^15 nodes built, then 2^16.
        FaultCase{"diamonds under the limit", NullNodes(28, Diamonds(14)), false},
        FaultCase{"diamonds past the limit", NullNodes(30, Diamonds(15)), true},
        // Links to objects that are no Models do not shape the node tree.
        FaultCase{"cycle through a geometry",
                  NullNodes(1, {{1, 0}, {50, 1}, {1, 50}}, "\tGeometry: 50,\"\",\"Mesh\" {\n\t}\n"),
                  false},
        FaultCase{
            "property links",
            NullNodes(1, {{1, 0}}, "", "\tC: \"OP\",1,1,\"Lcl\"\n\tC: \"PP\",1,\"a\",1,\"b\"\n"),
            false},
        FaultCase{"property link without a property name",
                  NullNodes(1, {{1, 0}}, "", "\tC: \"OP\",1,1,\"\"\n"), true},
        FaultCase{"link kind other than OO", NullNodes(1, {}, "", "\tC: \"XY\",1,1\n"), true},
        // An ID is its token's leading digits.
        FaultCase{"IDs with trailing letters", NullNodes(1, {}, "", "\tC: \"OO\",1a,1b\n"), true},
        FaultCase{"link in a comment or a string",
                  NullNodes(1, {}, "", "\t; C: \"OO\",1,1\n\tX: \"C: OO,1,1\"\n"), false},
        // The ASCII reader ends at the first zero byte.
        FaultCase{"link after a zero byte",
                  NullNodes(1, {}, "", std::string(1, '\0') + "\tC: \"OO\",1,1\n"), false},
        // Nodes 1 and 2 as the bones of clusters 51 and 52 of skin 50.
        FaultCase{"skin of two bones",
                  NullNodes(2, {{1, 0}, {2, 1}, {51, 50}, {52, 50}, {1, 51}, {2, 52}}, kSkin),
                  false},
        FaultCase{"skin binding one bone twice",
                  NullNodes(2, {{1, 0}, {2, 1}, {51, 50}, {52, 50}, {1, 51}, {1, 52}}, kSkin),
                  true},
        FaultCase{"cluster linked to its skin twice",
                  NullNodes(2, {{1, 0}, {2, 1}, {51, 50}, {51, 50}, {1, 51}}, kSkin), true},
        FaultCase{"cluster bound to two bones",
                  NullNodes(2, {{1, 0}, {2, 1}, {51, 50}, {1, 51}, {2, 51}}, kSkin), true},
        // Two meshes may share a bone: their skins are apart.
        FaultCase{"two skins binding one bone",
                  NullNodes(2, {{1, 0}, {2, 1}, {51, 50}, {52, 53}, {1, 51}, {1, 52}}, kSkin),
                  false},
        FaultCase{"scopes nested 1000 deep",
                  NullNodes(1, {{1, 0}}) + "A: " + std::string(1000, '{') + std::string(1000, '}'),
                  false},
        FaultCase{"scopes nested 1001 deep",
                  NullNodes(1, {{1, 0}}) + "A: " + std::string(1001, '{') + std::string(1001, '}'),
                  true}),
    [](const testing::TestParamInfo<FaultCase>& info) {
      std::string name = info.param.what;
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

TEST(FbxImport, DecorationModelImports) {
  bool imported = false;
  // The game's working directory is data/.
  auto built = Build("Models\\planetring.fbx", &imported);
  ASSERT_TRUE(imported);
  // 32 quads around a ring of 64 points; the UV seam doubles the first two points.
  EXPECT_EQ(built->vertexCount, 66);
  EXPECT_EQ(built->triangleCount, 64);
}

TEST(FbxImport, FindOrAddVertexComparesPlainFloats) {
  gFbxLoader.weldedVertices.clear();
  EXPECT_EQ(FindOrAddVertex({0.0f, 1, 2, 0.5f, 0.5f}), 0);
  EXPECT_EQ(FindOrAddVertex({-0.0f, 1, 2, 0.5f, 0.5f}), 0);
  EXPECT_EQ(FindOrAddVertex({0, 1, 2, 0.5f, 0.25f}), 1);
  const float nan = std::nanf("");
  EXPECT_EQ(FindOrAddVertex({nan, 1, 2, 0, 0}), 2);
  EXPECT_EQ(FindOrAddVertex({nan, 1, 2, 0, 0}), 3);
  EXPECT_EQ(gFbxLoader.weldedVertices.size(), 4u);
}

TEST(FbxImport, WeldingFindsTheFirstEqualVertex) {
  // Few distinct values, so that most vertices weld; NaN in about one vertex of four.
  const float values[] = {0.0f,  -0.0f, 1.0f, 0.5f,  -1.0f, 0.0f, 1.0f, 0.5f,
                          -0.0f, 1.0f,  0.5f, -1.0f, 0.0f,  1.0f, 0.5f, std::nanf("")};
  std::mt19937 random(14);
  std::vector<ModelVertex> expected;
  gFbxLoader.weldedVertices.clear();
  for (int n = 0; n < 5000; ++n) {
    float floats[5];
    for (float& value : floats) value = values[random() % 16];
    ModelVertex vertex;
    std::memcpy(&vertex, floats, sizeof vertex);
    int first = -1;
    for (size_t i = 0; i < expected.size() && first < 0; ++i) {
      const ModelVertex& other = expected[i];
      if (other.x == vertex.x && other.y == vertex.y && other.z == vertex.z &&
          other.u == vertex.u && other.v == vertex.v)
        first = static_cast<int>(i);
    }
    if (first < 0) {
      expected.push_back(vertex);
      first = static_cast<int>(expected.size()) - 1;
    }
    ASSERT_EQ(FindOrAddVertex(vertex), first) << n;
  }
  ASSERT_EQ(gFbxLoader.weldedVertices.size(), expected.size());
  EXPECT_EQ(std::memcmp(gFbxLoader.weldedVertices.data(), expected.data(),
                        expected.size() * sizeof(ModelVertex)),
            0);
}

TEST(FbxImport, LargeMeshWeldsInLinearTime) {
  constexpr int kSide = 300;
  const std::string path = TempFile("tessivane_grid.fbx");
  WriteFile(path, Grid(kSide));
  ASSERT_TRUE(ImportFbxScene(path));
  std::filesystem::remove(path);
  MeshData mesh;
  const auto start = std::chrono::steady_clock::now();
  BuildMeshData(&mesh);
  const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(mesh.vertexCount, kSide * kSide);
  EXPECT_EQ(mesh.triangleCount, 2 * (kSide - 1) * (kSide - 1));
  // The first quad (0, 1, side + 1, side) is met as welded vertices 0, 1, 2, 3.
  EXPECT_THAT(std::vector<uint32_t>(mesh.indices.begin(), mesh.indices.begin() + 6),
              testing::ElementsAre(0, 1, 2, 0, 2, 3));
  // A search of the welded list per polygon vertex took 28 s here.
  EXPECT_LT(seconds.count(), 2 * kSlowBuild);
}

}  // namespace
