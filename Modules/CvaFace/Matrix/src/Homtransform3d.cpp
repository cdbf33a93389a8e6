// 4 x 4 homogeneous transforms, their elementary setters and derivatives.
#include <cmath>
#include <cstring>
#include <utility>

#include "MatrixSupport.h"

namespace wtmtx {

using detail::raise;
using detail::transformSourceC;

HomTransform3d::HomTransform3d() : transformM(4, 4) { setIdentity(); }

HomTransform3d::HomTransform3d(float a00, float a01, float a02, float a03, float a10, float a11, float a12, float a13,
                               float a20, float a21, float a22, float a23, float a30, float a31, float a32, float a33)
    : transformM(4, 4) {
  setValues(a00, a01, a02, a03, a10, a11, a12, a13, a20, a21, a22, a23, a30, a31, a32, a33);
}

void HomTransform3d::setValues(float a00, float a01, float a02, float a03, float a10, float a11, float a12, float a13,
                               float a20, float a21, float a22, float a23, float a30, float a31, float a32,
                               float a33) {
  const float values[16] = {a00, a01, a02, a03, a10, a11, a12, a13, a20, a21, a22, a23, a30, a31, a32, a33};
  // The setters run in fitting loops: the buffer is reused.
  if (transformM.numberOfCols() != 4 || transformM.numberOfRows() != 4) transformM.resetDimension(4, 4);
  transformM.resetRoi();
  std::memcpy(transformM.dataPtr(), values, sizeof values);
}

void HomTransform3d::setIdentity() { setValues(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1); }
void HomTransform3d::setZeroTransform() { setValues(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1); }
void HomTransform3d::setPointReflection() { setValues(-1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1); }
void HomTransform3d::setScaleTransform(float f) { setValues(f, 0, 0, 0, 0, f, 0, 0, 0, 0, f, 0, 0, 0, 0, 1); }
void HomTransform3d::setDScaleTransform_dScale() { setValues(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0); }

namespace {

// Cosine and sine in double, stored as float.
std::pair<float, float> cosSin(float angleA) {
  return {static_cast<float>(std::cos(double(angleA))), static_cast<float>(std::sin(double(angleA)))};
}

}  // namespace

void HomTransform3d::setRotX(float angleA) {
  auto [c, s] = cosSin(angleA);
  setValues(1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1);
}
void HomTransform3d::setDRotX_dXAngle(float angleA) {
  auto [c, s] = cosSin(angleA);
  setValues(0, 0, 0, 0, 0, -s, c, 0, 0, -c, -s, 0, 0, 0, 0, 0);
}
void HomTransform3d::setRotY(float angleA) {
  auto [c, s] = cosSin(angleA);
  setValues(c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1);
}
void HomTransform3d::setDRotY_dYAngle(float angleA) {
  auto [c, s] = cosSin(angleA);
  setValues(-s, 0, -c, 0, 0, 0, 0, 0, c, 0, -s, 0, 0, 0, 0, 0);
}
void HomTransform3d::setRotZ(float angleA) {
  auto [c, s] = cosSin(angleA);
  setValues(c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
}
void HomTransform3d::setDRotZ_dZAngle(float angleA) {
  auto [c, s] = cosSin(angleA);
  setValues(-s, c, 0, 0, -c, -s, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
}
void HomTransform3d::setShift(float xA, float yA, float zA) {
  setValues(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, xA, yA, zA, 1);
}
void HomTransform3d::setShift(const Matrix& mtxA, const Roi& roiA) {
  setIdentity();
  transformM.copyToRowRoi(mtxA, roiA, Roi(0, 3, 3, 1));
}
void HomTransform3d::setShift(const Matrix& mtxA) { setShift(mtxA, Roi(0, 0, 3, 1)); }
void HomTransform3d::setDShift_dX(float f) { setValues(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, f, 0, 0, 0); }
void HomTransform3d::setDShift_dY(float f) { setValues(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, f, 0, 0); }
// Unlike the other shift derivatives, the last element is 1.
void HomTransform3d::setDShift_dZ() { setValues(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1); }
void HomTransform3d::setProjectXYTransform() { setValues(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1); }

void HomTransform3d::transform(const Matrix& srcA, Matrix& dstA) const { dstA.mulAndAssign(srcA, transformM); }
void HomTransform3d::transform(const Matrix& srcA, HomCoordinates3d& dstA) const {
  dstA.coordinates().mulAndAssign(srcA, transformM);
}
void HomTransform3d::transform(const HomCoordinates3d& srcA, Matrix& dstA) const {
  dstA.mulAndAssign(srcA.coordinates(), transformM);
}
void HomTransform3d::transform(const HomCoordinates3d& srcA, HomCoordinates3d& dstA) const {
  dstA.coordinates().mulAndAssign(srcA.coordinates(), transformM);
}

// Formed in local matrices, so this transform may be one of the factors.
void HomTransform3d::append(const HomTransform3d* t1A, const HomTransform3d* t2A, const HomTransform3d* t3A,
                            const HomTransform3d* t4A, const HomTransform3d* t5A, const HomTransform3d* t6A,
                            const HomTransform3d* t7A, const HomTransform3d* t8A) {
  if (t1A == nullptr || t2A == nullptr) raise("HomTransform3d::append(): t1A and t2A are required",
                                              transformSourceC);
  Matrix product, next;
  product.mulAndAssign(t1A->transformM, t2A->transformM);
  for (const HomTransform3d* t : {t3A, t4A, t5A, t6A, t7A, t8A}) {
    if (t == nullptr) continue;
    next.mulAndAssign(product, t->transformM);
    std::swap(product, next);
  }
  transformM = std::move(product);
}

void HomTransform3d::initHomCoordArray(Matrix& mtxA, unsigned nA) {
  mtxA.resetDimension(4, nA);
  for (unsigned i = 0; i < nA; ++i) mtxA.dataPtr()[std::size_t(i) * 4 + 3] = 1.0f;
}

void HomTransform3d::convertCartToHomCoord(const Matrix& srcA, Matrix& dstA) {
  if (srcA.numberOfCols() != 3)
    raise("Matrix::convertCartesianToHomCoord(Matrix, Matrix): Src matrix must have 3 columns",
          transformSourceC);
  if (srcA.numberOfRows() < 1)
    raise("Matrix::convertCartesianToHomCoord(Matrix, Matrix): Src matrix must have at least one row",
          transformSourceC);
  const Matrix source(srcA);
  initHomCoordArray(dstA, source.numberOfRows());
  dstA.copyRoi(source, Roi(3, source.numberOfRows()), Roi(3, source.numberOfRows()));
}

void HomTransform3d::copyRoi(const HomTransform3d& srcA, const Roi& roiA, const Roi& dstRoiA) {
  transformM.copyRoi(srcA.transformM, roiA, dstRoiA);
}
void HomTransform3d::copyFromMatrix(const Matrix& mtxA, const Roi& roiA, const Roi& dstRoiA) {
  transformM.copyRoi(mtxA, roiA, dstRoiA);
}
void HomTransform3d::copyToMatrix(const Roi& roiA, Matrix& mtxA, const Roi& dstRoiA) const {
  mtxA.copyRoi(transformM, roiA, dstRoiA);
}

void HomTransform3d::svdInvert(float svLimitA, int iterationsA) { transformM.svdInvert(svLimitA, iterationsA); }

void HomTransform3d::writeASCII(const std::string& fileNameA) const { transformM.writeASCII(fileNameA, false); }
void HomTransform3d::writeASCII(std::ostream& outA) const { transformM.writeASCII(outA); }
std::string HomTransform3d::writeASCII() const { return transformM.writeASCII(); }

}  // namespace wtmtx
