// The model-file seam: the scene operations of the model import, with the names, codes and
// conventions the game was written against. A file is imported into a scene of nodes; a mesh node
// holds control points, polygons whose vertices index them, a UV set indexed per polygon vertex
// and skin deformers whose clusters weight control points; a scene holds poses. The reader
// (fbx/assimp/) rebuilds this model from what the file library gives.
//
// Conventions: scenes, importers and triangulated meshes belong to the KFbxSdkManager they were
// made on, and a scene owns its nodes, attributes, skins and poses, so everything lives until the
// manager is destroyed; matrices are row-vector, translation in the last row (like D3DMATRIX).
#pragma once

#include <memory>
#include <string>
#include <vector>

struct KFbxVector4 {
  double x = 0, y = 0, z = 0, w = 1;
};

struct KFbxVector2 {
  double x = 0, y = 0;
};

struct KFbxXMatrix {
  double m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
};

class KFbxScene;
class KFbxNode;
class KFbxSkin;
class KFbxReader;

// What a node is; a node without one (GetNodeAttribute null) is a plain transform.
class KFbxNodeAttribute {
 public:
  // Codes as the game knows them; the reader reports all but eUnidentified.
  enum EAttributeType {
    eUnidentified = 0,
    eNull = 1,
    eSkeleton = 3,
    eMesh = 4,
    eCamera = 7,
    eLight = 10,
  };
  explicit KFbxNodeAttribute(EAttributeType type) : type_(type) {}
  virtual ~KFbxNodeAttribute() = default;
  // The kind of node this attribute makes.
  EAttributeType GetAttributeType() const { return type_; }

 private:
  EAttributeType type_;
};

// One UV set: per polygon vertex, an index into the direct array of UVs.
class KFbxLayerElementUV {
 public:
  // One entry per polygon vertex.
  std::vector<int>& GetIndexArray() { return index_; }
  // The UVs the index array points at.
  std::vector<KFbxVector2>& GetDirectArray() { return direct_; }

 private:
  std::vector<int> index_;
  std::vector<KFbxVector2> direct_;
};

// One layer of a mesh's per-vertex data.
class KFbxLayer {
 public:
  // Channel codes of GetUVs.
  enum ELayerElementType { eDiffuseTextures = 13 };
  // The UV set of a texture channel, or null when the layer has none.
  KFbxLayerElementUV* GetUVs(ELayerElementType channel = eDiffuseTextures);

 private:
  friend class KFbxReader;
  friend class KFbxGeometryConverter;
  std::unique_ptr<KFbxLayerElementUV> diffuseUVs_;
};

// A polygon mesh. Control points are in the node's own frame, as the file has them.
class KFbxMesh : public KFbxNodeAttribute {
 public:
  KFbxMesh() : KFbxNodeAttribute(eMesh) {}
  // Number of control points.
  int GetControlPointsCount() const { return static_cast<int>(points_.size()); }
  // The control points (GetControlPointsCount of them).
  KFbxVector4* GetControlPoints() { return points_.data(); }
  // Number of polygons.
  int GetPolygonCount() const { return static_cast<int>(polygonStarts_.size()); }
  // Number of polygon vertices, over all polygons.
  int GetPolygonVertexCount() const { return static_cast<int>(polygonVertices_.size()); }
  // The control-point index of every polygon vertex, polygon after polygon.
  int* GetPolygonVertices() { return polygonVertices_.data(); }
  // A layer by index, or null (a mesh has layer 0 only).
  KFbxLayer* GetLayer(int index);
  // Deformer codes of GetDeformerCount and GetDeformer.
  enum EDeformerType { eSkin = 1 };
  // Number of deformers of a kind.
  int GetDeformerCount(EDeformerType type) const;
  // A skin deformer by index, or null.
  KFbxSkin* GetDeformer(int index, EDeformerType type);

 private:
  friend class KFbxReader;
  friend class KFbxGeometryConverter;
  std::vector<KFbxVector4> points_;
  std::vector<int> polygonStarts_;
  std::vector<int> polygonVertices_;
  KFbxLayer layer_;
  std::vector<KFbxSkin*> skins_;
};

// A node of the scene's tree.
class KFbxNode {
 public:
  // The node's name.
  const char* GetName() const { return name_.c_str(); }
  // What the node is, or null.
  KFbxNodeAttribute* GetNodeAttribute() { return attribute_; }
  // The node's mesh, or null when it is not a mesh node.
  KFbxMesh* GetMesh();
  // Number of children.
  int GetChildCount() const { return static_cast<int>(children_.size()); }
  // A child by index, or null.
  KFbxNode* GetChild(int index);
  // The transform relative to the parent.
  KFbxXMatrix& GetLocalTransform() { return local_; }

 private:
  friend class KFbxReader;
  std::string name_;
  KFbxNodeAttribute* attribute_ = nullptr;
  std::vector<KFbxNode*> children_;
  KFbxXMatrix local_;
};

// The influences of one bone (its link node) on control points.
class KFbxCluster {
 public:
  // The bone node, or null.
  KFbxNode* GetLink() { return link_; }
  // The link node's global transform when the skin was bound; returns its argument.
  KFbxXMatrix& GetTransformLinkMatrix(KFbxXMatrix& matrix) const;
  // Number of influences (of control-point indices and of weights).
  int GetControlPointIndicesCount() const { return static_cast<int>(indices_.size()); }
  // The control point of each influence; one control point may stand more than once.
  int* GetControlPointIndices() { return indices_.data(); }
  // The weight of each influence.
  double* GetControlPointWeights() { return weights_.data(); }

 private:
  friend class KFbxReader;
  KFbxNode* link_ = nullptr;
  KFbxXMatrix transformLink_;
  std::vector<int> indices_;
  std::vector<double> weights_;
};

// A skin deformer: its clusters.
class KFbxSkin {
 public:
  // Number of clusters.
  int GetClusterCount() const { return static_cast<int>(clusters_.size()); }
  // A cluster by index, or null.
  KFbxCluster* GetCluster(int index);

 private:
  friend class KFbxReader;
  std::vector<KFbxCluster*> clusters_;
};

// A set of (node, global matrix) pairs: a bind pose or a rest pose.
class KFbxPose {
 public:
  // True for a bind pose.
  bool IsBindPose() const { return bindPose_; }
  // Index of the node in the pose, -1 when it is not in it.
  int Find(const KFbxNode* node) const;
  // Appends the node with its matrix (global unless local; multipleBindPose: the node may belong
  // to other bind poses too); returns its index.
  int Add(KFbxNode* node, const KFbxXMatrix& matrix, bool local = false,
          bool multipleBindPose = true);
  // Number of nodes.
  int GetCount() const { return static_cast<int>(nodes_.size()); }

 private:
  friend class KFbxReader;
  bool bindPose_ = false;
  std::vector<KFbxNode*> nodes_;
  std::vector<KFbxXMatrix> matrices_;
};

// A scene's frame: which signed axes point right, up and towards the viewer (front).
class KFbxAxisSystem {
 public:
  // An axis 0 (X), 1 (Y) or 2 (Z) with a sign of +1 or -1.
  struct SignedAxis {
    int axis;
    int sign;
    bool operator==(const SignedAxis&) const = default;
  };
  // The frame of the three axes.
  KFbxAxisSystem(SignedAxis right, SignedAxis up, SignedAxis front)
      : right_(right), up_(up), front_(front) {}
  // Y up, X right, -Z towards the viewer: the game's left-handed frame.
  static const KFbxAxisSystem DirectX;
  // Same three axes.
  bool operator==(const KFbxAxisSystem&) const = default;
  // True when right x up points towards the viewer.
  bool IsRightHanded() const;
  // Re-expresses the scene in this frame: the root's children's transforms are followed by the
  // change of axes; control points stay in their nodes' frames, as the file has them.
  void ConvertScene(KFbxScene* scene) const;

 private:
  SignedAxis right_, up_, front_;
};

// A scene's global settings.
class KFbxGlobalSettings {
 public:
  // The frame the file was written in.
  KFbxAxisSystem GetAxisSystem() const { return axes_; }
  // Replaces the frame (ConvertScene sets the new one).
  void SetAxisSystem(const KFbxAxisSystem& axes) { axes_ = axes; }

 private:
  KFbxAxisSystem axes_ = KFbxAxisSystem({0, 1}, {1, 1}, {2, 1});
};

class KFbxSdkManager;

// An imported file: nodes, poses, takes; owns them.
class KFbxScene {
 public:
  // A new empty scene owned by the manager.
  static KFbxScene* Create(KFbxSdkManager* manager, const char* name);
  // The root of the node tree.
  KFbxNode* GetRootNode() { return root_; }
  // The frame and other global settings.
  KFbxGlobalSettings& GetGlobalSettings() { return settings_; }
  // Puts the names of the scene's takes (animations) into the array.
  void FillTakeNameArray(std::vector<std::string>& names) const { names = takes_; }
  // Number of poses.
  int GetPoseCount() const { return static_cast<int>(poses_.size()); }
  // A pose by index, or null.
  KFbxPose* GetPose(int index);

 private:
  friend class KFbxReader;
  KFbxNode* root_ = nullptr;
  KFbxGlobalSettings settings_;
  std::vector<std::string> takes_;
  std::vector<std::unique_ptr<KFbxPose>> poses_;
  std::vector<std::unique_ptr<KFbxNode>> nodes_;
  std::vector<std::unique_ptr<KFbxNodeAttribute>> attributes_;
  std::vector<std::unique_ptr<KFbxSkin>> skins_;
  std::vector<std::unique_ptr<KFbxCluster>> clusters_;
};

// The file readers known to the manager.
class KFbxIOPluginRegistry {
 public:
  // Sets format to the code of the reader for the path (chosen from its extension), or to -1
  // when there is none; returns whether there is one.
  bool DetectReaderFileFormat(const char* path, int& format) const;
};

// Reads one file into a scene.
class KFbxImporter {
 public:
  // A new importer owned by the manager.
  static KFbxImporter* Create(KFbxSdkManager* manager, const char* name);
  // Opens the file (format -1: not given yet); false when it cannot be opened.
  bool Initialize(const char* path, int format = -1);
  // The reader to use, from DetectReaderFileFormat.
  void SetFileFormat(int format) { format_ = format; }
  // Replaces the scene's content with the opened file's; false when the file cannot be read, or
  // holds what the file library would not survive (a node its own parent or ancestor, a node
  // hierarchy too deep or too large, a skin that binds one bone twice, a damaged record).
  bool Import(KFbxScene* scene);
  // Why the last Initialize or Import failed.
  const char* GetLastErrorString() const { return error_.c_str(); }

 private:
  std::string path_;
  int format_ = -1;
  std::string error_;
};

// Mesh conversions.
class KFbxGeometryConverter {
 public:
  explicit KFbxGeometryConverter(KFbxSdkManager* manager) : manager_(manager) {}
  // A new mesh of triangles only (each polygon a fan from its first vertex) with the same control
  // points, skins and UVs; owned by the manager. Polygons of fewer than three vertices are dropped.
  KFbxMesh* TriangulateMesh(KFbxMesh* mesh);

 private:
  KFbxSdkManager* manager_;
};

// Owner of everything made on it.
class KFbxSdkManager {
 public:
  // A new manager.
  static KFbxSdkManager* Create();
  // Destroys the manager with every scene and importer made on it.
  void Destroy();
  // The file readers.
  KFbxIOPluginRegistry* GetIOPluginRegistry() { return &registry_; }

 private:
  friend class KFbxScene;
  friend class KFbxImporter;
  friend class KFbxGeometryConverter;
  KFbxIOPluginRegistry registry_;
  std::vector<std::unique_ptr<KFbxScene>> scenes_;
  std::vector<std::unique_ptr<KFbxImporter>> importers_;
  std::vector<std::unique_ptr<KFbxMesh>> meshes_;
};
