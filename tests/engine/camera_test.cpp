// The camera, its frustum and the geometry helpers against hand-worked tables.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "engine/kv_engine.h"
#include "engine/u_camera.h"
#include "engine/u_helperfunctions.h"
#include "tests/support/gl_device.h"

namespace {

// An absolute tolerance: it suits the small values compared here, but coordinates in the thousands
// would have float steps coarser than this.
constexpr float kEps = 1e-5f;

void ExpectVectorNear(const D3DXVECTOR3& expected, const D3DXVECTOR3& actual, float eps = kEps) {
  EXPECT_NEAR(expected.x, actual.x, eps);
  EXPECT_NEAR(expected.y, actual.y, eps);
  EXPECT_NEAR(expected.z, actual.z, eps);
}

// With a normal of unit length this is the signed distance from the plane. The frustum normals
// point outwards, so a point in the view volume gives zero or less for the six planes and a
// positive value means outside.
float PlaneValue(const TFrustumPlane& p, const D3DXVECTOR3& v) { return p.a * v.x + p.b * v.y + p.c * v.z + p.d; }

// With a null device the camera still computes its matrices, so most tests here need no graphics.
TEST(TCamera, DefaultsAndStartMatrices) {
  TCamera camera(nullptr);
  // Comparing bit patterns pins the exact float: 0x3F490FDB is about 0.785398, which is 45 degrees
  // in radians, and 0x3FA0D97C is about 1.256637. A default that differs in its last bit fails.
  EXPECT_EQ(0x3F490FDBu, std::bit_cast<uint32_t>(camera.FOV));
  EXPECT_EQ(0x3FA0D97Cu, std::bit_cast<uint32_t>(camera.Aspect));
  EXPECT_EQ(1.0f, camera.NearPlane);
  EXPECT_EQ(1000.0f, camera.FarPlane);
  EXPECT_TRUE(D3DXMatrixIsIdentity(&camera.View)) << "eye at the origin looking down +z";
  D3DXMATRIX expected;
  D3DXMatrixPerspectiveFovLH(&expected, camera.FOV, camera.Aspect, 1.0f, 1000.0f);
  EXPECT_TRUE(expected == camera.Projection);
  // A fresh camera counts as unchanged: its previous matrices already equal the current ones.
  EXPECT_TRUE(camera.PrevView == camera.View);
  EXPECT_TRUE(camera.PrevProjection == camera.Projection);
}

TEST(TCamera, FrustumPlanesAreNormalisedAndEncloseTheViewVolume) {
  TCamera camera(nullptr);
  camera.Eye = D3DXVECTOR3(0, 0, -10);
  camera.LookAt = D3DXVECTOR3(0, 0, 0);
  // The eye is at z = -10, so depth is z + 10: the near plane lies at z = -9 and the far one at z
  // = 90. At 90 degrees the half-width equals the depth, so at z = 0 the volume reaches from -10
  // to 10 in x and y.
  camera.SetProjection(D3DX_PI / 2, 1.0f, 1.0f, 100.0f);  // 45 degrees to every side
  camera.UpdateView();
  for (const auto& p : camera.Planes) EXPECT_NEAR(1.0f, std::sqrt(p.a * p.a + p.b * p.b + p.c * p.c), kEps);
  // The second and third points lie just within the near and far planes, at depths 1.05 and 99.9.
  // The last two test the sides at depth 10, where 8 is less than 10.
  const D3DXVECTOR3 inside[] = {{0, 0, 0}, {0, 0, -8.95f}, {0, 0, 89.9f}, {8, 8, 0}, {-8, -8, 0}};
  for (const auto& v : inside)
    for (const auto& p : camera.Planes) EXPECT_LE(PlaneValue(p, v), 1e-4f);
  // Just outside each plane, in the order left, right, top, bottom, near, far. The
  // near plane lies at the near distance itself (depth 0), not half-way to it.
  const D3DXVECTOR3 outside[] = {{-10.5f, 0, 0}, {10.5f, 0, 0}, {0, 10.5f, 0},
                                 {0, -10.5f, 0}, {0, 0, -9.1f}, {0, 0, 90.5f}};
  // The index ties each point to one plane, so this also pins the order of Planes. At z = -9.1 the
  // near plane gives 9.1 - 9 = 0.1; a plane half-way to the near distance, near z = -9.5, would
  // count that point as inside.
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_GT(PlaneValue(camera.Planes[i], outside[i]), 0.0f);
  }
  // The near plane is -z - 9 = 0, which is zero at z = -9 and negative further into the scene.
  EXPECT_NEAR(-1.0f, camera.Planes[TCamera::Near].c, kEps);
  EXPECT_NEAR(-9.0f, camera.Planes[TCamera::Near].d, kEps);
}

// UpdateView compares the current state with the previous matrices and skips the extraction when
// nothing moved. Code that writes Planes directly therefore keeps its values until the camera
// changes.
TEST(TCamera, UpdateViewExtractsThePlanesOnlyAfterAChange) {
  TCamera camera(nullptr);
  camera.UpdateView();
  camera.Planes[0].d = 123.0f;  // a marker that a new extraction would overwrite
  camera.UpdateView();
  EXPECT_EQ(123.0f, camera.Planes[0].d);
  camera.Eye = D3DXVECTOR3(1, 0, 0);
  camera.UpdateView();
  EXPECT_NE(123.0f, camera.Planes[0].d);
  // The previous view has to catch up after the extraction, or the next call would take the camera
  // as changed again.
  EXPECT_TRUE(camera.PrevView == camera.View);
}

// A pixel becomes vx = (2x / width - 1) / P11 and vy = (1 - 2y / height) / P22 at depth 1. For
// pixel (800, 0) that is vx = 1 / 0.5 = 2 and vy = 1, so the world direction is (-1, 1, 2). The
// direction is not normalised, and the origin is the eye.
TEST(ComputePickRay, CentreAndCornersOfTheBackBuffer) {
  TCamera camera(nullptr);
  camera.Eye = D3DXVECTOR3(3, 0, 0);  // looking down -x: camera x is world +z
  camera.LookAt = D3DXVECTOR3(0, 0, 0);
  camera.SetProjection(D3DX_PI / 2, 2.0f, 1.0f, 100.0f);  // P11 = 0.5, P22 = 1
  camera.UpdateView();
  struct Case {
    int x, y;
    D3DXVECTOR3 direction;  // camera (vx, vy, 1) turned into the world
  } cases[] = {
      {400, 300, {-1, 0, 0}}, {0, 0, {-1, 1, -2}}, {800, 600, {-1, -1, 2}}, {800, 0, {-1, 1, 2}}, {0, 600, {-1, -1, -2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    TRay ray;
    ComputePickRay(camera, true, 800, 600, c.x, c.y, ray);
    ExpectVectorNear(c.direction, ray.Direction);
    ExpectVectorNear({3, 0, 0}, ray.Origin);
  }
}

// In both cases the ray passed in must come back untouched, so a caller cannot tell from the ray
// alone that no new one was computed.
TEST(ComputePickRay, LeavesTheRayWhenInactiveOrTheViewIsSingular) {
  TCamera camera(nullptr);
  const TRay before{{1, 2, 3}, {4, 5, 6}};
  TRay ray = before;
  ComputePickRay(camera, false, 800, 600, 10, 10, ray);
  EXPECT_EQ(before.Origin, ray.Origin);
  EXPECT_EQ(before.Direction, ray.Direction);
  // The view matrix then has no inverse, so the pixel cannot be turned back into the world. The
  // ray still holds its first value, which lets the second half compare with the same copy.
  camera.LookAt = camera.Eye;  // no viewing direction
  camera.UpdateView();
  ComputePickRay(camera, true, 800, 600, 10, 10, ray);
  EXPECT_EQ(before.Origin, ray.Origin);
  EXPECT_EQ(before.Direction, ray.Direction);
}

}  // namespace

// ---- On the real device: what the camera and the material helper set ----

namespace {

// Gives each test its own 64 by 48 device. A failed ASSERT in SetUp keeps the test body from
// running, so the tests can use the device without checking it.
class DeviceState : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(gl_.ok()); }
  // Reads back what the device holds. EXPECT is used because an ASSERT cannot stand in a function
  // that returns a value.
  D3DXMATRIX Transform(D3DTRANSFORMSTATETYPE state) {
    D3DXMATRIX m;
    EXPECT_EQ(S_OK, gl_.device()->GetTransform(state, &m));
    return m;
  }
  testing_support::TGLDevice gl_{64, 48};
};

TEST_F(DeviceState, TheCameraSetsViewAndProjection) {
  TCamera camera(gl_.device());
  // Checked before any other call: the constructor itself has sent the projection.
  EXPECT_TRUE(camera.Projection == Transform(D3DTS_PROJECTION));
  camera.Eye = D3DXVECTOR3(0, 5, -20);
  camera.UpdateView();
  EXPECT_TRUE(camera.View == Transform(D3DTS_VIEW));
  // SetProjection reaches the device at once; no UpdateView follows it here.
  camera.SetProjection(camera.FOV, 1.5f, 30.0f, 1700.0f);
  D3DXMATRIX expected;
  D3DXMatrixPerspectiveFovLH(&expected, camera.FOV, 1.5f, 30.0f, 1700.0f);
  EXPECT_TRUE(expected == Transform(D3DTS_PROJECTION));
  EXPECT_EQ(30.0f, camera.NearPlane);
  EXPECT_EQ(1700.0f, camera.FarPlane);
}

TEST_F(DeviceState, SetMaterialColorSetsDiffuseAndAmbient) {
  D3DMATERIAL8 material;
  // Specular and Power are given values of their own so that the last two checks can show that the
  // helper leaves them alone.
  material.Specular = ColorValue(0.5f, 0.5f, 0.5f, 1);
  material.Power = 7;
  SetMaterialColor(gl_.device(), material, 255, 255, 255, 255);
  EXPECT_EQ(1.0f, material.Diffuse.r);
  EXPECT_EQ(1.0f, material.Ambient.a);
  // Channels are divided by 255: 51 gives 0.2 and 102 gives 0.4. Diffuse and Ambient receive the
  // same colour, and this time the result is read from the device, not from the local material.
  SetMaterialColor(gl_.device(), material, 51, 102, 0, 255);
  D3DMATERIAL8 on_device;
  ASSERT_EQ(S_OK, gl_.device()->GetMaterial(&on_device));
  EXPECT_FLOAT_EQ(0.2f, on_device.Diffuse.r);
  EXPECT_FLOAT_EQ(0.4f, on_device.Ambient.g);
  EXPECT_EQ(0.0f, on_device.Diffuse.b);
  EXPECT_EQ(0.5f, on_device.Specular.r) << "specular kept";
  EXPECT_EQ(7.0f, on_device.Power) << "power kept";
}

}  // namespace

// ---- The forms that work on the engine ----

namespace {

// Engine and Camera are globals, here pointed at local objects. They must be put back before those
// objects die, or later tests in the process would use dangling pointers; the checks are EXPECTs,
// which do not leave the test early.
TEST(EngineForms, ReadTheEnginesStateAndDoNothingWithoutIt) {
  TKVEngine* saved_engine = Engine;
  TCamera* saved_camera = Camera;
  Engine = nullptr;
  TRay ray{{1, 2, 3}, {4, 5, 6}};
  ComputePickRay(nullptr, POINT{10, 10}, ray);
  EXPECT_EQ(D3DXVECTOR3(1, 2, 3), ray.Origin);
  SetMaterialColor(1, 2, 3, 4);  // no engine: nothing to set

  TKVEngine engine;  // not initialised: no device, not Active
  Engine = &engine;
  TCamera camera(nullptr);
  Camera = &camera;
  // Without a device the colour is still stored in the engine's own material: the third argument,
  // 51, becomes blue 0.2.
  SetMaterialColor(255, 0, 51, 255);
  EXPECT_EQ(1.0f, engine.Material.Diffuse.r);
  EXPECT_FLOAT_EQ(0.2f, engine.Material.Ambient.b);
  ComputePickRay(nullptr, POINT{10, 10}, ray);
  EXPECT_EQ(D3DXVECTOR3(1, 2, 3), ray.Origin) << "an engine that is not Active leaves the ray";
  // With Active set and a back buffer size given, the pick works without a device. Pixel (400,
  // 300) is the centre of 800 by 600, so the ray runs from the default eye straight down +z.
  engine.Active = true;
  engine.BackBufferDesc.Width = 800;
  engine.BackBufferDesc.Height = 600;
  ComputePickRay(nullptr, POINT{400, 300}, ray);
  EXPECT_EQ(D3DXVECTOR3(0, 0, 0), ray.Origin);
  EXPECT_NEAR(1.0f, ray.Direction.z, 1e-6f);
  Engine = saved_engine;
  Camera = saved_camera;
}

}  // namespace
