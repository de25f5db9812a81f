/*
 * Builds the view and projection matrices from the camera's public fields and cuts six normalised
 * frustum planes from their product. Changes to Eye, LookAt or Up take effect at the next
 * UpdateView, changes to the projection fields at the next ApplyProjection; SetProjection stores
 * and applies in one call.
 */
#include "engine/u_camera.h"

#include <cmath>
#include <cstring>

TCamera* Camera = nullptr;

void NormalizePlane(TFrustumPlane& Plane) {
  const float length = std::sqrt(Plane.a * Plane.a + Plane.b * Plane.b + Plane.c * Plane.c);
  // A zero normal cannot be scaled to length 1; the plane stays as it is.
  if (length <= 0.0f) return;
  const float f = 1.0f / length;
  Plane.a *= f;
  Plane.b *= f;
  Plane.c *= f;
  // d shrinks with the normal so the plane stays in place: (0, 0, 2, -4) becomes (0, 0, 1, -2),
  // still z = 2.
  Plane.d *= f;
}

TCamera::TCamera(IDirect3DDevice8* Device) : Device(Device) {
  D3DXMatrixLookAtLH(&View, &Eye, &LookAt, &Up);
  ApplyProjection();
  PrevView = View;
  PrevProjection = Projection;
  ExtractFrustum();
}

void TCamera::UpdateView() {
  D3DXMatrixLookAtLH(&View, &Eye, &LookAt, &Up);
  if (Device) Device->SetTransform(D3DTS_VIEW, &View);
  // Compared bit for bit: a matrix that was merely rebuilt equal needs no new planes.
  if (std::memcmp(&View, &PrevView, sizeof View) != 0 ||
      std::memcmp(&Projection, &PrevProjection, sizeof Projection) != 0)
    ExtractFrustum();
  PrevView = View;
  PrevProjection = Projection;
}

void TCamera::ApplyProjection() {
  D3DXMatrixPerspectiveFovLH(&Projection, FOV, Aspect, NearPlane, FarPlane);
  if (Device) Device->SetTransform(D3DTS_PROJECTION, &Projection);
  // PrevProjection is left alone here, so the next UpdateView sees a changed projection and
  // extracts the planes again with the new view.
  ExtractFrustum();
}

void TCamera::SetProjection(float FOV, float Aspect, float Near, float Far) {
  this->FOV = FOV;
  this->Aspect = Aspect;
  NearPlane = Near;
  FarPlane = Far;
  ApplyProjection();
}

void TCamera::ExtractFrustum() {
  const D3DXMATRIX c = View * Projection;
  // Column j of the combined matrix gives clip coordinate j; inside is
  // -w <= x, y <= w and 0 <= z <= w (Direct3D's depth range).
  auto plane = [&](float a, float b, float cc, float d) {
    // Negated because the sums passed in are positive inside, while a TFrustumPlane is negative
    // there.
    TFrustumPlane p{-a, -b, -cc, -d};
    NormalizePlane(p);
    return p;
  };
  Planes[Left] = plane(c._14 + c._11, c._24 + c._21, c._34 + c._31, c._44 + c._41);
  Planes[Right] = plane(c._14 - c._11, c._24 - c._21, c._34 - c._31, c._44 - c._41);
  Planes[Top] = plane(c._14 - c._12, c._24 - c._22, c._34 - c._32, c._44 - c._42);
  Planes[Bottom] = plane(c._14 + c._12, c._24 + c._22, c._34 + c._32, c._44 + c._42);
  // Depth starts at 0, not at -w, so the third column alone is the near plane.
  Planes[Near] = plane(c._13, c._23, c._33, c._43);
  Planes[Far] = plane(c._14 - c._13, c._24 - c._23, c._34 - c._33, c._44 - c._43);
}
