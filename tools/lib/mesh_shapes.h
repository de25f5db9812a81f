// Procedural shapes for the game's meshes and a builder that places them as
// named objects with keyframer nodes.
//
// Conventions (the engine's): x right, y up, z away from the viewer, so the
// front of a machine faces -z, where the game's camera stands. Every face is
// wound so that its front looks outward. Texture coordinates run 0..1 over a
// face (or over a reel's strip), so a part shows exactly the atlas cell that
// the game selects with the stage-0 texture transform.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/d3dx8.h"
#include "tools/lib/mesh3ds.h"

namespace tools {

// Geometry around its own origin.
struct Shape {
  std::vector<D3DXVECTOR3> vertices;
  std::vector<D3DXVECTOR2> uvs;
  std::vector<MeshFace> faces;

  Shape& Append(const Shape& other);
  // Two triangles over the quad p0 p1 p2 p3 (in order round its edge), turned
  // so that their front faces the side `outward` points to; uv (0,0) at p0,
  // (1,0) at p1, (1,1) at p2, (0,1) at p3 unless given.
  void Quad(const D3DXVECTOR3& p0, const D3DXVECTOR3& p1, const D3DXVECTOR3& p2, const D3DXVECTOR3& p3,
            const D3DXVECTOR3& outward);
  void Quad(const D3DXVECTOR3 (&p)[4], const D3DXVECTOR2 (&uv)[4], const D3DXVECTOR3& outward);
  // A triangle turned to face `outward`.
  void Triangle(const D3DXVECTOR3 (&p)[3], const D3DXVECTOR2 (&uv)[3], const D3DXVECTOR3& outward);
};

// ---- Shapes (centred on their origin) -------------------------------------------
// A box; each of its six faces shows the whole cell.
Shape Box(const D3DXVECTOR3& size);
// A box whose edges and corners are rounded with the given radius (at most half
// the smallest side); segments steps per quarter round. A cube of side 2r with
// radius r is a sphere.
Shape RoundedBox(const D3DXVECTOR3& size, float radius, int segments);
// A reel: a cylinder along x. The mantle's v runs once round (0 at the top,
// 0.25 at the front, growing downward across the front), u along the axis
// from -x to +x; the two end caps show the whole cell as a circle.
Shape Cylinder(float radius, float length, int sides, bool caps = true);
// A disc (coin, lamp) with its faces toward -z and +z; the front cap shows the
// whole cell upright as seen from the front.
Shape Disc(float radius, float thickness, int sides);
// A round push button facing -z: a short body with a bevelled front.
Shape Button(float radius, float height, int sides);
// A flat rectangle facing -z (a wall, a panel), split into a grid.
Shape Panel(float width, float height, int columns, int rows);

// ---- Placement ---------------------------------------------------------------------
Shape Translated(Shape s, const D3DXVECTOR3& by);
Shape Scaled(Shape s, const D3DXVECTOR3& by);  // a mirroring scale turns the faces back to the front
Shape RotatedX(Shape s, float angle);          // radians, as the engine's rotation matrices turn
Shape RotatedY(Shape s, float angle);
Shape RotatedZ(Shape s, float angle);
// Texture coordinates squeezed into the part of the cell from origin of the
// given size (both in cell units), so faces of one model can show different
// parts of the cell the game selects.
Shape RemappedUV(Shape s, const D3DXVECTOR2& origin, const D3DXVECTOR2& size);

// ---- Files of named objects ----------------------------------------------------------
class MeshBuilder {
 public:
  MeshBuilder& Material(const std::string& name, uint8_t r, uint8_t g, uint8_t b);
  // Adds an object whose geometry is given around its origin; origin is placed
  // relative to the parent's origin (the model's when parent is -1). The
  // object's first keys put it there; returns its index. Objects must be added
  // depth first: a parent is the object added last or one of its ancestors.
  int Add(const std::string& name, const Shape& shape, const std::string& material,
          const D3DXVECTOR3& origin = {}, int parent = -1);
  // Further keys may be added; the first key of each track must stay as Add
  // made it.
  MeshObject& Object(int index);
  D3DXVECTOR3 WorldOrigin(int index) const;
  MeshBuilder& Segment(uint32_t start, uint32_t end);
  const MeshFile& File() const { return file_; }
  std::vector<uint8_t> Bytes() const { return Write3ds(file_); }

 private:
  MeshFile file_;
  std::vector<D3DXVECTOR3> origins_;  // world origin of each object at the build pose
};

// A lever: a stick standing up from its pivot and a ball on top (a child
// object named name + "KNOB"). Its rotation keys pull it toward the viewer by
// pull_angle radians at frame 50 and let it back by frame 100. Returns the
// stick's index.
int AddLever(MeshBuilder& builder, const std::string& name, const std::string& stick_material,
             const std::string& knob_material, const D3DXVECTOR3& pivot, float length, float pull_angle,
             int parent = -1);

// The room's wall behind the machine (one object "WAND", segment 0..100).
std::vector<uint8_t> WallMesh();

}  // namespace tools
