// The picking ray: the camera's inverse view turns a screen point into a world ray.
#include "engine/u_camera.h"
#include "engine/u_helperfunctions.h"

void ComputePickRay(const TCamera& Camera, bool Active, uint32_t Width, uint32_t Height, int X, int Y,
                    TRay& Ray) {
  if (!Active || Width == 0 || Height == 0) return;
  const float vx = (2.0f * static_cast<float>(X) / static_cast<float>(Width) - 1.0f) / Camera.Projection._11;
  const float vy = -(2.0f * static_cast<float>(Y) / static_cast<float>(Height) - 1.0f) / Camera.Projection._22;
  const float vz = 1.0f;
  D3DXMATRIX inv;
  if (!D3DXMatrixInverse(&inv, nullptr, &Camera.View)) return;  // Eye = LookAt: no view to invert
  Ray.Direction = D3DXVECTOR3(vx * inv._11 + vy * inv._21 + vz * inv._31, vx * inv._12 + vy * inv._22 + vz * inv._32,
                              vx * inv._13 + vy * inv._23 + vz * inv._33);
  Ray.Origin = D3DXVECTOR3(inv._41, inv._42, inv._43);
}
