// Homogeneous 3D points as the rows of a 4-column matrix.
#include "MatrixSupport.h"
#include "core/Throw.h"

namespace wtmtx {

using detail::coordinatesSourceC;

HomCoordinates3d::HomCoordinates3d(unsigned nA) { resize(nA); }

HomCoordinates3d::HomCoordinates3d(const Matrix& mtxA) {
  resize(mtxA.numberOfRows());
  coordinatesM.copyRoi(mtxA, Roi(0, 0, 3, mtxA.numberOfRows()), Roi(0, 0, 3, mtxA.numberOfRows()));
}

HomCoordinates3d::HomCoordinates3d(const Matrix& mtxA, const Roi& roiA) {
  resize(roiA.height);
  const Roi dst(0, 0, roiA.width, roiA.height);
  checkCoordinateRoi(&dst);
  coordinatesM.copyRoi(mtxA, roiA, dst);
}

void HomCoordinates3d::init() {
  coordinatesM.clear();
  for (unsigned i = 0; i < numberOfCoordinates(); ++i) coordinatesM.dataPtr()[std::size_t(i) * 4 + 3] = 1.0f;
}

void HomCoordinates3d::resize(unsigned nA) {
  coordinatesM.resetDimension(4, nA);
  init();
}

void HomCoordinates3d::setValues(unsigned iA, float xA, float yA, float zA) {
  coordinatesM.setValue(0, iA, xA);
  coordinatesM.setValue(1, iA, yA);
  coordinatesM.setValue(2, iA, zA);
}

void HomCoordinates3d::checkCoordinateRoi(const Roi* roiA, std::source_location whereA) const {
  if (roiA != nullptr && !detail::fits(*roiA, 3, numberOfCoordinates()))
    kqxcp::throwError("roi doesn't fit into coordinate part of matrix", nullptr, {.source = coordinatesSourceC},
                      whereA);
}

void HomCoordinates3d::copyFromMatrix(const Matrix& mtxA, const Roi& roiA, const Roi& dstRoiA) {
  checkCoordinateRoi(&dstRoiA);
  coordinatesM.copyRoi(mtxA, roiA, dstRoiA);
}

void HomCoordinates3d::copyRoi(const HomCoordinates3d& srcA, const Roi& roiA, const Roi& dstRoiA) {
  srcA.checkCoordinateRoi(&roiA);
  checkCoordinateRoi(&dstRoiA);
  coordinatesM.copyRoi(srcA.coordinatesM, roiA, dstRoiA);
}

void HomCoordinates3d::copyToMatrix(const Roi& roiA, Matrix& mtxA, const Roi& dstRoiA) const {
  mtxA.copyRoi(coordinatesM, roiA, dstRoiA);
}

namespace {

Roi columnFrom(unsigned columnA, const Roi& roiA, unsigned firstRowA) {
  const std::uint64_t count = roiA.numberOfElements();
  return Roi(columnA, firstRowA, 1, count > 0xFFFFFFFFu ? 0xFFFFFFFFu : unsigned(count));
}

}  // namespace

void HomCoordinates3d::copyXCoordinates(const Matrix& mtxA, const Roi& roiA, unsigned firstRowA) {
  coordinatesM.copyToColRoi(mtxA, roiA, columnFrom(0, roiA, firstRowA));
}

void HomCoordinates3d::copyYCoordinates(const Matrix& mtxA, const Roi& roiA, unsigned firstRowA) {
  coordinatesM.copyToColRoi(mtxA, roiA, columnFrom(1, roiA, firstRowA));
}

void HomCoordinates3d::copyZCoordinates(const Matrix& mtxA, const Roi& roiA, unsigned firstRowA) {
  coordinatesM.copyToColRoi(mtxA, roiA, columnFrom(2, roiA, firstRowA));
}

void HomCoordinates3d::copyCoordinates(const Matrix&, const Roi&, const Roi&) {}

void HomCoordinates3d::rowNormalize() {
  const Roi part(0, 0, 3, numberOfCoordinates());
  coordinatesM.rowNormalize(&part);
}

}  // namespace wtmtx
