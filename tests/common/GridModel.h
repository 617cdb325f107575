// A large model file made on the spot, for the import's tests and benchmark: an ASCII FBX mesh.
#pragma once

#include <string>

// A mesh of side x side control points in a square grid, quads between them, every point with a
// UV of its own: side^2 welded vertices, as many as 2 (side - 1)^2 triangles.
inline std::string Grid(int side) {
  std::string points, corners, uvs, uvIndex;
  auto add = [](std::string& list, const std::string& value) {
    if (!list.empty()) list += ',';
    list += value;
  };
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      add(points, std::to_string(x) + "," + std::to_string(y) + ",0");
      add(uvs, std::to_string(x / double(side)) + "," + std::to_string(y / double(side)));
    }
  for (int y = 0; y + 1 < side; ++y)
    for (int x = 0; x + 1 < side; ++x) {
      const int corner = y * side + x;
      const int quad[4] = {corner, corner + 1, corner + side + 1, corner + side};
      for (int k = 0; k < 4; ++k) {
        add(corners, std::to_string(k < 3 ? quad[k] : -quad[k] - 1));
        add(uvIndex, std::to_string(quad[k]));
      }
    }
  auto array = [](const char* name, const std::string& values, int count) {
    return std::string(name) + ": *" + std::to_string(count) + " {\na: " + values + "\n}\n";
  };
  const int quads = (side - 1) * (side - 1);
  return "; FBX 7.4.0 project file\nFBXHeaderExtension: {\nFBXVersion: 7400\n}\nObjects: {\n"
         "Geometry: 2,\"Geometry::Grid\",\"Mesh\" {\n" +
         array("Vertices", points, 3 * side * side) +
         array("PolygonVertexIndex", corners, 4 * quads) +
         "LayerElementUV: 0 {\nVersion: 101\nName: \"UVSet\"\n"
         "MappingInformationType: \"ByPolygonVertex\"\nReferenceInformationType: "
         "\"IndexToDirect\"\n" +
         array("UV", uvs, 2 * side * side) + array("UVIndex", uvIndex, 4 * quads) +
         "}\nLayer: 0 {\nVersion: 100\nLayerElement: {\nType: \"LayerElementUV\"\nTypedIndex: "
         "0\n}\n}\n"
         "}\nModel: 1,\"Model::Grid\",\"Mesh\" {\nVersion: 232\n}\n}\n"
         "Connections: {\nC: \"OO\",1,0\nC: \"OO\",2,1\n}\n";
}
