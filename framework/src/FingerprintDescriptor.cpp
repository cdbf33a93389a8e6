/*
 * Keeps the images, resolution, template, limits and quality values of one fingerprint, copies
 * them deeply and streams part of them. Copy constructor and assignment let BioDescriptor copy its
 * own part and share copyFinger for the rest. write and read go through the same fields in the
 * same order after the base part, so a change to one needs the same change in the other. The
 * finger part of the stream holds a presence mask, the images, the resolution with its unit and
 * the certificate.
 */
#include "framework/FingerprintDescriptor.h"

#include "DescriptorStreams.h"
#include "FrameworkError.h"

#include "CvaFinger/FingerprintTemplate.h"
#include "CvaImage/ByteImage.h"

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";
// Presence bits that tell read which images follow the mask: 3 means both, with the input image
// first.
constexpr KQuint32 inputImageC = 1u << 0;
constexpr KQuint32 workingImageC = 1u << 1;
}  // namespace

namespace wtcva {

FingerprintDescriptor::FingerprintDescriptor() = default;

FingerprintDescriptor::FingerprintDescriptor(const FingerprintDescriptor& otherA) : BioDescriptor(otherA) {
  copyFinger(otherA);
}

FingerprintDescriptor& FingerprintDescriptor::operator=(const FingerprintDescriptor& otherA) {
  // Returning early spares the deep copies when an object is assigned to itself.
  if (this == &otherA) return *this;
  BioDescriptor::operator=(otherA);
  copyFinger(otherA);
  return *this;
}

FingerprintDescriptor::~FingerprintDescriptor() = default;

// A new member has to be added here, or both copying and assignment would miss it.
void FingerprintDescriptor::copyFinger(const FingerprintDescriptor& otherA) {
  // A null source empties the target's pointer, so assignment keeps no auxiliary data of the
  // earlier content.
  rqmAuxDataM.reset(otherA.rqmAuxDataM ? otherA.rqmAuxDataM->copy() : nullptr);
  standardAuxDataM.reset(otherA.standardAuxDataM ? otherA.standardAuxDataM->copy() : nullptr);
  inputImageM = detail::copyOf(otherA.inputImageM.get());
  workingImageM = detail::copyOf(otherA.workingImageM.get());
  xResolutionM = otherA.xResolutionM;
  yResolutionM = otherA.yResolutionM;
  unitM = otherA.unitM;
  certificateM = otherA.certificateM;
  impressionTypeM = otherA.impressionTypeM;
  rotationAngleM = otherA.rotationAngleM;
  rotationAngleConfidenceM = otherA.rotationAngleConfidenceM;
  rotationToleranceM = otherA.rotationToleranceM;
  maxMinutiaCountM = otherA.maxMinutiaCountM;
  templateM = detail::copyOf(otherA.templateM);
  classificationM = otherA.classificationM;
  classificationConfidenceM = otherA.classificationConfidenceM;
  contactAreaM = otherA.contactAreaM;
  goodAreaM = otherA.goodAreaM;
  darkAreaM = otherA.darkAreaM;
  lightAreaM = otherA.lightAreaM;
  smearAreaM = otherA.smearAreaM;
  minutiaCountM = otherA.minutiaCountM;
  rqmQualityM = otherA.rqmQualityM;
  qualityConfidenceM = otherA.qualityConfidenceM;
  minContactAreaM = otherA.minContactAreaM;
  minGoodAreaM = otherA.minGoodAreaM;
  minRqmQualityM = otherA.minRqmQualityM;
  minMinutiaCountM = otherA.minMinutiaCountM;
  minQualityM = otherA.minQualityM;
}

void FingerprintDescriptor::setResolution(KQuint32 xA, KQuint32 yA, wtimg::UnitResolution unitA) {
  xResolutionM = xA;
  yResolutionM = yA;
  unitM = unitA;
}

unsigned FingerprintDescriptor::perInch(KQuint32 valueA) const {
  if (unitM == wtimg::unitPerInch) return valueA;
  // The cast cuts off the fraction, so adding 0.5 first rounds to the nearest whole number. With
  // about 39.37 inches to the metre, 19685 per metre gives 500 per inch. A unit that is neither of
  // the two gives 0.
  if (unitM == wtimg::unitPerMeter) return static_cast<unsigned>(valueA / wtimg::ByteImage::inchPerMeterS + 0.5f);
  return 0;
}

unsigned FingerprintDescriptor::perMeter(KQuint32 valueA) const {
  if (unitM == wtimg::unitPerMeter) return valueA;
  if (unitM == wtimg::unitPerInch) return static_cast<unsigned>(valueA * wtimg::ByteImage::inchPerMeterS + 0.5f);
  return 0;
}

void FingerprintDescriptor::setCertificate(Certificate certificateA, bool onA) {
  // Switching off comes before the type check, so an unknown type with onA false clears the
  // certificate and does not throw.
  if (!onA || certificateA == certificateNone) {
    certificateM = certificateNone;
    return;
  }
  if (certificateA != certificateOne) {
    kqxcp::throwError("FingerprintDescriptor::setCertificate:  Unknown type.", revisionC);
  }
  certificateM = certificateOne;
}

void FingerprintDescriptor::setRotationAngle(KQint16 angleA, FingerPalmAngleConfidence confidenceA) {
  rotationAngleM = angleA;
  rotationAngleConfidenceM = confidenceA;
}

// Stores a copy, so the caller keeps its own template; null removes the one held.
void FingerprintDescriptor::setFG5Template(const wtfpt::FingerprintTemplate* templateA) {
  templateM.reset(templateA != nullptr ? new wtfpt::FingerprintTemplate(*templateA) : nullptr);
}

std::ostream& FingerprintDescriptor::write(std::ostream& outA, bool withInputImageA) const {
  BioDescriptor::write(outA, withInputImageA);
  wtidy::detail::LittleEndianWriter out(outA);
  // The mask has to match what follows it, so the input bit is set only when there is an input
  // image and the caller wants it written.
  bool withInput = inputImageM && withInputImageA;
  out.u32((withInput ? inputImageC : 0) | (workingImageM ? workingImageC : 0));
  if (withInput) detail::writeImage(outA, *inputImageM);
  if (workingImageM) detail::writeImage(outA, *workingImageM);
  out.u32(xResolutionM);
  out.u32(yResolutionM);
  out.i32(unitM);
  out.i32(certificateM);
  return outA;
}

std::istream& FingerprintDescriptor::read(std::istream& inA, const wtimg::Image* imageA) {
  // What the descriptor owns is emptied first, so that an image missing from the stream does not
  // leave the earlier one in place. The auxiliary data and the template have no place in the
  // finger part and stay empty after it.
  rqmAuxDataM.reset();
  standardAuxDataM.reset();
  inputImageM.reset();
  workingImageM.reset();
  templateM.reset();
  BioDescriptor::read(inA, imageA);
  wtidy::detail::LittleEndianReader in(inA);
  KQuint32 mask = in.u32();
  if (mask & inputImageC) inputImageM = detail::readImage(inA);
  if (mask & workingImageC) workingImageM = detail::readImage(inA);
  xResolutionM = in.u32();
  yResolutionM = in.u32();
  unitM = static_cast<wtimg::UnitResolution>(in.i32());
  certificateM = static_cast<Certificate>(in.i32());
  // An input image in the stream goes before imageA, which serves only when the mask lacks the
  // bit, as after a write without the input image. It is copied, so the caller keeps its own.
  if (!(mask & inputImageC) && imageA != nullptr) inputImageM.reset(imageA->copy());
  return inA;
}

}  // namespace wtcva
