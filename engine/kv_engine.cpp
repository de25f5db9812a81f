/*
 * Measures frame time, sets up the Direct3D objects and states the framework needs, draws the
 * brightness overlay and turns window messages into hook calls. Start-up and device changes run
 * through the scene operations: one-time set-up makes the input object, device set-up makes the
 * camera, font and sprites, and restoring sets the states and builds the overlay buffer, which
 * invalidating releases again. In the operations that call a hook, it comes after the engine's own
 * work, except that the render hook runs inside the open scene. FrameMove stores the smoothed
 * frame time that the FPS count and the models read.
 */
#include "engine/kv_engine.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "engine/u_camera.h"
#include "engine/u_input.h"
#include "platform/files.h"

TKVEngine* Engine = nullptr;

// ---- Clock --------------------------------------------------------------------------------------------
namespace {

bool SteadyFrequency(int64_t& Frequency) {
  using Period = std::chrono::steady_clock::period;
  // Counts per second are the inverse of the tick length: a nanosecond clock has the period
  // 1/1000000000, which gives 1000000000.
  Frequency = static_cast<int64_t>(Period::den / Period::num);
  return true;
}

int64_t SteadyCounter() { return std::chrono::steady_clock::now().time_since_epoch().count(); }

uint32_t SystemMilliseconds() { return GetTickCount(); }

}  // namespace

TEngineClock SystemEngineClock() { return TEngineClock{&SteadyFrequency, &SteadyCounter, &SystemMilliseconds}; }
// The constructor takes its unit and first reading from here and keeps both, while later readings
// call through these pointers again. Swapping in a clock of another unit after construction would
// therefore scale every frame time wrongly.
TEngineClock EngineClock = SystemEngineClock();

// ---- Life --------------------------------------------------------------------------------------------------
TKVEngine::TKVEngine() {
  int64_t frequency = 0;
  // A frequency of zero counts as no counter, which also keeps the division below defined. The
  // fallback reads milliseconds, hence 0.001 seconds per tick.
  if (EngineClock.QueryFrequency(frequency) && frequency > 0) {
    UsesPerformanceCounter = true;
    SecondsPerTick = 1.0 / static_cast<double>(frequency);
    LastCounter = EngineClock.QueryCounter();
  } else {
    LastCounter = EngineClock.Milliseconds();
    SecondsPerTick = 0.001;
  }
  // ElapsedTime is still 0 and LastCounter was read a moment ago, so smoothing starts near zero
  // and climbs to the real frame time over the first frames.
  ElapsedTime = GetElapsedTime();
  D3DXMatrixIdentity(&WorldMatrix);
  SetModelEngine(&ModelAccess_);
}

TKVEngine::~TKVEngine() {
  // The models hold a pointer to a member of this object, so it has to be withdrawn before the
  // member dies. The comparison leaves alone an access object that someone else has installed
  // since. The global Camera is not deleted here.
  if (ModelEngine() == &ModelAccess_) SetModelEngine(nullptr);
  SafeRelease(BrightnessVB);
  FreeFontAndSprites();
  delete Input;
}

HRESULT TKVEngine::Init() { return Create3DEnvironment(GetModuleHandle(nullptr)); }

int TKVEngine::Quit() {
  // Only raises the flag; no device object or window is released by this call.
  QuitRequested = true;
  return 0;
}

// ---- Timing ------------------------------------------------------------------------------------------------
int64_t TKVEngine::ReadCounter() const {
  return UsesPerformanceCounter ? EngineClock.QueryCounter() : static_cast<int64_t>(EngineClock.Milliseconds());
}

// Each sample closes a tenth of the gap between the smoothed value and the raw
// frame time, so a single long pause enters at a tenth of its length.
float TKVEngine::GetElapsedTime() {
  // Every call moves LastCounter, so an extra call between two frames takes its share out of the
  // next frame's sample. The result is only returned; FrameMove is what stores it. With 0.020 s
  // smoothed and a pause of 1 s, the result is 0.018 + 0.1 = 0.118 s.
  const int64_t now = ReadCounter();
  const float raw = static_cast<float>(static_cast<double>(now - LastCounter) * SecondsPerTick);
  const float result = static_cast<float>(0.9 * static_cast<double>(ElapsedTime) + 0.1 * static_cast<double>(raw));
  LastCounter = now;
  return result;
}

// Counts calls, not frames: a caller asking twice per frame sees a value
// published every half second.
int TKVEngine::GetFPS() {
  ++FrameCount;
  FpsTime += ElapsedTime;
  if (FpsTime >= 1.0f) {
    FPS = FrameCount;
    FrameCount = 0;
    FpsTime = 0;
  }
  return FPS;
}

HRESULT TKVEngine::FrameMove() {
  ElapsedTime = GetElapsedTime();
  // The total adds up smoothed times, so it trails the wall clock after a long pause and catches
  // up over the following frames.
  TotalTime += ElapsedTime;
  return S_OK;
}

// ---- Frame -------------------------------------------------------------------------------------------------
HRESULT TKVEngine::Render() {
  DWORD flags = D3DCLEAR_TARGET;
  // Direct3D refuses a clear that names a depth or stencil buffer the device lacks, so each flag
  // depends on the requested bits.
  if (MinDepthBits > 0) flags |= D3DCLEAR_ZBUFFER;
  if (MinStencilBits > 0) flags |= D3DCLEAR_STENCIL;
  Device->Clear(0, nullptr, flags, ClearColor, 1.0f, 0);
  // EndScene may only follow a BeginScene that succeeded. If it fails, the frame is skipped
  // without an error and the render hook does not run.
  if (SUCCEEDED(Device->BeginScene())) {
    if (OnRender) OnRender();
    Device->EndScene();
  }
  return S_OK;
}

// ---- Device objects ----------------------------------------------------------------------------------------
HRESULT TKVEngine::OneTimeSceneInit() {
  // Deleting first lets this run again without leaking; the new input object is bound to the
  // window handle current at this moment.
  delete Input;
  Input = new TKVInputEngine(Wnd);
  return S_OK;
}

// The camera is made anew with every device; the old one goes with it.
HRESULT TKVEngine::InitDeviceObjects() {
  delete Camera;
  Camera = new TCamera(Device);
  TextureDevice = Device;
  FreeFontAndSprites();
  Font = new TSimpleFont();
  Font->Init(Device);
  Sprites = new TKVSpriteEngine();
  Sprites->Init(Device);
  // Called last, so the program's hook can already use the camera, the font, the sprites and
  // TextureDevice.
  if (OnInitDeviceObjects) OnInitDeviceObjects();
  return S_OK;
}

void TKVEngine::FreeFontAndSprites() {
  delete Font;
  Font = nullptr;
  delete Sprites;
  Sprites = nullptr;
}

void TKVEngine::ApplyDefaultStates() {
  Device->SetRenderState(D3DRS_DITHERENABLE, TRUE);
  Device->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
  Device->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
  for (DWORD stage = 0; stage < kD3DMaxTextureStages; ++stage) {
    Device->SetTextureStageState(stage, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    Device->SetTextureStageState(stage, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    Device->SetTextureStageState(stage, D3DTSS_MIPFILTER, D3DTEXF_LINEAR);
    Device->SetTextureStageState(stage, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    Device->SetTextureStageState(stage, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    Device->SetTextureStageState(stage, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    Device->SetTextureStageState(stage, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    // Stage 0 multiplies texture by vertex colour, and every later stage starts disabled. Code
    // that turns on another stage has to switch it off again, since these defaults return only
    // when the device objects are restored.
    const DWORD op = stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
    Device->SetTextureStageState(stage, D3DTSS_COLOROP, op);
    Device->SetTextureStageState(stage, D3DTSS_ALPHAOP, op);
  }
  Device->SetRenderState(D3DRS_AMBIENT, 0xFF000000);
  Device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
}

HRESULT TKVEngine::RestoreDeviceObjects() {
  if (Camera) {
    Camera->UpdateView();
    Camera->ApplyProjection();
  }
  // A device reset puts the render and stage states back to Direct3D's own defaults, so they are
  // set again on each restore.
  ApplyDefaultStates();
  if (Font) Font->OnResetDevice();
  if (Sprites) Sprites->OnResetDevice();
  Material = D3DMATERIAL8{};
  Device->SetMaterial(&Material);
  D3DXMatrixIdentity(&WorldMatrix);
  BrightnessVBReady = false;
  // The quad takes its size from the present parameters, so it is rebuilt before the buffer that
  // copies it; after a change of resolution it covers the new back buffer.
  BuildBrightnessQuad();
  CreateBrightnessBuffer();
  if (OnRestoreDeviceObjects) OnRestoreDeviceObjects();
  return S_OK;
}

HRESULT TKVEngine::InvalidateDeviceObjects() {
  if (Font) Font->OnLostDevice();
  if (Sprites) Sprites->OnLostDevice();
  // The buffer lives in the default pool, and Direct3D 8 cannot reset a device while such a
  // resource exists. Clearing the ready flag makes the brightness calls do nothing until the
  // restore.
  SafeRelease(BrightnessVB);
  BrightnessVBReady = false;
  if (OnInvalidateDeviceObjects) OnInvalidateDeviceObjects();
  return S_OK;
}

HRESULT TKVEngine::DeleteDeviceObjects() {
  FreeFontAndSprites();
  // Cleared only if it still names this device, so a device set by someone else stays in place.
  if (TextureDevice == Device) TextureDevice = nullptr;
  return S_OK;
}

HRESULT TKVEngine::FinalCleanup() {
  if (Input) {
    Input->Shutdown();
    delete Input;
    // The destructor deletes Input too; the null pointer keeps it from being freed twice.
    Input = nullptr;
  }
  if (OnFinalCleanup) OnFinalCleanup();
  return S_OK;
}

// ---- Brightness overlay ------------------------------------------------------------------------------------
D3DCOLOR TKVEngine::BrightnessColor(int Level) {
  // Level 100 gives 0x64FFFFFF and 300 gives 0xFFFFFFFF. On the dark side -1 gives alpha 0, -100
  // gives 99 and -256 reaches 255.
  if (Level >= 0) return (static_cast<D3DCOLOR>(std::min(Level, 255)) << 24) | 0x00FFFFFFu;
  // 255 - Level, of which the low byte counts: -Level - 1 for -255..-1.
  const int alpha = Level >= -255 ? -Level - 1 : 255;
  return static_cast<D3DCOLOR>(alpha) << 24;
}

// A triangle strip over the whole back buffer.
void TKVEngine::BuildBrightnessQuad() {
  const float w = static_cast<float>(PresentParams.BackBufferWidth);
  const float h = static_cast<float>(PresentParams.BackBufferHeight);
  // Bottom left, top left, bottom right, top right: in this order the strip's two triangles share
  // the diagonal and fill the screen.
  const float corners[4][2] = {{0, h}, {0, 0}, {w, h}, {w, 0}};
  for (int i = 0; i < 4; ++i)
    BrightnessQuad[i] = MakeScreenVertex(corners[i][0], corners[i][1], 0.0f, 0.5f, 0x00FFFFFFu, 0.0f, 0.0f);
}

bool TKVEngine::WriteBrightnessQuad() {
  BYTE* data = nullptr;
  // A size of 0 locks the whole buffer. Discarding the old contents is fine because all four
  // vertices are written each time.
  if (!BrightnessVB || FAILED(BrightnessVB->Lock(0, 0, &data, D3DLOCK_DISCARD)) || !data) return false;
  std::memcpy(data, BrightnessQuad, sizeof(BrightnessQuad));
  BrightnessVB->Unlock();
  return true;
}

void TKVEngine::CreateBrightnessBuffer() {
  SafeRelease(BrightnessVB);
  if (FAILED(Device->CreateVertexBuffer(sizeof(BrightnessQuad), D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC, D3DFVF_SCREENVERTEX,
                                        D3DPOOL_DEFAULT, &BrightnessVB))) {
    // Without a buffer the ready flag stays false and the program runs on with no overlay.
    BrightnessVB = nullptr;
    return;
  }
  if (!WriteBrightnessQuad()) return;
  // The flag must be set before SetBrightness, which returns at once without it. That call carries
  // the level chosen earlier over to the new buffer.
  BrightnessVBReady = true;
  SetBrightness(Brightness);
}

void TKVEngine::SetBrightness(int Level) {
  if (!BrightnessVBReady) return;
  BYTE* data = nullptr;
  if (FAILED(BrightnessVB->Lock(0, 0, &data, D3DLOCK_DISCARD)) || !data) return;
  // Stored only once the lock has succeeded, so the sign DrawBrightness reads matches the colours
  // in the buffer. A call made while no buffer is ready leaves the old level standing.
  Brightness = Level;
  const D3DCOLOR color = BrightnessColor(Level);
  for (TScreenVertex& v : BrightnessQuad) v.color = color;
  std::memcpy(data, BrightnessQuad, sizeof(BrightnessQuad));
  BrightnessVB->Unlock();
}

void TKVEngine::DrawBrightness() {
  if (!BrightnessVBReady) return;
  // Brightening adds white times alpha to the picture: level 128 adds about half of full intensity
  // to each channel. Darkening adds black and scales the picture by 1 - alpha: level -128 has
  // alpha 127 and keeps about half. Since it works on what is already drawn, call it after the
  // rest of the frame and inside the scene.
  if (Brightness >= 0) {
    Device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    Device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
  } else {
    Device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHASAT);
    Device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  }
  Device->SetTexture(0, nullptr);
  Device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  Device->SetStreamSource(0, BrightnessVB, sizeof(TScreenVertex));
  Device->SetVertexShader(D3DFVF_SCREENVERTEX);
  Device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
  Device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
}

// ---- Lights, textures, transforms ------------------------------------------------------------------------
void TKVEngine::SetDirectionalLight(const D3DCOLORVALUE& Diffuse, const D3DCOLORVALUE& Ambient,
                                    const D3DCOLORVALUE& Specular, const D3DVECTOR& Direction, float Range,
                                    int Index) {
  D3DLIGHT8 light{};
  light.Type = D3DLIGHT_DIRECTIONAL;
  light.Diffuse = Diffuse;
  light.Ambient = Ambient;
  light.Specular = Specular;
  light.Direction = Direction;
  // Direct3D uses neither range nor attenuation for a directional light, so only colours and
  // direction affect the result.
  light.Range = Range;
  light.Attenuation0 = 1.0f;
  Device->SetLight(static_cast<DWORD>(Index), &light);
  Device->LightEnable(static_cast<DWORD>(Index), TRUE);
}

void TKVEngine::SetWorldMatrix(const D3DMATRIX& M) {
  WorldMatrix = M;
  Device->SetTransform(D3DTS_WORLD, &M);
}

void TKVEngine::SetTexture(DWORD Stage, const TKVTexture& Texture) { Device->SetTexture(Stage, Texture.Texture.Get()); }

void TKVEngine::ClearTexture(DWORD Stage) { Device->SetTexture(Stage, nullptr); }

void TKVEngine::EnableLighting(bool Enable) { Device->SetRenderState(D3DRS_LIGHTING, Enable ? TRUE : FALSE); }

D3DXMATRIX TKVEngine::SphereMapMatrix(const D3DMATRIX& Projection) {
  D3DXMATRIX m;
  // Maps a camera-space normal from -1..1 to texture coordinates 0..1. With _11 = 1, x = -1 gives
  // 0, x = 0 gives 0.5 and x = 1 gives 1. The y scale is negative because v runs downwards.
  m._11 = 0.5f * Projection._11;
  m._22 = -0.5f * Projection._22;
  m._33 = 1.0f;
  m._41 = 0.5f;
  m._42 = 0.5f;
  m._44 = 1.0f;
  return m;
}

void TKVEngine::EnableSphereMap(DWORD Stage, const D3DMATRIX& Projection, uint8_t Mode) {
  Device->SetTextureStageState(Stage, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  // The sphere map multiplies the result of the stage before it. Mode 1 doubles the product, mode
  // 2 quadruples it, and any other value leaves it plain.
  Device->SetTextureStageState(Stage, D3DTSS_COLORARG2, D3DTA_CURRENT);
  const DWORD op = Mode == 1 ? D3DTOP_MODULATE2X : Mode == 2 ? D3DTOP_MODULATE4X : D3DTOP_MODULATE;
  Device->SetTextureStageState(Stage, D3DTSS_COLOROP, op);
  const D3DXMATRIX m = SphereMapMatrix(Projection);
  // Past the last stage, the sum would name a transform that is not a texture matrix.
  if (Stage < kD3DMaxTextureStages) Device->SetTransform(D3DTS_TEXTURE0 + Stage, &m);
  Device->SetTextureStageState(Stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
  Device->SetTextureStageState(Stage, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACENORMAL);
}

void TKVEngine::DisableSphereMap(DWORD Stage) {
  Device->SetTextureStageState(Stage, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  Device->SetTextureStageState(Stage, D3DTSS_COLORARG2, D3DTA_TEXTURE);
  // Disabling a stage's colour operation also ends the chain, so no later stage contributes.
  Device->SetTextureStageState(Stage, D3DTSS_COLOROP, D3DTOP_DISABLE);
}

void TKVEngine::UpdatePickRay(POINT P) {
  // With no camera yet, PickRay keeps its previous value.
  if (!Camera) return;
  ComputePickRay(*Camera, Active, BackBufferDesc.Width, BackBufferDesc.Height, P.x, P.y, PickRay);
}

// ---- Messages ----------------------------------------------------------------------------------------------
// Positions outside the client area (a captured mouse) arrive as negative or
// huge words; they are kept inside the back buffer so no caller sees them.
POINT TKVEngine::MousePosition(LPARAM lParam) const {
  // The signed cast comes first: the word 0xFFFB becomes -5 and is clamped to 0, where unsigned it
  // would be 65531 and land on the far edge. At a width of 640, 700 becomes 639. While the size is
  // still 0 only negatives are cut off, since std::clamp needs an upper bound no lower than its
  // lower one.
  const auto x = static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(lParam)));
  const auto y = static_cast<int16_t>(HIWORD(static_cast<uintptr_t>(lParam)));
  auto clamp = [](int v, UINT size) { return size > 0 ? std::clamp(v, 0, static_cast<int>(size) - 1) : std::max(v, 0); };
  return POINT{clamp(x, BackBufferDesc.Width), clamp(y, BackBufferDesc.Height)};
}

TShiftState TKVEngine::MouseShift(WPARAM wParam) {
  TShiftState s = 0;
  if (wParam & MK_SHIFT) s |= ssShift;
  if (wParam & MK_CONTROL) s |= ssCtrl;
  if (wParam & MK_LBUTTON) s |= ssLeft;
  if (wParam & MK_RBUTTON) s |= ssRight;
  if (wParam & MK_MBUTTON) s |= ssMiddle;
  return s;
}

TShiftState TKVEngine::KeyShift(LPARAM lParam) {
  TShiftState s = 0;
  // The high bit means the key is held; the low bit is only its toggle state.
  if (GetKeyState(VK_SHIFT) & 0x8000) s |= ssShift;
  if (GetKeyState(VK_CONTROL) & 0x8000) s |= ssCtrl;
  if (static_cast<uintptr_t>(lParam) & (1u << 29)) s |= ssAlt;
  return s;
}

LRESULT TKVEngine::HandleClose() {
  // Closing is allowed unless the hook clears this, so a program without the hook closes normally.
  bool can_close = true;
  if (OnCloseQuery) OnCloseQuery(can_close);
  if (can_close) {
    // The handle is copied so that DestroyWindow gets it whatever the cleanup does to the member;
    // the device goes before its window.
    HWND wnd = Wnd;
    Cleanup3DEnvironment();
    DestroyWindow(wnd);
    PostQuitMessage(0);
  }
  // A refused close returns 0 as well, because default handling of WM_CLOSE would destroy the
  // window.
  return 0;
}

LRESULT TKVEngine::MsgProc(HWND, UINT Msg, WPARAM wParam, LPARAM lParam) {
  auto button = [&](TKVMouseButtonProc hook, TMouseButton b) {
    if (!hook) return;
    const POINT p = MousePosition(lParam);
    hook(b, MouseShift(wParam), p.x, p.y);
  };
  switch (Msg) {
    case WM_CREATE:
      if (OnCreate) OnCreate();
      break;
    case WM_LBUTTONDOWN: button(OnMouseDown, mbLeft); break;
    case WM_RBUTTONDOWN: button(OnMouseDown, mbRight); break;
    case WM_MBUTTONDOWN: button(OnMouseDown, mbMiddle); break;
    case WM_LBUTTONUP: button(OnMouseUp, mbLeft); break;
    case WM_RBUTTONUP: button(OnMouseUp, mbRight); break;
    case WM_MBUTTONUP: button(OnMouseUp, mbMiddle); break;
    case WM_MOUSEMOVE:
      if (OnMouseMove) {
        const POINT p = MousePosition(lParam);
        OnMouseMove(MouseShift(wParam), p.x, p.y);
      }
      break;
    case WM_KEYDOWN:
      if (OnKeyDown) OnKeyDown(static_cast<uint16_t>(wParam), KeyShift(lParam));
      break;
    case WM_KEYUP:
      if (OnKeyUp) OnKeyUp(static_cast<uint16_t>(wParam), KeyShift(lParam));
      break;
    case WM_CLOSE: return HandleClose();
    default: break;
  }
  // Hooks cannot consume a message: -1 comes back whether or not one ran, and only WM_CLOSE
  // returns something else.
  return -1;
}
