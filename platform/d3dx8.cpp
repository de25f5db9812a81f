/*
 * Implements vector, matrix, quaternion and plane math in single precision, for row vectors and
 * left-handed space. Functions that produce such a value write it through out and return that
 * pointer, so calls can be nested. Results are computed in full before they are stored, which lets
 * out point at one of the inputs. Matrix inversion and the plane-line intersection can fail: they
 * return null and leave out untouched. Rotation about an axis goes through a quaternion, so the
 * matrix and quaternion forms share one convention.
 */
#include "platform/d3dx8.h"

#include <algorithm>
#include <cmath>

// ---- Types ----

D3DXMATRIX::D3DXMATRIX(float m11, float m12, float m13, float m14, float m21, float m22, float m23,
                       float m24, float m31, float m32, float m33, float m34, float m41, float m42,
                       float m43, float m44) {
  // The arguments come row by row, so index 6 (m23) lands in m[1][2].
  const float v[16] = {m11, m12, m13, m14, m21, m22, m23, m24, m31, m32, m33, m34, m41, m42, m43, m44};
  for (int i = 0; i < 16; ++i) m[i / 4][i % 4] = v[i];
}

// With row vectors the left factor acts first: a point times (A * B) is moved by A, then by B.
D3DXMATRIX D3DXMATRIX::operator*(const D3DXMATRIX& b) const {
  D3DXMATRIX out;
  D3DXMatrixMultiply(&out, this, &b);
  return out;
}

// Compares exactly, without a tolerance. Any NaN element makes matrices unequal, even a matrix and
// itself.
bool D3DXMATRIX::operator==(const D3DXMATRIX& b) const {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      if (m[r][c] != b.m[r][c]) return false;
  return true;
}

// Maps each byte from 0..255 to 0..1. 0x80FF0000 becomes red 1, green and blue 0, and alpha
// 128/255, about 0.502.
D3DXCOLOR::D3DXCOLOR(D3DCOLOR argb)
    : r(((argb >> 16) & 0xFF) / 255.0f),
      g(((argb >> 8) & 0xFF) / 255.0f),
      b((argb & 0xFF) / 255.0f),
      a(((argb >> 24) & 0xFF) / 255.0f) {}

D3DXCOLOR::operator D3DCOLOR() const {
  // Clamping first keeps an out-of-range channel from spilling into its neighbour's bits. Rounding
  // instead of truncating lets a byte survive the trip to float and back; 0.5 gives 127.5 and so
  // 128.
  auto byte = [](float v) { return static_cast<D3DCOLOR>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
  return (byte(a) << 24) | (byte(r) << 16) | (byte(g) << 8) | byte(b);
}

// ---- Vectors ----

float D3DXVec3Dot(const D3DXVECTOR3* a, const D3DXVECTOR3* b) { return a->x * b->x + a->y * b->y + a->z * b->z; }
float D3DXVec3LengthSq(const D3DXVECTOR3* v) { return D3DXVec3Dot(v, v); }
float D3DXVec3Length(const D3DXVECTOR3* v) { return std::sqrt(D3DXVec3LengthSq(v)); }

// The order of the operands sets the sign: (1,0,0) and (0,1,0) give (0,0,1), and swapping them
// gives (0,0,-1).
D3DXVECTOR3* D3DXVec3Cross(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b) {
  *out = D3DXVECTOR3(a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z, a->x * b->y - a->y * b->x);
  return out;
}

D3DXVECTOR3* D3DXVec3Add(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b) {
  *out = *a + *b;
  return out;
}

D3DXVECTOR3* D3DXVec3Subtract(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b) {
  *out = *a - *b;
  return out;
}

D3DXVECTOR3* D3DXVec3Scale(D3DXVECTOR3* out, const D3DXVECTOR3* v, float s) {
  *out = *v * s;
  return out;
}

D3DXVECTOR3* D3DXVec3Minimize(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b) {
  *out = D3DXVECTOR3(std::min(a->x, b->x), std::min(a->y, b->y), std::min(a->z, b->z));
  return out;
}

D3DXVECTOR3* D3DXVec3Maximize(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b) {
  *out = D3DXVECTOR3(std::max(a->x, b->x), std::max(a->y, b->y), std::max(a->z, b->z));
  return out;
}

// A vector of length 0 yields a default-constructed one instead of a division by zero. Components
// so tiny that their squares underflow to 0 take that path too.
D3DXVECTOR3* D3DXVec3Normalize(D3DXVECTOR3* out, const D3DXVECTOR3* v) {
  const float length = D3DXVec3Length(v);
  *out = length > 0.0f ? *v * (1.0f / length) : D3DXVECTOR3();
  return out;
}

// s isn't clamped: 0 gives a, 1 gives b, and values outside that range extrapolate along the line.
D3DXVECTOR3* D3DXVec3Lerp(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b, float s) {
  *out = *a + (*b - *a) * s;
  return out;
}

// The weights of the corners are 1 - f - g, f and g, so f = 1 with g = 0 gives v2. The point lies
// within the triangle while f and g are not negative and their sum is at most 1.
D3DXVECTOR3* D3DXVec3BaryCentric(D3DXVECTOR3* out, const D3DXVECTOR3* v1, const D3DXVECTOR3* v2,
                                 const D3DXVECTOR3* v3, float f, float g) {
  *out = *v1 + (*v2 - *v1) * f + (*v3 - *v1) * g;
  return out;
}

// Each result component is the dot product of the row vector with one matrix column, so w scales
// how much of row 3, the translation, is added.
D3DXVECTOR4* D3DXVec4Transform(D3DXVECTOR4* out, const D3DXVECTOR4* v, const D3DXMATRIX* m) {
  const float in[4] = {v->x, v->y, v->z, v->w};
  float r[4];
  for (int c = 0; c < 4; ++c)
    r[c] = in[0] * m->m[0][c] + in[1] * m->m[1][c] + in[2] * m->m[2][c] + in[3] * m->m[3][c];
  *out = D3DXVECTOR4(r[0], r[1], r[2], r[3]);
  return out;
}

// A w of 1 makes the translation count in full. The result keeps its own w and isn't divided by
// it; D3DXVec3TransformCoord does that.
D3DXVECTOR4* D3DXVec3Transform(D3DXVECTOR4* out, const D3DXVECTOR3* v, const D3DXMATRIX* m) {
  const D3DXVECTOR4 p(v->x, v->y, v->z, 1.0f);
  return D3DXVec4Transform(out, &p, m);
}

D3DXVECTOR3* D3DXVec3TransformCoord(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m) {
  D3DXVECTOR4 p;
  D3DXVec3Transform(&p, v, m);
  // A point with w = 0 has no finite projection; the factor 0 sends it to the origin instead of
  // producing infinities. A transformed (2, 4, 8) with w = 2 becomes (1, 2, 4).
  const float inv_w = p.w != 0.0f ? 1.0f / p.w : 0.0f;
  *out = D3DXVECTOR3(p.x * inv_w, p.y * inv_w, p.z * inv_w);
  return out;
}

// A w of 0 cancels row 3, so directions turn but don't move. The result isn't normalized, and a
// matrix that scales also changes its length.
D3DXVECTOR3* D3DXVec3TransformNormal(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m) {
  const D3DXVECTOR4 d(v->x, v->y, v->z, 0.0f);
  D3DXVECTOR4 p;
  D3DXVec4Transform(&p, &d, m);
  *out = D3DXVECTOR3(p.x, p.y, p.z);
  return out;
}

// ---- Matrices ----

D3DXMATRIX* D3DXMatrixIdentity(D3DXMATRIX* out) {
  *out = D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
  return out;
}

// Relies on the exact comparison of operator==, so a matrix that is off by a rounding error
// doesn't count as identity.
bool D3DXMatrixIsIdentity(const D3DXMATRIX* m) {
  D3DXMATRIX identity;
  return *m == *D3DXMatrixIdentity(&identity);
}

D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* m1, const D3DXMATRIX* m2) {
  // Built in a local, since out may be m1 or m2 and writing into it directly would overwrite
  // elements still to be read.
  D3DXMATRIX r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      r.m[i][j] = m1->m[i][0] * m2->m[0][j] + m1->m[i][1] * m2->m[1][j] + m1->m[i][2] * m2->m[2][j] +
                  m1->m[i][3] * m2->m[3][j];
  *out = r;
  return out;
}

D3DXMATRIX* D3DXMatrixTranspose(D3DXMATRIX* out, const D3DXMATRIX* m) {
  // A local is needed here as well: transposing in place would read elements already replaced.
  D3DXMATRIX r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) r.m[i][j] = m->m[j][i];
  *out = r;
  return out;
}

namespace {

// The cofactor matrix's transpose (the adjugate) of m, and the determinant.
float Adjugate(const D3DXMATRIX& m, D3DXMATRIX& adj) {
  // Both matrices are used as flat arrays, with element [r][c] at index 4 * r + c. The inputs are
  // read throughout while inv is written, so adj must be a different matrix from m.
  const float* a = &m.m[0][0];
  float* inv = &adj.m[0][0];
  // The four results at 0, 4, 8 and 12 form the first column of the adjugate, which is all the
  // determinant needs; the groups below fill the other columns.
  inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
           a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
  inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
           a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
  inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
           a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
  inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
            a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
  inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
           a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
  inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
           a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
  inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
           a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
  inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
            a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
  inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
           a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
  inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
           a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
  inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
            a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
  inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
            a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
  inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
           a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
  inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
           a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
  inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
            a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
  inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
            a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
  // Expands the determinant along the first row of m, reusing the cofactors just computed.
  return a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
}

}  // namespace

float D3DXMatrixDeterminant(const D3DXMATRIX* m) {
  D3DXMATRIX adj;
  return Adjugate(*m, adj);
}

// Divides the adjugate by the determinant. For a scaling by 2 on x, y and z, the determinant is 8
// and the first adjugate element 4, giving 0.5.
D3DXMATRIX* D3DXMatrixInverse(D3DXMATRIX* out, float* determinant, const D3DXMATRIX* m) {
  D3DXMATRIX adj;
  const float det = Adjugate(*m, adj);
  // Stored before the singularity test, so the caller gets the value even when null is returned.
  if (determinant) *determinant = det;
  // Only an exact 0, an infinity or a NaN is refused; a nearly singular matrix is still inverted,
  // with large and imprecise elements.
  if (det == 0.0f || !std::isfinite(det)) return nullptr;
  const float inv_det = 1.0f / det;
  for (auto& row : adj.m)
    for (float& v : row) v *= inv_det;
  *out = adj;
  return out;
}

// The offsets go into row 3, which a row vector with w = 1 adds to its result.
D3DXMATRIX* D3DXMatrixTranslation(D3DXMATRIX* out, float x, float y, float z) {
  D3DXMatrixIdentity(out);
  out->_41 = x;
  out->_42 = y;
  out->_43 = z;
  return out;
}

D3DXMATRIX* D3DXMatrixScaling(D3DXMATRIX* out, float sx, float sy, float sz) {
  *out = D3DXMATRIX(sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, sz, 0, 0, 0, 0, 1);
  return out;
}

// Angles are in radians. A quarter turn takes +Y to +Z, as row 1 becomes (0, 0, 1).
D3DXMATRIX* D3DXMatrixRotationX(D3DXMATRIX* out, float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  *out = D3DXMATRIX(1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1);
  return out;
}

// A quarter turn takes +Z to +X, which is why the minus sign sits in row 0 here.
D3DXMATRIX* D3DXMatrixRotationY(D3DXMATRIX* out, float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  *out = D3DXMATRIX(c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1);
  return out;
}

// A quarter turn takes +X to +Y.
D3DXMATRIX* D3DXMatrixRotationZ(D3DXMATRIX* out, float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  *out = D3DXMATRIX(c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
  return out;
}

D3DXMATRIX* D3DXMatrixRotationAxis(D3DXMATRIX* out, const D3DXVECTOR3* axis, float angle) {
  D3DXQUATERNION q;
  D3DXQuaternionRotationAxis(&q, axis, angle);
  return D3DXMatrixRotationQuaternion(out, &q);
}

// Expects a unit quaternion and doesn't normalize it; another length distorts the matrix. For a
// quarter turn about Z, z and w are both about 0.7071, so row 0 comes out as (0, 1, 0), the same
// as D3DXMatrixRotationZ.
D3DXMATRIX* D3DXMatrixRotationQuaternion(D3DXMATRIX* out, const D3DXQUATERNION* q) {
  const float x = q->x, y = q->y, z = q->z, w = q->w;
  *out = D3DXMATRIX(1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w), 0,  //
                    2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w), 0,  //
                    2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y), 0,  //
                    0, 0, 0, 1);
  return out;
}

// Builds the camera's axes and puts them in the columns, so that a row vector is projected onto
// each; the last row then moves the eye to the origin. up needn't be perpendicular to the view
// direction, but must not be parallel to it, or the cross product for the x axis vanishes.
D3DXMATRIX* D3DXMatrixLookAtLH(D3DXMATRIX* out, const D3DXVECTOR3* eye, const D3DXVECTOR3* at,
                               const D3DXVECTOR3* up) {
  D3DXVECTOR3 zaxis, xaxis, yaxis;
  const D3DXVECTOR3 forward = *at - *eye;
  D3DXVec3Normalize(&zaxis, &forward);
  D3DXVec3Cross(&xaxis, up, &zaxis);
  D3DXVec3Normalize(&xaxis, &xaxis);
  // Needs no normalizing, because zaxis and xaxis are already unit length and perpendicular.
  D3DXVec3Cross(&yaxis, &zaxis, &xaxis);
  *out = D3DXMATRIX(xaxis.x, yaxis.x, zaxis.x, 0,  //
                    xaxis.y, yaxis.y, zaxis.y, 0,  //
                    xaxis.z, yaxis.z, zaxis.z, 0,  //
                    -D3DXVec3Dot(&xaxis, eye), -D3DXVec3Dot(&yaxis, eye), -D3DXVec3Dot(&zaxis, eye), 1);
  return out;
}

// The 1 in row 2 copies view depth into w for the later divide, and depth then runs from 0 at zn
// to 1 at zf. With zn = 1 and zf = 5, q is 1.25; a depth of 5 gives (6.25 - 1.25) / 5 = 1. fovy is
// the full vertical angle in radians, and zn and zf must differ.
D3DXMATRIX* D3DXMatrixPerspectiveFovLH(D3DXMATRIX* out, float fovy, float aspect, float zn, float zf) {
  const float y_scale = 1.0f / std::tan(fovy / 2.0f);
  const float x_scale = y_scale / aspect;
  const float q = zf / (zf - zn);
  *out = D3DXMATRIX(x_scale, 0, 0, 0, 0, y_scale, 0, 0, 0, 0, q, 1, 0, 0, -zn * q, 0);
  return out;
}

// Maps l..r and b..t to -1..1 and zn..zf to 0..1, so no pair may be equal. With l = 0 and r = 800,
// x = 400 gives 400 * 0.0025 - 1 = 0. Passing b greater than t makes y grow downwards, as in
// screen coordinates.
D3DXMATRIX* D3DXMatrixOrthoOffCenterLH(D3DXMATRIX* out, float l, float r, float b, float t, float zn,
                                       float zf) {
  *out = D3DXMATRIX(2 / (r - l), 0, 0, 0, 0, 2 / (t - b), 0, 0, 0, 0, 1 / (zf - zn), 0,  //
                    (l + r) / (l - r), (t + b) / (b - t), zn / (zn - zf), 1);
  return out;
}

// ---- Quaternions ----

D3DXQUATERNION* D3DXQuaternionIdentity(D3DXQUATERNION* out) {
  *out = D3DXQUATERNION(0, 0, 0, 1);
  return out;
}

float D3DXQuaternionDot(const D3DXQUATERNION* a, const D3DXQUATERNION* b) {
  return a->x * b->x + a->y * b->y + a->z * b->z + a->w * b->w;
}

float D3DXQuaternionLength(const D3DXQUATERNION* q) { return std::sqrt(D3DXQuaternionDot(q, q)); }

D3DXQUATERNION* D3DXQuaternionNormalize(D3DXQUATERNION* out, const D3DXQUATERNION* q) {
  const float length = D3DXQuaternionLength(q);
  // Without this exit a zero quaternion would be divided by its length of 0.
  if (length <= 0.0f) {
    *out = D3DXQUATERNION();
    return out;
  }
  const float f = 1.0f / length;
  *out = D3DXQUATERNION(q->x * f, q->y * f, q->z * f, q->w * f);
  return out;
}

// For a unit quaternion this is the inverse rotation.
D3DXQUATERNION* D3DXQuaternionConjugate(D3DXQUATERNION* out, const D3DXQUATERNION* q) {
  *out = D3DXQUATERNION(-q->x, -q->y, -q->z, q->w);
  return out;
}

// The product is q2 times q1 in the usual notation, so q1 turns first and q2 second. That matches
// multiplying their matrices in the order q1, q2.
D3DXQUATERNION* D3DXQuaternionMultiply(D3DXQUATERNION* out, const D3DXQUATERNION* q1,
                                       const D3DXQUATERNION* q2) {
  const D3DXQUATERNION& p = *q2;
  const D3DXQUATERNION& q = *q1;
  *out = D3DXQUATERNION(p.w * q.x + p.x * q.w + p.y * q.z - p.z * q.y,  //
                        p.w * q.y - p.x * q.z + p.y * q.w + p.z * q.x,  //
                        p.w * q.z + p.x * q.y - p.y * q.x + p.z * q.w,  //
                        p.w * q.w - p.x * q.x - p.y * q.y - p.z * q.z);
  return out;
}

// The quaternion holds half the angle, so half a turn about Z gives (0, 0, 1, 0) up to rounding.
// The axis may have any length but 0, since it is normalized first.
D3DXQUATERNION* D3DXQuaternionRotationAxis(D3DXQUATERNION* out, const D3DXVECTOR3* axis, float angle) {
  D3DXVECTOR3 n;
  D3DXVec3Normalize(&n, axis);
  const float s = std::sin(angle / 2.0f);
  *out = D3DXQUATERNION(n.x * s, n.y * s, n.z * s, std::cos(angle / 2.0f));
  return out;
}

// Expects a pure rotation without scaling. Each branch divides by four times a component known not
// to be near 0, which keeps the result accurate. For half a turn about Z the diagonal is -1, -1, 1
// and the trace -1, so the last branch runs with s = 4 and gives z = 1.
D3DXQUATERNION* D3DXQuaternionRotationMatrix(D3DXQUATERNION* out, const D3DXMATRIX* mp) {
  const D3DXMATRIX& m = *mp;
  const float trace = m._11 + m._22 + m._33;
  D3DXQUATERNION q;
  if (trace > 0.0f) {
    const float s = std::sqrt(trace + 1.0f) * 2.0f;  // 4 w
    q = D3DXQUATERNION((m._23 - m._32) / s, (m._31 - m._13) / s, (m._12 - m._21) / s, 0.25f * s);
  } else if (m._11 > m._22 && m._11 > m._33) {
    // The sums of mirrored elements equal 4xy and 4xz, so dividing by 4x leaves y and z; the
    // difference gives w in the same way.
    const float s = std::sqrt(1.0f + m._11 - m._22 - m._33) * 2.0f;  // 4 x
    q = D3DXQUATERNION(0.25f * s, (m._12 + m._21) / s, (m._13 + m._31) / s, (m._23 - m._32) / s);
  } else if (m._22 > m._33) {
    const float s = std::sqrt(1.0f + m._22 - m._11 - m._33) * 2.0f;  // 4 y
    q = D3DXQUATERNION((m._12 + m._21) / s, 0.25f * s, (m._23 + m._32) / s, (m._31 - m._13) / s);
  } else {
    const float s = std::sqrt(1.0f + m._33 - m._11 - m._22) * 2.0f;  // 4 z
    q = D3DXQUATERNION((m._13 + m._31) / s, (m._23 + m._32) / s, 0.25f * s, (m._12 - m._21) / s);
  }
  *out = q;
  return out;
}

// The axis is the plain vector part and isn't normalized: its length is the sine of half the
// angle, 0.5 for a turn of 60 degrees. Either output may be null.
void D3DXQuaternionToAxisAngle(const D3DXQUATERNION* q, D3DXVECTOR3* axis, float* angle) {
  if (axis) *axis = D3DXVECTOR3(q->x, q->y, q->z);
  // Rounding can push w slightly beyond 1, where acos would return NaN.
  if (angle) *angle = 2.0f * std::acos(std::clamp(q->w, -1.0f, 1.0f));
}

// Blends two unit quaternions along the arc between them. At t = 0.5 and 90 degrees apart, both
// weights are sin 45 / sin 90, about 0.7071.
D3DXQUATERNION* D3DXQuaternionSlerp(D3DXQUATERNION* out, const D3DXQUATERNION* q1,
                                    const D3DXQUATERNION* q2, float t) {
  float cos_theta = D3DXQuaternionDot(q1, q2);
  float sign = 1.0f;
  // q and -q are the same rotation, so a negative dot product means the shorter way leads to the
  // negated q2.
  if (cos_theta < 0.0f) {
    cos_theta = -cos_theta;
    sign = -1.0f;
  }
  // These linear weights stay in force when the inputs nearly coincide, where the sine of the
  // angle nears 0 and dividing by it would fail.
  float w1 = 1.0f - t, w2 = t;
  if (cos_theta < 0.9999f) {  // far enough apart for the sine weights to be exact
    const float theta = std::acos(cos_theta);
    const float inv_sin = 1.0f / std::sin(theta);
    w1 = std::sin((1.0f - t) * theta) * inv_sin;
    w2 = std::sin(t * theta) * inv_sin;
  }
  // Applied after either kind of weight. With a negative dot product, t = 1 therefore yields -q2,
  // which is the same rotation as q2.
  w2 *= sign;
  *out = D3DXQUATERNION(w1 * q1->x + w2 * q2->x, w1 * q1->y + w2 * q2->y, w1 * q1->z + w2 * q2->z,
                        w1 * q1->w + w2 * q2->w);
  return out;
}

// ---- Planes ----

D3DXPLANE* D3DXPlaneFromPointNormal(D3DXPLANE* out, const D3DXVECTOR3* point, const D3DXVECTOR3* normal) {
  *out = D3DXPLANE(normal->x, normal->y, normal->z, -D3DXVec3Dot(point, normal));
  return out;
}

// The order of the points picks the side the normal faces: (0,0,0), (1,0,0), (0,1,0) gives
// (0,0,1), and swapping the last two flips it. The points must not lie on one line, as the cross
// product would then be 0.
D3DXPLANE* D3DXPlaneFromPoints(D3DXPLANE* out, const D3DXVECTOR3* p1, const D3DXVECTOR3* p2,
                               const D3DXVECTOR3* p3) {
  const D3DXVECTOR3 e1 = *p2 - *p1, e2 = *p3 - *p1;
  D3DXVECTOR3 n;
  D3DXVec3Cross(&n, &e1, &e2);
  D3DXVec3Normalize(&n, &n);
  return D3DXPlaneFromPointNormal(out, p1, &n);
}

// d is scaled along with the normal, so the plane stays where it is: (0, 0, 2, -6) becomes (0, 0,
// 1, -3). A plane without a normal is copied unchanged.
D3DXPLANE* D3DXPlaneNormalize(D3DXPLANE* out, const D3DXPLANE* p) {
  const float length = std::sqrt(p->a * p->a + p->b * p->b + p->c * p->c);
  if (length <= 0.0f) {
    *out = *p;
    return out;
  }
  const float f = 1.0f / length;
  *out = D3DXPLANE(p->a * f, p->b * f, p->c * f, p->d * f);
  return out;
}

// With a unit normal this is the signed distance of the point, positive on the side the normal
// faces.
float D3DXPlaneDotCoord(const D3DXPLANE* p, const D3DXVECTOR3* v) {
  return p->a * v->x + p->b * v->y + p->c * v->z + p->d;
}

// Leaves out d, as suits a direction, which has no position.
float D3DXPlaneDotNormal(const D3DXPLANE* p, const D3DXVECTOR3* v) {
  return p->a * v->x + p->b * v->y + p->c * v->z;
}

// Treats v1 and v2 as points on an endless line, so the hit may lie outside the segment between
// them. For the plane (0, 0, 1, -3) and points at z = 1 and z = 5, t is 2 / 4 = 0.5 and the hit is
// at z = 3.
D3DXVECTOR3* D3DXPlaneIntersectLine(D3DXVECTOR3* out, const D3DXPLANE* p, const D3DXVECTOR3* v1,
                                    const D3DXVECTOR3* v2) {
  const D3DXVECTOR3 direction = *v2 - *v1;
  const float denominator = D3DXPlaneDotNormal(p, &direction);
  // A line parallel to the plane returns null, even when it lies within the plane.
  if (denominator == 0.0f) return nullptr;
  const float t = -D3DXPlaneDotCoord(p, v1) / denominator;
  *out = *v1 + direction * t;
  return out;
}
