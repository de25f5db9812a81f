// The D3DX math against values worked out by hand: row vectors, left-handed,
// depth 0..1.
#include "platform/d3dx8.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Runs matrix, vector, quaternion, plane and colour functions on small inputs and compares the
// results with literals or with a second route to the same answer. Matrix and vector results go
// through the two Expect helpers, which compare component by component within a tolerance, and
// TransformCoord turns an out-pointer call into an expression so a point can be pushed through a
// matrix inline. Several calls are dereferenced on the spot, which relies on the functions
// returning their output pointer. Each test builds its own locals, so the tests can run in any
// order.
constexpr float kEps = 1e-5f;

// The failure label counts from 1 to match the matrix member names: a mismatch at m[3][0] is
// reported as _41. EXPECT rather than ASSERT lets one run list all the wrong elements.
void ExpectMatrixNear(const D3DXMATRIX& expected, const D3DXMATRIX& actual, float eps = kEps) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      EXPECT_NEAR(expected.m[r][c], actual.m[r][c], eps) << "element _" << r + 1 << c + 1;
}

void ExpectVectorNear(const D3DXVECTOR3& expected, const D3DXVECTOR3& actual, float eps = kEps) {
  EXPECT_NEAR(expected.x, actual.x, eps);
  EXPECT_NEAR(expected.y, actual.y, eps);
  EXPECT_NEAR(expected.z, actual.z, eps);
}

// The point is taken with w = 1 and the result is divided by the transformed w, which the
// perspective test depends on.
D3DXVECTOR3 TransformCoord(const D3DXVECTOR3& v, const D3DXMATRIX& m) {
  D3DXVECTOR3 out;
  D3DXVec3TransformCoord(&out, &v, &m);
  return out;
}

TEST(D3DXMatrix, LookAtFromTheSideLooksDownNegativeX) {
  const D3DXVECTOR3 eye(3, 0, 0), at(0, 0, 0), up(0, 1, 0);
  D3DXMATRIX view;
  D3DXMatrixLookAtLH(&view, &eye, &at, &up);
  // z axis -x, x axis = up x z = +z, y axis = z x x = +y; row 4 = -(axis . eye).
  ExpectMatrixNear(D3DXMATRIX(0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 3, 1), view);
  // The eye must land on the view origin: z = 3 * -1 + 3 = 0. The target, 3 units ahead of it,
  // must come out at z = 3.
  ExpectVectorNear({0, 0, 0}, TransformCoord(eye, view));
  ExpectVectorNear({0, 0, 3}, TransformCoord(at, view));
}

TEST(D3DXMatrix, LookAtFromBehindIsATranslation) {
  const D3DXVECTOR3 eye(1, 2, -10), at(1, 2, 0), up(0, 1, 0);
  D3DXMATRIX view, expected;
  D3DXMatrixLookAtLH(&view, &eye, &at, &up);
  // The eye already faces +z with +y up, so the rotation part is identity and only the negated eye
  // position remains.
  ExpectMatrixNear(*D3DXMatrixTranslation(&expected, -1, -2, 10), view);
}

TEST(D3DXMatrix, PerspectiveMapsNearToZeroAndFarToOne) {
  D3DXMATRIX proj;
  D3DXMatrixPerspectiveFovLH(&proj, D3DX_PI / 2, 2.0f, 1.0f, 11.0f);
  // cot(45 deg) = 1, x scale 1 / aspect, q = zf / (zf - zn) = 1.1, _43 = -zn q.
  ExpectMatrixNear(D3DXMATRIX(0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1.1f, 1, 0, 0, -1.1f, 0), proj);
  // At z = 1 the numerator is 1.1 - 1.1 = 0. At z = 11 it is 12.1 - 1.1 = 11, and dividing by w =
  // 11 gives 1.
  EXPECT_NEAR(0.0f, TransformCoord({0, 0, 1}, proj).z, kEps);
  EXPECT_NEAR(1.0f, TransformCoord({0, 0, 11}, proj).z, kEps);
  // Here w takes the view depth 6, and the undivided result is (0.5, 1, 6.6 - 1.1 = 5.5).
  ExpectVectorNear({0.5f / 6, 1.0f / 6, 5.5f / 6}, TransformCoord({1, 1, 6}, proj));
}

TEST(D3DXMatrix, InverseOfScaleThenTranslate) {
  D3DXMATRIX s, t, m, inverse;
  D3DXMatrixScaling(&s, 2, 4, 8);
  D3DXMatrixTranslation(&t, 1, 2, 3);
  D3DXMatrixMultiply(&m, &s, &t);
  float det = 0;
  ASSERT_EQ(&inverse, D3DXMatrixInverse(&inverse, &det, &m));
  // The determinant is the product of the scales, 2 * 4 * 8; the translation adds nothing to it.
  EXPECT_FLOAT_EQ(64.0f, det);
  // Undoing the move comes before undoing the scale, so the last row is the negated offset over
  // the scale: -1/2, -2/4, -3/8.
  ExpectMatrixNear(D3DXMATRIX(0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 0.125f, 0, -0.5f, -0.5f, -0.375f, 1), inverse);
}

TEST(D3DXMatrix, InverseOfAGeneralMatrixGivesIdentity) {
  D3DXMATRIX rx, ry, t, m, inverse, product, identity;
  D3DXMatrixRotationX(&rx, 0.3f);
  D3DXMatrixRotationY(&ry, -1.2f);
  D3DXMatrixTranslation(&t, 5, -7, 2);
  m = rx * ry * t;
  // With this element set, w depends on x, so an inverse that assumes a last column of 0, 0, 0, 1
  // would fail the product check.
  m._14 = 0.25f;  // not affine either
  // The determinant pointer is optional and may be null.
  ASSERT_NE(nullptr, D3DXMatrixInverse(&inverse, nullptr, &m));
  D3DXMatrixMultiply(&product, &m, &inverse);
  ExpectMatrixNear(*D3DXMatrixIdentity(&identity), product);
}

TEST(D3DXMatrix, InverseOfASingularMatrixFailsAndLeavesOutput) {
  D3DXMATRIX singular, out;
  D3DXMatrixScaling(&singular, 1, 0, 1);
  D3DXMatrixTranslation(&out, 9, 9, 9);
  const D3DXMATRIX before = out;
  // Starts non-zero so that reading 0 afterwards proves the failing call still wrote the
  // determinant.
  float det = 5;
  EXPECT_EQ(nullptr, D3DXMatrixInverse(&out, &det, &singular));
  EXPECT_EQ(0.0f, det);
  EXPECT_TRUE(before == out);
}

TEST(D3DXMatrix, MultiplyAppliesTheLeftMatrixFirstAndMayAlias) {
  D3DXMATRIX t, rz, a;
  D3DXMatrixTranslation(&t, 1, 0, 0);
  D3DXMatrixRotationZ(&rz, D3DX_PI / 2);
  a = t;
  // The output is also an input, so the product must not overwrite elements it has yet to read.
  // The second call repeats this with the right operand.
  D3DXMatrixMultiply(&a, &a, &rz);  // move, then turn: (0,0,0) -> (1,0,0) -> (0,1,0)
  ExpectVectorNear({0, 1, 0}, TransformCoord({0, 0, 0}, a));
  a = t;
  D3DXMatrixMultiply(&a, &rz, &a);  // turn, then move
  ExpectVectorNear({1, 0, 0}, TransformCoord({0, 0, 0}, a));
}

// One row per main axis, holding the dedicated rotation function and a hand-worked quarter turn.
struct RotationCase {
  const char* name;
  D3DXMATRIX* (*rotate)(D3DXMATRIX*, float);
  D3DXVECTOR3 axis, in, out;  // `in` turned by +90 degrees
};

TEST(D3DXMatrix, RotationsTurnClockwiseLookingDownTheAxis) {
  const RotationCase cases[] = {
      {"x", D3DXMatrixRotationX, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
      {"y", D3DXMatrixRotationY, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
      {"z", D3DXMatrixRotationZ, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    D3DXMATRIX m, by_axis, by_quaternion;
    c.rotate(&m, D3DX_PI / 2);
    ExpectVectorNear(c.out, TransformCoord(c.in, m));
    // The dedicated matrix has just been checked by hand, so it now serves as the reference for
    // the axis-angle and quaternion routes.
    D3DXMatrixRotationAxis(&by_axis, &c.axis, D3DX_PI / 2);
    ExpectMatrixNear(m, by_axis);
    D3DXQUATERNION q;
    D3DXQuaternionRotationAxis(&q, &c.axis, D3DX_PI / 2);
    ExpectMatrixNear(m, *D3DXMatrixRotationQuaternion(&by_quaternion, &q));
  }
}

TEST(D3DXVector, TransformNormalIgnoresTranslation) {
  D3DXMATRIX t;
  D3DXMatrixTranslation(&t, 4, 5, 6);
  const D3DXVECTOR3 v(1, 2, 3);
  D3DXVECTOR3 out;
  // A normal is transformed with w = 0, so the translation row drops out; the point below has w =
  // 1 and picks up (4, 5, 6).
  ExpectVectorNear(v, *D3DXVec3TransformNormal(&out, &v, &t));
  ExpectVectorNear({5, 7, 9}, TransformCoord(v, t));
}

TEST(D3DXVector, CrossDotNormalize) {
  const D3DXVECTOR3 x(1, 0, 0), y(0, 1, 0), v(3, 0, 4), zero;
  D3DXVECTOR3 out;
  ExpectVectorNear({0, 0, 1}, *D3DXVec3Cross(&out, &x, &y));
  EXPECT_FLOAT_EQ(3.0f, D3DXVec3Dot(&v, &x));
  EXPECT_FLOAT_EQ(5.0f, D3DXVec3Length(&v));
  ExpectVectorNear({0.6f, 0, 0.8f}, *D3DXVec3Normalize(&out, &v));
  // A zero vector has no direction, and the result must be zero rather than NaN from a division by
  // length 0.
  ExpectVectorNear({0, 0, 0}, *D3DXVec3Normalize(&out, &zero));
  const D3DXVECTOR3 a(0, 0, 0), b(2, 0, 0), c(0, 4, 0);
  // The weights apply to the edges from a: a + 0.25 * (b - a) + 0.5 * (c - a) = (0.5, 2, 0).
  ExpectVectorNear({0.5f, 2, 0}, *D3DXVec3BaryCentric(&out, &a, &b, &c, 0.25f, 0.5f));
}

TEST(D3DXQuaternion, MultiplyIsTheFirstRotationThenTheSecond) {
  const D3DXVECTOR3 ax(1, 0, 0), ay(0, 1, 0);
  D3DXQUATERNION q1, q2, q;
  D3DXQuaternionRotationAxis(&q1, &ax, 0.7f);
  D3DXQuaternionRotationAxis(&q2, &ay, -1.1f);
  D3DXQuaternionMultiply(&q, &q1, &q2);
  D3DXMATRIX m1, m2, m;
  D3DXMatrixRotationQuaternion(&m1, &q1);
  D3DXMatrixRotationQuaternion(&m2, &q2);
  // Turns about different axes don't commute, so swapped operands in the quaternion product would
  // show up here.
  ExpectMatrixNear(m1 * m2, *D3DXMatrixRotationQuaternion(&m, &q));
}

TEST(D3DXQuaternion, SlerpHalfwayAndAlongTheShorterArc) {
  const D3DXVECTOR3 az(0, 0, 1);
  D3DXQUATERNION identity, quarter, half, expected, negated;
  D3DXQuaternionIdentity(&identity);
  D3DXQuaternionRotationAxis(&quarter, &az, D3DX_PI / 2);
  D3DXQuaternionRotationAxis(&expected, &az, D3DX_PI / 4);
  D3DXQuaternionSlerp(&half, &identity, &quarter, 0.5f);
  EXPECT_NEAR(expected.z, half.z, kEps);
  EXPECT_NEAR(expected.w, half.w, kEps);
  // Its dot product with identity is negative, about -0.707, so the interpolation has to flip one
  // end to reach the same 45 degree turn.
  negated = D3DXQUATERNION(-quarter.x, -quarter.y, -quarter.z, -quarter.w);  // the same turn
  D3DXQuaternionSlerp(&half, &identity, &negated, 0.5f);
  EXPECT_NEAR(expected.z, half.z, kEps);
  EXPECT_NEAR(expected.w, half.w, kEps);
  D3DXQuaternionSlerp(&half, &identity, &quarter, 0.0f);
  EXPECT_NEAR(1.0f, half.w, kEps);
  D3DXQuaternionSlerp(&half, &identity, &identity, 0.3f);  // equal ends: no division by sin 0
  EXPECT_NEAR(1.0f, half.w, kEps);
}

TEST(D3DXQuaternion, RotationMatrixRoundTripOnEveryBranch) {
  // The single axes each make a different diagonal element the largest; (1, 2, 3) is not unit
  // length and fills the off-diagonal elements too.
  const D3DXVECTOR3 axes[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 2, 3}};
  for (const auto& axis : axes) {
    // The rotation's trace is 1 + 2 cos(angle): about 2.84 at 0.4 and -0.98 at 3.0.
    for (float angle : {0.4f, 3.0f}) {  // small angle: trace branch; near 180 degrees: the others
      D3DXQUATERNION q, back;
      D3DXQuaternionRotationAxis(&q, &axis, angle);
      D3DXMATRIX m, m2;
      D3DXMatrixRotationQuaternion(&m, &q);
      D3DXQuaternionRotationMatrix(&back, &m);
      // Matrices are compared because q and -q are the same rotation, so the recovered quaternion
      // may differ in sign.
      ExpectMatrixNear(m, *D3DXMatrixRotationQuaternion(&m2, &back));
    }
  }
}

TEST(D3DXQuaternion, NormalizeToUnitLength) {
  const D3DXQUATERNION q(0, 3, 0, 4), zero;
  D3DXQUATERNION out;
  D3DXQuaternionNormalize(&out, &q);
  EXPECT_FLOAT_EQ(0.6f, out.y);
  EXPECT_FLOAT_EQ(0.8f, out.w);
  EXPECT_EQ(D3DXQUATERNION(), *D3DXQuaternionNormalize(&out, &zero));
}

TEST(D3DXPlane, FromPointsNormalizeAndDot) {
  const D3DXVECTOR3 p1(0, 0, 2), p2(1, 0, 2), p3(0, 1, 2), above(7, -3, 5);
  D3DXPLANE plane;
  D3DXPlaneFromPoints(&plane, &p1, &p2, &p3);
  // The edges (1, 0, 0) and (0, 1, 0) cross to the normal (0, 0, 1), and d = -(normal . p1) = -2.
  EXPECT_EQ(D3DXPLANE(0, 0, 1, -2), plane);
  // DotCoord includes d, 5 - 2 = 3, while DotNormal leaves it out and gives 5.
  EXPECT_FLOAT_EQ(3.0f, D3DXPlaneDotCoord(&plane, &above));
  EXPECT_FLOAT_EQ(5.0f, D3DXPlaneDotNormal(&plane, &above));
  const D3DXPLANE unnormalised(0, 3, 4, 10);
  D3DXPlaneNormalize(&plane, &unnormalised);
  EXPECT_FLOAT_EQ(0.6f, plane.b);
  EXPECT_FLOAT_EQ(0.8f, plane.c);
  // d is divided by the normal's length as well, 10 / 5, which keeps the plane in the same place.
  EXPECT_FLOAT_EQ(2.0f, plane.d);
  const D3DXVECTOR3 from(0, 0, 0), to(0, 0, 10);
  D3DXVECTOR3 hit;
  // Rebuilt because the normalise step above overwrote it.
  D3DXPlaneFromPoints(&plane, &p1, &p2, &p3);
  ASSERT_NE(nullptr, D3DXPlaneIntersectLine(&hit, &plane, &from, &to));
  ExpectVectorNear({0, 0, 2}, hit);
  // Both points lie in the plane, so the line runs parallel to it and there is no single crossing
  // to return.
  EXPECT_EQ(nullptr, D3DXPlaneIntersectLine(&hit, &plane, &p1, &p2));
}

TEST(D3DXColor, ArgbRoundTrip) {
  // The packed order is alpha, red, green, blue: 80, FF, 40, 00.
  const D3DXCOLOR c(D3DCOLOR{0x80FF4000});
  EXPECT_FLOAT_EQ(1.0f, c.r);
  EXPECT_FLOAT_EQ(64 / 255.0f, c.g);
  EXPECT_FLOAT_EQ(0.0f, c.b);
  EXPECT_FLOAT_EQ(128 / 255.0f, c.a);
  EXPECT_EQ(0x80FF4000u, static_cast<D3DCOLOR>(c));
  // Red -1 clamps to 00, while green 2 and alpha 5 clamp to FF.
  EXPECT_EQ(0xFF00FF00u, static_cast<D3DCOLOR>(D3DXCOLOR(-1, 2, 0, 5)));  // clamped
}

}  // namespace
