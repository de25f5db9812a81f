// Writing 3D Studio chunk files for the game's meshes.
//
// Everything handed to the writer is in the engine's space: left-handed, y up,
// front faces wound clockwise as seen from the viewer, texture v growing
// downward. The writer stores what the mesh reader and the model turn back into
// exactly that: y and z exchanged in points, axes and pivots, faces listed in
// reverse order, and v stored as 1 - v.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/d3dx8.h"

namespace tools {

// ---- Raw chunk building ------------------------------------------------------
// Nested chunks whose lengths are filled in when they are closed. Tests use it
// directly to build malformed and unusual files.
class ChunkWriter {
 public:
  void Begin(uint16_t id);  // opens a chunk (header with a length to be filled in)
  void End();               // closes the innermost open chunk
  void U8(uint8_t v);
  void U16(uint16_t v);
  void U32(uint32_t v);
  void F32(float v);
  void Str(const std::string& s);  // the bytes and a terminating NUL
  void Raw(const std::vector<uint8_t>& bytes);
  // The bytes written; every chunk must be closed.
  const std::vector<uint8_t>& Bytes() const;

 private:
  std::vector<uint8_t> out_;
  std::vector<size_t> open_;
};

// ---- The mesh description ------------------------------------------------------
struct MeshFace {
  uint16_t a = 0, b = 0, c = 0;  // clockwise seen from the front
};
struct MeshVectorKey {
  uint16_t frame = 0;
  D3DXVECTOR3 value;
};
// A rotation key turns by angle (radians) about axis relative to the key before
// it; the first key gives the build pose.
struct MeshRotationKey {
  uint16_t frame = 0;
  float angle = 0;
  D3DXVECTOR3 axis{0, 1, 0};
};
struct MeshMaterial {
  std::string name;
  uint8_t r = 255, g = 255, b = 255;
};

struct MeshObject {
  std::string name;
  std::vector<D3DXVECTOR3> vertices;  // where they stand at the build pose (the first keys)
  std::vector<D3DXVECTOR2> uvs;  // (u, v) per vertex, or none
  std::vector<MeshFace> faces;
  std::string material;           // empty: no material group
  int parent = -1;                // index of an earlier object; -1 none
  D3DXVECTOR3 pivot;
  // Empty tracks get one key at frame 0 with the neutral value.
  std::vector<MeshVectorKey> position;
  std::vector<MeshRotationKey> rotation;
  std::vector<MeshVectorKey> scale;
  bool node = true;  // write a keyframer node for the object
};

struct MeshFile {
  std::vector<MeshMaterial> materials;
  std::vector<MeshObject> objects;
  bool segment = true;  // write the keyframer segment chunk
  uint32_t start_frame = 0, end_frame = 100;
};

// The chunk file of a mesh. Raises EInvalidArgument for what the game's reader
// would refuse or misread: names longer than 254 bytes, counts above 65535,
// face indices or texture coordinates beyond the vertices, an unknown
// material, or a parent that is not the previous object or one of its
// ancestors (the keyframer lists its nodes depth first).
std::vector<uint8_t> Write3ds(const MeshFile& file);

// Chunk ids of the format.
namespace chunk {
constexpr uint16_t kMain = 0x4D4D, kVersion = 0x0002, kEditor = 0x3D3D, kMeshVersion = 0x3D3E;
constexpr uint16_t kObject = 0x4000, kTriMesh = 0x4100, kVertices = 0x4110, kFaces = 0x4120;
constexpr uint16_t kFaceMaterial = 0x4130, kTexCoords = 0x4140, kSmoothGroups = 0x4150, kLocalAxes = 0x4160;
constexpr uint16_t kMaterial = 0xAFFF, kMaterialName = 0xA000, kDiffuse = 0xA020;
constexpr uint16_t kColorFloat = 0x0010, kColor24 = 0x0011, kColor24Gamma = 0x0012;
constexpr uint16_t kKeyframer = 0xB000, kObjectNode = 0xB002, kSegment = 0xB008, kKeyframerHeader = 0xB00A;
constexpr uint16_t kNodeHeader = 0xB010, kPivot = 0xB013, kPositionTrack = 0xB020, kRotationTrack = 0xB021;
constexpr uint16_t kScaleTrack = 0xB022, kNodeId = 0xB030;
}  // namespace chunk

}  // namespace tools
