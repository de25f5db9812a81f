/*
 * Loads small meshes, built in memory with the mesh tools or written chunk by chunk, into TKVModel
 * and compares the result with values worked out by hand. A fixture registers a fake engine,
 * through which models get their device, clock and pick ray; the device records its calls as text,
 * so buffer creation and drawing are checked as log lines. Most tests follow the same path: build
 * bytes, load, perhaps set a frame, place the model, then read matrices, corners, log or pick
 * hits. The order of the last steps matters, because a new pose reaches the world matrices only
 * with the next placement.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/u_Encrypt.h"
#include "engine/u_kvmodel.h"
#include "tests/support/recording_device.h"
#include "tests/support/temp_dir.h"
#include "tools/lib/datafiles.h"
#include "tools/lib/mesh3ds.h"
#include "tools/lib/mesh_shapes.h"

namespace {

using tools::ChunkWriter;
namespace ck = tools::chunk;
using Bytes = std::vector<uint8_t>;

// The engine as models see it.
class FakeEngine : public TKVModelEngine {
 public:
  IDirect3DDevice8* device = nullptr;
  // The clock moves only when a test writes these, so the steps of an animation are exact.
  float elapsed = 0, total = 0;
  TRay ray;
  D3DXMATRIX world;
  // Counts placements handed to the engine, so a test can tell one call from several that pass the
  // same matrix.
  int world_sets = 0;
  IDirect3DDevice8* Device() override { return device; }
  float ElapsedTime() override { return elapsed; }
  float TotalTime() override { return total; }
  const TRay& PickRay() override { return ray; }
  void SetWorldMatrix(const D3DXMATRIX& M) override {
    world = M;
    ++world_sets;
    // The matrix is recorded even with no device; passing it on keeps the device's world transform
    // in step.
    if (device) device->SetTransform(D3DTS_WORLD, &M);
  }
};

// Each test gets a fresh engine and device. Models are locals of the test bodies, so they are
// destroyed before TearDown withdraws the engine and releases the device.
class ModelTest : public ::testing::Test {
 protected:
  // The device must be in the engine before the first load, since loading creates vertex and index
  // buffers on it.
  void SetUp() override {
    engine_.device = device_;
    SetModelEngine(&engine_);
  }
  void TearDown() override {
    SetModelEngine(nullptr);
    device_->Release();
  }
  // Returns the load's result unchecked, so the same helper serves tests that expect a failure.
  HRESULT LoadBytes(TKVModel& model, const Bytes& bytes, bool flip_u = false) {
    TMemoryStream s;
    s.Data = bytes;
    return model.LoadFromStream(s, flip_u);
  }
  // Reference counted like any COM object: TearDown gives it up with Release, not delete.
  testing_support::RecordingDevice* device_ = new testing_support::RecordingDevice;
  FakeEngine engine_;
};

// D3DX matrices act on row vectors: the shift sits in the fourth row, and in a product A * B the
// left factor applies first. The expected matrices below rely on both.
D3DXMATRIX Translation(float x, float y, float z) {
  D3DXMATRIX m;
  D3DXMatrixTranslation(&m, x, y, z);
  return m;
}

void ExpectMatrixNear(const D3DXMATRIX& a, const D3DXMATRIX& b, const std::string& what) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(a.m[r][c], b.m[r][c], 1e-5) << what << " at " << r << "," << c;
}

void ExpectNear(const D3DXVECTOR3& a, const D3DXVECTOR3& b, const std::string& what) {
  EXPECT_NEAR(a.x, b.x, 1e-5) << what;
  EXPECT_NEAR(a.y, b.y, 1e-5) << what;
  EXPECT_NEAR(a.z, b.z, 1e-5) << what;
}

// A single triangle object facing -z round its origin.
tools::Shape FrontTriangle(float size) {
  tools::Shape s;
  // Lower left, top, lower right is clockwise seen from -z, which makes that side the front for
  // picking. The point (0, 0) lies well inside, so rays along the z axis avoid the edges.
  s.Triangle({{-size, -size, 0}, {0, size, 0}, {size, -size, 0}}, {{0, 1}, {0.5f, 0}, {1, 1}}, {0, 0, -1});
  return s;
}

// ---- Loading ------------------------------------------------------------------------------

TEST_F(ModelTest, LoadsAScrambledFileOnceAndRefusesBadOnes) {
  testing_support::TempDir dir;
  tools::MeshBuilder b;
  b.Material("M", 255, 0, 0);
  b.Add("BOX", tools::Box({2, 2, 2}), "M");
  tools::WriteScrambled(dir.path(), "MESHES\\TEST\\BOX.ZQM", b.Bytes(), 1234567);
  // Scrambled with the right key but not a mesh, so refusing it depends on parsing the content and
  // not on the key.
  tools::WriteScrambled(dir.path(), "MESHES\\TEXT.ZQM", {'h', 'e', 'l', 'l', 'o'}, 1234567);
  // A well-formed file without a single object, which the loader must also refuse.
  tools::WriteScrambled(dir.path(), "MESHES\\EMPTY.ZQM", tools::Write3ds(tools::MeshFile{}), 1234567);

  TKVModel model;
  ASSERT_EQ(model.LoadFromFile("MESHES\\TEST\\BOX.ZQM", TEncrypt::Unscramble, 1234567, false, true, false), S_OK);
  EXPECT_TRUE(model.Loaded);
  ASSERT_EQ(model.ObjectCount, 1);
  EXPECT_EQ(model.Objects[0]->Name, "BOX");
  EXPECT_EQ(model.Objects[0]->VertexCount, 24);
  // A second load into a loaded model fails and must leave the first mesh as it was, hence the
  // object count is checked again.
  EXPECT_EQ(model.LoadFromFile("MESHES\\TEST\\BOX.ZQM", TEncrypt::Unscramble, 1234567, false, true, false), E_FAIL);
  EXPECT_EQ(model.ObjectCount, 1);

  struct Case {
    const char* path;
    int32_t key;
  };
  // In order: a wrong key, content that is no mesh, a file that does not exist, and a mesh without
  // objects.
  for (const Case& c : {Case{"MESHES\\TEST\\BOX.ZQM", 7654321}, Case{"MESHES\\TEXT.ZQM", 1234567},
                        Case{"MESHES\\MISSING.ZQM", 1234567}, Case{"MESHES\\EMPTY.ZQM", 1234567}}) {
    TKVModel bad;
    EXPECT_EQ(bad.LoadFromFile(c.path, TEncrypt::Unscramble, c.key, false, true, false), E_FAIL) << c.path;
    EXPECT_FALSE(bad.Loaded) << c.path;
    // After a failed load, drawing must do no harm and picking must report a miss.
    bad.Render(false, false, false);
    EXPECT_FALSE(bad.Pick(true, engine_.ray, nullptr, -1));
  }
}

TEST_F(ModelTest, BuffersAreManagedWriteOnlyAndAFailedCreationLeavesTheModelUnloaded) {
  tools::MeshBuilder b;
  b.Add("A", tools::Box({1, 1, 1}), "");
  b.Add("B", tools::Box({1, 1, 1}), "");
  TKVModel model;
  ASSERT_EQ(LoadBytes(model, b.Bytes()), S_OK);
  EXPECT_EQ(device_->log[0], "vb 864 8 338 1");  // 24 vertices x 36 bytes, FVF $152
  EXPECT_EQ(device_->log[1], "ib 72 8 101 1");   // 36 indices x 2 bytes
  ASSERT_EQ(device_->vertex_buffers.size(), 2u);
  TModelVertex first;
  std::memcpy(&first, device_->vertex_buffers[0]->data.data(), sizeof first);
  EXPECT_EQ(first.Position, model.Objects[0]->Vertices[0].Position);

  // Two objects need a vertex and an index buffer each, four creations in all. Allowing 0 to 3 of
  // them makes each one fail in turn; even when only the last fails, the whole model must count as
  // unloaded.
  for (int allowed = 0; allowed < 4; ++allowed) {
    device_->buffers_until_failure = allowed;
    TKVModel failing;
    EXPECT_EQ(LoadBytes(failing, b.Bytes()), D3DERR_OUTOFVIDEOMEMORY) << allowed;
    EXPECT_FALSE(failing.Loaded);
  }
}

// ---- Build pose --------------------------------------------------------------------------

TEST_F(ModelTest, VerticesGoBackIntoObjectSpaceByTheBuildPoseAndThePivot) {
  tools::MeshFile file;
  file.materials = {{"GREEN", 0, 255, 51}};
  tools::MeshObject o;
  o.name = "O";
  // Spelled in another case than the material "GREEN": the blue value of 0.2 below comes out only
  // if the name is matched without regard to case, as an unmatched name gives white.
  o.material = "green";
  // Mesh vertices are stored where the build pose puts them, not round the object's origin, so
  // loading has to undo position, rotation, scale and pivot.
  o.vertices = {{10, 0, 4}, {12, 2, 0}, {10, 0, 0}, {5, 5, 5}};
  o.uvs = {{0.25f, 0.75f}, {1, 0}, {0, 1}, {0.5f, 0.5f}};
  o.faces = {{0, 1, 2}};
  o.pivot = {1, 0, 0};
  o.position = {{0, {10, 0, 0}}};
  o.rotation = {{0, D3DX_PI / 2, {0, 1, 0}}};
  o.scale = {{0, {2, 2, 2}}};
  file.objects = {o};
  TKVModel model;
  ASSERT_EQ(LoadBytes(model, tools::Write3ds(file)), S_OK);
  const TKVSingleObject& obj = *model.Objects[0];
  // World = scale 2, then a quarter turn about y ((x, z) -> (z, -x)), then +10 in x.
  ExpectMatrixNear(obj.WorldMatrix, D3DXMATRIX(0, 0, -2, 0, 0, 2, 0, 0, 2, 0, 0, 0, 10, 0, 0, 1), "build pose");
  // (10, 0, 4) -> minus 10 -> (0, 0, 4) -> turned back (-4, 0, 0) -> halved (-2, 0, 0) -> minus pivot.
  ExpectNear(obj.Vertices[0].Position, {-3, 0, 0}, "vertex 0");
  // (12, 2, 0) -> minus 10 -> (2, 2, 0) -> turned back (0, 2, 2) -> halved (0, 1, 1) -> minus
  // pivot (-1, 1, 1).
  ExpectNear(obj.Vertices[1].Position, {-1, 1, 1}, "vertex 1");
  EXPECT_EQ(obj.Vertices[0].Diffuse, 0xFFFFFFFFu);
  EXPECT_FLOAT_EQ(obj.Vertices[0].U, 0.25f);
  EXPECT_FLOAT_EQ(obj.Vertices[0].V, 0.75f);  // the writer stored 1 - v, the model mirrors it back
  EXPECT_NEAR(obj.Material.Diffuse.g, 1.0f, 1e-6);
  // 51 / 255 = 0.2.
  EXPECT_NEAR(obj.Material.Diffuse.b, 0.2f, 1e-6);
  EXPECT_EQ(obj.Material.Diffuse.a, 1.0f);
  EXPECT_EQ(obj.Material.Ambient.b, obj.Material.Diffuse.b);
  EXPECT_EQ(obj.Material.Specular.r, 0.0f);
  // Vertex 3 belongs to no face: a zero normal, not NaN.
  EXPECT_EQ(obj.Vertices[3].Normal, D3DXVECTOR3(0, 0, 0));
  // The box of the build pose encloses the file's vertices.
  EXPECT_NEAR(model.Corners[0].x, 5, 1e-4);
  // Corner 0 is the low end of the box and corner 6 the high end. The 5 comes from vertex 3, which
  // no face uses, so the box is made from vertices and not from faces. In z the file's largest
  // value is 5, and standing off by 2 makes it 7.
  EXPECT_NEAR(model.Corners[6].x, 12, 1e-4);
  // Drawn, the vertices stand off by the pivot turned by the pose: (1, 0, 0) -> (0, 0, -2).
  EXPECT_NEAR(model.Corners[6].z, 7, 1e-4);

  // The flip mirrors U alone: 1 - 0.25 = 0.75, while V stays at 0.75 as before.
  TKVModel flipped;
  ASSERT_EQ(LoadBytes(flipped, tools::Write3ds(file), true), S_OK);
  EXPECT_FLOAT_EQ(flipped.Objects[0]->Vertices[0].U, 0.75f);
  EXPECT_FLOAT_EQ(flipped.Objects[0]->Vertices[0].V, 0.75f);
}

TEST_F(ModelTest, NormalsAreFaceMeansByIndexAndDegenerateFacesGiveZero) {
  tools::MeshObject o;
  o.name = "N";
  // Two faces meeting at a right angle share vertices 0 and 1; vertex 4 only in a degenerate face.
  o.vertices = {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}, {3, 3, 3}};
  // Edge products give the first face the normal (0, 0, -1) and the second (-1, 0, 0). The third
  // repeats one vertex, so its product is zero and cannot be normalised.
  o.faces = {{0, 1, 2}, {0, 3, 1}, {4, 4, 4}};
  tools::MeshFile file;
  file.objects = {o};
  TKVModel model;
  ASSERT_EQ(LoadBytes(model, tools::Write3ds(file)), S_OK);
  const auto& v = model.Objects[0]->Vertices;
  ExpectNear(v[2].Normal, {0, 0, -1}, "one face");
  ExpectNear(v[3].Normal, {-1, 0, 0}, "other face");
  // Vertex 0 belongs to both faces: (0, 0, -1) + (-1, 0, 0) = (-1, 0, -1), and dividing by its
  // length, the root of 2, leaves -h in x and z.
  const float h = std::sqrt(0.5f);
  ExpectNear(v[0].Normal, {-h, 0, -h}, "shared");
  EXPECT_EQ(v[4].Normal, D3DXVECTOR3(0, 0, 0));
}

// Writes the chunks by hand to get a face group whose material name has no match: either "NONE"
// beside a material "BLACK", or "BLACK" in a file without materials.
Bytes GroupFile(bool with_material) {
  ChunkWriter w;
  w.Begin(ck::kMain);
  if (with_material) {
    w.Begin(ck::kMaterial);
    w.Begin(ck::kMaterialName);
    w.Str("BLACK");
    w.End();
    w.End();  // diffuse colour left at 0, 0, 0
  }
  w.Begin(ck::kObject);
  w.Str("T");
  w.Begin(ck::kVertices);
  w.U16(3);
  // The remainders give the points (0, 1, 2), (3, 0, 1) and (2, 3, 0), which are not in one line,
  // so the face is a real triangle.
  for (int i = 0; i < 9; ++i) w.F32(static_cast<float>(i % 4));
  w.End();
  w.Begin(ck::kFaces);
  w.U16(1);
  // Three vertex indices followed by the face's flags word, left at 0.
  for (uint16_t i : {0, 1, 2, 0}) w.U16(i);
  w.Begin(ck::kFaceMaterial);
  w.Str(with_material ? "NONE" : "BLACK");
  w.End();
  w.End();
  w.End();
  w.End();
  return w.Bytes();
}

TEST_F(ModelTest, MaterialIndexOutsideTheMaterialsGivesWhite) {
  for (bool with_material : {true, false}) {  // index -1; index 0 without materials
    TKVModel model;
    ASSERT_EQ(LoadBytes(model, GroupFile(with_material)), S_OK);
    // The only material in the file is black, so picking it up by mistake would show as 0 here
    // instead of 1.
    EXPECT_EQ(model.Objects[0]->Material.Diffuse.r, 1.0f) << with_material;
    EXPECT_EQ(model.Objects[0]->Material.Ambient.b, 1.0f) << with_material;
  }
}

// ---- Object tree ----------------------------------------------------------------------------

// Objects O0.. with the given parent numbers in their keyframer nodes.
Bytes HierarchyFile(const std::vector<uint16_t>& parents) {
  ChunkWriter w;
  w.Begin(ck::kMain);
  // The objects carry a name and no mesh, as only the tree is of interest.
  for (size_t i = 0; i < parents.size(); ++i) {
    w.Begin(ck::kObject);
    w.Str("O" + std::to_string(i));
    w.End();
  }
  w.Begin(ck::kKeyframer);
  // One node per object, in the same order and under the same name; the header's last word is the
  // parent number.
  for (size_t i = 0; i < parents.size(); ++i) {
    w.Begin(ck::kObjectNode);
    w.Begin(ck::kNodeHeader);
    w.Str("O" + std::to_string(i));
    w.U16(0);
    w.U16(0);
    w.U16(parents[i]);
    w.End();
    w.End();
  }
  w.End();
  w.End();
  return w.Bytes();
}

// Returns for each object the index of its tree parent, where -1 stands for the root, and checks
// the links between parent, child and object on the way.
std::vector<int> TreeParents(const TKVModel& model) {
  // -9 is no index a node can have, so an object the walk never reaches stands out in the
  // comparison.
  std::vector<int> out(static_cast<size_t>(model.ObjectCount), -9);
  std::function<void(const TObjectTree&)> walk = [&](const TObjectTree& node) {
    for (const auto& child : node.Children) {
      EXPECT_EQ(child->Parent, &node);
      out[static_cast<size_t>(child->Index)] = node.Index;
      EXPECT_EQ(child->Object, model.Objects[static_cast<size_t>(child->Index)].get());
      walk(*child);
    }
    EXPECT_EQ(node.ChildCount, static_cast<int32_t>(node.Children.size()));
  };
  walk(*model.Tree);
  return out;
}

TEST_F(ModelTest, TheKeyframersParentNumbersBuildTheTreeInOnePass) {
  constexpr uint16_t kNone = 0xFFFF;
  struct Case {
    const char* what;
    std::vector<uint16_t> parents;
    std::vector<int> tree;
  };
  // A parent is looked for among the previous object and its ancestors. In "back up two levels"
  // object 3 follows 2, whose ancestors are 1 and 0, so it finds 0. In the fifth case object 3
  // asks for 1, but the previous object 2 hangs at the root, so 1 is not among its ancestors and 3
  // goes to the root too.
  const Case cases[] = {
      {"two under the first", {kNone, 0, 0, kNone}, {-1, 0, 0, -1}},
      {"a chain", {kNone, 0, 1, 2}, {-1, 0, 1, 2}},
      {"back up two levels", {kNone, 0, 1, 0}, {-1, 0, 1, 0}},
      {"forward reference hangs under the previous", {kNone, 5, kNone}, {-1, 0, -1}},
      {"parent not an ancestor goes to the root", {kNone, 0, kNone, 1}, {-1, 0, -1, -1}},
      {"parents left at 0", {0, 0, 0}, {-1, 0, 0}},
  };
  for (const Case& c : cases) {
    TKVModel model;
    ASSERT_EQ(LoadBytes(model, HierarchyFile(c.parents)), S_OK) << c.what;
    EXPECT_EQ(TreeParents(model), c.tree) << c.what;
  }
}

TEST_F(ModelTest, AChainOfManyObjectsBuildsAndFreesWithoutDeepRecursion) {
  constexpr size_t kObjects = 65000;
  // 0xFFFE is above the last index, 64999, so each object makes a forward reference and hangs
  // under the previous one.
  std::vector<uint16_t> parents(kObjects, 0xFFFE);  // each a child of the one before
  parents[0] = 0xFFFF;
  auto model = std::make_unique<TKVModel>();
  ASSERT_EQ(LoadBytes(*model, HierarchyFile(parents)), S_OK);
  size_t depth = 0;
  // Walks down in a loop, since the recursive TreeParents would nest 65000 calls deep here.
  for (const TObjectTree* node = model->Tree.get(); !node->Children.empty(); node = node->Children[0].get()) ++depth;
  EXPECT_EQ(depth, kObjects);
  // Without keys each object adds no movement of its own, so the placement must arrive unchanged
  // at the end of the chain and can be compared exactly.
  model->SetWorldMatrix(Translation(1, 2, 3));
  EXPECT_EQ(model->Objects.back()->WorldMatrix, Translation(1, 2, 3));
  // Destroys the chain inside the test body: freeing it child by child through nested destructors
  // could exhaust the stack.
  model.reset();
}

TEST_F(ModelTest, ChildrenFollowTheirParentAndTheModelsPlacement) {
  tools::MeshBuilder b;
  // Add returns the object's index, which the next line passes as the arm's parent. The arm's
  // position is relative to the base: (0, 5, 0) and (1, 0, 0) put it at (1, 5, 0).
  const int base = b.Add("BASE", tools::Box({2, 2, 2}), "", {0, 5, 0});
  b.Add("ARM", tools::Box({1, 1, 1}), "", {1, 0, 0}, base);
  b.Add("FREE", tools::Box({1, 1, 1}), "", {0, 0, 3});
  TKVModel model;
  ASSERT_EQ(LoadBytes(model, b.Bytes()), S_OK);
  // The mesh comes back round each object's own origin.
  ExpectNear(model.Objects[1]->Vertices[0].Position, {-0.5f, 0.5f, -0.5f}, "arm in object space");
  ExpectMatrixNear(model.Objects[1]->WorldMatrix, Translation(1, 5, 0), "build pose");

  D3DXMATRIX place;
  D3DXMatrixRotationY(&place, D3DX_PI / 2);
  // Turn first, then shift; the other way round, the 100 would be turned as well.
  place *= Translation(100, 0, 0);
  model.SetWorldMatrix(place);
  // Loading computes the build pose without touching the engine; the one call counted is the
  // placement above.
  EXPECT_EQ(engine_.world_sets, 1);
  EXPECT_EQ(engine_.world, place);
  // The local matrix holds neither the base's 5 in y nor the placement.
  ExpectMatrixNear(model.Objects[1]->LocalMatrix, Translation(1, 0, 0), "local");
  // Arm: +1 x under the base's +5 y, then turned a quarter about y: x becomes -z.
  ExpectMatrixNear(model.Objects[1]->WorldMatrix, Translation(1, 5, 0) * place, "arm");
  D3DXVECTOR3 origin;
  const D3DXVECTOR3 zero{0, 0, 0};
  D3DXVec3TransformCoord(&origin, &zero, &model.Objects[1]->WorldMatrix);
  ExpectNear(origin, {100, 5, -1}, "arm origin");
  // Without a parent the object gets the placement alone and is not lifted by the base's 5.
  ExpectMatrixNear(model.Objects[2]->WorldMatrix, Translation(0, 0, 3) * place, "free");
}

// ---- Animation -------------------------------------------------------------------------------

// One object with keys at 0, 50 and 100 in every track over the segment 0..100.
Bytes KeyframedFile(bool segment = true) {
  tools::MeshBuilder b;
  const int o = b.Add("MOVER", FrontTriangle(1), "");
  auto& obj = b.Object(o);
  obj.position = {{0, {0, 0, 0}}, {50, {10, 20, 0}}, {100, {0, 0, 0}}};
  obj.scale = {{0, {1, 1, 1}}, {50, {3, 3, 3}}, {100, {1, 1, 1}}};
  obj.rotation = {{0, 0, {0, 1, 0}}, {50, D3DX_PI / 2, {0, 1, 0}}, {100, -D3DX_PI / 2, {0, 1, 0}}};
  tools::MeshFile file = b.File();
  // Without the segment the file gives no frame range, and the model's range start and end come
  // out equal.
  file.segment = segment;
  return tools::Write3ds(file);
}

TEST_F(ModelTest, KeyframedObjectAtFrames0_25_50_100MatchesHandComputedMatrices) {
  TKVModel model;
  ASSERT_EQ(LoadBytes(model, KeyframedFile()), S_OK);
  EXPECT_EQ(model.RangeStart, 0);
  EXPECT_EQ(model.RangeEnd, 100);
  const D3DXMATRIX identity = Translation(0, 0, 0);
  const float h = std::sqrt(0.5f);
  struct Case {
    float frame;
    // The place within the range as a fraction: frame 25 of 0..100 gives 0.25.
    float phase;
    D3DXMATRIX world;
  };
  const Case cases[] = {
      {0, 0, identity},
      // Halfway to frame 50: scale 2, an eighth turn about y, at (5, 10, 0).
      {25, 0.25f, D3DXMATRIX(2 * h, 0, -2 * h, 0, 0, 2, 0, 0, 2 * h, 0, 2 * h, 0, 5, 10, 0, 1)},
      // Frame 50: scale 3, a quarter turn ((x, z) -> (z, -x)), at (10, 20, 0).
      {50, 0.5f, D3DXMATRIX(0, 0, -3, 0, 0, 3, 0, 0, 3, 0, 0, 0, 10, 20, 0, 1)},
      // Frame 100 is the end of the range: the phase wraps to the first frame.
      {100, 0, identity},
  };
  for (const Case& c : cases) {
    // SetFrame has to come before SetWorldMatrix, which works the new pose into the world
    // matrices.
    model.SetFrame(c.frame);
    EXPECT_FLOAT_EQ(model.Phase, c.phase) << c.frame;
    model.SetWorldMatrix(identity);
    ExpectMatrixNear(model.Objects[0]->WorldMatrix, c.world, "frame " + std::to_string(c.frame));
  }
}

TEST_F(ModelTest, APoseShowsAfterTheNextPlacementOnly) {
  TKVModel model;
  ASSERT_EQ(LoadBytes(model, KeyframedFile()), S_OK);
  const D3DXMATRIX before = model.Objects[0]->WorldMatrix;
  model.SetFrame(50);
  EXPECT_EQ(model.Objects[0]->WorldMatrix, before);
  model.SetWorldMatrix(Translation(0, 0, 0));
  EXPECT_NE(model.Objects[0]->WorldMatrix, before);
}

TEST_F(ModelTest, PhaseWrapsAndAdvanceRunsAt25FramesPerSecond) {
  TKVModel model;
  ASSERT_EQ(LoadBytes(model, KeyframedFile()), S_OK);
  model.SetFrame(-25);
  EXPECT_FLOAT_EQ(model.Phase, 0.75f);  // frac(-0.25) + 1
  // 250 / 100 = 2.5; whole runs through the range drop out and 0.5 remains.
  model.SetFrame(250);
  EXPECT_FLOAT_EQ(model.Phase, 0.5f);

  model.SetFrame(0);
  engine_.elapsed = 0.4f;  // 10 frames at speed 1
  engine_.total = 0.01f;   // too soon after the last update: the pose waits
  // The phase moves on by 10 of 100 frames even though the pose is held back, so no time is lost
  // when the clock calls too often.
  model.Advance(false, 1);
  EXPECT_NEAR(model.Phase, 0.1f, 1e-6);
  EXPECT_EQ(model.Objects[0]->Translation, D3DXVECTOR3(0, 0, 0));
  // Far enough from the last update for the pose to follow. The phase is now 0.2, frame 20, which
  // is 20 / 50 of the way to (10, 20, 0): (4, 8, 0).
  engine_.total = 1.0f;
  model.Advance(false, 1);
  EXPECT_NEAR(model.Phase, 0.2f, 1e-6);
  ExpectNear(model.Objects[0]->Translation, {4, 8, 0}, "frame 20");
  EXPECT_EQ(model.LastUpdate, 1.0f);
  model.Advance(false, -2);  // backwards past the start wraps round
  EXPECT_NEAR(model.Phase, 0.0f, 1e-6);
  // Ten frames back from phase 0 gives -0.1, which wraps to 0.9.
  model.Advance(true, -1);
  EXPECT_NEAR(model.Phase, 0.9f, 1e-6);
}

TEST_F(ModelTest, WithoutASegmentFramesChangeNothing) {
  TKVModel model;
  ASSERT_EQ(LoadBytes(model, KeyframedFile(false)), S_OK);
  // A range of length zero leaves nothing to divide a frame by, so SetFrame and Advance must keep
  // the phase at 0 and the first pose.
  EXPECT_EQ(model.RangeStart, model.RangeEnd);
  engine_.elapsed = 0.5f;
  // Late enough for a pose update, so the unchanged pose below is not merely one that was held
  // back.
  engine_.total = 5;
  model.SetFrame(50);
  model.Advance(true, 1);
  EXPECT_EQ(model.Phase, 0.0f);
  EXPECT_EQ(model.Objects[0]->Translation, D3DXVECTOR3(0, 0, 0));
  EXPECT_EQ(model.Objects[0]->Scale, D3DXVECTOR3(1, 1, 1));
}

TEST_F(ModelTest, ObjectsWithoutKeysOrVerticesStayInTheTreeButAreNotDrawn) {
  ChunkWriter w;
  w.Begin(ck::kMain);
  w.Begin(ck::kObject);  // a dummy: no mesh, no node
  w.Str("DUMMY");
  w.End();
  w.End();
  Bytes dummy_only = w.Bytes();
  tools::MeshBuilder b;
  b.Add("TRI", FrontTriangle(1), "", {0, 0, 5});
  tools::MeshFile file = b.File();
  // Putting the dummy in front makes it object 0 and moves the triangle to 1, which the pick by
  // index below depends on.
  file.objects.insert(file.objects.begin(), tools::MeshObject{});
  file.objects[0].name = "DUMMY";
  file.objects[0].node = false;
  TKVModel model;
  ASSERT_EQ(LoadBytes(model, tools::Write3ds(file)), S_OK);
  ASSERT_EQ(model.ObjectCount, 2);
  const TKVSingleObject& d = *model.Objects[0];
  // With no keys the pose falls back to no shift, scale 1 and the identity rotation, so children
  // and placement still work.
  EXPECT_EQ(d.Translation, D3DXVECTOR3(0, 0, 0));
  EXPECT_EQ(d.Scale, D3DXVECTOR3(1, 1, 1));
  EXPECT_EQ(d.Rotation, D3DXQUATERNION(0, 0, 0, 1));
  EXPECT_FALSE(d.VertexBuffer);
  EXPECT_EQ(d.BoxCorners[6], D3DXVECTOR3(0, 0, 0));
  // Had the dummy's zero corners been counted, the low end would be 0 instead of 5.
  EXPECT_NEAR(model.Corners[0].z, 5, 1e-5);  // only the triangle makes the box
  device_->log.clear();
  model.Render(false, false, false);
  int draws = 0;
  // rfind with position 0 matches only at the start of the line, so this counts the draw calls.
  for (const auto& line : device_->log) draws += line.rfind("draw", 0) == 0;
  EXPECT_EQ(draws, 1);
  TRay ray{{0, 0, -10}, {0, 0, 1}};
  EXPECT_TRUE(model.Pick(true, ray, nullptr, -1));
  EXPECT_FALSE(model.Pick(true, ray, nullptr, 0));

  TKVModel only_dummy;
  // Unlike a file with no objects at all, one holding only a dummy loads, and drawing it must cope
  // with having no buffers.
  EXPECT_EQ(LoadBytes(only_dummy, dummy_only), S_OK);
  EXPECT_TRUE(only_dummy.Loaded);
  only_dummy.Render(false, false, true);
}

// ---- Drawing on the recording device ---------------------------------------------------------

TEST_F(ModelTest, RenderSetsTheStatesAndDrawsEveryObjectInOrder) {
  tools::MeshBuilder b;
  b.Add("A", tools::Box({1, 1, 1}), "");
  b.Add("B", FrontTriangle(1), "");
  TKVModel model;
  ASSERT_EQ(LoadBytes(model, b.Bytes()), S_OK);
  // Drops the lines left by buffer creation, so the log holds the drawing alone.
  device_->log.clear();
  model.Render(false, false, true);
  const std::vector<std::string> expected = {
      "state 19=5", "state 20=6", "state 27=1", "state 24=1", "state 25=7", "state 15=1",
      "state 145=0", "transform 256", "fvf 338", "stream 0 36", "indices 0", "draw 4 0 24 0 12",
      "state 145=0", "transform 256", "fvf 338", "stream 0 36", "indices 0", "draw 4 0 3 0 1",
      "state 27=0", "state 15=0"};
  EXPECT_EQ(device_->log, expected);
  device_->log.clear();
  model.Render(true, true, false);
  EXPECT_EQ(device_->log[0], "material");
  EXPECT_EQ(device_->log[1], "texture 0");
  // With these arguments the shared blend and test states are gone, while each object logs eight
  // lines, "material" and "texture 0" being the first: 2 x 8 = 16.
  EXPECT_EQ(device_->log.size(), 2 * 8u);
}

// ---- Picking ---------------------------------------------------------------------------------

TEST_F(ModelTest, PickHitsFrontFacesOnlyAndTheFirstObjectWins) {
  tools::MeshBuilder b;
  // The farther object is added first on purpose, to tell the order of objects from the order of
  // distance.
  b.Add("FAR", FrontTriangle(2), "", {0, 0, 10});
  b.Add("NEAR", FrontTriangle(2), "", {0, 0, 5});
  TKVModel model;
  ASSERT_EQ(LoadBytes(model, b.Bytes()), S_OK);
  const TRay from_front{{0, 0, -20}, {0, 0, 1}};
  TPickHit hit;
  ASSERT_TRUE(model.Pick(true, from_front, &hit, -1));
  ExpectNear(hit.Point, {0, 0, 10}, "the first object, though farther");
  ExpectNear(hit.Normal, {0, 0, -1}, "normal");
  ASSERT_TRUE(model.Pick(true, from_front, &hit, 1));
  ExpectNear(hit.Point, {0, 0, 5}, "asked for object 1");
  // A negative index other than -1 also means every object, and the hit may be null when only yes
  // or no matters.
  EXPECT_TRUE(model.Pick(true, from_front, nullptr, -5));
  // An index past the last object is a miss.
  EXPECT_FALSE(model.Pick(true, from_front, &hit, 2));

  TPickHit untouched;
  // A marker value: it must survive both misses below, as the hit is written only on success.
  untouched.Point = {7, 7, 7};
  const TRay from_behind{{0, 0, 20}, {0, 0, -1}};
  EXPECT_FALSE(model.Pick(true, from_behind, &untouched, -1));
  const TRay beside{{5, 0, -20}, {0, 0, 1}};
  EXPECT_FALSE(model.Pick(true, beside, &untouched, -1));
  EXPECT_EQ(untouched.Point, D3DXVECTOR3(7, 7, 7));

  // Placed elsewhere, the model is picked where it now stands.
  model.SetWorldMatrix(Translation(5, 0, 0));
  // The ray at x = 5 missed before; after the shift by 5 it runs through the triangles' centre.
  ASSERT_TRUE(model.Pick(true, beside, &hit, -1));
  ExpectNear(hit.Point, {5, 0, 10}, "moved");
}

TEST_F(ModelTest, BoxPickUsesTheEnginesRay) {
  tools::MeshBuilder b;
  b.Add("BOX", tools::Box({2, 2, 2}), "", {0, 0, 10});
  TKVModel model;
  ASSERT_EQ(LoadBytes(model, b.Bytes()), S_OK);
  const TRay at_box{{0, 0, -20}, {0, 0, 1}}, away{{50, 0, -20}, {0, 0, 1}};
  // With false as first argument the ray passed in is ignored. Each call therefore passes the
  // opposite ray to the engine's, so using the wrong one would turn the result round.
  engine_.ray = away;
  EXPECT_FALSE(model.Pick(false, at_box, nullptr, -1));
  engine_.ray = at_box;
  EXPECT_TRUE(model.Pick(false, away, nullptr, -1));
  EXPECT_TRUE(model.Pick(false, away, nullptr, 0));
  // The box has to move with the model: at x = 50 the ray along x = 0 misses, and the one at 50
  // now hits.
  model.SetWorldMatrix(Translation(50, 0, 0));
  EXPECT_FALSE(model.Pick(false, away, nullptr, 0));
  engine_.ray = away;
  EXPECT_TRUE(model.Pick(false, at_box, nullptr, 0));
}

}  // namespace
