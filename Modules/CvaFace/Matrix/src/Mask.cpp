// The selection mask and the byte-image fill.
#include <utility>

#include "CvaImage/ByteImage.h"
#include "MatrixSupport.h"
#include "platform/ipp/arithmetic.h"

namespace wtmtx {

namespace {

wtimg::ByteImage* newImage(unsigned colsA, unsigned rowsA,
                           std::source_location whereA = std::source_location::current()) {
  if (std::uint64_t(colsA) * rowsA > Matrix::maxElementsC || colsA > 0x7FFFFFFFu || rowsA > 0x7FFFFFFFu)
    detail::raise("can't allocate memory for mask", detail::matrixHeaderC, whereA);
  // A new grey image holds zeros.
  return new wtimg::ByteImage(colsA, rowsA, wtimg::channelSequenceGray, 0, nullptr, wtimg::unitNone, 0, 0);
}

wtimg::ByteImage* copyOf(const wtimg::ByteImage* imageA) {
  return imageA == nullptr ? nullptr : new wtimg::ByteImage(*imageA);
}

}  // namespace

Mask::Mask() : imageM(newImage(0, 0)) {}

Mask::Mask(unsigned colsA, unsigned rowsA) : imageM(newImage(colsA, rowsA)) { setValue(*imageM, 0, nullptr); }

Mask::Mask(const wtimg::ByteImage& imageA, unsigned countA) : imageM(copyOf(&imageA)), countM(countA) {}

Mask::Mask(const Mask& maskA) : imageM(copyOf(maskA.imageM)), countM(maskA.countM) {}

Mask::Mask(Mask&& maskA) noexcept
    : imageM(std::exchange(maskA.imageM, nullptr)), countM(std::exchange(maskA.countM, 0)) {}

Mask& Mask::operator=(const Mask& maskA) {
  if (this == &maskA) return *this;
  wtimg::ByteImage* image = copyOf(maskA.imageM);
  delete imageM;
  imageM = image;
  countM = maskA.countM;
  return *this;
}

Mask& Mask::operator=(Mask&& maskA) noexcept {
  if (this == &maskA) return *this;
  delete imageM;
  imageM = std::exchange(maskA.imageM, nullptr);
  countM = std::exchange(maskA.countM, 0);
  return *this;
}

Mask::~Mask() { delete imageM; }

unsigned Mask::numberOfCols() const { return imageM == nullptr ? 0 : imageM->width(); }

unsigned Mask::numberOfRows() const { return imageM == nullptr ? 0 : imageM->height(); }

wtimg::ByteImage& Mask::mask() {
  if (imageM == nullptr) detail::raise("Mask not allocated.", detail::matrixHeaderC);
  return *imageM;
}

const wtimg::ByteImage& Mask::mask() const {
  if (imageM == nullptr) detail::raise("Mask not allocated.", detail::matrixHeaderC);
  return *imageM;
}

void Mask::clear() {
  if (imageM != nullptr && imageM->byteCount() > 0) setValue(*imageM, 0, nullptr);
  countM = 0;
}

void Mask::resetDimension(unsigned colsA, unsigned rowsA) {
  wtimg::ByteImage* image = newImage(colsA, rowsA);
  delete imageM;
  imageM = image;
  countM = 0;
}

void setValue(wtimg::ByteImage& imageA, std::uint8_t valueA, const Roi* roiA) {
  detail::checkImageStatus(
      platform::ipp::Set(valueA, detail::viewOf(imageA, detail::regionOr(roiA, imageA))));
}

}  // namespace wtmtx
