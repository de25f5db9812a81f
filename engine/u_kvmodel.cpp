#include "engine/u_kvmodel.h"

#include <cmath>
#include <cstring>

#include "engine/u_Encrypt.h"

namespace {

TKVModelEngine* g_model_engine = nullptr;

IDirect3DDevice8* Device() { return g_model_engine ? g_model_engine->Device() : nullptr; }

D3DXMATRIX Identity() {
  D3DXMATRIX m;
  D3DXMatrixIdentity(&m);
  return m;
}

D3DXVECTOR3 Transform(const D3DXVECTOR3& v, const D3DXMATRIX& m) {
  D3DXVECTOR3 out;
  D3DXVec3TransformCoord(&out, &v, &m);
  return out;
}

// The normalised (b - a) x (c - a); a degenerate triangle gives the zero vector.
D3DXVECTOR3 FaceNormal(const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& c) {
  const D3DXVECTOR3 e1 = b - a, e2 = c - a;
  D3DXVECTOR3 n;
  D3DXVec3Cross(&n, &e1, &e2);
  D3DXVec3Normalize(&n, &n);
  return n;
}

// Corners of the box round a set of points, in the box corner order.
template <class Points>
TBoxCorners BoxAround(const Points& points) {
  D3DXVECTOR3 lo = points[0], hi = points[0];
  for (const D3DXVECTOR3& p : points) {
    D3DXVec3Minimize(&lo, &lo, &p);
    D3DXVec3Maximize(&hi, &hi, &p);
  }
  return BoxCornersOf(lo, hi);
}

// The fractional part with the sign of x: frac(-0.25) = -0.25.
float Frac(float x) { return x - std::trunc(x); }

// Keys of a track copied over with their count.
template <class Key>
void CopyTrack(uint16_t& count, std::vector<Key>& keys, uint16_t source_count, const std::vector<Key>& source) {
  count = source_count;
  keys = source;
}

}  // namespace

void SetModelEngine(TKVModelEngine* Engine) { g_model_engine = Engine; }
TKVModelEngine* ModelEngine() { return g_model_engine; }

// ---- TKVSingleObject ---------------------------------------------------------------------

TKVSingleObject::TKVSingleObject() : Scale(1, 1, 1), Rotation(0, 0, 0, 1), LocalMatrix(Identity()), WorldMatrix(Identity()) {}

void TKVSingleObject::Render(bool SetTexture, bool SetMaterial, bool AlphaBlend) {
  IDirect3DDevice8* device = Device();
  if (!device || !HasGeometry()) return;
  if (SetMaterial) device->SetMaterial(&Material);
  if (SetTexture) device->SetTexture(0, Texture.Get());
  // The white vertex colour must not tint the material under lighting.
  device->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
  if (AlphaBlend) {
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHAREF, 1);
    device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
  }
  device->SetTransform(D3DTS_WORLD, &WorldMatrix);
  device->SetVertexShader(kModelVertexFVF);
  device->SetStreamSource(0, VertexBuffer.Get(), sizeof(TModelVertex));
  device->SetIndices(IndexBuffer.Get(), 0);
  device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, static_cast<UINT>(VertexCount), 0,
                               static_cast<UINT>(IndexCount / 3));
  if (AlphaBlend) {
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
  }
}

// ---- Loading -----------------------------------------------------------------------------

TKVModel::TKVModel() : WorldMatrix(Identity()) {}

HRESULT TKVModel::LoadFromFile(const std::string& FileName, uint8_t Direction, int32_t Key, bool TableMode,
                               bool KeyFromName, bool FlipU) {
  if (Loaded) return E_FAIL;
  TMemoryStream stream;
  try {
    stream = TEncrypt::LoadFile(FileName, Direction, Key, TableMode, KeyFromName);
  } catch (const ERuntimeError&) {
    return E_FAIL;  // a missing or unreadable mesh is a failed load, never an error of the game
  }
  return LoadFromStream(stream, FlipU);
}

HRESULT TKVModel::LoadFromStream(const TMemoryStream& Stream, bool FlipU) { return Load("", &Stream, FlipU); }

HRESULT TKVModel::Load(const std::string& FileName, const TMemoryStream* Stream, bool FlipU) {
  if (Loaded) return E_FAIL;
  T3DModel model;
  T3DSLoader loader;
  if (!loader.Load(model, FileName, Stream)) return E_FAIL;
  return Build(model, FlipU);
}

// ---- Build ---------------------------------------------------------------------------------

HRESULT TKVModel::Build(const T3DModel& Model, bool FlipU) {
  if (Model.ObjectCount <= 0) return E_FAIL;  // nothing to draw: not loaded
  Objects.clear();
  Tree.reset();
  ObjectCount = Model.ObjectCount;
  for (int32_t i = 0; i < ObjectCount; ++i) {
    const T3DObject& src = Model.Objects[static_cast<size_t>(i)];
    auto o = std::make_unique<TKVSingleObject>();
    o->Name = std::string(src.Name.data());
    o->ObjectIndex = i;
    o->ParentIndex = src.ParentIndex;
    CopyTrack(o->PositionKeyCount, o->PositionKeys, src.PositionKeyCount, src.PositionKeys);
    CopyTrack(o->RotationKeyCount, o->RotationKeys, src.RotationKeyCount, src.RotationKeys);
    CopyTrack(o->ScaleKeyCount, o->ScaleKeys, src.ScaleKeyCount, src.ScaleKeys);
    // The first keys give the build pose; a missing track keeps the neutral value.
    if (!src.PositionKeys.empty()) o->Translation = {src.PositionKeys[0].X, src.PositionKeys[0].Y, src.PositionKeys[0].Z};
    if (!src.ScaleKeys.empty()) o->Scale = {src.ScaleKeys[0].X, src.ScaleKeys[0].Y, src.ScaleKeys[0].Z};
    if (!src.RotationKeys.empty()) o->Rotation = src.RotationKeys[0].Accumulated;
    Objects.push_back(std::move(o));
  }
  BuildHierarchy();
  UpdateTransforms();
  for (int32_t i = 0; i < ObjectCount; ++i)  // the tree's depth-first order is the file order
    BuildObjectMesh(*Objects[static_cast<size_t>(i)], Model.Objects[static_cast<size_t>(i)], Model, FlipU);
  const HRESULT hr = CreateBuffers();
  if (FAILED(hr)) return hr;
  Loaded = true;
  StartFrame = Model.StartFrame;
  EndFrame = Model.EndFrame;
  RangeStart = StartFrame;
  RangeEnd = EndFrame;
  BuildBoxes();
  return S_OK;
}

// The keyframer lists its nodes depth first; a parent number names an
// earlier object. One pass: an object whose parent number is above the
// previous object's index - 1 hangs under the previous object; otherwise the
// walk goes up from the previous object to the node with that index, or to the root.
void TKVModel::BuildHierarchy() {
  Tree = std::make_unique<TObjectTree>();
  TObjectTree* current = Tree.get();
  int32_t p = -2;
  for (int32_t i = 0; i < ObjectCount; ++i) {
    TKVSingleObject& object = *Objects[static_cast<size_t>(i)];
    if (p >= object.ParentIndex) {
      if (current->Parent) current = current->Parent;
      while (current->Parent && current->Index != object.ParentIndex) current = current->Parent;
    }
    ++p;
    auto node = std::make_unique<TObjectTree>();
    node->Index = p + 1;
    node->Object = &object;
    node->Parent = current;
    current->Children.push_back(std::move(node));
    current->ChildCount = static_cast<int32_t>(current->Children.size());
    current = current->Children.back().get();
  }
}

// From the root down, a node before its children; the walk keeps its own
// stack, since a file may chain thousands of objects one below the other.
void TKVModel::UpdateTransforms() {
  if (!Tree) return;
  std::vector<TObjectTree*> pending{Tree.get()};
  while (!pending.empty()) {
    TObjectTree& node = *pending.back();
    pending.pop_back();
    const TKVSingleObject* parent = node.Parent ? node.Parent->Object : nullptr;
    UpdateNodeTransform(node, parent ? parent->WorldMatrix : WorldMatrix);
    for (auto child = node.Children.rbegin(); child != node.Children.rend(); ++child) pending.push_back(child->get());
  }
}

// The root passes the model's matrix on unchanged.
void TKVModel::UpdateNodeTransform(TObjectTree& Node, const D3DXMATRIX& Parent) {
  if (TKVSingleObject* o = Node.Object) {
    BuildScaleRotateTranslate(o->Translation, o->Rotation, o->Scale, o->LocalMatrix);
    D3DXMatrixMultiply(&o->WorldMatrix, &o->LocalMatrix, &Parent);
  }
}

TObjectTree::~TObjectTree() {
  std::vector<std::unique_ptr<TObjectTree>> pending = std::move(Children);
  while (!pending.empty()) {
    std::unique_ptr<TObjectTree> node = std::move(pending.back());
    pending.pop_back();
    for (auto& child : node->Children) pending.push_back(std::move(child));
    node->Children.clear();
  }
}

// File vertices stand where the build pose puts them: back into object space
// with the inverse of the object's world matrix, then about the pivot.
void TKVModel::BuildObjectMesh(TKVSingleObject& Object, const T3DObject& Source, const T3DModel& Model, bool FlipU) {
  D3DXMATRIX inverse;
  if (!D3DXMatrixInverse(&inverse, nullptr, &Object.WorldMatrix)) D3DXMatrixIdentity(&inverse);  // a zero scale

  Object.Material = D3DMATERIAL8{};
  D3DCOLORVALUE diffuse{1, 1, 1, 1};
  if (Source.MaterialIndex >= 0 && Source.MaterialIndex < Model.MaterialCount) {
    const auto& c = Model.Materials[static_cast<size_t>(Source.MaterialIndex)].Color;
    diffuse = {c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, 1.0f};
  }
  Object.Material.Diffuse = diffuse;
  Object.Material.Ambient = diffuse;

  Object.IndexCount = CheckedMul(Source.FaceCount, 3);
  Object.Indices.clear();
  for (const auto& face : Source.Faces)
    for (int32_t index : face) {
      if (index < 0 || index > 65535) RaiseRangeError("face index", index, 0, 65535);
      Object.Indices.push_back(static_cast<uint16_t>(index));
    }

  Object.VertexCount = Source.VertexCount;
  Object.Vertices.assign(static_cast<size_t>(Source.VertexCount), TModelVertex{});
  for (size_t i = 0; i < Object.Vertices.size(); ++i) {
    TModelVertex& v = Object.Vertices[i];
    v.Position = Transform(Source.Vertices[i], inverse) - Source.Pivot;
    v.Diffuse = 0xFFFFFFFF;
    if (i < Source.TexCoords.size()) {
      const D3DXVECTOR2& t = Source.TexCoords[i];
      v.U = FlipU ? 1.0f - t.x : t.x;
      v.V = 1.0f - t.y;
    }
  }

  // Vertex normals: the mean of the normals of the faces that use the vertex's
  // index (seams with split vertices stay sharp); a vertex no face uses keeps
  // a zero normal.
  std::vector<D3DXVECTOR3> sum(Object.Vertices.size());
  std::vector<int32_t> uses(Object.Vertices.size(), 0);
  for (size_t f = 0; f + 2 < Object.Indices.size(); f += 3) {
    const uint16_t a = Object.Indices[f], b = Object.Indices[f + 1], c = Object.Indices[f + 2];
    const D3DXVECTOR3 n = FaceNormal(Object.Vertices[a].Position, Object.Vertices[b].Position, Object.Vertices[c].Position);
    // A face counts once for each vertex it uses, even a degenerate one.
    const auto use = [&](uint16_t k) {
      sum[k] += n;
      ++uses[k];
    };
    use(a);
    if (b != a) use(b);
    if (c != a && c != b) use(c);
  }
  for (size_t i = 0; i < Object.Vertices.size(); ++i) {
    if (uses[i] == 0) continue;
    D3DXVECTOR3 n = sum[i] / static_cast<float>(uses[i]);
    D3DXVec3Normalize(&n, &n);
    Object.Vertices[i].Normal = n;
  }
}

namespace {

template <class Buffer>
HRESULT Fill(Buffer* buffer, const void* data, size_t size) {
  BYTE* p = nullptr;
  HRESULT hr = buffer->Lock(0, 0, &p, 0);
  if (FAILED(hr)) return hr;
  if (p) std::memcpy(p, data, size);
  return buffer->Unlock();
}

}  // namespace

HRESULT TKVModel::CreateBuffers() {
  IDirect3DDevice8* device = Device();
  if (!device) return E_FAIL;
  for (auto& o : Objects) {
    o->VertexBuffer.Reset();
    o->IndexBuffer.Reset();
    if (!o->HasGeometry()) continue;
    const size_t vb_size = o->Vertices.size() * sizeof(TModelVertex), ib_size = o->Indices.size() * sizeof(uint16_t);
    HRESULT hr = device->CreateVertexBuffer(static_cast<UINT>(vb_size), D3DUSAGE_WRITEONLY, kModelVertexFVF,
                                            D3DPOOL_MANAGED, o->VertexBuffer.Put());
    if (SUCCEEDED(hr)) hr = Fill(o->VertexBuffer.Get(), o->Vertices.data(), vb_size);
    if (SUCCEEDED(hr))
      hr = device->CreateIndexBuffer(static_cast<UINT>(ib_size), D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED,
                                     o->IndexBuffer.Put());
    if (SUCCEEDED(hr)) hr = Fill(o->IndexBuffer.Get(), o->Indices.data(), ib_size);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// Boxes at the build pose; objects without vertices have none and take no
// part in the model's box (which stays zero when no object has vertices).
void TKVModel::BuildBoxes() {
  bool any = false;
  std::vector<D3DXVECTOR3> all;
  for (auto& o : Objects) {
    o->BoxCorners = TBoxCorners{};
    if (o->Vertices.empty()) continue;
    std::vector<D3DXVECTOR3> world;
    for (const TModelVertex& v : o->Vertices) world.push_back(Transform(v.Position, o->WorldMatrix));
    o->BoxCorners = BoxAround(world);
    all.insert(all.end(), o->BoxCorners.begin(), o->BoxCorners.end());
    any = true;
  }
  Corners = any ? BoxAround(all) : TBoxCorners{};
}

// ---- Placement and drawing -------------------------------------------------------------------

void TKVModel::SetWorldMatrix(const D3DXMATRIX& M) {
  WorldMatrix = M;
  if (g_model_engine) g_model_engine->SetWorldMatrix(M);
  UpdateTransforms();
}

void TKVModel::Render(bool SetTexture, bool SetMaterial, bool AlphaBlend) {
  IDirect3DDevice8* device = Device();
  if (!Loaded || !device) return;
  if (AlphaBlend) {
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHAREF, 1);
    device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
  }
  for (auto& o : Objects) o->Render(SetTexture, SetMaterial, false);
  if (AlphaBlend) {
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
  }
}

// ---- Picking ----------------------------------------------------------------------------------

bool TKVModel::PickObjectTriangles(const TKVSingleObject& Object, const TRay& Ray, TPickHit* Hit) const {
  if (!Object.HasGeometry()) return false;
  for (size_t f = 0; f + 2 < Object.Indices.size(); f += 3) {
    const D3DXVECTOR3 a = Transform(Object.Vertices[Object.Indices[f]].Position, Object.WorldMatrix);
    const D3DXVECTOR3 b = Transform(Object.Vertices[Object.Indices[f + 1]].Position, Object.WorldMatrix);
    const D3DXVECTOR3 c = Transform(Object.Vertices[Object.Indices[f + 2]].Position, Object.WorldMatrix);
    float t = 0, u = 0, v = 0;
    if (!IntersectTriangle(Ray.Origin, Ray.Direction, a, b, c, t, u, v)) continue;
    if (Hit) {
      D3DXVec3BaryCentric(&Hit->Point, &a, &b, &c, u, v);
      Hit->Normal = FaceNormal(a, b, c);
    }
    return true;
  }
  return false;
}

bool TKVModel::Pick(bool TriangleMode, const TRay& Ray, TPickHit* Hit, int32_t ObjectIndex) {
  if (!Loaded || ObjectIndex > ObjectCount - 1) return false;
  if (!TriangleMode) {
    if (!g_model_engine) return false;
    TBoxCorners box;
    if (ObjectIndex < 0) {
      TransformCorners(Corners, WorldMatrix, box);
    } else {
      // The object's own box, from object space by its current placement.
      const TKVSingleObject& o = *Objects[static_cast<size_t>(ObjectIndex)];
      if (o.Vertices.empty()) return false;
      std::vector<D3DXVECTOR3> local;
      for (const TModelVertex& v : o.Vertices) local.push_back(v.Position);
      TransformCorners(BoxAround(local), o.WorldMatrix, box);
    }
    return IntersectBox(g_model_engine->PickRay(), box);
  }
  if (ObjectIndex >= 0) return PickObjectTriangles(*Objects[static_cast<size_t>(ObjectIndex)], Ray, Hit);
  for (const auto& o : Objects)
    if (PickObjectTriangles(*o, Ray, Hit)) return true;
  return false;
}

// ---- Animation --------------------------------------------------------------------------------

void TKVModel::SetFrame(float Frame) {
  if (!HasRange()) return;  // no segment: nothing to pose
  Phase = (Frame - RangeStart) / (RangeEnd - RangeStart);
  Advance(true, 0);
}

void TKVModel::Advance(bool Force, float Speed) {
  if (!Loaded || !HasRange()) return;
  const float elapsed = g_model_engine ? g_model_engine->ElapsedTime() : 0.0f;
  const float total = g_model_engine ? g_model_engine->TotalTime() : 0.0f;
  Phase += elapsed * 25.0f / (RangeEnd - RangeStart) * Speed;
  if (Phase < 0) Phase = Frac(Phase) + 1;
  if (Phase >= 1) Phase = Frac(Phase);
  if (LastUpdate + 0.02f < total || Force) {
    AnimateToFrame(RangeStart + (RangeEnd - RangeStart) * Phase);
    LastUpdate = total;
  }
}

namespace {

// The first key from the second on whose frame lies beyond the frame asked
// for; 0 when there is none (the track then keeps its value).
template <class Key>
size_t NextKey(const std::vector<Key>& keys, float frame) {
  for (size_t k = 1; k < keys.size(); ++k)
    if (static_cast<float>(keys[k].Frame) > frame) return k;
  return 0;
}

}  // namespace

// Interpolates between the keys round the frame; the new pose shows after
// the next SetWorldMatrix.
void TKVModel::AnimateToFrame(float Frame) {
  const float range = RangeEnd - RangeStart;
  const auto weight = [&](uint16_t frame_a, uint16_t frame_b) {
    const float ta = (static_cast<float>(frame_a) - RangeStart) / range;
    float tb = (static_cast<float>(frame_b) - RangeStart) / range;
    if (ta == tb) tb = ta + 0.00001f;
    return (Phase - ta) / (tb - ta);
  };
  const auto lerp = [&](const std::vector<TVectorKey>& keys, D3DXVECTOR3& value) {
    if (keys.size() < 2) return;
    const size_t k = NextKey(keys, Frame);
    if (k == 0) return;
    const TVectorKey &a = keys[k - 1], &b = keys[k];
    const float s = weight(a.Frame, b.Frame);
    value = {a.X + (b.X - a.X) * s, a.Y + (b.Y - a.Y) * s, a.Z + (b.Z - a.Z) * s};
  };
  for (auto& o : Objects) {
    lerp(o->PositionKeys, o->Translation);
    lerp(o->ScaleKeys, o->Scale);
    if (o->RotationKeys.size() >= 2) {
      const size_t k = NextKey(o->RotationKeys, Frame);
      if (k != 0) {
        const TRotationKey &a = o->RotationKeys[k - 1], &b = o->RotationKeys[k];
        D3DXQuaternionSlerp(&o->Rotation, &a.Accumulated, &b.Accumulated, weight(a.Frame, b.Frame));
      }
    }
  }
}
