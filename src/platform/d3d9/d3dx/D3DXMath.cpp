// The matrix and vector helpers with the helper library's conventions: row vectors (p' = p * M),
// left-handed frames, translations in the fourth row. Every function may be given its input as
// its output.
#include <cmath>

#include "platform/d3d9/d3dx9.h"

namespace {

// Builds the result in a local matrix and returns it by value, so a caller may assign it over
// either operand. With row vectors the product applies a first and b second: Translation2D(3, 0)
// times RotationZ of a quarter turn takes the origin to (3, 0) and then to (0, 3).
D3DXMATRIX Product(const D3DXMATRIX& a, const D3DXMATRIX& b) {
  D3DXMATRIX out;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      out.m[r][c] = a.m[r][0] * b.m[0][c] + a.m[r][1] * b.m[1][c] + a.m[r][2] * b.m[2][c] +
                    a.m[r][3] * b.m[3][c];
  return out;
}

D3DXMATRIX IdentityMatrix() {
  D3DXMATRIX m;
  D3DXMatrixIdentity(&m);
  return m;
}

D3DXMATRIX Translation2D(float x, float y) {
  D3DXMATRIX m = IdentityMatrix();
  m._41 = x;
  m._42 = y;
  return m;
}

// The angle is in radians, and a positive one turns +x towards +y: at pi/2 the row vector (1, 0)
// becomes (0, 1).
D3DXMATRIX RotationZ(float angle) {
  D3DXMATRIX m = IdentityMatrix();
  float c = std::cos(angle), s = std::sin(angle);
  m._11 = c;
  m._12 = s;
  m._21 = -s;
  m._22 = c;
  return m;
}

}  // namespace

D3DXMATRIX D3DXMATRIX::operator*(const D3DXMATRIX& other) const {
  return Product(*this, other);
}

D3DXMATRIX* D3DXMatrixIdentity(D3DXMATRIX* out) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out->m[r][c] = r == c ? 1.0f : 0.0f;
  return out;
}

D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* a, const D3DXMATRIX* b) {
  *out = Product(*a, *b);
  return out;
}

// The input is copied to a before any output is written, so out may be m itself. Null comes back
// when the determinant is zero or not finite, so callers must test the result before using out.
D3DXMATRIX* D3DXMatrixInverse(D3DXMATRIX* out, float* determinant, const D3DXMATRIX* m) {
  // Cofactor expansion in double precision; a singular matrix leaves out untouched.
  double a[16];
  // Flattens row by row: index 7 is row 1, column 3.
  for (int i = 0; i < 16; ++i) a[i] = m->m[i / 4][i % 4];
  double inv[16];
  // inv collects the cofactors already transposed, so each entry sits where the inverse needs it
  // and only the division by the determinant remains. For example inv[4] (row 1, column 0) is the
  // cofactor of a[1] (row 0, column 1), built from rows 1 to 3 without column 1.
  inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
           a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
  inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] -
           a[8] * a[7] * a[14] - a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
  inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
           a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
  inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] -
            a[8] * a[6] * a[13] - a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
  inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] -
           a[9] * a[3] * a[14] - a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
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
  // Expansion along the first row, whose cofactors are the first column of inv. For a diagonal of
  // 2, 2, 2, 1, inv[0] is 4 and the determinant 8, so the first element of the inverse is 4 / 8 =
  // 0.5.
  double det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
  // Stored before the singularity test, so the caller receives it even when the function returns
  // null.
  if (determinant != nullptr) *determinant = static_cast<float>(det);
  if (det == 0.0 || !std::isfinite(det)) return nullptr;
  for (int i = 0; i < 16; ++i) out->m[i / 4][i % 4] = static_cast<float>(inv[i] / det);
  return out;
}

// fovY is the full vertical angle in radians and aspect is width over height. View depths zNear to
// zFar land on 0 to 1 after the division by w, so the two must differ. With 1 and 101, depth is
// 1.01: z = 1 gives (1.01 - 1.01) / 1 = 0 and z = 101 gives (102.01 - 1.01) / 101 = 1.
D3DXMATRIX* D3DXMatrixPerspectiveFovLH(D3DXMATRIX* out, float fovY, float aspect, float zNear,
                                       float zFar) {
  float yScale = 1.0f / std::tan(fovY / 2);
  float xScale = yScale / aspect;
  float depth = zFar / (zFar - zNear);
  *out = D3DXMATRIX{};
  out->_11 = xScale;
  out->_22 = yScale;
  out->_33 = depth;
  // Carries the view-space z into w, which makes the later division shrink distant points.
  out->_34 = 1;
  out->_43 = -zNear * depth;
  return out;
}

D3DXMATRIX* D3DXMatrixTranslation(D3DXMATRIX* out, float x, float y, float z) {
  D3DXMatrixIdentity(out);
  out->_41 = x;
  out->_42 = y;
  out->_43 = z;
  return out;
}

// Scaling about the scaling centre along axes turned by the scaling rotation, then rotation
// about the rotation centre, then translation; a null argument leaves its step out.
D3DXMATRIX* D3DXMatrixTransformation2D(D3DXMATRIX* out, const D3DXVECTOR2* scalingCentre,
                                       float scalingRotation, const D3DXVECTOR2* scaling,
                                       const D3DXVECTOR2* rotationCentre, float rotation,
                                       const D3DXVECTOR2* translation) {
  // Missing arguments become neutral values, so the whole chain below runs without further null
  // tests.
  D3DXVECTOR2 sc = scalingCentre != nullptr ? *scalingCentre : D3DXVECTOR2(0, 0);
  D3DXVECTOR2 s = scaling != nullptr ? *scaling : D3DXVECTOR2(1, 1);
  D3DXVECTOR2 rc = rotationCentre != nullptr ? *rotationCentre : D3DXVECTOR2(0, 0);
  D3DXVECTOR2 t = translation != nullptr ? *translation : D3DXVECTOR2(0, 0);

  D3DXMATRIX scale = IdentityMatrix();
  scale._11 = s.x;
  scale._22 = s.y;
  // Moving the scaling centre to the origin keeps it fixed while scaling. With centre (2, 0) and
  // scaling (3, 1), the point (4, 0) goes to (2, 0), then (6, 0), then back to (8, 0).
  D3DXMATRIX m = Translation2D(-sc.x, -sc.y);
  // Turns the scaling axes onto x and y, and the opposite turn after the scale restores them. With
  // a scaling rotation of pi/2 and scaling (3, 1), the point (0, 1) goes to (1, 0), (3, 0) and
  // finally (0, 3), so the stretch runs along y.
  m = Product(m, RotationZ(-scalingRotation));
  m = Product(m, scale);
  m = Product(m, RotationZ(scalingRotation));
  m = Product(m, Translation2D(sc.x, sc.y));
  // The rotation centre is measured in the already scaled picture. Translation comes last so that
  // it is neither scaled nor turned.
  m = Product(m, Translation2D(-rc.x, -rc.y));
  m = Product(m, RotationZ(rotation));
  m = Product(m, Translation2D(rc.x, rc.y));
  m = Product(m, Translation2D(t.x, t.y));
  *out = m;
  return out;
}

float D3DXVec3Length(const D3DXVECTOR3* v) {
  return std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z);
}

float D3DXVec3Dot(const D3DXVECTOR3* a, const D3DXVECTOR3* b) {
  return a->x * b->x + a->y * b->y + a->z * b->z;
}

D3DXVECTOR3* D3DXVec3Cross(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b) {
  // Finished in a local because out may be a or b, whose components are still being read.
  D3DXVECTOR3 r(a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z, a->x * b->y - a->y * b->x);
  *out = r;
  return out;
}

// A zero vector stays zero.
D3DXVECTOR3* D3DXVec3Normalize(D3DXVECTOR3* out, const D3DXVECTOR3* v) {
  float length = D3DXVec3Length(v);
  *out = length == 0 ? D3DXVECTOR3(0, 0, 0) : *v / length;
  return out;
}

// Treats v as a point with w = 1, so the fourth row's translation applies, and divides by the
// resulting w, which must not be zero.
D3DXVECTOR3* D3DXVec3TransformCoord(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m) {
  float x = v->x * m->_11 + v->y * m->_21 + v->z * m->_31 + m->_41;
  float y = v->x * m->_12 + v->y * m->_22 + v->z * m->_32 + m->_42;
  float z = v->x * m->_13 + v->y * m->_23 + v->z * m->_33 + m->_43;
  float w = v->x * m->_14 + v->y * m->_24 + v->z * m->_34 + m->_44;
  *out = D3DXVECTOR3(x / w, y / w, z / w);
  return out;
}

// Treats v as a direction: the fourth row is ignored, so translation has no effect. The result
// keeps any scaling in the matrix and is not normalized.
D3DXVECTOR3* D3DXVec3TransformNormal(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m) {
  float x = v->x * m->_11 + v->y * m->_21 + v->z * m->_31;
  float y = v->x * m->_12 + v->y * m->_22 + v->z * m->_32;
  float z = v->x * m->_13 + v->y * m->_23 + v->z * m->_33;
  *out = D3DXVECTOR3(x, y, z);
  return out;
}

// Viewport pixels back to clip space, then through the inverse of world x view x projection (a
// null matrix is the identity). A singular product gives null and leaves out untouched.
D3DXVECTOR3* D3DXVec3Unproject(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DVIEWPORT9* viewport,
                               const D3DXMATRIX* projection, const D3DXMATRIX* view,
                               const D3DXMATRIX* world) {
  // Multiplied in the order a vertex passes through them, so a single inverse undoes all three.
  D3DXMATRIX m = IdentityMatrix();
  if (world != nullptr) m = Product(m, *world);
  if (view != nullptr) m = Product(m, *view);
  if (projection != nullptr) m = Product(m, *projection);
  D3DXMATRIX inverse;
  if (D3DXMatrixInverse(&inverse, nullptr, &m) == nullptr) return nullptr;
  // Without a viewport, v is taken to be in clip space already.
  D3DXVECTOR3 clip = *v;
  if (viewport != nullptr) {
    // With X = 0 and Width = 800, pixel 0 maps to -1, 400 to 0 and 800 to 1. Width, Height and the
    // depth range must not be zero.
    clip.x = 2.0f * (v->x - viewport->X) / viewport->Width - 1.0f;
    // Flipped because pixel rows grow downwards while clip y grows upwards: with Y = 0 and Height
    // = 600, row 0 maps to 1 and row 600 to -1.
    clip.y = 1.0f - 2.0f * (v->y - viewport->Y) / viewport->Height;
    clip.z = (v->z - viewport->MinZ) / (viewport->MaxZ - viewport->MinZ);
  }
  // The division by w in this call is what recovers the position when the product includes a
  // perspective projection.
  return D3DXVec3TransformCoord(out, &clip, &inverse);
}
