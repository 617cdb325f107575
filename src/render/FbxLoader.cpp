/*
 * Turns a model file into the vertices, indices, bones and weights of a MeshData, in two steps
 * that share gFbxLoader. ImportFbxScene loads the file into a new scene and leaves its root node,
 * mesh node and pose count there. BuildMeshData then reads them, so it must run after the import
 * of the same file and before the next one. It triangulates the mesh, builds the skeleton and
 * weights when the first pose is a bind pose, and welds the triangle corners through
 * FindOrAddVertex.
 */
#include "render/FbxLoader.h"

#include <cmath>
#include <cstring>
#include <deque>
#include <utility>

#include "platform/Path.h"
#include "platform/Report.h"

FbxLoader gFbxLoader;

FbxLoader::~FbxLoader() {
  if (manager != nullptr) manager->Destroy();
}

namespace {

// Node kinds that end the walk over the root's children without a mesh: skeleton, unidentified,
// null, and two kinds of the original file format (17 and 15) that the reader never reports.
bool EndsWalk(int type) {
  return type == 3 || type == 0 || type == 1 || type == 17 || type == 15;
}

// Walks the scene breadth first, so a parent bone always gets a lower index than its children. A
// node that is not a skeleton node hands -1 to its children: a bone directly under one becomes a
// root even if another bone sits higher up. A chain of three skeleton nodes under the scene root
// gives indices 0, 1, 2 with parents -1, 0, 1.
void BuildSkeleton(MeshData* data) {
  std::deque<std::pair<KFbxNode*, int>> queue = {{gFbxLoader.rootNode, -1}};
  while (!queue.empty()) {
    auto [node, parent] = queue.front();
    queue.pop_front();
    int childParent = -1;
    KFbxNodeAttribute* attribute = node->GetNodeAttribute();
    if (attribute != nullptr && attribute->GetAttributeType() == KFbxNodeAttribute::eSkeleton) {
      Bone* bone = new Bone();
      bone->name = node->GetName();
      bone->parent = parent;
      bone->index = static_cast<int>(data->bones.size());
      bone->node = node;
      data->bones.push_back(bone);
      childParent = bone->index;
    }
    for (int i = 0; i < node->GetChildCount(); ++i)
      queue.push_back({node->GetChild(i), childParent});
  }
}

// Needs the bones from BuildSkeleton, since a cluster is matched to its bone by node pointer. The
// resulting list is indexed by control point.
void BuildWeights(MeshData* data, KFbxMesh* mesh, KFbxPose* bindPose) {
  const int pointCount = mesh->GetControlPointsCount();
  data->weights.assign(pointCount, {});
  for (int s = 0; s < mesh->GetDeformerCount(KFbxMesh::eSkin); ++s) {
    KFbxSkin* skin = mesh->GetDeformer(s, KFbxMesh::eSkin);
    for (int c = 0; c < skin->GetClusterCount(); ++c) {
      KFbxCluster* cluster = skin->GetCluster(c);
      KFbxNode* link = cluster->GetLink();
      if (link == nullptr) continue;
      // A link that is not among the bones falls back to bone 0.
      int bone = 0;
      for (Bone* candidate : data->bones)
        if (candidate->node == link) {
          bone = candidate->index;
          break;
        }
      // A linked node absent from the bind pose is added with the cluster's own link matrix, so
      // afterwards the pose covers it too.
      if (bindPose->Find(link) < 0) {
        KFbxXMatrix matrix;
        bindPose->Add(link, cluster->GetTransformLinkMatrix(matrix), false, true);
      }
      const int* points = cluster->GetControlPointIndices();
      const double* weights = cluster->GetControlPointWeights();
      for (int k = 0; k < cluster->GetControlPointIndicesCount(); ++k) {
        // An influence on a control point the mesh does not have is dropped.
        if (points[k] < 0 || points[k] >= pointCount) continue;
        data->weights[points[k]].push_back({static_cast<float>(weights[k]), bone});
      }
    }
  }
  // Each list is padded to at least four entries, and the first four, in cluster order, are scaled
  // to sum to 1. Weights 0.6 and 0.2 become 0.6, 0.2, 0, 0 with sum 0.8, then 0.75, 0.25, 0, 0.
  // Entries past the fourth stay as read.
  for (std::vector<Influence>& influences : data->weights) {
    while (influences.size() < 4) influences.push_back({0.0f, 0});
    float sum = 0;
    for (int i = 0; i < 4; ++i) sum += influences[i].weight;
    // A point without influence keeps its four zero weights rather than four NaNs.
    if (sum == 0.0f) continue;
    for (int i = 0; i < 4; ++i) influences[i].weight /= sum;
  }
}

// The vertex's welding key; false for a vertex with a NaN, which welds with no other.
bool KeyOf(const ModelVertex& vertex, VertexKey* key) {
  const float values[5] = {vertex.x, vertex.y, vertex.z, vertex.u, vertex.v};
  for (int i = 0; i < 5; ++i) {
    if (std::isnan(values[i])) return false;
    // Zero is the one value with two bit patterns that compare equal, so it alone is rewritten
    // before the bits are taken.
    const float value = values[i] == 0.0f ? 0.0f : values[i];
    std::memcpy(&key->bits[i], &value, sizeof value);
  }
  return true;
}

}  // namespace

bool ImportFbxScene(const std::string& path) {
  FbxLoader& loader = gFbxLoader;
  if (loader.manager == nullptr) {
    loader.manager = KFbxSdkManager::Create();
    loader.importer = KFbxImporter::Create(loader.manager, "");
  }
  // Cleared before anything can fail, so that after a failed import BuildMeshData finds no mesh
  // node and does not build the previous file's mesh again.
  loader.rootNode = nullptr;
  loader.meshNode = nullptr;
  loader.poseCount = 0;
  loader.takeNames.clear();
  loader.takeCount = 0;
  // A new scene per file: the meshes built earlier keep their bones' nodes.
  loader.scene = KFbxScene::Create(loader.manager, "");

  const std::string file = GamePath(path);
  int format = -1;
  bool read = loader.importer->Initialize(file.c_str(), -1);
  if (read) {
    loader.manager->GetIOPluginRegistry()->DetectReaderFileFormat(file.c_str(), format);
    loader.importer->SetFileFormat(format);
    read = loader.importer->Import(loader.scene);
  }
  if (!read) {
    ReportOnce("Model \"" + path + "\": cannot read the file (" +
               loader.importer->GetLastErrorString() + "); the model stays empty");
    return false;
  }

  if (loader.scene->GetGlobalSettings().GetAxisSystem() != KFbxAxisSystem::DirectX)
    KFbxAxisSystem::DirectX.ConvertScene(loader.scene);

  loader.rootNode = loader.scene->GetRootNode();
  // A missing root node skips the loop and ends in the no-mesh report below.
  for (int i = 0; loader.rootNode != nullptr && i < loader.rootNode->GetChildCount(); ++i) {
    KFbxNode* child = loader.rootNode->GetChild(i);
    // A node without attribute is a plain transform: the walk goes on past it.
    KFbxNodeAttribute* attribute = child->GetNodeAttribute();
    if (attribute == nullptr) continue;
    const int type = attribute->GetAttributeType();
    if (type == KFbxNodeAttribute::eMesh) {
      loader.meshNode = child;
      break;
    }
    if (EndsWalk(type)) break;
  }

  loader.scene->FillTakeNameArray(loader.takeNames);
  loader.takeCount = static_cast<int>(loader.takeNames.size());
  loader.poseCount = loader.scene->GetPoseCount();

  if (loader.meshNode == nullptr) {
    ReportOnce("Model \"" + path + "\": no mesh among the file's top nodes; the model stays empty");
    return false;
  }
  return true;
}

void BuildMeshData(MeshData* data) {
  FbxLoader& loader = gFbxLoader;
  if (loader.meshNode == nullptr || loader.meshNode->GetMesh() == nullptr) return;
  KFbxGeometryConverter converter(loader.manager);
  // From here each polygon has three corners, so the corner list serves directly as a triangle
  // index list and the polygon count as the triangle count.
  KFbxMesh* mesh = converter.TriangulateMesh(loader.meshNode->GetMesh());
  loader.rootNode = loader.scene->GetRootNode();

  KFbxPose* pose = loader.poseCount > 0 ? loader.scene->GetPose(0) : nullptr;
  // Without a bind pose the mesh gets neither bones nor weights.
  if (pose != nullptr && pose->IsBindPose()) {
    BuildSkeleton(data);
    BuildWeights(data, mesh, pose);
  }

  const int pointCount = mesh->GetControlPointsCount();
  const KFbxVector4* points = mesh->GetControlPoints();
  std::vector<ModelVertex> working(pointCount);
  for (int i = 0; i < pointCount; ++i)
    working[i] = {static_cast<float>(points[i].x), static_cast<float>(points[i].y),
                  static_cast<float>(points[i].z), 1.0f, 1.0f};

  const int cornerCount = mesh->GetPolygonVertexCount();
  loader.weldedVertices.clear();
  loader.weldedIndex.clear();
  loader.weldedIndexed = 0;
  loader.indices.assign(cornerCount, 0);

  // Without a UV set every vertex keeps u = v = 1; a corner whose UV index is missing or outside
  // the UVs keeps the UV its control point had last.
  KFbxLayer* layer = mesh->GetLayer(0);
  KFbxLayerElementUV* uvs = layer != nullptr ? layer->GetUVs() : nullptr;
  const std::vector<int>* uvIndex = uvs != nullptr ? &uvs->GetIndexArray() : nullptr;
  const std::vector<KFbxVector2>* uvDirect = uvs != nullptr ? &uvs->GetDirectArray() : nullptr;

  const int* corners = mesh->GetPolygonVertices();
  for (int k = 0; k < cornerCount; ++k) {
    // A reference, so a UV written here stays with the control point for its later corners.
    // Welding stores a copy, so a point used with two different UVs yields two vertices.
    ModelVertex& vertex = working[corners[k]];
    if (uvIndex != nullptr && k < static_cast<int>(uvIndex->size())) {
      const int i = (*uvIndex)[k];
      if (i >= 0 && i < static_cast<int>(uvDirect->size())) {
        vertex.u = static_cast<float>((*uvDirect)[i].x);
        // The file's v runs upwards and Direct3D's downwards: 0.25 becomes 0.75.
        vertex.v = 1.0f - static_cast<float>((*uvDirect)[i].y);
      }
    }
    loader.indices[k] = static_cast<uint32_t>(FindOrAddVertex(vertex));
  }

  data->vertices = loader.weldedVertices;
  data->vertexCount = static_cast<int>(data->vertices.size());
  data->indices = loader.indices;
  data->indexCount = cornerCount;
  data->triangleCount = mesh->GetPolygonCount();
}

size_t VertexKeyHash::operator()(const VertexKey& key) const {
  uint64_t hash = 0xcbf29ce484222325u;
  for (uint32_t bits : key.bits) hash = (hash ^ bits) * 0x100000001b3u;
  // The shift binds tighter than the xor, so the upper half is folded into the lower and still
  // counts where size_t has 32 bits.
  return static_cast<size_t>(hash ^ hash >> 32);
}

int FindOrAddVertex(const ModelVertex& vertex) {
  FbxLoader& loader = gFbxLoader;
  std::vector<ModelVertex>& welded = loader.weldedVertices;
  if (loader.weldedIndexed != welded.size()) {
    loader.weldedIndex.clear();
    for (size_t i = 0; i < welded.size(); ++i) {
      VertexKey key;
      // try_emplace leaves an existing key alone, so among equal vertices the lowest index wins.
      if (KeyOf(welded[i], &key)) loader.weldedIndex.try_emplace(key, static_cast<int>(i));
    }
  }
  VertexKey key;
  if (KeyOf(vertex, &key)) {
    // The size before the append is the index the vertex will get: with three welded vertices a
    // new one is entered as 3, and an equal one later returns 3.
    auto [entry, added] = loader.weldedIndex.try_emplace(key, static_cast<int>(welded.size()));
    if (!added) return entry->second;
  }
  // A vertex with a NaN also arrives here and is appended every time.
  welded.push_back(vertex);
  // Kept in step with the list, or the next call would rebuild the whole map.
  loader.weldedIndexed = welded.size();
  return static_cast<int>(welded.size()) - 1;
}
