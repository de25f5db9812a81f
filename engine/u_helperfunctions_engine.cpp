// The geometry helpers' forms that work on the engine itself.
#include "engine/kv_engine.h"
#include "engine/u_camera.h"
#include "engine/u_helperfunctions.h"

void ComputePickRay(HWND, const POINT& P, TRay& Ray) {
  if (!Engine || !Camera) return;
  ComputePickRay(*Camera, Engine->Active, Engine->BackBufferDesc.Width, Engine->BackBufferDesc.Height, P.x, P.y, Ray);
}

void SetMaterialColor(uint8_t R, uint8_t G, uint8_t B, uint8_t A) {
  if (!Engine) return;
  SetMaterialColor(Engine->Device, Engine->Material, R, G, B, A);
}
