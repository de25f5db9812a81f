/*
 * Checks the mesh tools from single shapes up to finished file bytes. The shape tests look at
 * corner positions, texture coordinates and the winding of faces, where a negative z points at the
 * viewer. The builder tests add objects under parents and compare stored vertices, position keys
 * and rotation keys. The writer tests spoil a good file in one way at a time and expect a refusal,
 * and the lever and the wall are also read back through the game's own loader.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "engine/u_kv3dsloader.h"
#include "tools/lib/mesh3ds.h"
#include "tools/lib/mesh_shapes.h"

namespace {

using tools::Shape;

// The cross product of two edges from corner a, not normalised: its direction follows the order a,
// b, c, and it is zero for a face without area. Corners (-1, 1), (1, 1), (1, -1) at z -1 give
// edges (2, 0, 0) and (2, -2, 0) and the result (0, 0, -4), toward the viewer.
D3DXVECTOR3 FaceNormal(const Shape& s, const tools::MeshFace& f) {
  const D3DXVECTOR3 e1 = s.vertices[f.b] - s.vertices[f.a], e2 = s.vertices[f.c] - s.vertices[f.a];
  D3DXVECTOR3 n;
  D3DXVec3Cross(&n, &e1, &e2);
  return n;
}

// Every face of a shape that is convex round its origin must show its front outward.
TEST(Shapes, ConvexShapesFaceOutwardAndMapTheWholeCell) {
  struct Case {
    const char* name;
    Shape shape;
  };
  // Mirroring along one axis turns the winding round, so the last case passes only if Scaled also
  // reverses the corner order of its faces.
  const Case cases[] = {
      {"box", tools::Box({2, 3, 4})},
      {"rounded box", tools::RoundedBox({4, 3, 2}, 0.5f, 3)},
      {"sphere", tools::RoundedBox({2, 2, 2}, 1, 4)},
      {"reel", tools::Cylinder(5, 3, 16)},
      {"disc", tools::Disc(2, 0.5f, 12)},
      {"button", tools::Button(2, 1, 12)},
      {"turned box", tools::RotatedX(tools::RotatedY(tools::Box({1, 2, 3}), 0.7f), -1.1f)},
      {"mirrored disc", tools::Scaled(tools::Disc(2, 0.5f, 12), {-1, 1, 1})},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(c.shape.uvs.size(), c.shape.vertices.size()) << c.name;
    int faces = 0;
    for (const auto& f : c.shape.faces) {
      const D3DXVECTOR3 n = FaceNormal(c.shape, f);
      // A face without area has no direction; its product would be 0 and fail the test below.
      if (D3DXVec3Length(&n) < 1e-6f) continue;  // where roundings meet
      // With the origin inside a convex shape, the way from the origin to the middle of a face
      // points outward, so a positive product means an outward front.
      const D3DXVECTOR3 mid = (c.shape.vertices[f.a] + c.shape.vertices[f.b] + c.shape.vertices[f.c]) / 3;
      EXPECT_GT(D3DXVec3Dot(&n, &mid), 0) << c.name;
      ++faces;
    }
    // Without this a shape whose faces were all skipped would pass.
    EXPECT_GT(faces, 0) << c.name;
    for (const auto& uv : c.shape.uvs) {
      EXPECT_TRUE(uv.x >= 0 && uv.x <= 1 && uv.y >= 0 && uv.y <= 1) << c.name;
    }
  }
}

TEST(Shapes, FrontFacesLookTowardTheViewerWithTheCellUpright) {
  // The box's front (-z) face: top-left corner at uv (0, 0).
  const Shape box = tools::Box({2, 2, 2});
  EXPECT_EQ(box.vertices[0], D3DXVECTOR3(-1, 1, -1));
  EXPECT_EQ(box.uvs[0], D3DXVECTOR2(0, 0));
  EXPECT_EQ(box.uvs[2], D3DXVECTOR2(1, 1));
  EXPECT_LT(FaceNormal(box, box.faces[0]).z, 0);
  // A reel's strip: v 0 at the top, 0.25 at the front, along +x u grows.
  const Shape reel = tools::Cylinder(1, 2, 4, false);
  // The v values compared here are exact in binary, so plain equality picks the vertices; the
  // positions come out of rounding and need a tolerance. Both v 0 and v 1 lie at the top, where
  // the strip closes on itself.
  for (size_t i = 0; i < reel.vertices.size(); ++i) {
    const D3DXVECTOR3& p = reel.vertices[i];
    const float v = reel.uvs[i].y;
    if (v == 0.0f || v == 1.0f) {
      EXPECT_NEAR(p.y, 1, 1e-5);
    }
    if (v == 0.25f) {
      EXPECT_NEAR(p.z, -1, 1e-5);
    }
    EXPECT_EQ(reel.uvs[i].x, p.x < 0 ? 0.0f : 1.0f);
  }
}

TEST(Shapes, ComposedShapesKeepTheirFacesAndShareTheCell) {
  // A body whose front shows the left half of the cell, with a panel on it showing the right half.
  tools::Shape body = tools::RemappedUV(tools::Box({4, 4, 1}), {0, 0}, {0.5f, 1});
  // The last two arguments are an offset and a scale, not two corners: u becomes 0.5 + 0.5 * u, so
  // 0 maps to 0.5 and 1 stays 1. The body is 1 deep with its front at z -0.5, and the shift of
  // -0.6 goes past it.
  const tools::Shape panel = tools::RemappedUV(tools::Translated(tools::Panel(2, 2, 1, 1), {0, 0, -0.6f}), {0.5f, 0}, {0.5f, 1});
  // Taken before Append makes the body grow; afterwards they are the indices of the panel's first
  // face and first vertex.
  const size_t body_faces = body.faces.size(), body_vertices = body.vertices.size();
  body.Append(panel);
  ASSERT_EQ(body.vertices.size(), body_vertices + panel.vertices.size());
  EXPECT_EQ(body.uvs[2], D3DXVECTOR2(0.5f, 1));  // the body's front, bottom-right corner
  EXPECT_EQ(body.uvs[body_vertices], D3DXVECTOR2(0.5f, 0));
  const tools::MeshFace& f = body.faces[body_faces];
  // Appended faces must have their indices raised by the old vertex count, or they would point
  // into the body.
  EXPECT_EQ(f.a, panel.faces[0].a + body_vertices);
  EXPECT_LT(FaceNormal(body, f).z, 0);  // still facing the viewer
}

TEST(Shapes, BuilderPlacesChildrenFromTheirParentsOrigin) {
  tools::MeshBuilder b;
  b.Material("M", 1, 2, 3);
  const int base = b.Add("BASE", tools::Box({2, 2, 2}), "M", {10, 0, 0});
  const int top = b.Add("TOP", tools::Box({2, 2, 2}), "M", {0, 5, 0}, base);
  const tools::MeshObject& o = b.File().objects[top];
  // Origins add up along the parents: (10, 0, 0) + (0, 5, 0). Vertices are stored in world space,
  // so the corner (-1, 1, -1) lands at (9, 6, -1), while the position key stays relative to the
  // parent.
  EXPECT_EQ(b.WorldOrigin(top), D3DXVECTOR3(10, 5, 0));
  EXPECT_EQ(o.vertices[0], D3DXVECTOR3(9, 6, -1));
  ASSERT_EQ(o.position.size(), 1u);
  EXPECT_EQ(o.position[0].value, D3DXVECTOR3(0, 5, 0));
  EXPECT_EQ(o.parent, base);
}

TEST(Shapes, LeverPullsTowardTheViewerAndBack) {
  tools::MeshBuilder b;
  b.Material("M", 1, 2, 3);
  const int lever = tools::AddLever(b, "HEBEL", "M", "M", {0, 0, 0}, 10, 0.6f);
  const auto& keys = b.File().objects[lever].rotation;
  ASSERT_EQ(keys.size(), 3u);
  T3DModel m;
  TMemoryStream s;
  s.Data = b.Bytes();
  ASSERT_TRUE(T3DSLoader().Load(m, "", &s));
  ASSERT_EQ(m.ObjectCount, 2);
  EXPECT_EQ(std::string(m.Objects[1].Name.data()), "HEBELKNOB");
  EXPECT_EQ(m.Objects[1].ParentIndex, 0);
  const auto& rk = m.Objects[0].RotationKeys;
  ASSERT_EQ(rk.size(), 3u);
  D3DXMATRIX pulled;
  D3DXMatrixRotationQuaternion(&pulled, &rk[1].Accumulated);
  D3DXVECTOR3 tip{0, 10, 0};
  D3DXVec3TransformCoord(&tip, &tip, &pulled);
  // The arm is 10 long, so a z below -5 needs a turn of more than 30 degrees.
  EXPECT_LT(tip.z, -5);  // toward the camera
  // A quaternion and its negative are the same rotation, so w may be 1 or -1 at rest.
  EXPECT_NEAR(std::fabs(rk[2].Accumulated.w), 1, 1e-6);  // back to rest
}

TEST(Writer, RefusesWhatTheReaderWouldMisread) {
  struct Case {
    const char* what;
    std::function<void(tools::MeshFile&)> spoil;
  };
  const Case cases[] = {
      {"long name", [](tools::MeshFile& f) { f.objects[1].name = std::string(255, 'X'); }},
      {"unknown material", [](tools::MeshFile& f) { f.objects[0].material = "GOLD"; }},
      {"face beyond vertices", [](tools::MeshFile& f) { f.objects[0].faces[0].c = 24; }},
      {"uv count", [](tools::MeshFile& f) { f.objects[0].uvs.pop_back(); }},
      {"parent not before", [](tools::MeshFile& f) { f.objects[0].parent = 1; }},
      {"parent not an ancestor", [](tools::MeshFile& f) { f.objects[2].parent = 0; f.objects[3].parent = 1; }},
  };
  // The objects are A, A1 (child of A), B and B1, at indices 0 to 3. In the last case B becomes a
  // child of A, which ends the branch of A1, and B1 then asks for A1 as its parent although that
  // branch is closed.
  for (const Case& c : cases) {
    tools::MeshBuilder b;
    b.Material("M", 1, 2, 3);
    const int a = b.Add("A", tools::Box({1, 1, 1}), "M");
    const int a1 = b.Add("A1", tools::Box({1, 1, 1}), "M", {}, a);
    b.Add("B", tools::Box({1, 1, 1}), "M");
    b.Add("B1", tools::Box({1, 1, 1}), "M");
    (void)a1;
    tools::MeshFile file = b.File();
    // The untouched file must pass first, so that the later throw can only come from the spoiled
    // part.
    EXPECT_NO_THROW(tools::Write3ds(file)) << c.what;
    c.spoil(file);
    EXPECT_THROW(tools::Write3ds(file), EInvalidArgument) << c.what;
  }
}

TEST(Writer, TheWallLoads) {
  T3DModel m;
  TMemoryStream s;
  s.Data = tools::WallMesh();
  ASSERT_TRUE(T3DSLoader().Load(m, "", &s));
  ASSERT_EQ(m.ObjectCount, 1);
  EXPECT_EQ(std::string(m.Objects[0].Name.data()), "WAND");
  // A grid of 8 by 6 cells with two triangles each, 96 in all.
  EXPECT_EQ(m.Objects[0].FaceCount, 8 * 6 * 2);
  EXPECT_EQ(m.Objects[0].ParentIndex, -1);
}

}  // namespace
