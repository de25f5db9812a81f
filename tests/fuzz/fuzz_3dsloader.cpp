// Feeds arbitrary bytes to the 3D Studio reader: it must refuse or read them
// without touching memory outside the data, and whatever it accepts must hold
// face indices inside the object's vertices.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/u_kv3dsloader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TMemoryStream stream;
  stream.Data.assign(data, data + size);
  T3DModel model;
  T3DSLoader loader;
  if (!loader.Load(model, "", &stream)) return 0;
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
  return 0;
}
