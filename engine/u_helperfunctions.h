// Free functions of 3D geometry: the picking ray through a screen point, ray
// tests against triangles and boxes, box corners, transform builders, the
// matrix product and colour records. Direct3D conventions: row vectors (a
// point is transformed as point x matrix), left-handed.
#pragma once

#include <array>
#include <cstdint>

#include "platform/d3d8.h"
#include "platform/d3dx8.h"

class TCamera;

struct TRay {
  D3DXVECTOR3 Origin;
  D3DXVECTOR3 Direction;  // not normalised
};

struct TPickHit {
  D3DXVECTOR3 Point;
  D3DXVECTOR3 Normal;
};

// A box's corners from its minimum (x0, y0, z0) and maximum (x1, y1, z1):
// 0 (x0,y0,z0), 1 (x1,y0,z0), 2 (x1,y0,z1), 3 (x0,y0,z1),
// 4 (x0,y1,z0), 5 (x1,y1,z0), 6 (x1,y1,z1), 7 (x0,y1,z1).
using TBoxCorners = std::array<D3DXVECTOR3, 8>;
TBoxCorners BoxCornersOf(const D3DXVECTOR3& Min, const D3DXVECTOR3& Max);

// The ray from the camera through pixel (X, Y) of a back buffer of Width x
// Height. Ray stays as it was when the engine is not Active, the size is
// empty, or the camera's view cannot be inverted.
void ComputePickRay(const TCamera& Camera, bool Active, uint32_t Width, uint32_t Height, int X, int Y,
                    TRay& Ray);

// The same for the engine: its camera, Active flag and back-buffer size.
// Wnd is not used.
void ComputePickRay(HWND Wnd, const POINT& P, TRay& Ray);

// Ray against the triangle's front face (counter-clockwise seen from the ray
// is the back). T is the distance along Dir (not tested: a triangle behind
// the origin is hit too); U and V are the barycentric weights of V1 and V2.
bool IntersectTriangle(const D3DXVECTOR3& Orig, const D3DXVECTOR3& Dir, const D3DXVECTOR3& V0,
                       const D3DXVECTOR3& V1, const D3DXVECTOR3& V2, float& T, float& U, float& V);
// The ray against the twelve outward faces of a box in the corner order above.
bool IntersectBox(const TRay& Ray, const TBoxCorners& Corners);
// Each corner transformed by M as a point (with the division by w).
void TransformCorners(const TBoxCorners& Corners, const D3DXMATRIX& M, TBoxCorners& Out);

// M := rotation x by Rx, then y by Ry, then z by Rz (radians), then translation.
void BuildTransform(D3DXMATRIX& M, float Tx, float Ty, float Tz, float Rx, float Ry, float Rz);
// M := scaling(S) x rotation(Q) x translation(T).
void BuildScaleRotateTranslate(const D3DXVECTOR3& T, const D3DXQUATERNION& Q, const D3DXVECTOR3& S,
                               D3DXMATRIX& M);
// Out := A x B; Out may be A or B.
void MultiplyMatrices(const D3DXMATRIX& A, const D3DXMATRIX& B, D3DXMATRIX& Out);
D3DCOLORVALUE ColorValue(float R, float G, float B, float A);
// The engine's material colour: diffuse and ambient := (R, G, B, A) / 255 in
// Material, which is then set on Device (specular, emissive and power keep
// their values). Device may be nullptr.
void SetMaterialColor(IDirect3DDevice8* Device, D3DMATERIAL8& Material, uint8_t R, uint8_t G, uint8_t B, uint8_t A);
// The same on the engine's Material and device; nothing without an engine.
void SetMaterialColor(uint8_t R, uint8_t G, uint8_t B, uint8_t A);
