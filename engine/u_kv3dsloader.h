// Reader of 3D Studio chunk files into one plain record. Points, directions
// and pivots get their y and z exchanged on the way in and faces list their
// vertices in reverse order, which turns the file's right-handed, z-up space
// into the engine's left-handed, y-up one with clockwise front faces.
//
// Every read is bounded by the end of the data and by the end of the chunk it
// belongs to; malformed or truncated data makes the load fail, never read
// outside the data.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/d3dx8.h"
#include "platform/rtl.h"

// The chunk being read: Consumed counts the bytes of it read so far (6 right
// after its header); a parent reads children while its Consumed is below its Length.
struct T3DSChunk {
  uint16_t Id = 0;
  int32_t Length = 0;
  int32_t Consumed = 0;
};

using T3DSName = std::array<char, 255>;  // NUL-terminated, at most 254 characters

struct TVectorKey {
  uint16_t Frame = 0;
  float X = 0, Y = 0, Z = 0;
};

struct TRotationKey {
  uint16_t Frame = 0;
  D3DXQUATERNION Rotation;     // the key's own rotation
  D3DXQUATERNION Accumulated;  // this key's rotation after all keys before it
};

struct T3DObject {
  T3DSName Name{};
  int32_t ParentIndex = 0;  // keyframer parent number; -1 none
  uint16_t PositionKeyCount = 0;
  std::vector<TVectorKey> PositionKeys;
  uint16_t RotationKeyCount = 0;
  std::vector<TRotationKey> RotationKeys;
  uint16_t ScaleKeyCount = 0;
  std::vector<TVectorKey> ScaleKeys;
  int32_t VertexCount = 0;
  int32_t FaceCount = 0;
  int32_t TexCoordCount = 0;
  int32_t MaterialIndex = 0;  // -1 when the last material group named no known material
  std::vector<D3DXVECTOR3> Vertices;
  std::vector<std::array<int32_t, 3>> Faces;
  std::vector<D3DXVECTOR2> TexCoords;
  D3DXVECTOR3 Pivot;
};

struct T3DSMaterial {
  T3DSName Name{};
  std::array<uint8_t, 3> Color{};  // diffuse R, G, B
};

struct T3DModel {
  int32_t ObjectCount = 0;
  std::vector<T3DObject> Objects;
  int32_t MaterialCount = 0;
  std::vector<T3DSMaterial> Materials;
  float StartFrame = 0;
  float EndFrame = 0;
};

// One loader serves one load.
class T3DSLoader {
 public:
  T3DSLoader() = default;
  // Reads Stream (from position 0), or the data file FileName when Stream is
  // null. False when the data is no 3D Studio file or is malformed, truncated
  // or inconsistent; Model is then left as it was.
  bool Load(T3DModel& Model, const std::string& FileName, const TMemoryStream* Stream);

 private:
  TMemoryStream Stream;
  size_t Position = 0;
  std::unordered_map<std::string, size_t> FirstObjectNamed;  // keyframer nodes find their object here

  void FreeBuffers();
  // Levels of the chunk tree.
  void ReadMainChunks(T3DModel& model, T3DSChunk& parent, int depth);
  void ReadEditorChunk(T3DModel& model, T3DSChunk& chunk, int depth);
  void ReadNamedObject(T3DModel& model, T3DSChunk& chunk, int depth);
  void ReadObjectChunks(const T3DModel& model, T3DObject& object, T3DSChunk& parent, int depth);
  void ReadMaterialChunks(T3DSMaterial& material, T3DSChunk& parent);
  void ReadKeyframerChunks(T3DModel& model, T3DSChunk& parent);
  void ReadObjectNode(T3DModel& model, T3DSChunk& parent);
  // Records.
  void ReadChunkHeader(T3DSChunk& chunk, T3DSChunk& parent);
  void ReadString(T3DSName& name, T3DSChunk& chunk);
  void ReadMaterialName(T3DSMaterial& material, T3DSChunk& chunk);
  void ReadColor(T3DSMaterial& material, T3DSChunk& chunk);
  void ReadVertices(T3DObject& object, T3DSChunk& chunk);
  void ReadFaces(T3DObject& object, T3DSChunk& chunk);
  void ReadTexCoords(T3DObject& object, T3DSChunk& chunk);
  void ReadFaceMaterial(const T3DModel& model, T3DObject& object, T3DSChunk& chunk);
  void ReadNodeHeader(T3DModel& model, T3DObject*& object, T3DSChunk& chunk);
  void ReadPositionTrack(T3DObject& object, T3DSChunk& chunk);
  void ReadRotationTrack(T3DObject& object, T3DSChunk& chunk);
  void ReadScaleTrack(T3DObject& object, T3DSChunk& chunk);
  void ReadVectorTrack(std::vector<TVectorKey>& keys, uint16_t& count, T3DSChunk& chunk);
  uint16_t ReadTrackHeader(T3DSChunk& chunk, size_t key_size);
  // Primitive reads, each counted into the chunk and bounded by it and the data.
  void Take(void* dest, size_t size, T3DSChunk& chunk);
  uint8_t U8(T3DSChunk& chunk);
  uint16_t U16(T3DSChunk& chunk);
  uint32_t U32(T3DSChunk& chunk);
  float F32(T3DSChunk& chunk);
  D3DXVECTOR3 SwappedVector(T3DSChunk& chunk);
  void SkipRest(T3DSChunk& chunk);
  static int32_t Remaining(const T3DSChunk& chunk) { return chunk.Length - chunk.Consumed; }
};
