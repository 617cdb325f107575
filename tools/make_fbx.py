#!/usr/bin/env python3
"""Writes the game's FBX model files as ASCII FBX 7.4 (the test models under tests/data/fbx/ and
the decoration model under data/Models/), with their textures where a model needs one.

ASCII FBX is written directly rather than through a library exporter so that each file holds
exactly the structure it is made to show: which control points the polygons share, how the UV
set is indexed, and how many clusters of a skin name one control point.

Run from the repository root: /usr/bin/python3 tools/make_fbx.py
"""

import math
import os
import struct

from PIL import Image, ImageDraw

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")

# Axis systems as written in GlobalSettings: (up axis, up sign, front axis, front sign,
# coordinate axis, coordinate sign). Y up right-handed is the common modelling default; the
# importer converts it to the game's Y-up left-handed frame.
Y_UP_RIGHT_HANDED = (1, 1, 2, 1, 0, 1)
Y_UP_LEFT_HANDED = (1, 1, 2, -1, 0, 1)

IDENTITY = [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]


def number(value):
    if isinstance(value, int):
        return str(value)
    text = repr(float(value))
    return text[:-2] if text.endswith(".0") else text


def array(name, values, indent):
    pad = "\t" * indent
    body = ",".join(number(v) for v in values)
    return f"{pad}{name}: *{len(values)} {{\n{pad}\ta: {body}\n{pad}}}\n"


def translation(x, y, z):
    # Row-vector matrix, translation in the last row, as FBX stores matrices.
    return [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1]


class Scene:
    """The objects of one FBX file and the connections between them."""

    def __init__(self, axes=Y_UP_RIGHT_HANDED):
        self.axes = axes
        self.objects = []
        self.connections = []
        self.next_id = 100000

    def new_id(self):
        self.next_id += 1
        return self.next_id

    def model(self, name, kind, parent=0, position=(0, 0, 0)):
        """A node: kind is "Mesh", "LimbNode" or "Null"; parent 0 is the root node."""
        node = self.new_id()
        self.objects.append(
            f'\tModel: {node}, "Model::{name}", "{kind}" {{\n'
            "\t\tVersion: 232\n"
            "\t\tProperties70:  {\n"
            '\t\t\tP: "Lcl Translation", "Lcl Translation", "", "A",'
            f"{number(position[0])},{number(position[1])},{number(position[2])}\n"
            "\t\t}\n"
            "\t\tShading: T\n"
            '\t\tCulling: "CullingOff"\n'
            "\t}\n")
        self.connections.append((node, parent))
        if kind in ("LimbNode", "Null"):
            attribute = self.new_id()
            flags = "Skeleton" if kind == "LimbNode" else "Null"
            self.objects.append(
                f'\tNodeAttribute: {attribute}, "NodeAttribute::{name}", "{kind}" {{\n'
                f'\t\tTypeFlags: "{flags}"\n'
                "\t}\n")
            self.connections.append((attribute, node))
        return node

    def mesh(self, node, points, polygons, uvs=None, uv_index=None):
        """Geometry of a mesh node: control points, polygons as lists of control-point indices,
        and optionally a UV set mapped by polygon vertex through an index array."""
        geometry = self.new_id()
        flat_points = [c for p in points for c in p]
        polygon_vertices = []
        for polygon in polygons:
            polygon_vertices += polygon[:-1] + [-polygon[-1] - 1]
        text = f'\tGeometry: {geometry}, "Geometry::{node}", "Mesh" {{\n'
        text += array("Vertices", flat_points, 2)
        text += array("PolygonVertexIndex", polygon_vertices, 2)
        text += "\t\tGeometryVersion: 124\n"
        if uvs is not None:
            text += "\t\tLayerElementUV: 0 {\n"
            text += "\t\t\tVersion: 101\n"
            text += '\t\t\tName: "UVSet"\n'
            text += '\t\t\tMappingInformationType: "ByPolygonVertex"\n'
            text += '\t\t\tReferenceInformationType: "IndexToDirect"\n'
            text += array("UV", [c for uv in uvs for c in uv], 3)
            text += array("UVIndex", uv_index, 3)
            text += "\t\t}\n"
            text += "\t\tLayer: 0 {\n"
            text += "\t\t\tVersion: 100\n"
            text += "\t\t\tLayerElement:  {\n"
            text += '\t\t\t\tType: "LayerElementUV"\n'
            text += "\t\t\t\tTypedIndex: 0\n"
            text += "\t\t\t}\n"
            text += "\t\t}\n"
        text += "\t}\n"
        self.objects.append(text)
        self.connections.append((geometry, node))
        return geometry

    def skin(self, geometry, clusters):
        """A skin deformer on the geometry; clusters are (link node, bind matrix, [(control
        point, weight)]) in order, and one control point may stand in a cluster more than once."""
        skin = self.new_id()
        self.objects.append(
            f'\tDeformer: {skin}, "Deformer::Skin", "Skin" {{\n'
            "\t\tVersion: 101\n"
            "\t\tLink_DeformAcuracy: 50\n"
            "\t}\n")
        self.connections.append((skin, geometry))
        for number_, (link, matrix, influences) in enumerate(clusters):
            cluster = self.new_id()
            text = f'\tDeformer: {cluster}, "SubDeformer::Cluster{number_}", "Cluster" {{\n'
            text += "\t\tVersion: 100\n"
            text += '\t\tUserData: "", ""\n'
            text += array("Indexes", [i for i, _ in influences], 2)
            text += array("Weights", [float(w) for _, w in influences], 2)
            text += array("Transform", IDENTITY, 2)
            text += array("TransformLink", matrix, 2)
            text += "\t}\n"
            self.objects.append(text)
            self.connections.append((cluster, skin))
            self.connections.append((link, cluster))

    def bind_pose(self, nodes):
        """The bind pose: (node, global matrix) pairs."""
        pose = self.new_id()
        text = f'\tPose: {pose}, "Pose::BIND_POSES", "BindPose" {{\n'
        text += '\t\tType: "BindPose"\n'
        text += "\t\tVersion: 100\n"
        text += f"\t\tNbPoseNodes: {len(nodes)}\n"
        for node, matrix in nodes:
            text += "\t\tPoseNode:  {\n"
            text += f"\t\t\tNode: {node}\n"
            text += array("Matrix", matrix, 3)
            text += "\t\t}\n"
        text += "\t}\n"
        self.objects.append(text)

    def write(self, path):
        up, up_sign, front, front_sign, coord, coord_sign = self.axes
        text = "; FBX 7.4.0 project file\n"
        text += "FBXHeaderExtension:  {\n"
        text += "\tFBXHeaderVersion: 1003\n"
        text += "\tFBXVersion: 7400\n"
        text += '\tCreator: "Tessivane make_fbx"\n'
        text += "}\n"
        text += "GlobalSettings:  {\n"
        text += "\tVersion: 1000\n"
        text += "\tProperties70:  {\n"
        for name, value in (("UpAxis", up), ("UpAxisSign", up_sign), ("FrontAxis", front),
                            ("FrontAxisSign", front_sign), ("CoordAxis", coord),
                            ("CoordAxisSign", coord_sign), ("OriginalUpAxis", up),
                            ("OriginalUpAxisSign", up_sign)):
            text += f'\t\tP: "{name}", "int", "Integer", "",{value}\n'
        text += '\t\tP: "UnitScaleFactor", "double", "Number", "",1\n'
        text += "\t}\n"
        text += "}\n"
        text += "Objects:  {\n" + "".join(self.objects) + "}\n"
        text += "Connections:  {\n"
        for child, parent in self.connections:
            text += f'\tC: "OO",{child},{parent}\n'
        text += "}\n"
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", newline="\n") as out:
            out.write(text)


class Record:
    """One FBX record written as either form: a name, typed values, nested records. A value is
    (kind, value): "I" 32-bit integer, "L" 64-bit integer (IDs), "S" string, "N" an object's
    (class, name), "d" array of doubles, "i" array of 32-bit integers."""

    def __init__(self, name, values=(), children=()):
        self.name = name
        self.values = list(values)
        self.children = list(children)

    def ascii(self, indent=0):
        pad = "\t" * indent
        arrays = [v for k, v in self.values if k in "di"]
        if arrays:
            return array(self.name, arrays[0], indent)
        texts = []
        for kind, value in self.values:
            if kind == "S":
                texts.append(f'"{value}"')
            elif kind == "N":
                texts.append(f'"{value[0]}::{value[1]}"')
            else:
                texts.append(str(value))
        text = f"{pad}{self.name}: {','.join(texts)}"
        if not self.children:
            return text + "\n"
        inner = "".join(child.ascii(indent + 1) for child in self.children)
        return text + " {\n" + inner + pad + "}\n"

    def binary(self, offset, wide):
        word = "<Q" if wide else "<I"
        values = b"".join(binary_value(kind, value) for kind, value in self.values)
        name = self.name.encode()
        start = offset + struct.calcsize(word) * 3 + 1 + len(name) + len(values)
        nested = b""
        for child in self.children:
            nested += child.binary(start + len(nested), wide)
        if self.children:
            nested += b"\0" * (struct.calcsize(word) * 3 + 1)
        end = start + len(nested)
        return (struct.pack(word, end) + struct.pack(word, len(self.values)) +
                struct.pack(word, len(values)) + bytes([len(name)]) + name + values + nested)


def binary_value(kind, value):
    if kind == "I":
        return b"I" + struct.pack("<i", value)
    if kind == "L":
        return b"L" + struct.pack("<q", value)
    if kind in "SN":
        # A binary object name is the name, a zero and a one, then the class.
        text = value.encode() if kind == "S" else (value[1] + "\0\1" + value[0]).encode()
        return b"S" + struct.pack("<I", len(text)) + text
    element = "d" if kind == "d" else "i"
    return kind.encode() + struct.pack("<III", len(value), 0, len(value) * struct.calcsize(element)) + \
        struct.pack(f"<{len(value)}{element}", *value)


def write_records(path, records, binary=False, version=7400):
    """The records as a file: binary (version 7500 on has 64-bit record headers) or ASCII."""
    header = Record("FBXHeaderExtension", children=[
        Record("FBXHeaderVersion", [("I", 1003)]), Record("FBXVersion", [("I", version)])])
    records = [header] + records
    if binary:
        wide = version >= 7500
        data = b"Kaydara FBX Binary  \0\x1a\0" + struct.pack("<I", version)
        for record in records:
            data += record.binary(len(data), wide)
        data += b"\0" * (struct.calcsize("<Q" if wide else "<I") * 3 + 1)
    else:
        text = f"; FBX {version // 1000}.{version // 100 % 10}.0 project file\n"
        data = (text + "".join(record.ascii() for record in records)).encode()
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        out.write(data)


def cube_with_nulls(path, nulls, links, binary=False, version=7400):
    """The cube without UVs, the root's first child, then Null nodes; links are (child, parent)
    between the Nulls' IDs (1, 2, ...) and the root (0), as the file's connections."""
    cube, geometry = 100, 101
    objects = [
        Record("Geometry", [("L", geometry), ("N", ("Geometry", "Cube")), ("S", "Mesh")], [
            Record("Vertices", [("d", [float(c) for p in CUBE_POINTS for c in p])]),
            Record("PolygonVertexIndex",
                   [("i", [i for f in CUBE_FACES for i in f[:-1] + [-f[-1] - 1]])]),
        ]),
        Record("Model", [("L", cube), ("N", ("Model", "Cube")), ("S", "Mesh")],
               [Record("Version", [("I", 232)])]),
    ]
    for null in range(1, nulls + 1):
        objects.append(Record("Model", [("L", null), ("N", ("Model", f"Null{null}")), ("S", "Null")],
                              [Record("Version", [("I", 232)])]))
    connections = [(cube, 0), (geometry, cube)] + list(links)
    write_records(path, [
        Record("Objects", children=objects),
        Record("Connections", children=[
            Record("C", [("S", "OO"), ("L", child), ("L", parent)]) for child, parent in connections]),
    ], binary, version)


# A cube of side 2 around the origin: 8 control points, 6 quads wound the same way seen from
# outside.
CUBE_POINTS = [(x, y, z) for z in (-1, 1) for y in (-1, 1) for x in (-1, 1)]
CUBE_FACES = [
    [0, 2, 3, 1],  # z = -1
    [4, 5, 7, 6],  # z = +1
    [0, 1, 5, 4],  # y = -1
    [2, 6, 7, 3],  # y = +1
    [0, 4, 6, 2],  # x = -1
    [1, 3, 7, 5],  # x = +1
]


def cube_split_uv(path):
    """Each face has its own UV square of side 0.2 in a 4 x 2 grid of cells 0.25 wide; no two
    faces share a UV, so no shared corner welds (24 vertices). Face 1 starts at (0.25, 0.75)."""
    scene = Scene()
    node = scene.model("SplitCube", "Mesh")
    uvs = []
    for face in range(6):
        u0 = 0.25 * (face % 4)
        v0 = 0.75 - 0.25 * (face // 4)
        uvs += [(u0, v0), (u0 + 0.2, v0), (u0 + 0.2, v0 + 0.2), (u0, v0 + 0.2)]
    scene.mesh(node, CUBE_POINTS, CUBE_FACES, uvs, list(range(24)))
    scene.write(path)


def cube_shared_uv(path):
    """One UV per control point, used by every face that meets there: 8 vertices."""
    scene = Scene()
    node = scene.model("SharedCube", "Mesh")
    uvs = [((x + 1) / 4 + (z + 1) / 8, (y + 1) / 4) for x, y, z in CUBE_POINTS]
    polygon_uv = [point for face in CUBE_FACES for point in face]
    scene.mesh(node, CUBE_POINTS, CUBE_FACES, uvs, polygon_uv)
    scene.write(path)


def cube_no_uv(path):
    """The cube without a UV set."""
    scene = Scene()
    node = scene.model("BareCube", "Mesh")
    scene.mesh(node, CUBE_POINTS, CUBE_FACES)
    scene.write(path)


def cube_behind_null(path):
    """A Null node stands before the cube among the root's children, so the walk ends there."""
    scene = Scene()
    scene.model("Empty", "Null")
    node = scene.model("HiddenCube", "Mesh")
    scene.mesh(node, CUBE_POINTS, CUBE_FACES)
    scene.write(path)


def cube_left_handed(path):
    """The shared-UV cube in a file that is already Y-up left-handed, moved to (1, 2, 3)."""
    scene = Scene(Y_UP_LEFT_HANDED)
    node = scene.model("LeftCube", "Mesh", position=(1, 2, 3))
    uvs = [((x + 1) / 4 + (z + 1) / 8, (y + 1) / 4) for x, y, z in CUBE_POINTS]
    scene.mesh(node, CUBE_POINTS, CUBE_FACES, uvs, [p for f in CUBE_FACES for p in f])
    scene.write(path)


def skinned(path, with_pose=True):
    """A strip of three quads (8 control points) bound to two bones, Root and Tip (a child of
    Root). Control point 0 stands five times: three times in Root's cluster and twice in Tip's,
    with weights 0.2, 0.4, 0.6 and 0.8, 0.5; the first four sum to 2. Control points 6 and 7 have
    no influence at all."""
    scene = Scene()
    mesh_node = scene.model("Strip", "Mesh")
    root = scene.model("Root", "LimbNode", position=(0, 0, 0))
    tip = scene.model("Tip", "LimbNode", parent=root, position=(0, 2, 0))
    points = [(x, y, 0) for y in (0, 1, 2, 3) for x in (-0.5, 0.5)]
    quads = [[0, 1, 3, 2], [2, 3, 5, 4], [4, 5, 7, 6]]
    uvs = [((x + 0.5), y / 3) for x, y, _ in points]
    geometry = scene.mesh(mesh_node, points, quads, uvs, [p for q in quads for p in q])
    root_matrix = translation(0, 0, 0)
    tip_matrix = translation(0, 2, 0)
    scene.skin(geometry, [
        (root, root_matrix, [(0, 0.2), (1, 1.0), (0, 0.4), (2, 0.5), (0, 0.6), (3, 0.5)]),
        (tip, tip_matrix, [(0, 0.8), (2, 0.5), (3, 0.5), (4, 1.0), (0, 0.5), (5, 1.0)]),
    ])
    if with_pose:
        scene.bind_pose([(mesh_node, IDENTITY), (root, root_matrix), (tip, tip_matrix)])
    scene.write(path)


def skin_binding_twice(path, same_node):
    """The strip of skinned() with a skin whose two clusters bind Root, or Root and another node
    named Root: the importer makes one bone of the name and frees it twice."""
    scene = Scene()
    mesh_node = scene.model("Strip", "Mesh")
    root = scene.model("Root", "LimbNode")
    other = root if same_node else scene.model("Root", "LimbNode", position=(0, 2, 0))
    points = [(x, y, 0) for y in (0, 1, 2, 3) for x in (-0.5, 0.5)]
    quads = [[0, 1, 3, 2], [2, 3, 5, 4], [4, 5, 7, 6]]
    geometry = scene.mesh(mesh_node, points, quads)
    scene.skin(geometry, [(root, IDENTITY, [(0, 1.0), (1, 1.0)]),
                          (other, IDENTITY, [(2, 1.0), (3, 1.0)])])
    scene.write(path)


def planet_ring(path):
    """The decoration model: a flat ring of 32 segments, 3 units across its hole and 6 across,
    its UVs running once around the texture's width."""
    scene = Scene()
    node = scene.model("PlanetRing", "Mesh")
    segments = 32
    points, uvs, uv_index, quads = [], [], [], []
    for i in range(segments):
        angle = 2 * math.pi * i / segments
        for radius in (1.5, 3.0):
            points.append((round(radius * math.cos(angle), 6), 0.0,
                           round(radius * math.sin(angle), 6)))
    for i in range(segments + 1):
        uvs += [(i / segments, 0.0), (i / segments, 1.0)]
    for i in range(segments):
        j = (i + 1) % segments
        quads.append([2 * i, 2 * j, 2 * j + 1, 2 * i + 1])
        uv_index += [2 * i, 2 * (i + 1), 2 * (i + 1) + 1, 2 * i + 1]
    scene.mesh(node, points, quads, uvs, uv_index)
    scene.write(path)


def planet_ring_texture(path):
    """A soft band, bright at its middle radius, with faint stripes around the ring."""
    width, height = 256, 64
    image = Image.new("RGBA", (width, height))
    pixels = image.load()
    for y in range(height):
        across = abs((y + 0.5) / height - 0.5) * 2
        band = max(0.0, 1 - across ** 2)
        for x in range(width):
            stripe = 0.75 + 0.25 * math.cos(2 * math.pi * 8 * x / width)
            value = band * stripe
            pixels[x, y] = (int(120 + 120 * value), int(150 + 90 * value), 255,
                            int(255 * band))
    image.save(path)


def main():
    tests = os.path.join(ROOT, "tests", "data", "fbx")
    cube_split_uv(os.path.join(tests, "cube_split_uv.fbx"))
    cube_shared_uv(os.path.join(tests, "cube_shared_uv.fbx"))
    cube_no_uv(os.path.join(tests, "cube_no_uv.fbx"))
    cube_behind_null(os.path.join(tests, "cube_behind_null.fbx"))
    cube_left_handed(os.path.join(tests, "cube_left_handed.fbx"))
    skinned(os.path.join(tests, "skinned.fbx"))
    # The cube in binary, with the record headers of both widths.
    cube_with_nulls(os.path.join(tests, "cube_binary.fbx"), 0, [], binary=True)
    cube_with_nulls(os.path.join(tests, "cube_binary_wide.fbx"), 0, [], binary=True, version=7500)
    # Nodes that are their own ancestors, below the root: one its own parent, two each other's.
    self_parent = [(1, 0), (1, 1)]
    two_cycle = [(1, 0), (2, 1), (1, 2)]
    cube_with_nulls(os.path.join(tests, "self_parent.fbx"), 1, self_parent)
    cube_with_nulls(os.path.join(tests, "self_parent_binary.fbx"), 1, self_parent, binary=True)
    cube_with_nulls(os.path.join(tests, "parent_cycle.fbx"), 2, two_cycle)
    cube_with_nulls(os.path.join(tests, "parent_cycle_binary.fbx"), 2, two_cycle, binary=True,
                    version=7500)
    skin_binding_twice(os.path.join(tests, "skin_binds_a_bone_twice.fbx"), True)
    skin_binding_twice(os.path.join(tests, "skin_binds_two_bones_of_one_name.fbx"), False)
    # Seed inputs of the model fuzzer: both forms, a skin, and a node its own parent.
    seeds = os.path.join(ROOT, "tests", "fuzz", "corpus", "model_fuzz")
    cube_shared_uv(os.path.join(seeds, "cube_shared_uv.fbx"))
    cube_behind_null(os.path.join(seeds, "cube_behind_null.fbx"))
    skinned(os.path.join(seeds, "skinned.fbx"))
    cube_with_nulls(os.path.join(seeds, "nulls.fbx"), 2, [(1, 0), (2, 1)])
    cube_with_nulls(os.path.join(seeds, "nulls_binary.fbx"), 2, [(1, 0), (2, 1)], binary=True)
    cube_with_nulls(os.path.join(seeds, "nulls_binary_wide.fbx"), 2, [(1, 0), (2, 1)],
                    binary=True, version=7500)
    cube_with_nulls(os.path.join(seeds, "self_parent_binary.fbx"), 1, self_parent, binary=True)
    models = os.path.join(ROOT, "data", "Models")
    os.makedirs(models, exist_ok=True)
    planet_ring(os.path.join(models, "planetring.fbx"))
    planet_ring_texture(os.path.join(models, "planetring.png"))


if __name__ == "__main__":
    main()
