// The framework's one camera: eye, look-at point and up vector, field of view,
// aspect, near and far planes, the view and projection matrices it sets on the
// device, and six frustum planes kept up to date with them.
#pragma once

#include <array>

#include "platform/d3d8.h"
#include "platform/d3dx8.h"

// The plane a x + b y + c z + d = 0 with (a, b, c) of length 1; a point inside
// the frustum gives a negative or zero value.
struct TFrustumPlane {
  float a = 0, b = 0, c = 0, d = 0;
};

void NormalizePlane(TFrustumPlane& Plane);

class TCamera {
 public:
  // Sets the projection on Device (which may be nullptr for a camera without one).
  explicit TCamera(IDirect3DDevice8* Device);

  // View := look-at of Eye, LookAt, Up, set on the device; the planes follow
  // only when the view or the projection changed since they were extracted.
  void UpdateView();
  void ApplyProjection();
  void SetProjection(float FOV, float Aspect, float Near, float Far);
  void ExtractFrustum();

  D3DXVECTOR3 Eye{0, 0, 0};
  D3DXVECTOR3 LookAt{0, 0, 1};
  D3DXVECTOR3 Up{0, 1, 0};
  D3DXMATRIX View;
  D3DXMATRIX Projection;
  D3DXMATRIX PrevView;
  D3DXMATRIX PrevProjection;
  float FOV = 0.785398185f;     // pi / 4
  float Aspect = 1.25663710f;   // 2 pi / 5 (bits $3FA0D97C)
  float NearPlane = 1.0f;
  float FarPlane = 1000.0f;
  enum { Left, Right, Top, Bottom, Near, Far };
  std::array<TFrustumPlane, 6> Planes;

 private:
  IDirect3DDevice8* Device;
};

// The camera of the engine's device objects (the engine creates it).
extern TCamera* Camera;
