#include "framework/EyeDescriptor.h"

#include "DescriptorStreams.h"

#include "CvaImage/Geometry.h"

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";
constexpr KQuint32 pointsFollowC = 1u << 0;
constexpr KQuint32 roiFollowsC = 1u << 1;
}  // namespace

namespace wtcva {

EyeDescriptor::EyeDescriptor() = default;

EyeDescriptor::EyeDescriptor(const EyeDescriptor& otherA) : BioDescriptor(otherA) { copyEye(otherA); }

EyeDescriptor& EyeDescriptor::operator=(const EyeDescriptor& otherA) {
  if (this == &otherA) return *this;
  BioDescriptor::operator=(otherA);
  copyEye(otherA);
  return *this;
}

EyeDescriptor::~EyeDescriptor() = default;

void EyeDescriptor::copyEye(const EyeDescriptor& otherA) {
  ffpM = detail::copyOf(otherA.ffpM);
  roiM = detail::copyOf(otherA.roiM);
  detectionConfidenceM = otherA.detectionConfidenceM;
}

void EyeDescriptor::freeEye() {
  ffpM.reset();
  roiM.reset();
  detectionConfidenceM = -1.0f;
  setValid(false);
}

void EyeDescriptor::setFfp(wtimg::FacialFeaturePoints* pointsA) {
  ffpM.reset(pointsA);
  setValid(true);
}

void EyeDescriptor::setRoi(wtimg::Roi* roiA) { roiM.reset(roiA); }

void EyeDescriptor::writeFfps(std::ostream& outA, wtimg::FacialFeaturePoints* pointsA) const {
  wtidy::detail::LittleEndianWriter out(outA);
  detail::writeThreePoints(out, *pointsA);
}

wtimg::FacialFeaturePoints* EyeDescriptor::readFfps(std::istream& inA) {
  wtidy::detail::LittleEndianReader in(inA);
  return detail::readThreePoints(in).release();
}

void EyeDescriptor::writeRoi(std::ostream& outA, wtimg::Roi* roiA) const {
  wtidy::detail::LittleEndianWriter out(outA);
  out.i32(roiA->top());
  out.i32(roiA->left());
  out.u32(roiA->width());
  out.u32(roiA->height());
}

wtimg::Roi* EyeDescriptor::readRoi(std::istream& inA) {
  wtidy::detail::LittleEndianReader in(inA);
  auto roi = std::make_unique<wtimg::Roi>();
  roi->setTop(in.i32());
  roi->setLeft(in.i32());
  roi->setWidth(in.u32());
  roi->setHeight(in.u32());
  return roi.release();
}

void EyeDescriptor::writeEyePart(std::ostream& outA) const {
  BioDescriptor::write(outA, true);
  wtidy::detail::LittleEndianWriter out(outA);
  out.u32((ffpM ? pointsFollowC : 0) | (roiM ? roiFollowsC : 0));
  if (ffpM) writeFfps(outA, ffpM.get());
  if (roiM) writeRoi(outA, roiM.get());
  out.f32(detectionConfidenceM);
}

void EyeDescriptor::readEyePart(std::istream& inA, const wtimg::Image* imageA) {
  BioDescriptor::read(inA, imageA);
  wtidy::detail::LittleEndianReader in(inA);
  KQuint32 mask = in.u32();
  if (mask & pointsFollowC) ffpM.reset(readFfps(inA));
  if (mask & roiFollowsC) roiM.reset(readRoi(inA));
  detectionConfidenceM = in.f32();
}

std::ostream& EyeDescriptor::write(std::ostream& outA, bool /*withInputImageA*/) const {
  writeEyePart(outA);
  return outA;
}

std::istream& EyeDescriptor::read(std::istream& inA, const wtimg::Image* imageA) {
  freeEye();
  readEyePart(inA, imageA);
  setValid(true);
  return inA;
}

}  // namespace wtcva
