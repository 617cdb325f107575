// The mesh import on small FBX files made by tools/make_fbx.py (tests/data/fbx/).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "render/FbxLoader.h"

namespace {

std::string FbxFile(const std::string& name) {
  return std::string(TESSIVANE_SOURCE_DIR) + "/tests/data/fbx/" + name;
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
                                         CubeCase{"cube_no_uv.fbx", 8}));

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

}  // namespace
