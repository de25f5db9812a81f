/*
 * Holds the geometry helpers that need no engine object: box corners, ray tests, transform
 * builders and material colour. BoxCornersOf fixes a corner order that TransformCorners preserves
 * and the triangle table of IntersectBox relies on; IntersectBox in turn puts each triangle
 * through IntersectTriangle.
 */
#include "engine/u_helperfunctions.h"

#include <cstddef>

TBoxCorners BoxCornersOf(const D3DXVECTOR3& Min, const D3DXVECTOR3& Max) {
  const float x0 = Min.x, y0 = Min.y, z0 = Min.z, x1 = Max.x, y1 = Max.y, z1 = Max.z;
  return {D3DXVECTOR3(x0, y0, z0), D3DXVECTOR3(x1, y0, z0), D3DXVECTOR3(x1, y0, z1), D3DXVECTOR3(x0, y0, z1),
          D3DXVECTOR3(x0, y1, z0), D3DXVECTOR3(x1, y1, z0), D3DXVECTOR3(x1, y1, z1), D3DXVECTOR3(x0, y1, z1)};
}

// Solves for T, U and V with cross products and divides by det only after the hit is certain. Ray
// (0.25, 0.25, -1) along (0, 0, 2) against (0,0,0), (0,1,0), (1,0,0) has det 2 and raw U 0.5, V
// 0.5, T 1; scaled, U and V are 0.25 and T is 0.5. On a miss T is untouched, but U and V may hold
// unscaled values.
bool IntersectTriangle(const D3DXVECTOR3& Orig, const D3DXVECTOR3& Dir, const D3DXVECTOR3& V0,
                       const D3DXVECTOR3& V1, const D3DXVECTOR3& V2, float& T, float& U, float& V) {
  const D3DXVECTOR3 e1 = V1 - V0, e2 = V2 - V0;
  D3DXVECTOR3 pv, qv;
  D3DXVec3Cross(&pv, &Dir, &e2);
  const float det = D3DXVec3Dot(&e1, &pv);
  // A negative det is a back face, one near 0 a ray almost parallel to the triangle.
  if (det < 0.0001f) return false;
  const D3DXVECTOR3 tv = Orig - V0;
  U = D3DXVec3Dot(&tv, &pv);
  if (U < 0.0f || U > det) return false;
  D3DXVec3Cross(&qv, &tv, &e1);
  V = D3DXVec3Dot(&Dir, &qv);
  if (V < 0.0f || U + V > det) return false;
  T = D3DXVec3Dot(&e2, &qv);
  const float inv_det = 1.0f / det;
  T *= inv_det;
  U *= inv_det;
  V *= inv_det;
  return true;
}

// Stops at the first triangle hit and does not report which or how far. As T is not tested, a box
// behind the origin or around it counts as hit too.
bool IntersectBox(const TRay& Ray, const TBoxCorners& Corners) {
  static constexpr int kTriangles[12][3] = {{4, 7, 5}, {7, 6, 5}, {4, 5, 0}, {5, 1, 0}, {6, 7, 2}, {7, 3, 2},
                                            {5, 6, 1}, {6, 2, 1}, {7, 4, 3}, {4, 0, 3}, {0, 1, 3}, {1, 2, 3}};
  float t, u, v;
  for (const auto& tri : kTriangles) {
    if (IntersectTriangle(Ray.Origin, Ray.Direction, Corners.at(tri[0]), Corners.at(tri[1]), Corners.at(tri[2]),
                          t, u, v))
      return true;
  }
  return false;
}

void TransformCorners(const TBoxCorners& Corners, const D3DXMATRIX& M, TBoxCorners& Out) {
  for (size_t i = 0; i < Corners.size(); ++i) D3DXVec3TransformCoord(&Out[i], &Corners[i], &M);
}

void BuildTransform(D3DXMATRIX& M, float Tx, float Ty, float Tz, float Rx, float Ry, float Rz) {
  D3DXMATRIX rx, ry, rz, t;
  D3DXMatrixRotationX(&rx, Rx);
  D3DXMatrixRotationY(&ry, Ry);
  D3DXMatrixRotationZ(&rz, Rz);
  D3DXMatrixTranslation(&t, Tx, Ty, Tz);
  // With row vectors the leftmost matrix acts first, so the translation is not rotated: with Rz =
  // pi / 2 and Tx = 5, point (1, 0, 0) turns to (0, 1, 0) and lands at (5, 1, 0).
  M = rx * ry * rz * t;
}

void BuildScaleRotateTranslate(const D3DXVECTOR3& T, const D3DXQUATERNION& Q, const D3DXVECTOR3& S,
                               D3DXMATRIX& M) {
  D3DXMATRIX s, r, t;
  D3DXMatrixScaling(&s, S.x, S.y, S.z);
  D3DXMatrixRotationQuaternion(&r, &Q);
  D3DXMatrixTranslation(&t, T.x, T.y, T.z);
  // Scaling comes first so it acts along the object's own axes; after the rotation, unequal
  // factors would skew the shape.
  M = s * r * t;
}

void MultiplyMatrices(const D3DXMATRIX& A, const D3DXMATRIX& B, D3DXMATRIX& Out) {
  D3DXMatrixMultiply(&Out, &A, &B);
}

D3DCOLORVALUE ColorValue(float R, float G, float B, float A) { return D3DCOLORVALUE{R, G, B, A}; }

void SetMaterialColor(IDirect3DDevice8* Device, D3DMATERIAL8& Material, uint8_t R, uint8_t G, uint8_t B, uint8_t A) {
  // The float divisor avoids integer division: 51 gives 0.2 and 255 gives 1.
  Material.Diffuse = ColorValue(R / 255.0f, G / 255.0f, B / 255.0f, A / 255.0f);
  Material.Ambient = Material.Diffuse;
  if (Device) Device->SetMaterial(&Material);
}
