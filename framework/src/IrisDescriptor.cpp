#include "framework/IrisDescriptor.h"

#include "DescriptorStreams.h"
#include "FrameworkError.h"

#include "CvaImage/Image.h"
#include "iris/IrisQcheckResult.h"

#include <cstring>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";

std::unique_ptr<KQuint8[]> duplicate(const std::unique_ptr<KQuint8[]>& dataA, unsigned sizeA) {
  if (!dataA) return nullptr;
  auto copy = std::make_unique<KQuint8[]>(sizeA);
  if (sizeA != 0) std::memcpy(copy.get(), dataA.get(), sizeA);
  return copy;
}
}  // namespace

namespace wtcva {

IrisDescriptor::IrisDescriptor() = default;

IrisDescriptor::IrisDescriptor(const IrisDescriptor& otherA) : BioDescriptor(otherA) { copyIris(otherA); }

IrisDescriptor& IrisDescriptor::operator=(const IrisDescriptor& otherA) {
  if (this == &otherA) return *this;
  BioDescriptor::operator=(otherA);
  copyIris(otherA);
  return *this;
}

IrisDescriptor::~IrisDescriptor() = default;

void IrisDescriptor::copyIris(const IrisDescriptor& otherA) {
  inputImageM.reset(otherA.inputImageM ? otherA.inputImageM->deepCopy() : nullptr);
  preprocessedImageM.reset(otherA.preprocessedImageM ? otherA.preprocessedImageM->deepCopy() : nullptr);
  isoOutputImageM = detail::copyOf(otherA.isoOutputImageM.get());
  probeDataM = duplicate(otherA.probeDataM, otherA.probeDataSizeM);
  galleryDataM = duplicate(otherA.galleryDataM, otherA.galleryDataSizeM);
  probeDataSizeM = otherA.probeDataSizeM;
  galleryDataSizeM = otherA.galleryDataSizeM;
  qcheckResultM = detail::copyOf(otherA.qcheckResultM);
}

void IrisDescriptor::freeIris() {
  inputImageM.reset();
  preprocessedImageM.reset();
  isoOutputImageM.reset();
  probeDataM.reset();
  galleryDataM.reset();
  probeDataSizeM = 0;
  galleryDataSizeM = 0;
  qcheckResultM.reset();
  setValid(false);
}

void IrisDescriptor::setInputImage(const wtimg::Image* imageA) {
  if (imageA == nullptr) kqxcp::throwError("IrisDescriptor::setInputImage: image is NULL", revisionC);
  inputImageM.reset(imageA->deepCopy());
}

void IrisDescriptor::setPreprocessedImage(wtimg::Image* imageA) { preprocessedImageM.reset(imageA); }

void IrisDescriptor::setIsoOutputImage(const wtimg::Image* imageA) { isoOutputImageM = detail::copyOf(imageA); }

void IrisDescriptor::setIrisQcheckResult(kqegm::IrisQcheckResult* resultA) {
  qcheckResultM.reset(resultA);
  if (resultA != nullptr) setQualityValue(resultA->errorCode() != 0 ? 0.0f : resultA->quality());
}

std::ostream& IrisDescriptor::write(std::ostream& outA, bool withInputImageA) const {
  BioDescriptor::write(outA, withInputImageA);
  wtidy::detail::LittleEndianWriter(outA).u32(0);
  return outA;
}

std::istream& IrisDescriptor::read(std::istream& inA, const wtimg::Image* imageA) {
  freeIris();
  BioDescriptor::read(inA, imageA);
  wtidy::detail::LittleEndianReader(inA).u32();
  setValid(true);
  return inA;
}

}  // namespace wtcva
