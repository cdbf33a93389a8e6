/*
 * Keeps, for each pixel, the best value offered so far and the index of whoever offered it, which
 * makes it a depth buffer when the values are depths. init fixes the comparison direction and the
 * tolerance, and clear restores the state in which nothing has been offered. Candidates then
 * arrive one index at a time through updateValues or updateRegion, which write the value and index
 * buffers together. The query methods read these buffers back, either as a mask of the pixels an
 * index holds or as a test of points against interpolated stored values.
 */
#include <cfloat>
#include <cmath>

#include "CvaImage/ByteImage.h"
#include "Matrix/TriangleWarp"
#include "MatrixSupport.h"
#include "platform/ipp/geometry.h"

namespace wtmtx {

namespace ipp = platform::ipp;
using detail::raise;
using detail::regionOr;
using detail::viewOf;

namespace {

constexpr const char* selectorSourceC = "Matrix/src/SelectorBuffer";


// True where candidate op buffered holds and they differ by more than eps.
inline bool beats(float candidateA, float bufferedA, IppCmpOp opA, float epsA) {
  // A NaN candidate fails both comparisons and so never enters the buffer. With eps 0.01 under
  // kCmpGreater, 5.005 does not replace 5.0 but 5.02 does, so near ties stay with the index that
  // came first.
  const bool better = opA == ipp::kCmpLess ? candidateA < bufferedA : candidateA > bufferedA;
  return better && !(std::fabs(candidateA - bufferedA) <= epsA);
}

inline bool selects(float zA, float sampleA, IppCmpOp opA, float epsA) {
  // Here the tolerance works in the point's favour, the reverse of beats: with eps 0.01 under
  // kCmpGreater, a z of 4.995 against a sample of 5.0 is still selected.
  const bool holds = opA == ipp::kCmpLess ? zA < sampleA : opA == ipp::kCmpGreater ? zA > sampleA : zA == sampleA;
  return holds || std::fabs(zA - sampleA) <= epsA;
}

}  // namespace

SelectorBuffer::SelectorBuffer() = default;

SelectorBuffer::SelectorBuffer(unsigned colsA, unsigned rowsA, BufferMode modeA, float epsA) {
  init(colsA, rowsA, modeA, epsA);
}

void SelectorBuffer::init(unsigned colsA, unsigned rowsA, BufferMode modeA, float epsA) {
  valuesM.resetDimension(colsA, rowsA);
  indicesM.resetDimension(colsA, rowsA);
  epsM = epsA;
  modeM = modeA;
  // The initial value is the worst one for the mode, so the first finite candidate replaces it. It
  // has to be set before clear, which fills the buffer with it.
  if (modeA == keepMinimum) {
    compareM = ipp::kCmpLess;
    initialValueM = FLT_MAX;
  } else if (modeA == keepMaximum) {
    compareM = ipp::kCmpGreater;
    initialValueM = -FLT_MAX;
  } else {
    initializedM = false;
    raise("unknown buffer mode: " + std::to_string(int(modeA)), selectorSourceC);
  }
  clear();
  initializedM = true;
}

void SelectorBuffer::clear() {
  if (valuesM.empty()) return;
  valuesM.setValue(initialValueM, nullptr);
  // Index -1 marks a pixel nobody has won. It is a full step from index 0, so
  // calculateSelectionMask does not confuse the two.
  indicesM.setValue(-1.0f, nullptr);
}

void SelectorBuffer::updateValues(const Matrix& candidatesA, unsigned indexA, const Roi* candRoiA,
                                  const Roi* bufRoiA) {
  auto cand = viewOf(candidatesA, regionOr(candRoiA, candidatesA));
  auto values = viewOf(valuesM, regionOr(bufRoiA, valuesM));
  auto indices = viewOf(indicesM, regionOr(bufRoiA, indicesM));
  detail::requireEqualSizes(cand, values, selectorSourceC);
  updateRegion(cand, indexA, values, indices);
}

// Sizes are not checked here: the loops follow candA, so both buffer views must be at least that
// large. updateValues checks this before calling.
void SelectorBuffer::updateRegion(ipp::View<const float> candA, unsigned indexA, ipp::View<float> valuesA,
                                  ipp::View<float> indicesA) {
  const float index = float(indexA);
  for (int y = 0; y < candA.height(); ++y) {
    const float* c = candA.row(y);
    float* v = valuesA.row(y);
    float* k = indicesA.row(y);
    for (int x = 0; x < candA.width(); ++x)
      if (beats(c[x], v[x], compareM, epsM)) v[x] = c[x], k[x] = index;
  }
}

void SelectorBuffer::calculateSelectionMask(unsigned indexA, Mask& maskA, const Roi* bufRoiA,
                                            const Roi* maskRoiA) const {
  auto indices = viewOf(indicesM, regionOr(bufRoiA, indicesM));
  auto target = viewOf(maskA.mask(), regionOr(maskRoiA, maskA.mask()));
  detail::requireEqualSizes(indices, target, selectorSourceC);
  // Indices are stored as floats, hence the match within half a step instead of an exact
  // comparison: for index 3 a stored 3 gives 255, while 2, 4 and -1 give 0.
  const float wanted = std::floor(float(indexA) + 0.5f);
  for (int y = 0; y < indices.height(); ++y) {
    const float* k = indices.row(y);
    std::uint8_t* m = target.row(y);
    for (int x = 0; x < indices.width(); ++x) m[x] = std::fabs(k[x] - wanted) <= 0.5f ? 255 : 0;
  }
  // The loop writes the mask's pixels directly, so the count of selected elements has to be
  // brought up to date afterwards.
  Matrix::calculateNumberOfSelectedElements(maskA, maskRoiA);
}

void SelectorBuffer::copySelectedValues(const Mask& maskA, Matrix& dstA, const Roi* bufRoiA, const Roi* dstRoiA,
                                        const Roi* maskRoiA) const {
  dstA.copyUsingMask(valuesM, maskA, bufRoiA, dstRoiA, maskRoiA);
}

void SelectorBuffer::copySelectedIndices(const Mask& maskA, Matrix& dstA, const Roi* bufRoiA, const Roi* dstRoiA,
                                         const Roi* maskRoiA) const {
  dstA.copyUsingMask(indicesM, maskA, bufRoiA, dstRoiA, maskRoiA);
}

void SelectorBuffer::calculateSelectionMask(const Matrix& aA, const Matrix& bA, IppCmpOp opA, float epsA,
                                            bool orEqualA, Mask& maskA, const Roi* raA, const Roi* rbA,
                                            const Roi* rmA) {
  aA.calculateCompareMask(bA, opA, maskA, raA, rbA, rmA);
  const Roi region = regionOr(rmA, maskA.mask());
  Mask equal(region.width, region.height);
  aA.calculateEqualEpsMask(bA, epsA, equal, raA, rbA, nullptr);
  // Elements within epsA of each other are forced in or out, whatever the plain comparison said.
  // For kCmpGreater with epsA 0.05, 1.98 against 1.99 ends up selected if orEqualA is set, and
  // 2.00 against 1.99 ends up unselected if it is not.
  if (orEqualA) {
    Matrix::mtxOr(equal, maskA, nullptr, rmA);
  } else {
    Matrix::mtxNot(equal, nullptr);
    Matrix::mtxAnd(equal, maskA, nullptr, rmA);
  }
  Matrix::calculateNumberOfSelectedElements(maskA, rmA);
}

void SelectorBuffer::selectLandmarks(const HomCoordinates3d& pointsA, Mask& maskA) const {
  const Matrix& c = pointsA.coordinates();
  const unsigned n = c.numberOfRows();
  Matrix x(1, n), y(1, n), z(1, n);
  // Each point is a row of four floats. The first three are split into columns and the fourth is
  // ignored, so coordinates must already be scaled to a fourth value of 1.
  for (unsigned i = 0; i < n; ++i) {
    x.dataPtr()[i] = c.dataPtr()[std::size_t(i) * 4];
    y.dataPtr()[i] = c.dataPtr()[std::size_t(i) * 4 + 1];
    z.dataPtr()[i] = c.dataPtr()[std::size_t(i) * 4 + 2];
  }
  selectLandmarks(x, y, z, maskA);
}

void SelectorBuffer::selectLandmarks(const Matrix& xA, const Matrix& yA, const Matrix& zA, Mask& maskA) const {
  const Roi whole = detail::wholeOf(xA);
  auto x = viewOf(xA, whole);
  auto y = viewOf(yA, detail::wholeOf(yA));
  auto z = viewOf(zA, detail::wholeOf(zA));
  detail::requireEqualSizes(x, y, selectorSourceC);
  detail::requireEqualSizes(x, z, selectorSourceC);
  maskA.resetDimension(xA.numberOfCols(), xA.numberOfRows());
  Matrix samples(xA.numberOfCols(), xA.numberOfRows());
  selectPoints(x, y, z, viewOf(samples, whole), viewOf(maskA.mask(), whole));
  Matrix::calculateNumberOfSelectedElements(maskA, nullptr);
}

void SelectorBuffer::selectPoints(ipp::View<const float> xA, ipp::View<const float> yA, ipp::View<const float> zA,
                                  ipp::View<float> samplesA, ipp::View<std::uint8_t> selectedA) const {
  // Named as callers and logs know it: the sampling is the remap's.
  constexpr const char* functionC = "wtmtx::MatrixAlgorithm::remap";
  // Zeroed first because Remap may leave samples unwritten; such points, and all points when the
  // buffer is empty, are compared with 0.
  for (int r = 0; r < samplesA.height(); ++r) std::fill_n(samplesA.row(r), samplesA.width(), 0.0f);
  if (!valuesM.empty()) {
    IppStatus status = ipp::Remap(viewOf(valuesM, detail::wholeOf(valuesM), functionC), xA, yA, samplesA, ipp::kLinear);
    if (status != ipp::kWarnNanPosition) detail::checkStatus(status, functionC);
  }
  for (int r = 0; r < samplesA.height(); ++r) {
    const float* z = zA.row(r);
    const float* s = samplesA.row(r);
    std::uint8_t* m = selectedA.row(r);
    for (int c = 0; c < samplesA.width(); ++c) m[c] = selects(z[c], s[c], compareM, epsM) ? 255 : 0;
  }
}

}  // namespace wtmtx
