// Feeds arbitrary bytes to the 3D Studio reader and, when it accepts them, to
// a model on a device that draws nothing: neither may touch memory outside
// the data, and what the reader accepts must be consistent (face indices
// inside the object's vertices, counts matching the arrays).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/u_kv3dsloader.h"
#include "engine/u_kvmodel.h"
#include "tests/support/recording_device.h"

namespace {

class QuietEngine : public TKVModelEngine {
 public:
  explicit QuietEngine(IDirect3DDevice8* device) : device_(device) {}
  IDirect3DDevice8* Device() override { return device_; }
  float ElapsedTime() override { return 0.04f; }
  float TotalTime() override { return 1.0f; }
  const TRay& PickRay() override { return ray_; }
  void SetWorldMatrix(const D3DXMATRIX&) override {}

 private:
  IDirect3DDevice8* device_;
  TRay ray_{{0, 0, -1000}, {0, 0, 1}};
};

void CheckModel(const T3DModel& model) {
  if (model.ObjectCount != static_cast<int32_t>(model.Objects.size())) std::abort();
  if (model.MaterialCount != static_cast<int32_t>(model.Materials.size())) std::abort();
  for (const T3DObject& o : model.Objects) {
    if (o.VertexCount != static_cast<int32_t>(o.Vertices.size())) std::abort();
    if (o.FaceCount != static_cast<int32_t>(o.Faces.size())) std::abort();
    for (const auto& face : o.Faces)
      for (int32_t i : face)
        if (i < 0 || i >= o.VertexCount) std::abort();
    // 0 also stands when no material was known at the group (or there was no group).
    if (o.MaterialIndex < -1 || (o.MaterialIndex > 0 && o.MaterialIndex >= model.MaterialCount)) std::abort();
  }
}

void Exercise(const TMemoryStream& stream) {
  auto* device = new testing_support::RecordingDevice;
  device->record = false;
  QuietEngine engine(device);
  SetModelEngine(&engine);
  {
    TKVModel model;
    if (SUCCEEDED(model.LoadFromStream(stream, true))) {
      for (float frame : {-10.0f, 0.0f, 37.5f, 100.0f}) {
        model.SetFrame(frame);
        model.Advance(false, 1);
        D3DXMATRIX m;
        model.SetWorldMatrix(*D3DXMatrixIdentity(&m));
        model.Render(false, false, true);
        TPickHit hit;
        model.Pick(true, engine.PickRay(), &hit, -1);
        model.Pick(false, engine.PickRay(), nullptr, model.ObjectCount - 1);
      }
    }
  }
  SetModelEngine(nullptr);
  device->Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TMemoryStream stream;
  stream.Data.assign(data, data + size);
  T3DModel model;
  T3DSLoader loader;
  if (!loader.Load(model, "", &stream)) return 0;
  CheckModel(model);
  Exercise(stream);
  return 0;
}
