// The model-file reader over assimp. assimp reads binary and ASCII FBX (and its other formats)
// into its own scene, whose model differs from the one the game's import walks; the reader
// rebuilds that model from it:
// - assimp splits a mesh's vertices per face corner and per material. The control points are
//   re-welded: the vertices of all of a node's meshes that have the same position (0 and -0
//   alike) become one control point, in the order they are first met; so two control points of
//   the file at one place become one.
// - Polygon vertices are the faces' corners, mesh after mesh, face after face, as control-point
//   indices; the UV set (the meshes' first texture-coordinate set, present only when every mesh
//   of the node has one) gets one UV per corner, indexed by corner number.
// - assimp keeps no node kinds: a node with meshes is a mesh, a node that a bone names is a
//   skeleton, a camera or light node is one, a node the FBX file marked as a Null is a null, and
//   any other node has no attribute.
// - assimp's bones live on meshes, one per bone node, with weights on split vertices and an
//   inverse bind matrix. Each bone becomes one cluster of the node's one skin (bones of the same
//   name on several of the node's meshes are one cluster), linked to the node of the bone's name;
//   its transform-link matrix is the mesh node's global transform times the inverse of the
//   bone's offset matrix. A control point's influences in a cluster are those on the first split
//   vertex met for it, in assimp's order, which keeps the file's order and a control point that
//   stands in a cluster more than once.
// - assimp keeps no poses: a scene with a skin gets one bind pose, holding each skinned mesh node
//   at its global transform and each cluster's link node at its transform-link matrix.
// - The axis system comes from the FBX global settings that assimp keeps as scene metadata; a
//   file without them (another format) is taken as Y up, right-handed, assimp's own frame.
// - Takes are assimp's animations, by name.
#include <assimp/config.h>
#include <assimp/scene.h>

#include <assimp/Importer.hpp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <unordered_map>

#include "platform/fbx/assimp/FileCheck.h"
#include "platform/fbx/fbx.h"

namespace {

KFbxXMatrix ToRowMatrix(const aiMatrix4x4& column) {
  KFbxXMatrix row;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) row.m[r][c] = column[c][r];
  return row;
}

bool MetadataInt(const aiScene& source, const char* key, int* value) {
  return source.mMetaData != nullptr && source.mMetaData->Get(key, *value);
}

KFbxAxisSystem ReadAxisSystem(const aiScene& source) {
  int up, upSign, front, frontSign, coord, coordSign;
  if (MetadataInt(source, "UpAxis", &up) && MetadataInt(source, "UpAxisSign", &upSign) &&
      MetadataInt(source, "FrontAxis", &front) &&
      MetadataInt(source, "FrontAxisSign", &frontSign) &&
      MetadataInt(source, "CoordAxis", &coord) &&
      MetadataInt(source, "CoordAxisSign", &coordSign)) {
    auto valid = [](int axis, int sign) {
      return axis >= 0 && axis <= 2 && (sign == 1 || sign == -1);
    };
    if (valid(up, upSign) && valid(front, frontSign) && valid(coord, coordSign) && up != front &&
        up != coord && front != coord)
      return KFbxAxisSystem({coord, coordSign}, {up, upSign}, {front, frontSign});
  }
  return KFbxAxisSystem({0, 1}, {1, 1}, {2, 1});
}

// A position as a welding key: its three floats' bits, with -0 taken as 0.
struct PositionKey {
  uint32_t bits[3];
  bool operator==(const PositionKey&) const = default;
};

struct PositionKeyHash {
  size_t operator()(const PositionKey& key) const {
    return (size_t{key.bits[0]} * 73856093u) ^ (size_t{key.bits[1]} * 19349663u) ^
           (size_t{key.bits[2]} * 83492791u);
  }
};

PositionKey KeyOf(const aiVector3D& position) {
  PositionKey key;
  const float values[3] = {position.x, position.y, position.z};
  for (int i = 0; i < 3; ++i) {
    float value = values[i] == 0.0f ? 0.0f : values[i];
    std::memcpy(&key.bits[i], &value, sizeof value);
  }
  return key;
}

}  // namespace

// Fills a seam scene from an assimp scene (see the top of this file).
class KFbxReader {
 public:
  KFbxReader(const aiScene& source, KFbxScene* scene) : source_(source), scene_(scene) {}

  void Build() {
    scene_->poses_.clear();
    scene_->clusters_.clear();
    scene_->skins_.clear();
    scene_->attributes_.clear();
    scene_->nodes_.clear();
    scene_->takes_.clear();
    scene_->root_ = nullptr;
    scene_->settings_.SetAxisSystem(ReadAxisSystem(source_));
    for (unsigned i = 0; i < source_.mNumAnimations; ++i)
      scene_->takes_.push_back(source_.mAnimations[i]->mName.C_Str());

    for (unsigned i = 0; i < source_.mNumMeshes; ++i)
      for (unsigned b = 0; b < source_.mMeshes[i]->mNumBones; ++b)
        boneNames_.insert(source_.mMeshes[i]->mBones[b]->mName.C_Str());
    for (unsigned i = 0; i < source_.mNumCameras; ++i)
      cameraNames_.insert(source_.mCameras[i]->mName.C_Str());
    for (unsigned i = 0; i < source_.mNumLights; ++i)
      lightNames_.insert(source_.mLights[i]->mName.C_Str());

    if (source_.mRootNode == nullptr) return;
    scene_->root_ = AddNode(source_.mRootNode, aiMatrix4x4());
    for (auto& [sourceNode, global] : meshNodes_) BuildMesh(sourceNode, global);
  }

 private:
  KFbxNode* AddNode(const aiNode* source, const aiMatrix4x4& parentGlobal) {
    scene_->nodes_.push_back(std::make_unique<KFbxNode>());
    KFbxNode* node = scene_->nodes_.back().get();
    node->name_ = source->mName.C_Str();
    node->local_ = ToRowMatrix(source->mTransformation);
    nodesByName_.emplace(node->name_, node);
    const aiMatrix4x4 global = parentGlobal * source->mTransformation;

    bool isNull = false;
    if (source->mNumMeshes > 0) {
      scene_->attributes_.push_back(std::make_unique<KFbxMesh>());
      node->attribute_ = scene_->attributes_.back().get();
      meshNodes_.push_back({source, global});
      nodes_[source] = node;
    } else if (boneNames_.count(node->name_)) {
      node->attribute_ = AddAttribute(KFbxNodeAttribute::eSkeleton);
    } else if (cameraNames_.count(node->name_)) {
      node->attribute_ = AddAttribute(KFbxNodeAttribute::eCamera);
    } else if (lightNames_.count(node->name_)) {
      node->attribute_ = AddAttribute(KFbxNodeAttribute::eLight);
    } else if (source->mMetaData != nullptr && source->mMetaData->Get("IsNull", isNull) && isNull) {
      node->attribute_ = AddAttribute(KFbxNodeAttribute::eNull);
    }
    for (unsigned i = 0; i < source->mNumChildren; ++i)
      node->children_.push_back(AddNode(source->mChildren[i], global));
    return node;
  }

  KFbxNodeAttribute* AddAttribute(KFbxNodeAttribute::EAttributeType type) {
    scene_->attributes_.push_back(std::make_unique<KFbxNodeAttribute>(type));
    return scene_->attributes_.back().get();
  }

  void BuildMesh(const aiNode* source, const aiMatrix4x4& global) {
    KFbxNode* node = nodes_[source];
    KFbxMesh* mesh = static_cast<KFbxMesh*>(node->attribute_);

    // Control points and the control point of every split vertex, over all the node's meshes.
    std::vector<int> pointOf;
    std::unordered_map<PositionKey, int, PositionKeyHash> points;
    bool hasUVs = true;
    for (unsigned m = 0; m < source->mNumMeshes; ++m) {
      const aiMesh* part = source_.mMeshes[source->mMeshes[m]];
      hasUVs = hasUVs && part->HasTextureCoords(0);
      for (unsigned v = 0; v < part->mNumVertices; ++v) {
        const aiVector3D& p = part->mVertices[v];
        auto [entry, added] = points.try_emplace(KeyOf(p), mesh->GetControlPointsCount());
        if (added) mesh->points_.push_back({p.x, p.y, p.z, 1.0});
        pointOf.push_back(entry->second);
      }
    }

    KFbxLayerElementUV* uvs = nullptr;
    if (hasUVs) {
      mesh->layer_.diffuseUVs_ = std::make_unique<KFbxLayerElementUV>();
      uvs = mesh->layer_.diffuseUVs_.get();
    }
    size_t firstVertex = 0;
    for (unsigned m = 0; m < source->mNumMeshes; ++m) {
      const aiMesh* part = source_.mMeshes[source->mMeshes[m]];
      for (unsigned f = 0; f < part->mNumFaces; ++f) {
        const aiFace& face = part->mFaces[f];
        mesh->polygonStarts_.push_back(mesh->GetPolygonVertexCount());
        for (unsigned k = 0; k < face.mNumIndices; ++k) {
          const unsigned vertex = face.mIndices[k];
          mesh->polygonVertices_.push_back(pointOf[firstVertex + vertex]);
          if (uvs == nullptr) continue;
          const aiVector3D& uv = part->mTextureCoords[0][vertex];
          uvs->GetIndexArray().push_back(static_cast<int>(uvs->GetDirectArray().size()));
          uvs->GetDirectArray().push_back({uv.x, uv.y});
        }
      }
      firstVertex += part->mNumVertices;
    }

    BuildSkin(source, global, mesh, pointOf);
  }

  void BuildSkin(const aiNode* source, const aiMatrix4x4& global, KFbxMesh* mesh,
                 const std::vector<int>& pointOf) {
    std::map<std::string, KFbxCluster*> clusters;
    std::map<KFbxCluster*, std::unordered_map<int, size_t>> firstVertexOf;
    KFbxSkin* skin = nullptr;
    size_t firstVertex = 0;
    for (unsigned m = 0; m < source->mNumMeshes; ++m) {
      const aiMesh* part = source_.mMeshes[source->mMeshes[m]];
      for (unsigned b = 0; b < part->mNumBones; ++b) {
        const aiBone* bone = part->mBones[b];
        if (skin == nullptr) {
          scene_->skins_.push_back(std::make_unique<KFbxSkin>());
          skin = scene_->skins_.back().get();
          mesh->skins_.push_back(skin);
        }
        KFbxCluster*& cluster = clusters[bone->mName.C_Str()];
        if (cluster == nullptr) {
          scene_->clusters_.push_back(std::make_unique<KFbxCluster>());
          cluster = scene_->clusters_.back().get();
          skin->clusters_.push_back(cluster);
          auto link = nodesByName_.find(bone->mName.C_Str());
          if (link != nodesByName_.end()) cluster->link_ = link->second;
          aiMatrix4x4 inverseOffset = bone->mOffsetMatrix;
          inverseOffset.Inverse();
          cluster->transformLink_ = ToRowMatrix(global * inverseOffset);
        }
        auto& first = firstVertexOf[cluster];
        for (unsigned w = 0; w < bone->mNumWeights; ++w) {
          const size_t vertex = firstVertex + bone->mWeights[w].mVertexId;
          if (vertex >= pointOf.size()) continue;
          const int point = pointOf[vertex];
          auto [entry, added] = first.try_emplace(point, vertex);
          if (entry->second != vertex) continue;
          cluster->indices_.push_back(point);
          cluster->weights_.push_back(bone->mWeights[w].mWeight);
        }
      }
      firstVertex += part->mNumVertices;
    }
    if (skin == nullptr) return;

    if (scene_->poses_.empty()) {
      scene_->poses_.push_back(std::make_unique<KFbxPose>());
      scene_->poses_.back()->bindPose_ = true;
    }
    KFbxPose* pose = scene_->poses_.front().get();
    pose->Add(nodes_[source], ToRowMatrix(global));
    for (KFbxCluster* cluster : skin->clusters_)
      if (cluster->link_ != nullptr && pose->Find(cluster->link_) < 0)
        pose->Add(cluster->link_, cluster->transformLink_);
  }

  const aiScene& source_;
  KFbxScene* scene_;
  std::set<std::string> boneNames_, cameraNames_, lightNames_;
  std::multimap<std::string, KFbxNode*> nodesByName_;
  std::vector<std::pair<const aiNode*, aiMatrix4x4>> meshNodes_;
  std::map<const aiNode*, KFbxNode*> nodes_;
};

bool KFbxIOPluginRegistry::DetectReaderFileFormat(const char* path, int& format) const {
  format = -1;
  const char* name = std::strrchr(path, '/');
  const char* dot = std::strrchr(name != nullptr ? name : path, '.');
  if (dot == nullptr || dot[1] == '\0') return false;
  Assimp::Importer importer;
  const size_t index = importer.GetImporterIndex(dot);
  if (index == static_cast<size_t>(-1)) return false;
  format = static_cast<int>(index);
  return true;
}

bool KFbxImporter::Initialize(const char* path, int format) {
  path_ = path;
  format_ = format;
  error_.clear();
  FILE* file = std::fopen(path, "rb");
  if (file == nullptr) {
    error_ = "cannot open the file";
    return false;
  }
  std::fclose(file);
  return true;
}

bool KFbxImporter::Import(KFbxScene* scene) {
  if (path_.empty()) {
    error_ = "no file opened";
    return false;
  }
  if (format_ < 0) {
    error_ = "no reader for this kind of file";
    return false;
  }
  Assimp::Importer importer;
  // assimp's FBX reader builds the node tree without a guard against a hostile hierarchy.
  if (format_ == static_cast<int>(importer.GetImporterIndex(".fbx"))) {
    std::ifstream in(path_, std::ios::binary);
    const std::string file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    error_ = FbxFileFault(file);
    if (!error_.empty()) return false;
  }
  // Pivot helper nodes would stand between the file's nodes and their parents.
  importer.SetPropertyBool(AI_CONFIG_IMPORT_FBX_PRESERVE_PIVOTS, false);
  const aiScene* source = importer.ReadFile(path_, 0);
  if (source == nullptr) {
    error_ = importer.GetErrorString();
    return false;
  }
  KFbxReader(*source, scene).Build();
  return true;
}
