/*
 * Serialises a MeshFile into the nested chunks of a 3DS file, in memory. Write3ds first checks the
 * names, sizes, indices and parents, so the writers can narrow vertex and face counts to 16 bits
 * without loss. Materials and objects then go into the editor chunk, the nodes with their motion
 * tracks into the keyframer chunk. ChunkWriter keeps the output and a stack of open chunks; a
 * Begin needs its End, because a chunk's length is known only when it closes.
 */
#include "tools/lib/mesh3ds.h"

#include <cstring>

#include "platform/rtl.h"

namespace tools {

// ---- ChunkWriter ---------------------------------------------------------------

void ChunkWriter::Begin(uint16_t id) {
  U16(id);
  // Remembers where the length belongs and reserves four bytes there, which End fills in.
  open_.push_back(out_.size());
  U32(0);
}

void ChunkWriter::End() {
  if (open_.empty()) throw EInvalidArgument("chunk writer: End without Begin");
  const size_t length_at = open_.back();
  open_.pop_back();
  // The length covers the two-byte id and itself. A chunk starting at offset 10 has its length at
  // 12; with one U32 inside, the output ends at 20 and the length is 20 - (12 - 2) = 10.
  const auto length = static_cast<uint32_t>(out_.size() - (length_at - 2));
  for (int i = 0; i < 4; ++i) out_[length_at + i] = static_cast<uint8_t>(length >> (8 * i));
}

void ChunkWriter::U8(uint8_t v) { out_.push_back(v); }

// Low byte first, whatever the host's byte order; U32 and F32 build on this.
void ChunkWriter::U16(uint16_t v) {
  out_.push_back(static_cast<uint8_t>(v));
  out_.push_back(static_cast<uint8_t>(v >> 8));
}

void ChunkWriter::U32(uint32_t v) {
  U16(static_cast<uint16_t>(v));
  U16(static_cast<uint16_t>(v >> 16));
}

void ChunkWriter::F32(float v) {
  uint32_t bits;
  // Copies the bit pattern, as a numeric cast would convert the value.
  std::memcpy(&bits, &v, sizeof bits);
  U32(bits);
}

void ChunkWriter::Str(const std::string& s) {
  // The terminating zero marks the end of the string, which is why CheckName refuses one inside a
  // name.
  out_.insert(out_.end(), s.begin(), s.end());
  out_.push_back(0);
}

void ChunkWriter::Raw(const std::vector<uint8_t>& bytes) { out_.insert(out_.end(), bytes.begin(), bytes.end()); }

const std::vector<uint8_t>& ChunkWriter::Bytes() const {
  // An open chunk still has a length of zero, so the bytes are withheld until the last End.
  if (!open_.empty()) throw EInvalidArgument("chunk writer: unclosed chunk");
  return out_;
}

// ---- Checks ----------------------------------------------------------------------

namespace {

[[noreturn]] void Refuse(const std::string& what) { throw EInvalidArgument("3DS writer: " + what); }

void CheckName(const std::string& name) {
  // With its terminator a name takes at most 255 bytes.
  if (name.size() > 254) Refuse("name longer than 254 bytes: " + name.substr(0, 20) + "...");
  if (name.find('\0') != std::string::npos) Refuse("name with a NUL byte");
}

// Ignores ASCII case and returns the first match, or -1. The index serves as an existence test;
// the file refers to materials by name.
int FindMaterial(const MeshFile& file, const std::string& name) {
  for (size_t i = 0; i < file.materials.size(); ++i)
    if (UpperCaseAscii(file.materials[i].name) == UpperCaseAscii(name)) return static_cast<int>(i);
  return -1;
}

// The keyframer is read in one pass that attaches each node to the previous
// node or one of its ancestors; any other parent would land elsewhere.
bool ParentReachable(const MeshFile& file, size_t index) {
  const int parent = file.objects[index].parent;
  if (parent < 0) return true;
  // Climbs from the object before this one. If 1 hangs on 0 and 2 on 1, object 3 may choose 2, 1
  // or 0; if 2 is a root, 0 and 1 are out of reach. Object 0 cannot have a parent. The climb ends
  // because Write3ds checks in index order, so earlier parents are known to have smaller indices.
  for (int walk = static_cast<int>(index) - 1; walk >= 0; walk = file.objects[walk].parent)
    if (walk == parent) return true;
  return false;
}

void CheckObject(const MeshFile& file, size_t index) {
  const MeshObject& o = file.objects[index];
  CheckName(o.name);
  if (o.vertices.size() > 65535 || o.faces.size() > 65535) Refuse("more than 65535 vertices or faces in " + o.name);
  // Coordinates are stored per vertex, so there is one for each or none at all.
  if (!o.uvs.empty() && o.uvs.size() != o.vertices.size()) Refuse("texture coordinates do not match vertices in " + o.name);
  // An object without vertices fails here as soon as it has a face.
  for (const MeshFace& f : o.faces)
    if (f.a >= o.vertices.size() || f.b >= o.vertices.size() || f.c >= o.vertices.size())
      Refuse("face index beyond the vertices in " + o.name);
  if (!o.material.empty() && FindMaterial(file, o.material) < 0) Refuse("unknown material " + o.material);
  if (!ParentReachable(file, index)) Refuse("parent of " + o.name + " is not an ancestor of the object before it");
  if (o.position.size() > 65535 || o.rotation.size() > 65535 || o.scale.size() > 65535) Refuse("too many keys");
}

// ---- Writing -------------------------------------------------------------------

// Engine space to file space: y and z exchanged.
void Vec(ChunkWriter& w, const D3DXVECTOR3& v) {
  w.F32(v.x);
  w.F32(v.z);
  w.F32(v.y);
}

void WriteMaterial(ChunkWriter& w, const MeshMaterial& m) {
  w.Begin(chunk::kMaterial);
  w.Begin(chunk::kMaterialName);
  w.Str(m.name);
  w.End();
  w.Begin(chunk::kDiffuse);
  // The same colour is stored under both ids.
  for (uint16_t id : {chunk::kColor24, chunk::kColor24Gamma}) {
    w.Begin(id);
    w.U8(m.r);
    w.U8(m.g);
    w.U8(m.b);
    w.End();
  }
  w.End();
  w.End();
}

void WriteFaces(ChunkWriter& w, const MeshObject& o) {
  w.Begin(chunk::kFaces);
  w.U16(static_cast<uint16_t>(o.faces.size()));
  for (const MeshFace& f : o.faces) {
    w.U16(f.c);  // the reader reverses the order again
    w.U16(f.b);
    w.U16(f.a);
    w.U16(7);  // edge visibility flags
  }
  // The material list is nested in the face chunk and names every face, since an object has at
  // most one material.
  if (!o.material.empty()) {
    w.Begin(chunk::kFaceMaterial);
    w.Str(o.material);
    w.U16(static_cast<uint16_t>(o.faces.size()));
    for (size_t i = 0; i < o.faces.size(); ++i) w.U16(static_cast<uint16_t>(i));
    w.End();
  }
  w.Begin(chunk::kSmoothGroups);
  // Smoothing groups are bit masks; the shared bit 1 makes all faces of the object one smooth
  // surface.
  for (size_t i = 0; i < o.faces.size(); ++i) w.U32(1);
  w.End();
  w.End();
}

void WriteObject(ChunkWriter& w, const MeshObject& o) {
  w.Begin(chunk::kObject);
  w.Str(o.name);
  // Without vertices the object is just a name, which its keyframer node can still refer to.
  if (!o.vertices.empty()) {
    w.Begin(chunk::kTriMesh);
    w.Begin(chunk::kVertices);
    w.U16(static_cast<uint16_t>(o.vertices.size()));
    for (const D3DXVECTOR3& v : o.vertices) Vec(w, v);
    w.End();
    if (!o.uvs.empty()) {
      w.Begin(chunk::kTexCoords);
      w.U16(static_cast<uint16_t>(o.uvs.size()));
      for (const D3DXVECTOR2& t : o.uvs) {
        w.F32(t.x);
        w.F32(1.0f - t.y);  // the model mirrors v
      }
      w.End();
    }
    w.Begin(chunk::kLocalAxes);
    // Three unit axes and a zero origin: the vertices are stored without a local transform.
    for (float f : {1.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f}) w.F32(f);
    w.End();
    WriteFaces(w, o);
    w.End();
  }
  w.End();
}

void TrackHeader(ChunkWriter& w, size_t keys) {
  w.U16(0);  // track flags
  w.U32(0);
  w.U32(0);
  w.U32(static_cast<uint32_t>(keys));
}

void KeyPrefix(ChunkWriter& w, uint16_t frame) {
  w.U32(frame);
  w.U16(0);  // no spline parameters follow
}

void WriteVectorTrack(ChunkWriter& w, uint16_t id, const std::vector<MeshVectorKey>& keys, D3DXVECTOR3 neutral) {
  w.Begin(id);
  // A track without keys still gets one neutral key at frame 0: zero for position, one for scale.
  if (keys.empty()) {
    TrackHeader(w, 1);
    KeyPrefix(w, 0);
    Vec(w, neutral);
  } else {
    TrackHeader(w, keys.size());
    for (const MeshVectorKey& k : keys) {
      KeyPrefix(w, k.frame);
      Vec(w, k.value);
    }
  }
  w.End();
}

void WriteRotationTrack(ChunkWriter& w, const std::vector<MeshRotationKey>& keys) {
  // A default-constructed key stands in for a missing rotation.
  const std::vector<MeshRotationKey> neutral{MeshRotationKey{}};
  const auto& list = keys.empty() ? neutral : keys;
  w.Begin(chunk::kRotationTrack);
  TrackHeader(w, list.size());
  for (const MeshRotationKey& k : list) {
    KeyPrefix(w, k.frame);
    w.F32(k.angle);
    Vec(w, k.axis);
  }
  w.End();
}

void WriteNode(ChunkWriter& w, const MeshObject& o, size_t index) {
  w.Begin(chunk::kObjectNode);
  w.Begin(chunk::kNodeId);
  // The id is the position in file.objects, the same numbering that parent uses, so it stays valid
  // when objects without a node are skipped.
  w.U16(static_cast<uint16_t>(index));
  w.End();
  w.Begin(chunk::kNodeHeader);
  w.Str(o.name);
  w.U16(0);
  w.U16(0);
  // 0xFFFF marks a root.
  w.U16(o.parent < 0 ? 0xFFFF : static_cast<uint16_t>(o.parent));
  w.End();
  w.Begin(chunk::kPivot);
  Vec(w, o.pivot);
  w.End();
  WriteVectorTrack(w, chunk::kPositionTrack, o.position, D3DXVECTOR3{});
  WriteRotationTrack(w, o.rotation);
  WriteVectorTrack(w, chunk::kScaleTrack, o.scale, D3DXVECTOR3{1, 1, 1});
  w.End();
}

void WriteKeyframer(ChunkWriter& w, const MeshFile& file) {
  w.Begin(chunk::kKeyframer);
  w.Begin(chunk::kKeyframerHeader);
  w.U16(5);
  w.Str("MAXSCENE");
  w.U32(file.end_frame);
  w.End();
  // The start frame is stored only in this optional chunk; the header carries the end frame.
  if (file.segment) {
    w.Begin(chunk::kSegment);
    w.U32(file.start_frame);
    w.U32(file.end_frame);
    w.End();
  }
  // Nodes keep the object order, on which the ancestor check relies.
  for (size_t i = 0; i < file.objects.size(); ++i)
    if (file.objects[i].node) WriteNode(w, file.objects[i], i);
  w.End();
}

}  // namespace

std::vector<uint8_t> Write3ds(const MeshFile& file) {
  // All checks come before the first byte, so a refused scene yields no partial output.
  for (const MeshMaterial& m : file.materials) CheckName(m.name);
  for (size_t i = 0; i < file.objects.size(); ++i) CheckObject(file, i);
  ChunkWriter w;
  w.Begin(chunk::kMain);
  w.Begin(chunk::kVersion);
  w.U32(3);
  w.End();
  w.Begin(chunk::kEditor);
  w.Begin(chunk::kMeshVersion);
  w.U32(3);
  w.End();
  for (const MeshMaterial& m : file.materials) WriteMaterial(w, m);
  for (const MeshObject& o : file.objects) WriteObject(w, o);
  w.End();
  // Belongs inside the main chunk, after the editor chunk has been closed.
  WriteKeyframer(w, file);
  w.End();
  return w.Bytes();
}

}  // namespace tools
