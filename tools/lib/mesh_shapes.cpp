/*
 * Builds textured triangle shapes in memory and gathers them into named, parented objects for
 * Write3ds. The generators fill parallel vertex and uv lists plus faces that index them with 16
 * bits. They pass an outward direction to AddFace, which settles the winding, so corner order
 * matters only for the texture. The placement functions take a shape by value and return the
 * changed copy, so calls can be nested. MeshBuilder then moves each shape to its world position
 * and remembers that origin, which is why a parent has to be added before its children.
 */
#include "tools/lib/mesh_shapes.h"

#include <algorithm>
#include <cmath>

#include "platform/rtl.h"

namespace tools {

namespace {

constexpr float kTwoPi = 2.0f * D3DX_PI;

D3DXVECTOR3 Cross(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
  D3DXVECTOR3 out;
  D3DXVec3Cross(&out, &a, &b);
  return out;
}

float Dot(const D3DXVECTOR3& a, const D3DXVECTOR3& b) { return D3DXVec3Dot(&a, &b); }

// Gives the index the next vertex will get. It refuses once 65535 vertices exist, so the highest
// index is 65534 and both indices and counts fit 16 bits.
uint16_t NextIndex(const Shape& s) {
  if (s.vertices.size() >= 65535) throw EInvalidArgument("shape with more than 65535 vertices");
  return static_cast<uint16_t>(s.vertices.size());
}

// The only place where the generators add vertices: it grows both lists together, so uvs[i] stays
// the texture coordinate of vertices[i].
uint16_t AddVertex(Shape& s, const D3DXVECTOR3& p, const D3DXVECTOR2& uv) {
  const uint16_t i = NextIndex(s);
  s.vertices.push_back(p);
  s.uvs.push_back(uv);
  return i;
}

// Appends the face a b c, or a c b when that is the one whose front looks
// along `outward` (front faces are wound clockwise: their normal is (b-a) x (c-a)).
void AddFace(Shape& s, uint16_t a, uint16_t b, uint16_t c, const D3DXVECTOR3& outward) {
  // For corners (-1,1,0), (1,1,0), (1,-1,0) the product is (0,0,-4). With outward (0,0,-1) the dot
  // product is 4 and the order stays; with (0,0,1) it is -4 and b and c change places. Only the
  // sign counts, so outward need not be a unit vector, and a triangle without area keeps its
  // order.
  const D3DXVECTOR3 n = Cross(s.vertices[b] - s.vertices[a], s.vertices[c] - s.vertices[a]);
  if (Dot(n, outward) < 0)
    s.faces.push_back({a, c, b});
  else
    s.faces.push_back({a, b, c});
}

// Moves positions only. Rotations keep the winding valid; a mirroring matrix would turn the faces
// inside out, which is why Scaled does its own work.
Shape Transformed(Shape s, const D3DXMATRIX& m) {
  for (D3DXVECTOR3& v : s.vertices) D3DXVec3TransformCoord(&v, &v, &m);
  return s;
}

// ---- Surfaces of revolution about z ----------------------------------------------
// A profile of (radius, z) points turned about the z axis. Ring vertex k stands
// at the angle pi/2 - k * 2pi/sides, so after turning z onto x the rings run
// from the top over the front downward. Mantle uv: u along the profile, v round.
Shape Lathe(const std::vector<D3DXVECTOR2>& profile, int sides, bool caps) {
  // With a single profile point the u coordinate j / (n - 1) below would divide by zero.
  if (sides < 3 || profile.size() < 2) throw EInvalidArgument("lathe needs 3 sides and 2 profile points");
  Shape s;
  // The angle falls as k grows. With 12 sides, k = 3 gives pi/2 - pi/2 = 0, the +x direction, at v
  // = 3/12 = 0.25.
  const auto angle = [&](int k) { return D3DX_PI / 2 - static_cast<float>(k) * kTwoPi / static_cast<float>(sides); };
  const auto ring = [&](float r, float z, int k) { return D3DXVECTOR3{r * std::cos(angle(k)), r * std::sin(angle(k)), z}; };
  float zmin = profile[0].y, zmax = profile[0].y;
  for (const auto& p : profile) zmin = std::min(zmin, p.y), zmax = std::max(zmax, p.y);
  const float zmid = (zmin + zmax) / 2;
  const int n = static_cast<int>(profile.size());
  std::vector<uint16_t> first(n);
  for (int j = 0; j < n; ++j) {
    first[j] = NextIndex(s);
    // Each ring has sides + 1 vertices. The last stands where the first does but carries v = 1;
    // without it the closing strip would run the whole texture backwards to v = 0.
    for (int k = 0; k <= sides; ++k)
      AddVertex(s, ring(profile[j].x, profile[j].y, k),
                {static_cast<float>(j) / static_cast<float>(n - 1), static_cast<float>(k) / static_cast<float>(sides)});
  }
  for (int j = 0; j + 1 < n; ++j) {
    const float dr = profile[j + 1].x - profile[j].x, dz = profile[j + 1].y - profile[j].y;
    for (int k = 0; k < sides; ++k) {
      // The angle halfway between the two edges, so that the outward direction belongs to the
      // middle of this quad.
      const float am = (angle(k) + angle(k + 1)) / 2;
      const D3DXVECTOR3 radial{std::cos(am), std::sin(am), 0};
      // The profile's normal, turned away from the axis (or, for a flat ring,
      // away from the middle of the shape).
      float nr = -dz, nz = dr;
      // A cylinder of length 2 drawn from z = -1 to 1 has dr = 0 and dz = 2, so the normal starts
      // as (-2, 0) and is flipped to (2, 0). The tolerance keeps rounding noise in nr from
      // deciding the side of a ring that is practically flat.
      if (nr < -1e-6f || (std::fabs(nr) <= 1e-6f && nz * (profile[j].y - zmid) < 0)) nr = -nr, nz = -nz;
      const D3DXVECTOR3 outward = radial * nr + D3DXVECTOR3{0, 0, nz};
      // a and b lie on ring j at steps k and k + 1; c and d lie on ring j + 1 at steps k + 1 and
      // k, so a b c d runs round the quad.
      const uint16_t a = static_cast<uint16_t>(first[j] + k), b = static_cast<uint16_t>(a + 1);
      const uint16_t c = static_cast<uint16_t>(first[j + 1] + k + 1), d = static_cast<uint16_t>(c - 1);
      AddFace(s, a, b, c, outward);
      AddFace(s, a, c, d, outward);
    }
  }
  if (!caps) return s;
  // The caps get vertices of their own, because their circular texture mapping differs from the
  // mantle's at the same rim points.
  for (int end : {0, n - 1}) {
    const float r = profile[end].x, z = profile[end].y;
    // An end of radius 0 is already closed by the mantle, and the division by r below needs a real
    // radius.
    if (r <= 0) continue;
    // Chosen by z and not by profile order, so a profile may run either way: Cylinder goes up in
    // z, Disc and Button go down.
    const bool front = z <= zmid;  // the cap toward -z
    const D3DXVECTOR3 outward{0, 0, front ? -1.0f : 1.0f};
    const uint16_t centre = AddVertex(s, {0, 0, z}, {0.5f, 0.5f});
    const uint16_t rim = NextIndex(s);
    for (int k = 0; k <= sides; ++k) {
      const D3DXVECTOR3 p = ring(r, z, k);
      // Seen from behind, x runs the other way, so u is mirrored on the back cap. With r = 2 and
      // p.x = 1, the front gets u = 0.75 and the back 0.25.
      const float u = 0.5f + (front ? 0.5f : -0.5f) * p.x / r;
      AddVertex(s, p, {u, 0.5f - 0.5f * p.y / r});
    }
    for (int k = 0; k < sides; ++k)
      AddFace(s, centre, static_cast<uint16_t>(rim + k), static_cast<uint16_t>(rim + k + 1), outward);
  }
  return s;
}

// The 1-D grid of a rounded box side: from -a to a with the rounding of
// radius r packed at both ends.
std::vector<float> RoundedAxis(float a, float r, int segments) {
  // With a = 1, r = 0.5 and two segments the grid is -1, -0.854, -0.5, 0.5, 0.854, 1: the flat
  // middle is a single step, and the sine and cosine spacing gives equal angles on the round.
  const float inner = a - r;
  std::vector<float> t;
  for (int n = 0; n <= segments; ++n)
    t.push_back(-inner - r * std::cos(static_cast<float>(n) / static_cast<float>(segments) * D3DX_PI / 2));
  for (int n = 0; n <= segments; ++n) {
    // Without this skip a side with no flat part would have the value 0 twice and a row of quads
    // without area.
    if (n == 0 && inner <= 1e-6f) continue;  // the two roundings meet
    t.push_back(inner + r * std::sin(static_cast<float>(n) / static_cast<float>(segments) * D3DX_PI / 2));
  }
  return t;
}

float Clamp(float v, float lo, float hi) { return std::max(lo, std::min(hi, v)); }

}  // namespace

// ---- Shape -----------------------------------------------------------------------------

Shape& Shape::Append(const Shape& other) {
  const size_t base = vertices.size();
  // Checked before anything is inserted, so a refused append leaves this shape as it was, and the
  // shifted indices below cannot overflow 16 bits.
  if (base + other.vertices.size() > 65535) throw EInvalidArgument("shape with more than 65535 vertices");
  vertices.insert(vertices.end(), other.vertices.begin(), other.vertices.end());
  uvs.insert(uvs.end(), other.uvs.begin(), other.uvs.end());
  for (const MeshFace& f : other.faces)
    faces.push_back({static_cast<uint16_t>(f.a + base), static_cast<uint16_t>(f.b + base), static_cast<uint16_t>(f.c + base)});
  return *this;
}

void Shape::Quad(const D3DXVECTOR3& p0, const D3DXVECTOR3& p1, const D3DXVECTOR3& p2, const D3DXVECTOR3& p3,
                 const D3DXVECTOR3& outward) {
  Quad({p0, p1, p2, p3}, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, outward);
}

void Shape::Quad(const D3DXVECTOR3 (&p)[4], const D3DXVECTOR2 (&uv)[4], const D3DXVECTOR3& outward) {
  // Each quad has four vertices of its own and is split along p[0] to p[2]. Neighbouring quads
  // share none, so each can carry its own texture corners.
  const uint16_t i = AddVertex(*this, p[0], uv[0]);
  for (int k = 1; k < 4; ++k) AddVertex(*this, p[k], uv[k]);
  AddFace(*this, i, static_cast<uint16_t>(i + 1), static_cast<uint16_t>(i + 2), outward);
  AddFace(*this, i, static_cast<uint16_t>(i + 2), static_cast<uint16_t>(i + 3), outward);
}

void Shape::Triangle(const D3DXVECTOR3 (&p)[3], const D3DXVECTOR2 (&uv)[3], const D3DXVECTOR3& outward) {
  const uint16_t i = AddVertex(*this, p[0], uv[0]);
  AddVertex(*this, p[1], uv[1]);
  AddVertex(*this, p[2], uv[2]);
  AddFace(*this, i, static_cast<uint16_t>(i + 1), static_cast<uint16_t>(i + 2), outward);
}

// ---- Shapes --------------------------------------------------------------------------

// Each face from its top-left corner as seen from outside, clockwise.
Shape Box(const D3DXVECTOR3& size) {
  const float x = size.x / 2, y = size.y / 2, z = size.z / 2;
  Shape s;
  s.Quad({-x, y, -z}, {x, y, -z}, {x, -y, -z}, {-x, -y, -z}, {0, 0, -1});  // front
  s.Quad({x, y, z}, {-x, y, z}, {-x, -y, z}, {x, -y, z}, {0, 0, 1});      // back
  s.Quad({x, y, -z}, {x, y, z}, {x, -y, z}, {x, -y, -z}, {1, 0, 0});      // right
  s.Quad({-x, y, z}, {-x, y, -z}, {-x, -y, -z}, {-x, -y, z}, {-1, 0, 0}); // left
  s.Quad({-x, y, z}, {x, y, z}, {x, y, -z}, {-x, y, -z}, {0, 1, 0});      // top
  s.Quad({-x, -y, -z}, {x, -y, -z}, {x, -y, z}, {-x, -y, z}, {0, -1, 0}); // bottom
  return s;
}

Shape RoundedBox(const D3DXVECTOR3& size, float radius, int segments) {
  const float half[3] = {size.x / 2, size.y / 2, size.z / 2};
  // The cap keeps every inner half size at zero or more. The test is written as !(r > 0) so that a
  // NaN is refused along with zero and negative values.
  const float r = std::min({radius, half[0], half[1], half[2]});
  if (!(r > 0) || segments < 1) throw EInvalidArgument("rounded box needs a radius and a segment");
  const float inner[3] = {half[0] - r, half[1] - r, half[2] - r};
  Shape s;
  // Face k (axis) with sign; its grid runs along the two other axes.
  for (int k = 0; k < 3; ++k) {
    for (float sign : {-1.0f, 1.0f}) {
      // The other two axes follow cyclically. For the z faces i is x and j is y, so u runs along x
      // and v down y.
      const int i = (k + 1) % 3, j = (k + 2) % 3;
      const std::vector<float> ti = RoundedAxis(half[i], r, segments), tj = RoundedAxis(half[j], r, segments);
      const uint16_t base = NextIndex(s);
      for (float b : tj) {
        for (float a : ti) {
          float p[3];
          p[k] = sign * half[k];
          p[i] = a;
          p[j] = b;
          float c[3], d[3];
          // The grid point on the sharp box is pulled onto a sphere round the nearest point of the
          // inner box. With half sizes 2 and r = 1, (2, 1, -2) clamps to (1, 1, -1), the offset is
          // (1, 0, -1) and the vertex becomes (1.707, 1, -1.707). Points on the flat part stay
          // put. The offset is never zero, since p[k] lies r outside the inner box.
          for (int m = 0; m < 3; ++m) c[m] = Clamp(p[m], -inner[m], inner[m]), d[m] = p[m] - c[m];
          D3DXVECTOR3 dir{d[0], d[1], d[2]};
          D3DXVec3Normalize(&dir, &dir);
          const D3DXVECTOR3 v = D3DXVECTOR3{c[0], c[1], c[2]} + dir * r;
          AddVertex(s, v, {(a + half[i]) / (2 * half[i]), (half[j] - b) / (2 * half[j])});
        }
      }
      const auto w = static_cast<uint16_t>(ti.size());
      for (uint16_t row = 0; row + 1u < tj.size(); ++row) {
        for (uint16_t col = 0; col + 1 < w; ++col) {
          const auto a = static_cast<uint16_t>(base + row * w + col);
          const auto b = static_cast<uint16_t>(a + 1), c = static_cast<uint16_t>(a + w + 1), e = static_cast<uint16_t>(a + w);
          // The shape is convex round its origin: a quad's middle points outward.
          const D3DXVECTOR3 mid = (s.vertices[a] + s.vertices[c]) * 0.5f;
          AddFace(s, a, b, c, mid);
          AddFace(s, a, c, e, mid);
        }
      }
    }
  }
  return s;
}

// The quarter turn takes z onto x and x onto -z. The profile's u therefore grows with x, and the
// ring point at v = 0.25 comes to the front.
Shape Cylinder(float radius, float length, int sides, bool caps) {
  const Shape along_z = Lathe({{radius, -length / 2}, {radius, length / 2}}, sides, caps);
  return RotatedY(along_z, D3DX_PI / 2);  // z onto x
}

Shape Disc(float radius, float thickness, int sides) {
  return Lathe({{radius, thickness / 2}, {radius, -thickness / 2}}, sides, true);
}

Shape Button(float radius, float height, int sides) {
  // With radius 10 and height 4 the bevel is min(1.6, 2) = 1.6. It takes at most a fifth of the
  // radius, so a flat front cap remains.
  const float bevel = std::min(height * 0.4f, radius * 0.2f);
  return Lathe({{radius, height / 2}, {radius, -height / 2 + bevel}, {radius - bevel, -height / 2}}, sides, true);
}

Shape Panel(float width, float height, int columns, int rows) {
  if (columns < 1 || rows < 1) throw EInvalidArgument("panel needs a cell");
  Shape s;
  for (int row = 0; row <= rows; ++row)
    for (int col = 0; col <= columns; ++col) {
      // Row 0 is the top edge: v grows downward while y falls. Cells share their corner vertices,
      // so 8 by 6 cells need 9 * 7 = 63.
      const float u = static_cast<float>(col) / static_cast<float>(columns), v = static_cast<float>(row) / static_cast<float>(rows);
      AddVertex(s, {(u - 0.5f) * width, (0.5f - v) * height, 0}, {u, v});
    }
  const auto w = static_cast<uint16_t>(columns + 1);
  for (int row = 0; row < rows; ++row)
    for (int col = 0; col < columns; ++col) {
      const auto a = static_cast<uint16_t>(row * w + col);
      AddFace(s, a, static_cast<uint16_t>(a + 1), static_cast<uint16_t>(a + w + 1), {0, 0, -1});
      AddFace(s, a, static_cast<uint16_t>(a + w + 1), static_cast<uint16_t>(a + w), {0, 0, -1});
    }
  return s;
}

// ---- Placement -------------------------------------------------------------------------

Shape Translated(Shape s, const D3DXVECTOR3& by) {
  for (D3DXVECTOR3& v : s.vertices) v += by;
  return s;
}

Shape Scaled(Shape s, const D3DXVECTOR3& by) {
  for (D3DXVECTOR3& v : s.vertices) v = {v.x * by.x, v.y * by.y, v.z * by.z};
  // One or three negative factors mirror the shape and reverse every winding; two negative factors
  // amount to a half turn and need no swap.
  if (by.x * by.y * by.z < 0)
    for (MeshFace& f : s.faces) std::swap(f.b, f.c);
  return s;
}

Shape RotatedX(Shape s, float angle) {
  D3DXMATRIX m;
  return Transformed(std::move(s), *D3DXMatrixRotationX(&m, angle));
}

Shape RotatedY(Shape s, float angle) {
  D3DXMATRIX m;
  return Transformed(std::move(s), *D3DXMatrixRotationY(&m, angle));
}

Shape RotatedZ(Shape s, float angle) {
  D3DXMATRIX m;
  return Transformed(std::move(s), *D3DXMatrixRotationZ(&m, angle));
}

Shape RemappedUV(Shape s, const D3DXVECTOR2& origin, const D3DXVECTOR2& size) {
  // With origin (0.5, 0) and size (0.5, 1), the corner (0, 0) goes to (0.5, 0) and (1, 1) stays,
  // so the shape shows the right half of its cell.
  for (D3DXVECTOR2& t : s.uvs) t = {origin.x + t.x * size.x, origin.y + t.y * size.y};
  return s;
}

// ---- MeshBuilder -----------------------------------------------------------------------

MeshBuilder& MeshBuilder::Material(const std::string& name, uint8_t r, uint8_t g, uint8_t b) {
  file_.materials.push_back({name, r, g, b});
  return *this;
}

int MeshBuilder::Add(const std::string& name, const Shape& shape, const std::string& material,
                     const D3DXVECTOR3& origin, int parent) {
  // Only the parent's existence is checked here; the depth-first order is left to Write3ds.
  if (parent >= static_cast<int>(file_.objects.size())) throw EInvalidArgument("parent of " + name + " not yet added");
  const D3DXVECTOR3 world = (parent >= 0 ? origins_[static_cast<size_t>(parent)] : D3DXVECTOR3{}) + origin;
  MeshObject o;
  o.name = name;
  o.material = material;
  o.parent = parent;
  o.uvs = shape.uvs;
  o.faces = shape.faces;
  // Vertices are stored in world space at the build pose, while the position key below is relative
  // to the parent. A child at (0, 5, 0) under a parent at (10, 0, 0) has its vertices round (10,
  // 5, 0) but the key (0, 5, 0).
  for (const D3DXVECTOR3& v : shape.vertices) o.vertices.push_back(v + world);
  o.position.push_back({0, origin});
  file_.objects.push_back(std::move(o));
  origins_.push_back(world);
  return static_cast<int>(file_.objects.size()) - 1;
}

// The reference points into the object list, so a later Add may invalidate it. A bad index,
// negative ones included, throws.
MeshObject& MeshBuilder::Object(int index) { return file_.objects.at(static_cast<size_t>(index)); }

D3DXVECTOR3 MeshBuilder::WorldOrigin(int index) const { return origins_.at(static_cast<size_t>(index)); }

MeshBuilder& MeshBuilder::Segment(uint32_t start, uint32_t end) {
  file_.start_frame = start;
  file_.end_frame = end;
  return *this;
}

int AddLever(MeshBuilder& builder, const std::string& name, const std::string& stick_material,
             const std::string& knob_material, const D3DXVECTOR3& pivot, float length, float pull_angle,
             int parent) {
  const float thickness = length * 0.04f;
  // The cylinder lies along x; the quarter turn about z stands it up and the shift by half its
  // length puts its foot on the pivot, so the rotation keys swing it from there.
  const Shape stick = Translated(RotatedZ(Cylinder(thickness, length, 12), D3DX_PI / 2), {0, length / 2, 0});
  const int lever = builder.Add(name, stick, stick_material, pivot, parent);
  const float knob = thickness * 3.0f;
  // A box whose side is twice its rounding radius is a ball. For length 100 the stick's radius is
  // 4 and the ball's 12, centred on the tip.
  builder.Add(name + "KNOB", RoundedBox({2 * knob, 2 * knob, 2 * knob}, knob, 4), knob_material, {0, length, 0}, lever);
  // Rotation keys are relative to the key before: forward by the pull, then back.
  // A negative turn about x tips the top toward -z, the viewer.
  auto& keys = builder.Object(lever).rotation;
  // With pull_angle 1 the lever stands at 0, then -1, then 0 again. The first key has angle 0, so
  // the build pose stays upright.
  keys = {{0, 0.0f, {1, 0, 0}}, {50, -pull_angle, {1, 0, 0}}, {100, pull_angle, {1, 0, 0}}};
  return lever;
}

std::vector<uint8_t> WallMesh() {
  MeshBuilder b;
  b.Material("WALL", 230, 230, 230);
  // Far enough behind any machine and wide enough for the orbit camera's turns.
  b.Add("WAND", Panel(1400, 900, 8, 6), "WALL", {0, 100, 220});
  return b.Bytes();
}

}  // namespace tools
