// The demo data set's common meshes: the room's wall behind every machine.
#include "tools/lib/datafiles.h"
#include "tools/lib/demo_steps.h"
#include "tools/lib/mesh_shapes.h"

namespace {

void WriteCommonMeshes(const tools::DemoContext& context) {
  tools::WriteScrambled(context.target, "MESHES\\WAND.ZQM", tools::WallMesh(), context.data_key);
}

const bool registered = tools::RegisterDemoStep(300, "MESHES\\WAND.ZQM", WriteCommonMeshes);

}  // namespace
