// The scene model of the model-file seam, independent of the library that reads the files.
#include "platform/fbx/fbx.h"

namespace {

// Column vectors of a frame's right, up and front axes, in the frame's file coordinates.
void Basis(KFbxAxisSystem::SignedAxis right, KFbxAxisSystem::SignedAxis up,
           KFbxAxisSystem::SignedAxis front, double basis[3][3]) {
  const KFbxAxisSystem::SignedAxis axes[3] = {right, up, front};
  // Each column holds one axis as a signed unit vector: {2, -1} becomes the column (0, 0, -1).
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 3; ++column)
      basis[row][column] = axes[column].axis == row ? axes[column].sign : 0;
}

// With row vectors, a applies first and b second. The result is built apart from both inputs, so a
// caller may assign it back to one of them.
KFbxXMatrix Multiply(const KFbxXMatrix& a, const KFbxXMatrix& b) {
  KFbxXMatrix product;
  for (int row = 0; row < 4; ++row)
    for (int column = 0; column < 4; ++column) {
      double sum = 0;
      for (int k = 0; k < 4; ++k) sum += a.m[row][k] * b.m[k][column];
      product.m[row][column] = sum;
    }
  return product;
}

template <class T>
T* At(std::vector<T*>& items, int index) {
  if (index < 0 || index >= static_cast<int>(items.size())) return nullptr;
  return items[index];
}

}  // namespace

// X right, Y up and negative Z front give determinant -1, so IsRightHanded returns false for it.
const KFbxAxisSystem KFbxAxisSystem::DirectX({0, 1}, {1, 1}, {2, -1});

KFbxLayerElementUV* KFbxLayer::GetUVs(ELayerElementType channel) {
  return channel == eDiffuseTextures ? diffuseUVs_.get() : nullptr;
}

KFbxLayer* KFbxMesh::GetLayer(int index) {
  return index == 0 ? &layer_ : nullptr;
}

int KFbxMesh::GetDeformerCount(EDeformerType type) const {
  return type == eSkin ? static_cast<int>(skins_.size()) : 0;
}

KFbxSkin* KFbxMesh::GetDeformer(int index, EDeformerType type) {
  return type == eSkin ? At(skins_, index) : nullptr;
}

KFbxMesh* KFbxNode::GetMesh() {
  // The attribute's kind must be checked before the cast, since cameras, lights and skeletons hang
  // on the same pointer.
  if (attribute_ == nullptr || attribute_->GetAttributeType() != KFbxNodeAttribute::eMesh)
    return nullptr;
  return static_cast<KFbxMesh*>(attribute_);
}

KFbxNode* KFbxNode::GetChild(int index) {
  return At(children_, index);
}

KFbxXMatrix& KFbxCluster::GetTransformLinkMatrix(KFbxXMatrix& matrix) const {
  matrix = transformLink_;
  return matrix;
}

KFbxCluster* KFbxSkin::GetCluster(int index) {
  return At(clusters_, index);
}

int KFbxPose::Find(const KFbxNode* node) const {
  // The first match wins, and -1 means absent; Add does not look for duplicates, so callers that
  // want a node once ask here first.
  for (size_t i = 0; i < nodes_.size(); ++i)
    if (nodes_[i] == node) return static_cast<int>(i);
  return -1;
}

int KFbxPose::Add(KFbxNode* node, const KFbxXMatrix& matrix, bool local, bool multipleBindPose) {
  // Nodes and matrices are parallel lists and must grow together; the returned index fits both.
  nodes_.push_back(node);
  matrices_.push_back(matrix);
  return static_cast<int>(nodes_.size()) - 1;
}

bool KFbxAxisSystem::IsRightHanded() const {
  double basis[3][3];
  Basis(right_, up_, front_, basis);
  // The determinant of (right, up, front) is +1 exactly when right x up = front.
  double determinant = basis[0][0] * (basis[1][1] * basis[2][2] - basis[1][2] * basis[2][1]) -
                       basis[0][1] * (basis[1][0] * basis[2][2] - basis[1][2] * basis[2][0]) +
                       basis[0][2] * (basis[1][0] * basis[2][1] - basis[1][1] * basis[2][0]);
  return determinant > 0;
}

void KFbxAxisSystem::ConvertScene(KFbxScene* scene) const {
  KFbxAxisSystem from = scene->GetGlobalSettings().GetAxisSystem();
  double source[3][3], target[3][3];
  Basis(from.right_, from.up_, from.front_, source);
  Basis(right_, up_, front_, target);
  // A point's right/up/front components in the old frame become the same components in this
  // one: p' = target * source^T * p, applied after each root child's own transform (row vectors).
  KFbxXMatrix change;
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 3; ++column) {
      double sum = 0;
      // The indices are swapped against the column-vector formula to give its transpose. From
      // right +X, up +Y, front +Z to DirectX, this yields diag(1, 1, -1), so (1, 2, 3) becomes (1,
      // 2, -3).
      for (int k = 0; k < 3; ++k) sum += target[column][k] * source[row][k];
      change.m[row][column] = sum;
    }
  KFbxNode* root = scene->GetRootNode();
  // Only the root's direct children change; deeper nodes follow through their parents, and
  // changing them too would convert them twice.
  for (int i = 0; root != nullptr && i < root->GetChildCount(); ++i) {
    KFbxXMatrix& local = root->GetChild(i)->GetLocalTransform();
    local = Multiply(local, change);
  }
  // Recording the new system last makes a repeated conversion to it an identity change.
  scene->GetGlobalSettings().SetAxisSystem(*this);
}

KFbxScene* KFbxScene::Create(KFbxSdkManager* manager, const char* name) {
  // The manager owns the scene; the caller's pointer stays good while the list grows, because the
  // scene itself does not move.
  manager->scenes_.push_back(std::make_unique<KFbxScene>());
  return manager->scenes_.back().get();
}

KFbxPose* KFbxScene::GetPose(int index) {
  if (index < 0 || index >= GetPoseCount()) return nullptr;
  return poses_[index].get();
}

KFbxImporter* KFbxImporter::Create(KFbxSdkManager* manager, const char* name) {
  manager->importers_.push_back(std::make_unique<KFbxImporter>());
  return manager->importers_.back().get();
}

KFbxMesh* KFbxGeometryConverter::TriangulateMesh(KFbxMesh* mesh) {
  auto triangles = std::make_unique<KFbxMesh>();
  triangles->points_ = mesh->points_;
  // The skins are shared, not cloned; their clusters' control-point indices still fit because the
  // points are copied in the same order.
  triangles->skins_ = mesh->skins_;
  KFbxLayerElementUV* uvs = mesh->layer_.diffuseUVs_.get();
  if (uvs != nullptr) {
    triangles->layer_.diffuseUVs_ = std::make_unique<KFbxLayerElementUV>();
    triangles->layer_.diffuseUVs_->GetDirectArray() = uvs->GetDirectArray();
  }
  const int polygons = mesh->GetPolygonCount();
  const int vertexCount = mesh->GetPolygonVertexCount();
  for (int polygon = 0; polygon < polygons; ++polygon) {
    const int start = mesh->polygonStarts_[polygon];
    // Only starts are stored, so a polygon ends where the next begins, and the last one at the
    // total corner count.
    const int end = polygon + 1 < polygons ? mesh->polygonStarts_[polygon + 1] : vertexCount;
    // Fans out from the first corner: a quad at corners 4 to 7 gives (4, 5, 6) and (4, 6, 7).
    // Polygons with fewer than three corners give nothing.
    for (int corner = start + 1; corner + 1 < end; ++corner) {
      triangles->polygonStarts_.push_back(triangles->GetPolygonVertexCount());
      for (int k : {start, corner, corner + 1}) {
        triangles->polygonVertices_.push_back(mesh->polygonVertices_[k]);
        if (uvs == nullptr) continue;
        const std::vector<int>& index = uvs->GetIndexArray();
        // A corner without a UV index gets -1, which keeps the UV indices in step with the polygon
        // vertices.
        triangles->layer_.diffuseUVs_->GetIndexArray().push_back(
            k < static_cast<int>(index.size()) ? index[k] : -1);
      }
    }
  }
  manager_->meshes_.push_back(std::move(triangles));
  return manager_->meshes_.back().get();
}

KFbxSdkManager* KFbxSdkManager::Create() {
  return new KFbxSdkManager();
}

void KFbxSdkManager::Destroy() {
  // Scenes, importers and triangulated meshes go with the manager, so no pointer to them may be
  // used afterwards.
  delete this;
}
