/*
 * Builds small 3DS files in memory, runs T3DSLoader over them and checks the T3DModel that comes
 * out. The chunk helpers each append one complete chunk to the writer they are given, so they can
 * be nested wherever the caller has a chunk open; MainFile wraps the result and LoadBytes or
 * MustLoad feeds it to the loader through a stream. Numbers written by hand are in the file's axis
 * order, while expectations are in the engine's, with y and z exchanged. The last groups of tests
 * damage such files and expect a refusal without objects left in the model.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/u_kv3dsloader.h"
#include "tools/lib/mesh3ds.h"
#include "tools/lib/mesh_shapes.h"
#include "tests/support/temp_dir.h"

namespace {

using tools::ChunkWriter;
namespace ck = tools::chunk;
using Bytes = std::vector<uint8_t>;
using Build = std::function<void(ChunkWriter&)>;

TMemoryStream StreamOf(const Bytes& bytes) {
  TMemoryStream s;
  s.Data = bytes;
  return s;
}

// Works on the model as the caller left it and does not reset it, which lets a test check that a
// refused file changed nothing.
bool LoadBytes(const Bytes& bytes, T3DModel& model) {
  TMemoryStream s = StreamOf(bytes);
  T3DSLoader loader;
  return loader.Load(model, "", &s);
}

// Uses EXPECT because ASSERT can't be used in a function that returns a value. A refused file
// therefore still yields a model, so ObjectCount should be checked before Objects is indexed.
T3DModel MustLoad(const Bytes& bytes) {
  T3DModel model;
  EXPECT_TRUE(LoadBytes(bytes, model));
  return model;
}

// Reads up to the first zero in the fixed array, so bytes after the end of the name don't affect a
// comparison.
std::string NameOf(const T3DSName& n) { return std::string(n.data()); }

// A main chunk around whatever body writes.
Bytes MainFile(const Build& body) {
  ChunkWriter w;
  w.Begin(ck::kMain);
  // The body must close each chunk it opens, or the End below would close that one and leave the
  // main chunk open.
  body(w);
  w.End();
  return w.Bytes();
}

// The colour is a chunk of its own inside the diffuse chunk, so three Ends are needed after the
// bytes: colour, diffuse, material.
void Material(ChunkWriter& w, const std::string& name, uint8_t r, uint8_t g, uint8_t b) {
  w.Begin(ck::kMaterial);
  w.Begin(ck::kMaterialName);
  w.Str(name);
  w.End();
  w.Begin(ck::kDiffuse);
  w.Begin(ck::kColor24);
  w.U8(r);
  w.U8(g);
  w.U8(b);
  w.End();
  w.End();
  w.End();
}

// A named object with a triangle mesh of one triangle over three vertices.
void Triangle(ChunkWriter& w, const std::string& name, const std::vector<std::string>& groups = {}) {
  w.Begin(ck::kObject);
  w.Str(name);
  w.Begin(ck::kTriMesh);
  w.Begin(ck::kVertices);
  w.U16(3);
  // The vertices are (1,2,3), (4,5,6) and (7,8,9). No two numbers are equal, so an exchanged axis
  // or a shifted read shows up in any comparison.
  for (float f : {1.f, 2.f, 3.f, 4.f, 5.f, 6.f, 7.f, 8.f, 9.f}) w.F32(f);
  w.End();
  w.Begin(ck::kFaces);
  w.U16(1);
  w.U16(0);
  w.U16(1);
  w.U16(2);
  // Each face takes four words: three vertex indices and a flags word, left at zero.
  w.U16(0);
  // Groups go inside the faces chunk, after the face list. Each one claims face 0, so with several
  // groups they compete for the same face.
  for (const std::string& g : groups) {
    w.Begin(ck::kFaceMaterial);
    w.Str(g);
    w.U16(1);
    w.U16(0);
    w.End();
  }
  w.End();
  w.End();
  w.End();
}

// The parent is the last of three words after the name. Passing 0xFFFF means no parent and is read
// back as -1.
void NodeHeader(ChunkWriter& w, const std::string& name, uint16_t parent) {
  w.Begin(ck::kNodeHeader);
  w.Str(name);
  w.U16(0);
  w.U16(0);
  w.U16(parent);
  w.End();
}

// Components are in file order: y and z here arrive as Z and Y in the loaded key.
struct RawVectorKey {
  uint32_t frame;
  float x, y, z;
};

// Writes ten bytes of track header, a 32-bit key count and 18 bytes per key: frame, one word,
// three floats. Keys go out in the order given, with no sorting or merging, so that the loader's
// handling of repeated frames can be tested.
void VectorTrack(ChunkWriter& w, uint16_t id, const std::vector<RawVectorKey>& keys) {
  w.Begin(id);
  w.U16(0);
  w.U32(0);
  w.U32(0);
  w.U32(static_cast<uint32_t>(keys.size()));
  for (const auto& k : keys) {
    w.U32(k.frame);
    w.U16(0);
    w.F32(k.x);
    w.F32(k.y);
    w.F32(k.z);
  }
  w.End();
}

// The angle is in radians and comes before the axis, which is in file order.
struct RawRotationKey {
  uint32_t frame;
  float angle, x, y, z;
};

void RotationTrack(ChunkWriter& w, const std::vector<RawRotationKey>& keys) {
  w.Begin(ck::kRotationTrack);
  w.U16(0);
  w.U32(0);
  w.U32(0);
  w.U32(static_cast<uint32_t>(keys.size()));
  for (const auto& k : keys) {
    w.U32(k.frame);
    w.U16(0);
    w.F32(k.angle);
    w.F32(k.x);
    w.F32(k.y);
    w.F32(k.z);
  }
  w.End();
}

// Goes through a matrix and a row-vector transform, so results follow D3DX's convention that the
// left factor of a product acts first. The order checks below depend on it.
D3DXVECTOR3 Rotate(const D3DXVECTOR3& v, const D3DXQUATERNION& q) {
  D3DXMATRIX m;
  D3DXMatrixRotationQuaternion(&m, &q);
  D3DXVECTOR3 out;
  D3DXVec3TransformCoord(&out, &v, &m);
  return out;
}

void ExpectNear(const D3DXVECTOR3& a, const D3DXVECTOR3& b, const char* what) {
  EXPECT_NEAR(a.x, b.x, 1e-5) << what;
  EXPECT_NEAR(a.y, b.y, 1e-5) << what;
  EXPECT_NEAR(a.z, b.z, 1e-5) << what;
}

// ---- Conversion on the way in -----------------------------------------------------

TEST(Reader, SwapsYAndZAndReversesFaces) {
  T3DModel m = MustLoad(MainFile([](ChunkWriter& w) {
    Triangle(w, "TRI");
    w.Begin(ck::kKeyframer);
    w.Begin(ck::kObjectNode);
    NodeHeader(w, "TRI", 0xFFFF);
    w.Begin(ck::kPivot);
    w.F32(1);
    w.F32(2);
    w.F32(3);
    w.End();
    // The braces hold the frame, then x, y and z: frame 0, position (1,2,3).
    VectorTrack(w, ck::kPositionTrack, {{0, 1, 2, 3}});
    RotationTrack(w, {{0, 0.5f, 1, 2, 3}});
    w.End();
    w.End();
  }));
  ASSERT_EQ(m.ObjectCount, 1);
  const T3DObject& o = m.Objects[0];
  EXPECT_EQ(o.Vertices[0], D3DXVECTOR3(1, 3, 2));
  EXPECT_EQ(o.Vertices[2], D3DXVECTOR3(7, 9, 8));
  // Exchanging two axes mirrors the mesh, so the index order is reversed as well to keep each
  // face's front side in front.
  EXPECT_EQ(o.Faces[0], (std::array<int32_t, 3>{2, 1, 0}));
  EXPECT_EQ(o.Pivot, D3DXVECTOR3(1, 3, 2));
  EXPECT_EQ(o.PositionKeys[0].Y, 3);
  EXPECT_EQ(o.PositionKeys[0].Z, 2);
  D3DXQUATERNION q;
  const D3DXVECTOR3 swapped_axis{1, 3, 2};
  // Only the axis is converted; the angle keeps its value and sign. The loaded quaternion has to
  // equal this one exactly.
  D3DXQuaternionRotationAxis(&q, &swapped_axis, 0.5f);
  EXPECT_EQ(o.RotationKeys[0].Rotation, q);
  // The first key has nothing before it, so its accumulated rotation is its own.
  EXPECT_EQ(o.RotationKeys[0].Accumulated, q);
  EXPECT_EQ(o.ParentIndex, -1);
}

// Sends MeshBuilder data through the writer and back through the loader. The source is already in
// engine space and the two conversions cancel out, so values are compared without exchanging axes.
TEST(Reader, WriterFilesComeBackInEngineSpace) {
  tools::MeshBuilder b;
  b.Material("RED", 200, 10, 20).Material("BLUE", 0, 0, 255);
  const int body = b.Add("BODY", tools::Box({2, 4, 6}), "blue", {10, 20, 30});
  b.Add("LID", tools::Box({1, 1, 1}), "RED", {0, 3, 0}, body);
  b.Object(body).pivot = {0.5f, 0.25f, 0.125f};
  b.Object(body).scale = {{0, {1, 2, 3}}};
  b.Segment(5, 80);
  const tools::MeshFile& file = b.File();
  T3DModel m = MustLoad(b.Bytes());

  ASSERT_EQ(m.MaterialCount, 2);
  EXPECT_EQ(NameOf(m.Materials[1].Name), "BLUE");
  EXPECT_EQ(m.Materials[0].Color, (std::array<uint8_t, 3>{200, 10, 20}));
  EXPECT_EQ(m.StartFrame, 5);
  EXPECT_EQ(m.EndFrame, 80);
  ASSERT_EQ(m.ObjectCount, 2);
  for (int i = 0; i < 2; ++i) {
    const T3DObject& o = m.Objects[i];
    const tools::MeshObject& src = file.objects[i];
    EXPECT_EQ(NameOf(o.Name), src.name);
    // A box has four vertices for each of its six sides, which gives 24, and two triangles per
    // side, which gives 12.
    ASSERT_EQ(o.VertexCount, 24);
    ASSERT_EQ(o.FaceCount, 12);
    ASSERT_EQ(o.TexCoordCount, 24);
    for (int v = 0; v < 24; ++v) {
      EXPECT_EQ(o.Vertices[v], src.vertices[v]);
      EXPECT_EQ(o.TexCoords[v].x, src.uvs[v].x);
      EXPECT_EQ(o.TexCoords[v].y, 1.0f - src.uvs[v].y);  // the model mirrors v back
    }
    for (int f = 0; f < 12; ++f)
      EXPECT_EQ(o.Faces[f], (std::array<int32_t, 3>{src.faces[f].a, src.faces[f].b, src.faces[f].c}));
    // Both objects have one key in each track, although the test sets a scale on the body alone.
    EXPECT_EQ(o.PositionKeyCount, 1);
    EXPECT_EQ(o.RotationKeyCount, 1);
    EXPECT_EQ(o.ScaleKeyCount, 1);
  }
  EXPECT_EQ(m.Objects[0].MaterialIndex, 1);  // "blue" found as "BLUE"
  EXPECT_EQ(m.Objects[1].MaterialIndex, 0);
  EXPECT_EQ(m.Objects[0].ParentIndex, -1);
  EXPECT_EQ(m.Objects[1].ParentIndex, 0);
  EXPECT_EQ(m.Objects[0].Pivot, D3DXVECTOR3(0.5f, 0.25f, 0.125f));
  const TVectorKey& s = m.Objects[0].ScaleKeys[0];
  EXPECT_EQ(D3DXVECTOR3(s.X, s.Y, s.Z), D3DXVECTOR3(1, 2, 3));
  const TVectorKey& p = m.Objects[1].PositionKeys[0];
  // The lid's key holds the position passed to Add, not that position plus the body's {10, 20,
  // 30}.
  EXPECT_EQ(D3DXVECTOR3(p.X, p.Y, p.Z), D3DXVECTOR3(0, 3, 0));
  EXPECT_EQ(m.Objects[1].RotationKeys[0].Accumulated, D3DXQUATERNION(0, 0, 0, 1));
}

// ---- Chunk levels ---------------------------------------------------------------------

TEST(Reader, EditorsFirstSubChunkIsSkippedWhateverItsIdAndUnknownChunksWhole) {
  T3DModel m = MustLoad(MainFile([](ChunkWriter& w) {
    w.Begin(ck::kVersion);
    w.U32(3);
    w.End();
    w.Begin(ck::kEditor);
    w.Begin(ck::kObject);  // taken as the mesh version, not as an object
    w.Str("NOT");
    w.U8(0);
    w.End();
    // Nothing inside an unknown chunk is looked at; the loader steps over its full length.
    // Entering it would produce a second object named HIDDEN.
    w.Begin(0x1234);  // unknown, with an object inside
    Triangle(w, "HIDDEN");
    w.End();
    Material(w, "M", 1, 2, 3);
    Triangle(w, "SEEN", {"m"});
    w.End();
  }));
  ASSERT_EQ(m.ObjectCount, 1);
  EXPECT_EQ(NameOf(m.Objects[0].Name), "SEEN");
  EXPECT_EQ(m.Objects[0].MaterialIndex, 0);
  EXPECT_EQ(m.MaterialCount, 1);
  EXPECT_EQ(m.StartFrame, 0);  // no segment
  EXPECT_EQ(m.EndFrame, 0);
}

TEST(Reader, ObjectWithoutMeshAndWithoutNodeKeepsItsDefaults) {
  T3DModel m = MustLoad(MainFile([](ChunkWriter& w) {
    Material(w, "M", 1, 2, 3);
    w.Begin(ck::kObject);
    w.Str("DUMMY");
    w.End();
    w.Begin(ck::kObject);
    w.Str("EMPTYUV");
    w.Begin(ck::kTriMesh);
    // A texture coordinate chunk with a count of zero is valid and leaves the object without
    // coordinates.
    w.Begin(ck::kTexCoords);
    w.U16(0);
    w.End();
    w.End();
    w.End();
  }));
  ASSERT_EQ(m.ObjectCount, 2);
  for (const T3DObject& o : m.Objects) {
    EXPECT_EQ(o.VertexCount, 0);
    EXPECT_EQ(o.FaceCount, 0);
    EXPECT_EQ(o.TexCoordCount, 0);
    EXPECT_EQ(o.MaterialIndex, 0);
    // The default parent is 0, not -1. An object gets -1 only from a node whose header says it has
    // no parent.
    EXPECT_EQ(o.ParentIndex, 0);
    EXPECT_EQ(o.PositionKeyCount + o.RotationKeyCount + o.ScaleKeyCount, 0);
  }
}

TEST(Reader, MaterialGroupsMatchIgnoringCaseAndTheLastGroupDecides) {
  struct Case {
    const char* what;
    bool material_first;
    std::vector<std::string> groups;
    int32_t index;
  };
  // PAINT is material 0 and Chrome is 1. With CHROME then Paint the index goes to 1 and then 0;
  // with CHROME then GOLD the failed search overwrites 1 with -1. When no material has been read
  // yet the result is 0, the same as an object without groups.
  const Case cases[] = {
      {"case differs", true, {"chrome"}, 1},
      {"no match", true, {"GOLD"}, -1},
      {"group before any material", false, {"CHROME"}, 0},
      {"last of two wins", true, {"CHROME", "Paint"}, 0},
      {"unknown last", true, {"CHROME", "GOLD"}, -1},
  };
  for (const Case& c : cases) {
    T3DModel m = MustLoad(MainFile([&](ChunkWriter& w) {
      if (c.material_first) {
        Material(w, "PAINT", 1, 1, 1);
        Material(w, "Chrome", 2, 2, 2);
      }
      Triangle(w, "T", c.groups);
    }));
    ASSERT_EQ(m.ObjectCount, 1) << c.what;
    EXPECT_EQ(m.Objects[0].MaterialIndex, c.index) << c.what;
  }
}

TEST(Reader, DiffuseColourTakesTheFirstColourSubChunk) {
  struct Case {
    uint16_t id;
    std::vector<float> floats;
    std::array<uint8_t, 3> color;
  };
  // Float components are scaled by 255, rounded and limited to a byte: 0.5 gives 127.5 and so 128,
  // 1.5 is cut to 255 and -1.0 to 0.
  const Case cases[] = {
      {ck::kColor24, {}, {10, 20, 30}},
      {ck::kColorFloat, {0.5f, 1.5f, -1.0f}, {128, 255, 0}},
      {0x0777, {}, {0, 0, 0}},  // unknown form: no colour
  };
  for (const Case& c : cases) {
    T3DModel m = MustLoad(MainFile([&](ChunkWriter& w) {
      w.Begin(ck::kMaterial);
      w.Begin(ck::kDiffuse);
      w.Begin(c.id);
      if (c.floats.empty()) {
        w.U8(10);
        w.U8(20);
        w.U8(30);
      } else {
        for (float f : c.floats) w.F32(f);
      }
      w.End();
      w.Begin(ck::kColor24Gamma);  // a second colour, passed over by the material level
      w.U8(99);
      w.U8(99);
      w.U8(99);
      w.End();
      w.End();
      // The name follows the diffuse chunk on purpose. It is read correctly only if the loader
      // ends up exactly behind both colours.
      w.Begin(ck::kMaterialName);
      w.Str("AFTER");
      w.End();
      w.End();
    }));
    ASSERT_EQ(m.MaterialCount, 1);
    EXPECT_EQ(m.Materials[0].Color, c.color) << std::hex << c.id;
    EXPECT_EQ(NameOf(m.Materials[0].Name), "AFTER");
  }
}

// ---- Keyframer --------------------------------------------------------------------------

TEST(Reader, NodesMatchObjectsByExactNameAndUnmatchedNodesAreSkippedWhole) {
  T3DModel m = MustLoad(MainFile([](ChunkWriter& w) {
    Triangle(w, "Lever");
    Triangle(w, "KNOB");
    w.Begin(ck::kKeyframer);
    w.Begin(ck::kSegment);
    w.U32(0);
    w.U32(100);
    w.End();
    w.Begin(ck::kObjectNode);
    NodeHeader(w, "LEVER", 7);  // letter case differs: no match
    w.Begin(ck::kPivot);
    w.F32(9);
    w.F32(9);
    w.F32(9);
    w.End();
    VectorTrack(w, ck::kPositionTrack, {{0, 9, 9, 9}});
    w.End();
    w.Begin(ck::kObjectNode);
    // Nodes come in a different order from the objects, so matching by position would give the
    // wrong result.
    NodeHeader(w, "KNOB", 3);
    VectorTrack(w, ck::kPositionTrack, {{0, 1, 2, 3}});
    w.End();
    w.Begin(ck::kObjectNode);
    NodeHeader(w, "Lever", 0xFFFF);
    w.End();
    w.End();
  }));
  ASSERT_EQ(m.ObjectCount, 2);
  EXPECT_EQ(m.Objects[0].ParentIndex, -1);
  // The pivot and position key with the nines belonged to the unmatched LEVER node. Neither may
  // reach this object or the one matched next.
  EXPECT_EQ(m.Objects[0].Pivot, D3DXVECTOR3(0, 0, 0));
  EXPECT_EQ(m.Objects[0].PositionKeyCount, 0);
  // The parent is stored as written, although there are just two objects. Code that follows
  // ParentIndex can't assume it is in range.
  EXPECT_EQ(m.Objects[1].ParentIndex, 3);
  ASSERT_EQ(m.Objects[1].PositionKeyCount, 1);
  EXPECT_EQ(m.Objects[1].PositionKeys[0].Y, 3);
  EXPECT_EQ(m.EndFrame, 100);
}

TEST(Reader, KeysOfTheSameFrameMergeInFileOrder) {
  T3DModel m = MustLoad(MainFile([](ChunkWriter& w) {
    Triangle(w, "T");
    w.Begin(ck::kKeyframer);
    w.Begin(ck::kObjectNode);
    NodeHeader(w, "T", 0xFFFF);
    // Frame 20 stays in front of 10, so keys are not sorted. The second key for frame 10 replaces
    // the first, and (3,4,5) becomes (3,5,4) in engine space.
    VectorTrack(w, ck::kPositionTrack, {{20, 1, 1, 1}, {10, 2, 2, 2}, {10, 3, 4, 5}});
    // The low word of 0x1000A is 0x000A, which is 10, so both keys fall on the same frame and the
    // later one remains.
    VectorTrack(w, ck::kScaleTrack, {{0x1000A, 1, 1, 1}, {10, 6, 7, 8}});  // frames: low word
    w.End();
    w.End();
  }));
  const T3DObject& o = m.Objects[0];
  ASSERT_EQ(o.PositionKeyCount, 2);
  EXPECT_EQ(o.PositionKeys[0].Frame, 20);
  EXPECT_EQ(o.PositionKeys[1].Frame, 10);
  EXPECT_EQ(D3DXVECTOR3(o.PositionKeys[1].X, o.PositionKeys[1].Y, o.PositionKeys[1].Z), D3DXVECTOR3(3, 5, 4));
  ASSERT_EQ(o.ScaleKeyCount, 1);
  EXPECT_EQ(o.ScaleKeys[0].X, 6);
}

TEST(Reader, RotationKeysAccumulateOwnRotationFirst) {
  // Quarter turns about different axes give clearly different results when their order is
  // exchanged, so a wrong order can't hide in the tolerance.
  const float quarter = D3DX_PI / 2;
  T3DModel m = MustLoad(MainFile([&](ChunkWriter& w) {
    Triangle(w, "T");
    w.Begin(ck::kKeyframer);
    w.Begin(ck::kObjectNode);
    NodeHeader(w, "T", 0xFFFF);
    // About x, then about the file's z (the engine's y); then 0.3 more about x.
    RotationTrack(w, {{0, quarter, 1, 0, 0}, {10, quarter, 0, 0, 1}, {20, 0.3f, 1, 0, 0}});
    w.End();
    w.End();
  }));
  const auto& keys = m.Objects[0].RotationKeys;
  ASSERT_EQ(keys.size(), 3u);
  const D3DXVECTOR3 v{0, 0, 1};
  // A row vector gets the key's own rotation first, then what came before it.
  ExpectNear(Rotate(v, keys[1].Accumulated), Rotate(Rotate(v, keys[1].Rotation), keys[0].Accumulated), "order");
  ExpectNear(Rotate(v, keys[1].Rotation), D3DXVECTOR3(1, 0, 0), "turn about y");
  // The turn about y takes (0,0,1) to (1,0,0), and the turn about x leaves that alone. In the
  // opposite order the vector would end at (0,-1,0).
  ExpectNear(Rotate(v, keys[1].Accumulated), D3DXVECTOR3(1, 0, 0), "y, then x");
  // Exact equality holds because the test makes the same call with the same inputs: own rotation
  // on the left, accumulated one on the right.
  EXPECT_EQ(keys[2].Accumulated, [&] {
    D3DXQUATERNION r;
    D3DXQuaternionMultiply(&r, &keys[2].Rotation, &keys[1].Accumulated);
    return r;
  }());
}

TEST(Reader, RotationsAboutOneAxisAddUp) {
  T3DModel m = MustLoad(MainFile([&](ChunkWriter& w) {
    Triangle(w, "T");
    w.Begin(ck::kKeyframer);
    w.Begin(ck::kObjectNode);
    NodeHeader(w, "T", 0xFFFF);
    RotationTrack(w, {{0, 0.4f, 0, 1, 0}, {10, 0.3f, 0, 1, 0}});
    w.End();
    w.End();
  }));
  D3DXQUATERNION sum;
  const D3DXVECTOR3 z{0, 0, 1};  // the file's y
  // 0.4 + 0.3 = 0.7. A product of two quaternions is rounded differently from one built directly,
  // hence the tolerance.
  D3DXQuaternionRotationAxis(&sum, &z, 0.7f);
  const D3DXQUATERNION& acc = m.Objects[0].RotationKeys[1].Accumulated;
  EXPECT_NEAR(acc.x, sum.x, 1e-6);
  EXPECT_NEAR(acc.y, sum.y, 1e-6);
  EXPECT_NEAR(acc.z, sum.z, 1e-6);
  EXPECT_NEAR(acc.w, sum.w, 1e-6);
}

// ---- Refused data ---------------------------------------------------------------------------

TEST(Reader, NotAStudioFileLeavesTheModelAlone) {
  T3DModel m;
  // An arbitrary mark: it survives only if a file with the wrong first chunk is turned down before
  // the model is cleared.
  m.ObjectCount = 7;
  ChunkWriter w;
  w.Begin(ck::kEditor);
  w.End();
  EXPECT_FALSE(LoadBytes(w.Bytes(), m));
  EXPECT_EQ(m.ObjectCount, 7);
  EXPECT_FALSE(LoadBytes({}, m));
  // Three bytes are half of a six-byte chunk header: an id and the first byte of its length.
  EXPECT_FALSE(LoadBytes({0x4D, 0x4D, 0x06}, m));
}

TEST(Reader, EveryTruncationIsRefused) {
  tools::MeshBuilder b;
  b.Material("M", 1, 2, 3);
  b.Add("A", tools::Box({1, 1, 1}), "M");
  tools::AddLever(b, "L", "M", "M", {0, 0, 0}, 10, 0.5f);
  const Bytes full = b.Bytes();
  T3DModel whole;
  ASSERT_TRUE(LoadBytes(full, whole));
  // Runs from the empty file to one byte short of the full one. The main chunk's length covers the
  // whole file, so even the loss of a single trailing byte contradicts it.
  for (size_t n = 0; n < full.size(); ++n) {
    T3DModel m;
    EXPECT_FALSE(LoadBytes(Bytes(full.begin(), full.begin() + static_cast<long>(n)), m)) << n << " bytes";
    // Objects read before the cut must not stay behind in the model.
    EXPECT_EQ(m.ObjectCount, 0);
  }
}

TEST(Reader, InconsistentDataIsRefused) {
  struct Case {
    const char* what;
    Build body;
  };
  const Case cases[] = {
      {"vertex count past the chunk",
       [](ChunkWriter& w) {
         w.Begin(ck::kObject);
         w.Str("O");
         w.Begin(ck::kVertices);
         // Two vertices need 24 bytes, but only one float follows.
         w.U16(2);
         w.F32(1);
         w.End();
         w.End();
       }},
      {"face count past the chunk",
       [](ChunkWriter& w) {
         w.Begin(ck::kObject);
         w.Str("O");
         w.Begin(ck::kFaces);
         // Forty faces of eight bytes would need 320 bytes, and none are there.
         w.U16(40);
         w.End();
         w.End();
       }},
      {"face index beyond the vertices",
       [](ChunkWriter& w) {
         w.Begin(ck::kObject);
         w.Str("O");
         w.Begin(ck::kVertices);
         w.U16(1);
         w.Raw(Bytes(12, 0));
         w.End();
         w.Begin(ck::kFaces);
         w.U16(1);
         w.U16(0);
         w.U16(0);
         // With one vertex the only valid index is 0, so this third index is out of range.
         w.U16(1);
         w.U16(0);
         w.End();
         w.End();
       }},
      {"object name of 255 characters",
       [](ChunkWriter& w) {
         w.Begin(ck::kObject);
         // With its closing zero the name takes 256 bytes. It has to be refused, not cut to fit.
         w.Str(std::string(255, 'N'));
         w.End();
       }},
      {"material name of 255 characters",
       [](ChunkWriter& w) {
         w.Begin(ck::kMaterial);
         w.Begin(ck::kMaterialName);
         w.Str(std::string(255, 'N'));
         w.End();
         w.End();
       }},
      {"name without its end",
       [](ChunkWriter& w) {
         w.Begin(ck::kObject);
         // The chunk ends before any zero byte, so reading the name further would take in bytes
         // that don't belong to it.
         w.Raw({'A', 'B'});
         w.End();
       }},
      {"key count past the chunk",
       [](ChunkWriter& w) {
         Triangle(w, "T");
         w.Begin(ck::kKeyframer);
         w.Begin(ck::kObjectNode);
         NodeHeader(w, "T", 0xFFFF);
         w.Begin(ck::kPositionTrack);
         // These ten bytes fill the track header, as in VectorTrack. The count that follows
         // promises three keys, and the chunk ends there.
         w.Raw(Bytes(10, 0));
         w.U32(3);
         w.End();
         w.End();
         w.End();
       }},
      {"chunk shorter than its header",
       [](ChunkWriter& w) {
         w.U16(0x1234);
         // A length counts its own six-byte header, so 5 is impossible. It is written by hand
         // because Begin and End work out correct lengths.
         w.U32(5);
         w.Raw(Bytes(8, 0));
       }},
      {"child longer than its parent",
       [](ChunkWriter& w) {
         w.Begin(ck::kKeyframer);
         w.U16(ck::kSegment);
         // The child claims 100 bytes inside a parent that holds just these six.
         w.U32(100);
         w.End();
       }},
      {"chunks nested without end",
       [](ChunkWriter& w) {
         w.Begin(ck::kObject);
         w.Str("O");
         // Each length is consistent here; it is the depth of 200 levels that must lead to a
         // refusal.
         for (int i = 0; i < 200; ++i) w.Begin(ck::kTriMesh);
         for (int i = 0; i < 200; ++i) w.End();
         w.End();
       }},
  };
  for (const Case& c : cases) {
    T3DModel m;
    EXPECT_FALSE(LoadBytes(MainFile(c.body), m)) << c.what;
    EXPECT_EQ(m.ObjectCount, 0) << c.what;
  }
}

TEST(Reader, GarbledFilesNeverReadOutside) {
  tools::MeshBuilder b;
  b.Material("M", 1, 2, 3);
  b.Add("A", tools::Cylinder(2, 3, 8), "M");
  tools::AddLever(b, "L", "M", "M", {0, 0, 0}, 10, 0.5f);
  const Bytes full = b.Bytes();
  // A fixed seed makes Random return the same sequence on each run, so a failing round can be
  // repeated.
  RandSeed = 12345;
  int refused = 0;
  for (int round = 0; round < 2000; ++round) {
    Bytes garbled = full;
    // Replaces one to four bytes. A new value may equal the old one, so some rounds can leave the
    // file intact.
    for (int flips = 1 + static_cast<int>(Random(4)); flips > 0; --flips)
      garbled[Random(static_cast<uint32_t>(garbled.size()))] = static_cast<uint8_t>(Random(256));
    T3DModel m;
    // Either outcome is allowed for a single round. The index check below is made for refused
    // files as well, on whatever the model then holds.
    if (!LoadBytes(garbled, m)) ++refused;
    for (const T3DObject& o : m.Objects)
      for (const auto& f : o.Faces)
        for (int32_t i : f) ASSERT_LT(i, o.VertexCount);
  }
  // Guards against a run in which no change did any harm and the refusal path was never reached.
  EXPECT_GT(refused, 0);
}

TEST(Reader, ReadsADataFileWhenNoStreamIsGiven) {
  testing_support::TempDir dir;
  const Bytes bytes = MainFile([](ChunkWriter& w) { Triangle(w, "T"); });
  dir.Write("MESHES/PLAIN.3DS", std::string(bytes.begin(), bytes.end()));
  T3DModel m;
  // The file was written in upper case with a slash and is asked for in lower case with a
  // backslash, so this also covers the path lookup.
  EXPECT_TRUE(T3DSLoader().Load(m, "meshes\\plain.3ds", nullptr));
  EXPECT_EQ(m.ObjectCount, 1);
  T3DModel none;
  EXPECT_FALSE(T3DSLoader().Load(none, "MESHES\\MISSING.3DS", nullptr));
}

}  // namespace
