// Writes the seed corpus of the 3D Studio reader's fuzz target into a folder.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/lib/mesh_shapes.h"

namespace {

// Builds three small meshes in memory and writes them as .3ds files into the folder named on the
// command line: a ready-made wall, a single box and a model of several parts. A file that is
// already there is replaced.
void Write(const std::filesystem::path& file, const std::vector<uint8_t>& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void Seed(const std::filesystem::path& dir, const std::string& name, const tools::MeshBuilder& b) {
  Write(dir / (name + ".3ds"), b.Bytes());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_3ds_seeds <folder>\n");
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  // An ofstream does not create folders, so this has to come before the first Write.
  std::filesystem::create_directories(dir);
  Write(dir / "wall.3ds", tools::WallMesh());
  tools::MeshBuilder small;
  small.Material("RED", 255, 0, 0);
  // The material was declared as "RED", so this seed holds a reference that differs in letter
  // case.
  small.Add("BOX", tools::Box({1, 2, 3}), "red");
  Seed(dir, "box", small);
  tools::MeshBuilder parts;
  parts.Material("BODY", 90, 90, 120).Material("CHROME", 220, 220, 230).Material("LAMP", 255, 200, 0);
  const int body = parts.Add("AUTOMAT", tools::RoundedBox({60, 100, 30}, 4, 2), "BODY");
  // The index Add returned for AUTOMAT is passed on with WALZE and TASTER, while COIN goes without
  // one.
  parts.Add("WALZE", tools::Cylinder(12, 10, 10), "CHROME", {0, 10, -16}, body);
  parts.Add("TASTER", tools::Button(3, 2, 8), "LAMP", {10, -20, -16}, body);
  parts.Add("COIN", tools::Disc(2, 0.4f, 8), "CHROME", {-10, -20, -16});
  tools::AddLever(parts, "HEBEL", "CHROME", "LAMP", {32, 0, 0}, 25, 0.7f);
  Seed(dir, "parts", parts);
  return 0;
}
