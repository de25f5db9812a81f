// The framework's engine object: a TBasisScene that fills the scene's virtual
// operations with the framework's services (frame timing and FPS, default
// render and texture-stage states, material, world matrix, clear colour, the
// brightness overlay, lights, texture stages, sphere mapping, the picking ray)
// and hands the program's own work to twelve plain procedure hooks.
#pragma once

#include <cstdint>

#include "engine/u_font.h"
#include "engine/u_helperfunctions.h"
#include "engine/u_kvmodel.h"
#include "engine/u_scene.h"
#include "engine/u_surface.h"
#include "engine/u_texture.h"
#include "engine/u_typedefs.h"
#include "platform/d3dx8.h"

class TKVInputEngine;

// Mouse buttons as the hooks number them.
using TMouseButton = uint8_t;
constexpr TMouseButton mbLeft = 0;
constexpr TMouseButton mbRight = 1;
constexpr TMouseButton mbMiddle = 2;

// A set of bits: 0 Shift, 1 Alt, 2 Ctrl, 3 left, 4 right, 5 middle button.
using TShiftState = uint8_t;
constexpr TShiftState ssShift = 1 << 0;
constexpr TShiftState ssAlt = 1 << 1;
constexpr TShiftState ssCtrl = 1 << 2;
constexpr TShiftState ssLeft = 1 << 3;
constexpr TShiftState ssRight = 1 << 4;
constexpr TShiftState ssMiddle = 1 << 5;

// The hooks: plain procedures, no object.
using TKVHookProc = void (*)();
using TKVCloseQueryProc = void (*)(bool& CanClose);
using TKVMouseButtonProc = void (*)(TMouseButton Button, TShiftState Shift, int X, int Y);
using TKVMouseMoveProc = void (*)(TShiftState Shift, int X, int Y);
using TKVKeyProc = void (*)(uint16_t Key, TShiftState Shift);

// Where the engine reads time. The default uses the system's steady clock as
// its high-resolution counter; tests put a scripted clock in its place before
// the engine is created.
struct TEngineClock {
  // True and the counts per second when a high-resolution counter exists.
  bool (*QueryFrequency)(int64_t& Frequency);
  int64_t (*QueryCounter)();
  uint32_t (*Milliseconds)();
};
extern TEngineClock EngineClock;
TEngineClock SystemEngineClock();

class TKVEngine : public TBasisScene {
 public:
  TKVEngine();
  ~TKVEngine() override;

  HRESULT Init();
  int Quit();
  float GetElapsedTime();
  int GetFPS();
  void UpdatePickRay(POINT P);
  void SetDirectionalLight(const D3DCOLORVALUE& Diffuse, const D3DCOLORVALUE& Ambient,
                           const D3DCOLORVALUE& Specular, const D3DVECTOR& Direction, float Range, int Index);
  void SetWorldMatrix(const D3DMATRIX& M);
  void SetTexture(DWORD Stage, const TKVTexture& Texture);
  void ClearTexture(DWORD Stage);
  void EnableLighting(bool Enable);
  void EnableSphereMap(DWORD Stage, const D3DMATRIX& Projection, uint8_t Mode);
  void DisableSphereMap(DWORD Stage);
  void SetBrightness(int Level);
  void DrawBrightness();

  HRESULT OneTimeSceneInit() override;
  HRESULT InitDeviceObjects() override;
  HRESULT RestoreDeviceObjects() override;
  HRESULT FrameMove() override;
  HRESULT Render() override;
  HRESULT InvalidateDeviceObjects() override;
  HRESULT DeleteDeviceObjects() override;
  HRESULT FinalCleanup() override;
  LRESULT MsgProc(HWND Wnd, UINT Msg, WPARAM wParam, LPARAM lParam) override;

  // The stage's sphere-map texture matrix for a projection.
  static D3DXMATRIX SphereMapMatrix(const D3DMATRIX& Projection);
  // The overlay colour of a brightness level: white brightens, black darkens;
  // the alpha saturates at 255 for levels beyond -255..255.
  static D3DCOLOR BrightnessColor(int Level);

  double SecondsPerTick = 0.001;
  int64_t LastCounter = 0;
  bool UsesPerformanceCounter = false;
  int FPS = 0;
  int FrameCount = 0;
  float FpsTime = 0;
  TScreenVertex BrightnessQuad[4] = {};
  IDirect3DVertexBuffer8* BrightnessVB = nullptr;
  bool BrightnessVBReady = false;
  TKVInputEngine* Input = nullptr;
  TKVSpriteEngine* Sprites = nullptr;
  TSimpleFont* Font = nullptr;
  float ElapsedTime = 0;
  float TotalTime = 0;
  D3DMATERIAL8 Material;
  D3DXMATRIX WorldMatrix;
  D3DCOLOR ClearColor = 0xFF000000;
  TRay PickRay;
  int Brightness = 0;

  TKVHookProc OnCreate = nullptr;
  TKVHookProc OnFinalCleanup = nullptr;
  TKVCloseQueryProc OnCloseQuery = nullptr;
  TKVHookProc OnRender = nullptr;
  TKVHookProc OnInitDeviceObjects = nullptr;
  TKVHookProc OnRestoreDeviceObjects = nullptr;
  TKVHookProc OnInvalidateDeviceObjects = nullptr;
  TKVMouseButtonProc OnMouseDown = nullptr;
  TKVMouseMoveProc OnMouseMove = nullptr;
  TKVMouseButtonProc OnMouseUp = nullptr;
  TKVKeyProc OnKeyDown = nullptr;
  TKVKeyProc OnKeyUp = nullptr;

 private:
  int64_t ReadCounter() const;
  void ApplyDefaultStates();
  void BuildBrightnessQuad();
  bool WriteBrightnessQuad();
  void CreateBrightnessBuffer();
  void FreeFontAndSprites();
  // Client position of a mouse message, kept inside the back buffer.
  POINT MousePosition(LPARAM lParam) const;
  static TShiftState MouseShift(WPARAM wParam);
  static TShiftState KeyShift(LPARAM lParam);
  LRESULT HandleClose();

  // What the models take from the engine, installed while the engine lives.
  class TModelAccess final : public TKVModelEngine {
   public:
    explicit TModelAccess(TKVEngine& E) : E_(E) {}
    IDirect3DDevice8* Device() override { return E_.Device; }
    float ElapsedTime() override { return E_.ElapsedTime; }
    float TotalTime() override { return E_.TotalTime; }
    const TRay& PickRay() override { return E_.PickRay; }
    void SetWorldMatrix(const D3DXMATRIX& M) override { E_.SetWorldMatrix(M); }

   private:
    TKVEngine& E_;
  };
  TModelAccess ModelAccess_{*this};
};

// The one engine, created by the program.
extern TKVEngine* Engine;
