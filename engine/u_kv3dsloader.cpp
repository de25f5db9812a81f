#include "engine/u_kv3dsloader.h"

#include <algorithm>
#include <cstring>
#include <climits>
#include <unordered_map>

#include "platform/files.h"

namespace {

// Raised inside a load for data that cannot be read as it stands; Load turns it into False.
class E3DSFormat : public ERuntimeError {
  using ERuntimeError::ERuntimeError;
};

[[noreturn]] void Malformed(const char* what) { throw E3DSFormat(what); }

// Real files nest a handful of levels; a deeper tree is malformed and would
// only exhaust the stack.
constexpr int kMaxDepth = 64;

namespace id {
// The version chunk (0x0002) is skipped like any chunk the reader does not take.
constexpr uint16_t Main = 0x4D4D, Editor = 0x3D3D, Object = 0x4000, TriMesh = 0x4100;
constexpr uint16_t Vertices = 0x4110, Faces = 0x4120, FaceMaterial = 0x4130, TexCoords = 0x4140;
constexpr uint16_t Material = 0xAFFF, MaterialName = 0xA000, Diffuse = 0xA020;
constexpr uint16_t ColorFloat = 0x0010, Color24 = 0x0011, Color24Gamma = 0x0012, ColorFloatGamma = 0x0013;
constexpr uint16_t Keyframer = 0xB000, ObjectNode = 0xB002, Segment = 0xB008, NodeHeader = 0xB010;
constexpr uint16_t Pivot = 0xB013, PositionTrack = 0xB020, RotationTrack = 0xB021, ScaleTrack = 0xB022;
}  // namespace id

bool SameNameIgnoringCase(const T3DSName& a, const T3DSName& b) {
  for (size_t i = 0; i < a.size(); ++i) {
    const char x = a[i] >= 'a' && a[i] <= 'z' ? static_cast<char>(a[i] - 32) : a[i];
    const char y = b[i] >= 'a' && b[i] <= 'z' ? static_cast<char>(b[i] - 32) : b[i];
    if (x != y) return false;
    if (x == 0) return true;
  }
  return true;
}

uint8_t ColorByte(float f) {
  if (!(f > 0.0f)) return 0;  // NaN and negatives
  if (f >= 1.0f) return 255;
  return static_cast<uint8_t>(f * 255.0f + 0.5f);
}

}  // namespace

// ---- Load ------------------------------------------------------------------------

bool T3DSLoader::Load(T3DModel& Model, const std::string& FileName, const TMemoryStream* Source) {
  bool ok = false;
  try {
    if (Source) {
      Stream.Data = Source->Data;
    } else {
      Stream.Data = ReadWholeFile(FileName);
    }
    Position = 0;
    T3DSChunk file{0, static_cast<int32_t>(std::min<size_t>(Stream.Size(), INT32_MAX)), 0};
    T3DSChunk main;
    ReadChunkHeader(main, file);
    if (main.Id == id::Main) {
      T3DModel model = Model;
      FirstObjectNamed.clear();
      for (size_t i = 0; i < model.Objects.size(); ++i) FirstObjectNamed.emplace(std::string(model.Objects[i].Name.data()), i);
      ReadMainChunks(model, main, 1);
      Model = std::move(model);
      ok = true;
    }
  } catch (const ERuntimeError&) {
    ok = false;
  }
  FreeBuffers();
  return ok;
}

void T3DSLoader::FreeBuffers() {
  FirstObjectNamed.clear();
  Stream.Data.clear();
  Stream.Data.shrink_to_fit();
  Position = 0;
}

// ---- Primitive reads -----------------------------------------------------------

void T3DSLoader::Take(void* dest, size_t size, T3DSChunk& chunk) {
  if (size > static_cast<size_t>(std::max(Remaining(chunk), 0))) Malformed("read past the end of a chunk");
  if (size > Stream.Size() - Position) Malformed("read past the end of the data");
  if (size > 0 && dest) std::memcpy(dest, Stream.Memory() + Position, size);
  Position += size;
  chunk.Consumed += static_cast<int32_t>(size);
}

uint8_t T3DSLoader::U8(T3DSChunk& chunk) {
  uint8_t b = 0;
  Take(&b, 1, chunk);
  return b;
}

uint16_t T3DSLoader::U16(T3DSChunk& chunk) {
  uint8_t b[2];
  Take(b, 2, chunk);
  return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

uint32_t T3DSLoader::U32(T3DSChunk& chunk) {
  const uint32_t lo = U16(chunk);
  const uint32_t hi = U16(chunk);
  return lo | (hi << 16);
}

float T3DSLoader::F32(T3DSChunk& chunk) {
  const uint32_t bits = U32(chunk);
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// A point or direction of the file in the engine's axes: (x, y, z) -> (x, z, y).
D3DXVECTOR3 T3DSLoader::SwappedVector(T3DSChunk& chunk) {
  const float x = F32(chunk), y = F32(chunk), z = F32(chunk);
  return {x, z, y};
}

void T3DSLoader::SkipRest(T3DSChunk& chunk) { Take(nullptr, static_cast<size_t>(std::max(Remaining(chunk), 0)), chunk); }

// ---- Records ---------------------------------------------------------------------

// The header counts into the new chunk (Consumed 6); its declared length must
// fit what is left of the parent.
void T3DSLoader::ReadChunkHeader(T3DSChunk& chunk, T3DSChunk& parent) {
  chunk = T3DSChunk{0, 6, 0};
  chunk.Id = U16(chunk);
  chunk.Length = static_cast<int32_t>(U32(chunk));
  if (chunk.Length < 6) Malformed("chunk shorter than its header");
  if (chunk.Length > Remaining(parent)) Malformed("chunk longer than its parent");
}

// Bytes up to and including the NUL; at most 254 characters.
void T3DSLoader::ReadString(T3DSName& name, T3DSChunk& chunk) {
  name.fill(0);
  for (size_t i = 0;; ++i) {
    const uint8_t b = U8(chunk);
    if (b == 0) return;
    if (i >= name.size() - 1) Malformed("name longer than 254 characters");
    name[i] = static_cast<char>(b);
  }
}

// The chunk's data is the name; anything after its NUL is passed over.
void T3DSLoader::ReadMaterialName(T3DSMaterial& material, T3DSChunk& chunk) {
  material.Name.fill(0);
  for (size_t i = 0; Remaining(chunk) > 0; ++i) {
    const uint8_t b = U8(chunk);
    if (b == 0) break;
    if (i >= material.Name.size() - 1) Malformed("material name longer than 254 characters");
    material.Name[i] = static_cast<char>(b);
  }
  SkipRest(chunk);
}

// One colour sub-chunk read in place (24-bit or float form); further colour
// sub-chunks are left to the material level.
void T3DSLoader::ReadColor(T3DSMaterial& material, T3DSChunk& chunk) {
  if (Remaining(chunk) == 0) return;
  T3DSChunk spare;
  ReadChunkHeader(spare, chunk);
  if ((spare.Id == id::Color24 || spare.Id == id::Color24Gamma) && Remaining(spare) >= 3) {
    for (uint8_t& c : material.Color) c = U8(spare);
  } else if ((spare.Id == id::ColorFloat || spare.Id == id::ColorFloatGamma) && Remaining(spare) >= 12) {
    for (uint8_t& c : material.Color) c = ColorByte(F32(spare));
  }
  SkipRest(spare);
  chunk.Consumed += spare.Consumed;
}

void T3DSLoader::ReadVertices(T3DObject& object, T3DSChunk& chunk) {
  const uint16_t count = U16(chunk);
  if (static_cast<size_t>(count) * 12 > static_cast<size_t>(Remaining(chunk))) Malformed("vertex count past the chunk's end");
  object.VertexCount = count;
  object.Vertices.assign(count, D3DXVECTOR3{});
  for (D3DXVECTOR3& v : object.Vertices) v = SwappedVector(chunk);
  SkipRest(chunk);
}

// Only the face list; the sub-chunks behind it (material groups, smoothing)
// are read by the enclosing level.
void T3DSLoader::ReadFaces(T3DObject& object, T3DSChunk& chunk) {
  const uint16_t count = U16(chunk);
  if (static_cast<size_t>(count) * 8 > static_cast<size_t>(Remaining(chunk))) Malformed("face count past the chunk's end");
  object.FaceCount = count;
  object.Faces.assign(count, {0, 0, 0});
  for (auto& face : object.Faces) {
    const uint16_t a = U16(chunk), b = U16(chunk), c = U16(chunk);
    U16(chunk);  // edge flags
    face = {c, b, a};
  }
}

void T3DSLoader::ReadTexCoords(T3DObject& object, T3DSChunk& chunk) {
  const uint16_t count = U16(chunk);
  if (static_cast<size_t>(count) * 8 > static_cast<size_t>(Remaining(chunk)))
    Malformed("texture-coordinate count past the chunk's end");
  object.TexCoordCount = count;
  object.TexCoords.assign(count, D3DXVECTOR2{});
  for (D3DXVECTOR2& t : object.TexCoords) {
    t.x = F32(chunk);
    t.y = F32(chunk);
  }
  SkipRest(chunk);
}

// The group's material, matched without regard to letter case; its face list
// is passed over, a whole object has one material.
void T3DSLoader::ReadFaceMaterial(const T3DModel& model, T3DObject& object, T3DSChunk& chunk) {
  T3DSName name;
  ReadString(name, chunk);
  for (size_t i = 0; i < model.Materials.size(); ++i) {
    if (SameNameIgnoringCase(model.Materials[i].Name, name)) {
      object.MaterialIndex = static_cast<int32_t>(i);
      break;
    }
    object.MaterialIndex = -1;
  }
  SkipRest(chunk);
}

// The node's object is the first whose whole name equals the node's name.
void T3DSLoader::ReadNodeHeader(T3DModel& model, T3DObject*& object, T3DSChunk& chunk) {
  T3DSName name;
  ReadString(name, chunk);
  // Names are zero-filled to their end, so equal strings are equal in all 255 bytes.
  const auto found = FirstObjectNamed.find(std::string(name.data()));
  object = found != FirstObjectNamed.end() ? &model.Objects[found->second] : nullptr;
  if (object) {
    U16(chunk);  // flags
    U16(chunk);
    const uint16_t parent = U16(chunk);
    object->ParentIndex = parent == 0xFFFF ? -1 : parent;
  }
  SkipRest(chunk);
}

// The track header and the key count; every key must fit the chunk.
uint16_t T3DSLoader::ReadTrackHeader(T3DSChunk& chunk, size_t key_size) {
  Take(nullptr, 10, chunk);
  const uint16_t count = static_cast<uint16_t>(U32(chunk));
  if (static_cast<size_t>(count) * key_size > static_cast<size_t>(Remaining(chunk))) Malformed("key count past the chunk's end");
  return count;
}

namespace {

// Keys are merged by frame: a key of a frame the track already has overwrites it.
template <class Key>
size_t KeySlot(std::vector<Key>& keys, uint16_t& count, std::unordered_map<uint16_t, size_t>& slots, uint16_t frame) {
  auto found = slots.find(frame);
  if (found != slots.end()) return found->second;
  if (count == 0xFFFF) Malformed("more than 65535 keys in a track");
  keys.emplace_back();
  keys.back().Frame = frame;
  ++count;
  slots.emplace(frame, keys.size() - 1);
  return keys.size() - 1;
}

template <class Key>
std::unordered_map<uint16_t, size_t> SlotsOf(const std::vector<Key>& keys) {
  std::unordered_map<uint16_t, size_t> slots;
  for (size_t i = 0; i < keys.size(); ++i) slots.emplace(keys[i].Frame, i);
  return slots;
}

}  // namespace

void T3DSLoader::ReadVectorTrack(std::vector<TVectorKey>& keys, uint16_t& count, T3DSChunk& chunk) {
  const uint16_t n = ReadTrackHeader(chunk, 6 + 12);
  auto slots = SlotsOf(keys);
  for (uint16_t k = 0; k < n; ++k) {
    const uint16_t frame = U16(chunk);
    Take(nullptr, 4, chunk);  // high word of the frame, key flags
    TVectorKey& key = keys[KeySlot(keys, count, slots, frame)];
    const D3DXVECTOR3 v = SwappedVector(chunk);
    key.X = v.x;
    key.Y = v.y;
    key.Z = v.z;
  }
}

void T3DSLoader::ReadPositionTrack(T3DObject& object, T3DSChunk& chunk) {
  ReadVectorTrack(object.PositionKeys, object.PositionKeyCount, chunk);
}

void T3DSLoader::ReadScaleTrack(T3DObject& object, T3DSChunk& chunk) {
  ReadVectorTrack(object.ScaleKeys, object.ScaleKeyCount, chunk);
}

// Each key's rotation is relative to the key before it: Accumulated is the
// key's own rotation followed by the accumulated rotation before it.
void T3DSLoader::ReadRotationTrack(T3DObject& object, T3DSChunk& chunk) {
  auto& keys = object.RotationKeys;
  const uint16_t n = ReadTrackHeader(chunk, 6 + 16);
  auto slots = SlotsOf(keys);
  for (uint16_t k = 0; k < n; ++k) {
    const uint16_t frame = U16(chunk);
    Take(nullptr, 4, chunk);
    const size_t i = KeySlot(keys, object.RotationKeyCount, slots, frame);
    const float angle = F32(chunk);
    const D3DXVECTOR3 axis = SwappedVector(chunk);
    D3DXQuaternionRotationAxis(&keys[i].Rotation, &axis, angle);
    if (i == 0)
      keys[i].Accumulated = keys[i].Rotation;
    else
      D3DXQuaternionMultiply(&keys[i].Accumulated, &keys[i].Rotation, &keys[i - 1].Accumulated);
  }
}

// ---- Levels ------------------------------------------------------------------------

void T3DSLoader::ReadMainChunks(T3DModel& model, T3DSChunk& parent, int depth) {
  if (depth > kMaxDepth) Malformed("chunks nested too deeply");
  while (parent.Consumed < parent.Length) {
    T3DSChunk chunk;
    ReadChunkHeader(chunk, parent);
    switch (chunk.Id) {
      case id::Editor: ReadEditorChunk(model, chunk, depth + 1); break;
      case id::Object: ReadNamedObject(model, chunk, depth + 1); break;
      case id::Material: {
        model.Materials.emplace_back();
        model.MaterialCount = CheckedAdd(model.MaterialCount, 1);
        ReadMaterialChunks(model.Materials.back(), chunk);
        break;
      }
      case id::Keyframer: ReadKeyframerChunks(model, chunk); break;
      default: break;  // the version and everything unknown
    }
    SkipRest(chunk);
    parent.Consumed += chunk.Consumed;
  }
}

// The editor's first sub-chunk is the mesh version, whatever its id says; the
// others are read like the main chunk's own.
void T3DSLoader::ReadEditorChunk(T3DModel& model, T3DSChunk& chunk, int depth) {
  if (Remaining(chunk) > 0) {
    T3DSChunk version;
    ReadChunkHeader(version, chunk);
    SkipRest(version);
    chunk.Consumed += version.Consumed;
  }
  ReadMainChunks(model, chunk, depth);
}

void T3DSLoader::ReadNamedObject(T3DModel& model, T3DSChunk& chunk, int depth) {
  model.Objects.emplace_back();
  model.ObjectCount = CheckedAdd(model.ObjectCount, 1);
  T3DObject& object = model.Objects.back();
  ReadString(object.Name, chunk);
  FirstObjectNamed.emplace(std::string(object.Name.data()), model.Objects.size() - 1);
  ReadObjectChunks(model, object, chunk, depth);
  for (const auto& face : object.Faces)
    for (int32_t index : face)
      if (index >= object.VertexCount) Malformed("face index beyond the object's vertices");
}

void T3DSLoader::ReadObjectChunks(const T3DModel& model, T3DObject& object, T3DSChunk& parent, int depth) {
  if (depth > kMaxDepth) Malformed("chunks nested too deeply");
  while (parent.Consumed < parent.Length) {
    T3DSChunk chunk;
    ReadChunkHeader(chunk, parent);
    switch (chunk.Id) {
      case id::TriMesh: ReadObjectChunks(model, object, chunk, depth + 1); break;
      case id::Vertices: ReadVertices(object, chunk); break;
      case id::Faces: ReadFaces(object, chunk); break;
      case id::FaceMaterial: ReadFaceMaterial(model, object, chunk); break;
      case id::TexCoords: ReadTexCoords(object, chunk); break;
      default: SkipRest(chunk); break;
    }
    parent.Consumed += chunk.Consumed;
  }
}

void T3DSLoader::ReadMaterialChunks(T3DSMaterial& material, T3DSChunk& parent) {
  while (parent.Consumed < parent.Length) {
    T3DSChunk chunk;
    ReadChunkHeader(chunk, parent);
    switch (chunk.Id) {
      case id::MaterialName: ReadMaterialName(material, chunk); break;
      case id::Diffuse: ReadColor(material, chunk); break;
      default: SkipRest(chunk); break;
    }
    parent.Consumed += chunk.Consumed;
  }
}

void T3DSLoader::ReadKeyframerChunks(T3DModel& model, T3DSChunk& parent) {
  while (parent.Consumed < parent.Length) {
    T3DSChunk chunk;
    ReadChunkHeader(chunk, parent);
    if (chunk.Id == id::ObjectNode) {
      ReadObjectNode(model, chunk);
    } else if (chunk.Id == id::Segment) {
      model.StartFrame = static_cast<float>(U32(chunk));
      model.EndFrame = static_cast<float>(U32(chunk));
    }
    SkipRest(chunk);
    parent.Consumed += chunk.Consumed;
  }
}

// A node's pivot and tracks count only after a header that named an object.
void T3DSLoader::ReadObjectNode(T3DModel& model, T3DSChunk& parent) {
  T3DObject* object = nullptr;
  while (parent.Consumed < parent.Length) {
    T3DSChunk chunk;
    ReadChunkHeader(chunk, parent);
    if (chunk.Id == id::NodeHeader) {
      ReadNodeHeader(model, object, chunk);
    } else if (object) {
      switch (chunk.Id) {
        case id::Pivot: object->Pivot = SwappedVector(chunk); break;
        case id::PositionTrack: ReadPositionTrack(*object, chunk); break;
        case id::RotationTrack: ReadRotationTrack(*object, chunk); break;
        case id::ScaleTrack: ReadScaleTrack(*object, chunk); break;
        default: break;
      }
    }
    SkipRest(chunk);
    parent.Consumed += chunk.Consumed;
  }
}
