// Drawable, animatable and pickable models made from 3D Studio files: one
// object per named mesh object with its own vertex and index buffer, material,
// keyframe tracks and place in the object tree of the keyframer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/u_helperfunctions.h"
#include "engine/u_kv3dsloader.h"
#include "platform/d3d8.h"
#include "platform/d3dx8.h"
#include "platform/rtl.h"

// What models take from the engine object: its device, its clock and picking
// ray, and the world matrix it keeps (which SetWorldMatrix sets on the device
// as well). The engine installs itself with SetModelEngine; tests install
// their own.
class TKVModelEngine {
 public:
  virtual ~TKVModelEngine() = default;
  virtual IDirect3DDevice8* Device() = 0;
  virtual float ElapsedTime() = 0;
  virtual float TotalTime() = 0;
  virtual const TRay& PickRay() = 0;
  virtual void SetWorldMatrix(const D3DXMATRIX& M) = 0;
};
void SetModelEngine(TKVModelEngine* Engine);
TKVModelEngine* ModelEngine();

// Position, normal, diffuse colour and one set of texture coordinates.
struct TModelVertex {
  D3DXVECTOR3 Position;
  D3DXVECTOR3 Normal;
  D3DCOLOR Diffuse = 0;
  float U = 0, V = 0;
};
static_assert(sizeof(TModelVertex) == 36);
constexpr DWORD kModelVertexFVF = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1;
static_assert(kModelVertexFVF == 0x152);

class TKVSingleObject {
 public:
  TKVSingleObject();

  std::string Name;
  int32_t VertexCount = 0;
  std::vector<TModelVertex> Vertices;  // object space, as in the vertex buffer
  int32_t IndexCount = 0;              // 3 x faces
  std::vector<uint16_t> Indices;
  TComRef<IDirect3DVertexBuffer8> VertexBuffer;
  TComRef<IDirect3DIndexBuffer8> IndexBuffer;
  D3DMATERIAL8 Material;
  TComRef<IDirect3DTexture8> Texture;  // bound by Render when asked; the model never assigns it
  D3DXVECTOR3 Translation;
  D3DXVECTOR3 Scale;
  D3DXQUATERNION Rotation;
  D3DXMATRIX LocalMatrix;
  D3DXMATRIX WorldMatrix;
  TBoxCorners BoxCorners{};  // at the build pose, in world space
  uint16_t PositionKeyCount = 0;
  std::vector<TVectorKey> PositionKeys;
  uint16_t RotationKeyCount = 0;
  std::vector<TRotationKey> RotationKeys;
  uint16_t ScaleKeyCount = 0;
  std::vector<TVectorKey> ScaleKeys;
  int32_t ObjectIndex = -1;
  int32_t ParentIndex = -1;

  // An object without vertices or faces has no buffers and is neither drawn nor picked.
  bool HasGeometry() const { return VertexCount > 0 && IndexCount > 0; }
  void Render(bool SetTexture, bool SetMaterial, bool AlphaBlend);
};

struct TObjectTree {
  TObjectTree() = default;
  TObjectTree(const TObjectTree&) = delete;
  TObjectTree& operator=(const TObjectTree&) = delete;
  ~TObjectTree();  // frees deep trees without deep recursion
  TKVSingleObject* Object = nullptr;  // none for the root
  int32_t Index = -1;                 // -1 for the root
  int32_t ChildCount = 0;
  std::vector<std::unique_ptr<TObjectTree>> Children;
  TObjectTree* Parent = nullptr;
};

class TKVModel {
 public:
  TKVModel();

  bool Loaded = false;
  int32_t ObjectCount = 0;
  std::vector<std::unique_ptr<TKVSingleObject>> Objects;  // the index is the object number of Pick
  std::unique_ptr<TObjectTree> Tree;
  D3DXMATRIX WorldMatrix;
  TBoxCorners Corners{};  // the whole model at the build pose
  float StartFrame = 0, EndFrame = 0;
  float RangeStart = 0, RangeEnd = 0;
  float Phase = 0;  // 0 <= Phase < 1 across the range
  float LastUpdate = 0;

  // Reads a (scrambled) mesh file, unscrambles it in memory and builds the
  // model. E_FAIL when the model is already loaded, the file is missing, no
  // 3D Studio file, malformed, or holds no objects.
  HRESULT LoadFromFile(const std::string& FileName, uint8_t Direction, int32_t Key, bool TableMode,
                       bool KeyFromName, bool FlipU);
  HRESULT LoadFromStream(const TMemoryStream& Stream, bool FlipU);
  HRESULT Load(const std::string& FileName, const TMemoryStream* Stream, bool FlipU);

  // Places the model (also the engine's world matrix and the device's world
  // transform) and poses every object from its current animation values.
  void SetWorldMatrix(const D3DXMATRIX& M);
  void Render(bool SetTexture, bool SetMaterial, bool AlphaBlend);
  // The first triangle hit in object and triangle order (not the nearest).
  // With TriangleMode False: the ray of the engine against the model's box,
  // or the object's own box; Hit is then not written.
  bool Pick(bool TriangleMode, const TRay& Ray, TPickHit* Hit, int32_t ObjectIndex);
  // Nothing for a model without an animation range.
  void SetFrame(float Frame);
  void Advance(bool Force, float Speed);

 private:
  HRESULT Build(const T3DModel& Model, bool FlipU);
  void BuildHierarchy();
  void UpdateTransforms();
  void UpdateNodeTransform(TObjectTree& Node, const D3DXMATRIX& Parent);
  void BuildObjectMesh(TKVSingleObject& Object, const T3DObject& Source, const T3DModel& Model, bool FlipU);
  HRESULT CreateBuffers();
  void BuildBoxes();
  void AnimateToFrame(float Frame);
  bool PickObjectTriangles(const TKVSingleObject& Object, const TRay& Ray, TPickHit* Hit) const;
  bool HasRange() const { return RangeEnd != RangeStart; }
};
