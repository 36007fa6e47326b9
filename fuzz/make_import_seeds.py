#!/usr/bin/env python3
"""Writes the seed inputs of the import fuzz target into fuzz/corpus/import/:
small models in each accepted format. The first byte of an input picks the
format (fuzz/ImportHarness.h: 0 .obj, 1 .gltf, 2 .glb, 3 .ply, 4 .stl,
5 .dae, 6 .fbx, 7 .3ds), the rest is the file."""
import base64
import json
import os
import struct

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
out = os.path.join(root, "fuzz", "corpus", "import")
os.makedirs(out, exist_ok=True)


def put(name, fmt, content):
    if isinstance(content, str):
        content = content.encode("latin-1")
    with open(os.path.join(out, name), "wb") as f:
        f.write(bytes([fmt]) + content)


put("room.obj", 0, """mtllib m.mtl
v -4 0 -4
v 4 0 -4
v 4 0 4
v -4 0 4
v 1 0 1
v 2 0 1
v 2 1 1
v 1 1 1
v 1 0 2
v 2 0 2
v 2 1 2
v 1 1 2
vt 0 0
vt 8 0
vt 8 8
vt 0 8
o floor
usemtl a
f 1/1 4/4 3/3 2/2
o box
usemtl b
f 5 8 7 6
f 9 10 11 12
f 5 6 10 9
f 8 12 11 7
f 5 9 12 8
f 6 7 11 10
f 1 2 3 4 5 6
""")

positions = [0, 0, 0, 1, 0, 0, 1, 0, -1, 0, 0, -1]
uvs = [0, 0, 1, 0, 1, 1, 0, 1]
indices = [0, 1, 2, 0, 2, 3]
buf = struct.pack("<12f", *positions) + struct.pack("<8f", *uvs) + struct.pack("<6H", *indices) + b"\0\0"
gltf = {
    "asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0, 1]}],
    "nodes": [{"mesh": 0, "translation": [0, 0.5, 0]}, {"name": "lamp", "translation": [0.5, 2, -0.5],
                                                       "extensions": {"KHR_lights_punctual": {"light": 0}}}],
    "extensionsUsed": ["KHR_lights_punctual"],
    "extensions": {"KHR_lights_punctual": {"lights": [{"type": "point", "intensity": 5}]}},
    "meshes": [{"primitives": [{"attributes": {"POSITION": 0, "TEXCOORD_0": 1}, "indices": 2, "material": 0}]}],
    "materials": [{"pbrMetallicRoughness": {"baseColorTexture": {"index": 0}}}],
    "textures": [{"source": 0}], "images": [{"uri": "t.png"}],
    "buffers": [{"byteLength": len(buf), "uri": "data:application/octet-stream;base64," + base64.b64encode(buf).decode()}],
    "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": 48}, {"buffer": 0, "byteOffset": 48, "byteLength": 32},
                    {"buffer": 0, "byteOffset": 80, "byteLength": 12}],
    "accessors": [{"bufferView": 0, "componentType": 5126, "count": 4, "type": "VEC3", "min": [0, 0, -1], "max": [1, 0, 0]},
                  {"bufferView": 1, "componentType": 5126, "count": 4, "type": "VEC2"},
                  {"bufferView": 2, "componentType": 5123, "count": 6, "type": "SCALAR"}],
}
put("quad.gltf", 1, json.dumps(gltf))

# The same as a binary glTF: the buffer in the BIN chunk.
g = dict(gltf)
g["buffers"] = [{"byteLength": len(buf)}]
js = json.dumps(g).encode()
js += b" " * (-len(js) % 4)
glb = struct.pack("<III", 0x46546C67, 2, 12 + 8 + len(js) + 8 + len(buf))
glb += struct.pack("<II", len(js), 0x4E4F534A) + js + struct.pack("<II", len(buf), 0x004E4942) + buf
put("quad.glb", 2, glb)

put("tri.ply", 3, """ply
format ascii 1.0
element vertex 4
property float x
property float y
property float z
element face 2
property list uchar int vertex_indices
end_header
0 0 0
1 0 0
1 1 0
0 1 0
3 0 1 2
4 0 1 2 3
""")

put("tri.stl", 4, """solid t
facet normal 0 0 1
outer loop
vertex 0 0 0
vertex 1 0 0
vertex 0 1 0
endloop
endfacet
endsolid t
""")
stl = b"\0" * 80 + struct.pack("<I", 1) + struct.pack("<12fH", 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0)
put("tri-binary.stl", 4, stl)

put("tri.dae", 5, """<?xml version="1.0" encoding="utf-8"?>
<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">
<asset><unit name="centimeter" meter="0.01"/><up_axis>Z_UP</up_axis></asset>
<library_geometries><geometry id="g"><mesh>
<source id="p"><float_array id="pa" count="9">0 0 0 100 0 0 0 100 0</float_array>
<technique_common><accessor source="#pa" count="3" stride="3"><param name="X" type="float"/><param name="Y" type="float"/><param name="Z" type="float"/></accessor></technique_common></source>
<vertices id="v"><input semantic="POSITION" source="#p"/></vertices>
<triangles count="1"><input semantic="VERTEX" source="#v" offset="0"/><p>0 1 2</p></triangles>
</mesh></geometry></library_geometries>
<library_visual_scenes><visual_scene id="s"><node id="n"><instance_geometry url="#g"/></node></visual_scene></library_visual_scenes>
<scene><instance_visual_scene url="#s"/></scene>
</COLLADA>
""")

# A minimal ASCII FBX 7.4 header: enough for the reader to start on.
put("tri.fbx", 6, """; FBX 7.4.0 project file
FBXHeaderExtension:  {
	FBXHeaderVersion: 1003
	FBXVersion: 7400
}
GlobalSettings:  {
	Version: 1000
	Properties70:  {
		P: "UpAxis", "int", "Integer", "",2
		P: "UnitScaleFactor", "double", "Number", "",100
	}
}
Objects:  {
	Geometry: 1, "Geometry::t", "Mesh" {
		Vertices: *9 {
			a: 0,0,0,1,0,0,0,1,0
		}
		PolygonVertexIndex: *3 {
			a: 0,1,-3
		}
	}
	Model: 2, "Model::t", "Mesh" {
	}
}
Connections:  {
	C: "OO",1,2
	C: "OO",2,0
}
""")

# 3DS: main chunk, editor chunk, one object with a triangle mesh.
def chunk(cid, body):
    return struct.pack("<HI", cid, 6 + len(body)) + body
verts = chunk(0x4110, struct.pack("<H", 3) + struct.pack("<9f", 0, 0, 0, 1, 0, 0, 0, 1, 0))
faces = chunk(0x4120, struct.pack("<H", 1) + struct.pack("<4H", 0, 1, 2, 0))
obj = chunk(0x4000, b"tri\0" + chunk(0x4100, verts + faces))
put("tri.3ds", 7, chunk(0x4D4D, chunk(0x3D3D, obj)))
