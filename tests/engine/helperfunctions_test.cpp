// The geometry helpers against hand-worked tables.
#include "engine/u_helperfunctions.h"

#include <gtest/gtest.h>

namespace {

// Allows for rounding in sines and cosines: a quarter turn in floats leaves tiny remainders where
// the tables have 0.
constexpr float kEps = 1e-5f;

void ExpectVectorNear(const D3DXVECTOR3& expected, const D3DXVECTOR3& actual, float eps = kEps) {
  EXPECT_NEAR(expected.x, actual.x, eps);
  EXPECT_NEAR(expected.y, actual.y, eps);
  EXPECT_NEAR(expected.z, actual.z, eps);
}

// The test is one-sided: a ray that meets the back, or runs along the plane, misses. Points on an
// edge count as hits, while (0.6, 0.6) misses because u + v = 1.2 is above 1. T counts in lengths
// of the direction, so a distance of 5 with a direction of length 2 gives 2.5. It may be negative:
// a triangle behind the origin is still a hit, and a caller that minds must check the sign.
TEST(IntersectTriangle, HitsMissesAndEdges) {
  const D3DXVECTOR3 v0(0, 0, 0), v1(1, 0, 0), v2(0, 1, 0);  // its front faces +z
  struct Case {
    const char* name;
    D3DXVECTOR3 origin, dir;
    bool hit;
    float t, u, v;
  } cases[] = {
      {"front", {0.25f, 0.25f, 5}, {0, 0, -1}, true, 5, 0.25f, 0.25f},
      {"front, long direction", {0.25f, 0.5f, 5}, {0, 0, -2}, true, 2.5f, 0.25f, 0.5f},
      {"back side", {0.25f, 0.25f, -5}, {0, 0, 1}, false, 0, 0, 0},
      {"along the plane", {-1, 0.25f, 0}, {1, 0, 0}, false, 0, 0, 0},
      {"edge U = 0", {0, 0.5f, 5}, {0, 0, -1}, true, 5, 0, 0.5f},
      {"edge U + V = Det", {0.5f, 0.5f, 5}, {0, 0, -1}, true, 5, 0.5f, 0.5f},
      {"outside", {0.6f, 0.6f, 5}, {0, 0, -1}, false, 0, 0, 0},
      {"behind the origin", {0.25f, 0.25f, -5}, {0, 0, -1}, true, -5, 0.25f, 0.25f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    float t = -99, u = -99, v = -99;
    ASSERT_EQ(c.hit, IntersectTriangle(c.origin, c.dir, v0, v1, v2, t, u, v));
    // After a miss, t, u and v are left unchecked, so callers should not rely on them.
    if (!c.hit) continue;
    EXPECT_NEAR(c.t, t, kEps);
    EXPECT_NEAR(c.u, u, kEps);
    EXPECT_NEAR(c.v, v, kEps);
  }
}

// The rays come from several sides, so a face wound the wrong way shows up as a miss. As with the
// triangle, a box behind the origin counts as hit: from z = 5 towards +z it lies wholly at
// negative distances.
TEST(IntersectBox, FacesTurnOutward) {
  const TBoxCorners box = BoxCornersOf({-1, -1, -1}, {1, 1, 1});
  struct Case {
    const char* name;
    TRay ray;
    bool hit;
  } cases[] = {
      {"from -z", {{0, 0, -5}, {0, 0, 1}}, true},   {"from +x", {{5, 0.5f, 0}, {-1, 0, 0}}, true},
      {"from above", {{0.2f, 9, 0.3f}, {0, -1, 0}}, true}, {"beside", {{5, 5, -5}, {0, 0, 1}}, false},
      {"behind the origin", {{0, 0, 5}, {0, 0, 1}}, true},  {"diagonal miss", {{3, 0, -5}, {0, 0.1f, 1}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.hit, IntersectBox(c.ray, box));
  }
}

// Corner 6 is (2, 4, 6): moved by 2 it is (4, 6, 8), and divided by w = 2 it is (2, 3, 4). The
// three checks also pin the corner order: 0 is the minimum, 6 the maximum, and 7 differs from 6 in
// x alone.
TEST(TransformCorners, DividesByW) {
  const TBoxCorners box = BoxCornersOf({0, 0, 0}, {2, 4, 6});
  D3DXMATRIX m;
  D3DXMatrixTranslation(&m, 2, 2, 2);
  m._44 = 2;  // w = 2 for every point
  TBoxCorners out;
  TransformCorners(box, m, out);
  ExpectVectorNear({1, 1, 1}, out[0]);
  ExpectVectorNear({2, 3, 4}, out[6]);
  ExpectVectorNear({1, 3, 4}, out[7]);
}

TEST(BuildTransform, TurnsAboutXThenYThenZThenMoves) {
  D3DXMATRIX m, t;
  BuildTransform(m, 1, 2, 3, 0, 0, 0);
  EXPECT_TRUE(m == *D3DXMatrixTranslation(&t, 1, 2, 3));
  // Two angles are set so that the order shows: turning about y first would end at (10, 0, 1).
  BuildTransform(m, 10, 0, 0, D3DX_PI / 2, D3DX_PI / 2, 0);
  D3DXVECTOR3 out;
  const D3DXVECTOR3 up(0, 1, 0);
  // x: (0,1,0) -> (0,0,1); then y: (0,0,1) -> (1,0,0); then moved.
  ExpectVectorNear({11, 0, 0}, *D3DXVec3TransformCoord(&out, &up, &m));
  // The same for y and z: with z first the vector would end at (1, 0, 0).
  BuildTransform(m, 0, 0, 0, 0, D3DX_PI / 2, D3DX_PI / 2);
  const D3DXVECTOR3 forward(0, 0, 1);
  // y: (0,0,1) -> (1,0,0); then z: (1,0,0) -> (0,1,0).
  ExpectVectorNear({0, 1, 0}, *D3DXVec3TransformCoord(&out, &forward, &m));
}

// (1, 0, 0) is scaled to (2, 0, 0), turned to (0, 2, 0) and moved to (0, 2, 5). Turning before
// scaling would leave y at 1.
TEST(BuildScaleRotateTranslate, ScalesThenTurnsThenMoves) {
  D3DXQUATERNION q;
  const D3DXVECTOR3 z(0, 0, 1);
  D3DXQuaternionRotationAxis(&q, &z, D3DX_PI / 2);
  D3DXMATRIX m;
  BuildScaleRotateTranslate({0, 0, 5}, q, {2, 1, 1}, m);
  const D3DXVECTOR3 x(1, 0, 0);
  D3DXVECTOR3 out;
  ExpectVectorNear({0, 2, 5}, *D3DXVec3TransformCoord(&out, &x, &m));
}

// Writing elements straight into the result would overwrite an input still being read. The
// comparison is exact, so the products must agree with D3DXMatrixMultiply to the bit.
TEST(MultiplyMatrices, OutMayBeEitherInput) {
  D3DXMATRIX a, b, expected;
  D3DXMatrixRotationY(&a, 0.4f);
  D3DXMatrixTranslation(&b, 1, 2, 3);
  D3DXMatrixMultiply(&expected, &a, &b);
  D3DXMATRIX out = a;
  MultiplyMatrices(out, b, out);
  EXPECT_TRUE(expected == out);
  out = b;
  MultiplyMatrices(a, out, out);
  EXPECT_TRUE(expected == out);
}

// Four different values, so that two swapped channels cannot go unnoticed.
TEST(ColorValue, RedGreenBlueAlpha) {
  const D3DCOLORVALUE c = ColorValue(0.1f, 0.2f, 0.3f, 0.4f);
  EXPECT_EQ(0.1f, c.r);
  EXPECT_EQ(0.2f, c.g);
  EXPECT_EQ(0.3f, c.b);
  EXPECT_EQ(0.4f, c.a);
}

}  // namespace
