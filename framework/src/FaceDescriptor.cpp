#include "framework/FaceDescriptor.h"

#include "DescriptorStreams.h"
#include "FrameworkError.h"

#include "CvaImage/Image.h"
#include "EGM/DepthImage.h"
#include "EGM/FloatGraph.h"
#include "EGM/GraphFactory.h"
#include "EGM/ImageQualityCheckBitString.h"
#include "EGM/ImageQualityCheckLogData.h"
#include "EGM/VultanQcheckResult.h"

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";

// Presence bits of the stored items.
constexpr KQuint32 textureImageC = 1u << 0;
constexpr KQuint32 derotatedImageC = 1u << 2;
constexpr KQuint32 derotationInfoGraphC = 1u << 3;
constexpr KQuint32 vultanQcheckResultC = 1u << 4;
constexpr KQuint32 derotatedFfpC = 1u << 5;
constexpr KQuint32 landMarkGraphC = 1u << 6;
constexpr KQuint32 graphForFeatureExtractionC = 1u << 7;
constexpr KQuint32 imageForFeatureExtractionC = 1u << 8;

std::unique_ptr<kqegm::MinimalGraph> copyGraph(const std::unique_ptr<kqegm::MinimalGraph>& graphA) {
  return std::unique_ptr<kqegm::MinimalGraph>(graphA ? kqegm::GraphFactory::createGraph(*graphA) : nullptr);
}

void writeGraph(std::ostream& outA, const kqegm::MinimalGraph& graphA) {
  const auto* floatGraph = dynamic_cast<const kqegm::FloatGraph*>(&graphA);
  if (floatGraph == nullptr) kqxcp::throwError("Only float graphs can be stored in a FaceDescriptor.", revisionC);
  floatGraph->write(outA);
}

std::unique_ptr<kqegm::MinimalGraph> readGraph(std::istream& inA) {
  return std::unique_ptr<kqegm::MinimalGraph>(kqegm::GraphFactory::createFromStream(kqegm::graphTypeAutomatic, inA));
}
}  // namespace

namespace wtcva {

FaceDescriptor::FaceDescriptor() = default;

FaceDescriptor::FaceDescriptor(const FaceDescriptor& otherA) : EyeDescriptor(otherA) { copyFace(otherA); }

FaceDescriptor& FaceDescriptor::operator=(const FaceDescriptor& otherA) {
  if (this == &otherA) return *this;
  EyeDescriptor::operator=(otherA);
  copyFace(otherA);
  return *this;
}

FaceDescriptor::~FaceDescriptor() = default;

void FaceDescriptor::copyFace(const FaceDescriptor& otherA) {
  renderedImageM = detail::copyOf(otherA.renderedImageM.get());
  textureImageM = detail::copyOf(otherA.textureImageM.get());
  shapeImageM = detail::copyOf(otherA.shapeImageM);
  derotatedImageM = detail::copyOf(otherA.derotatedImageM.get());
  derotationInfoGraphM = copyGraph(otherA.derotationInfoGraphM);
  vultanM = detail::copyOf(otherA.vultanM);
  derotatedFfpM = detail::copyOf(otherA.derotatedFfpM);
  landMarkGraphM = copyGraph(otherA.landMarkGraphM);
  ilmLandmarksM = otherA.ilmLandmarksM;
  graphForFeatureExtractionM = copyGraph(otherA.graphForFeatureExtractionM);
  imageForFeatureExtractionM = detail::copyOf(otherA.imageForFeatureExtractionM.get());
  sireIlmImageM = detail::copyOf(otherA.sireIlmImageM.get());
  qualityImageM = detail::copyOf(otherA.qualityImageM.get());
  faceClassifierResidualM = otherA.faceClassifierResidualM;
  appliedM = detail::copyOf(otherA.appliedM);
  passedM = detail::copyOf(otherA.passedM);
  logDataM = detail::copyOf(otherA.logDataM);
}

void FaceDescriptor::freeFace() {
  ilmLandmarksM.clear();
  renderedImageM.reset();
  textureImageM.reset();
  shapeImageM.reset();
  derotatedImageM.reset();
  derotationInfoGraphM.reset();
  vultanM.reset();
  derotatedFfpM.reset();
  landMarkGraphM.reset();
  graphForFeatureExtractionM.reset();
  imageForFeatureExtractionM.reset();
  sireIlmImageM.reset();
  qualityImageM.reset();
  appliedM.reset();
  passedM.reset();
  logDataM.reset();
}

void FaceDescriptor::setRenderedImage(wtimg::Image* imageA) { renderedImageM.reset(imageA); }
void FaceDescriptor::setDerotatedImage(wtimg::Image* imageA) { derotatedImageM.reset(imageA); }
void FaceDescriptor::setDerotationInfoGraph(kqegm::MinimalGraph* graphA) { derotationInfoGraphM.reset(graphA); }
void FaceDescriptor::setVultanQcheckResult(kqegm::VultanQcheckResult* resultA) { vultanM.reset(resultA); }
void FaceDescriptor::setDerotatedFfp(wtimg::FacialFeaturePoints* pointsA) { derotatedFfpM.reset(pointsA); }
void FaceDescriptor::setLandMarkGraph(kqegm::MinimalGraph* graphA) { landMarkGraphM.reset(graphA); }
void FaceDescriptor::setGraphForFeatureExtraction(kqegm::MinimalGraph* graphA) {
  graphForFeatureExtractionM.reset(graphA);
}
void FaceDescriptor::setImageForFeatureExtracion(wtimg::Image* imageA) { imageForFeatureExtractionM.reset(imageA); }
void FaceDescriptor::setSireIlmImage(wtimg::Image* imageA) { sireIlmImageM.reset(imageA); }
void FaceDescriptor::setQualityImage(wtimg::Image* imageA) { qualityImageM.reset(imageA); }
void FaceDescriptor::setImageQualityCheckAppliedBitString(kqegm::ImageQualityCheckBitString* bitsA) {
  appliedM.reset(bitsA);
}
void FaceDescriptor::setImageQualityCheckPassedBitString(kqegm::ImageQualityCheckBitString* bitsA) {
  passedM.reset(bitsA);
}
void FaceDescriptor::setImageQualityCheckLogData(kqegm::ImageQualityCheckLogData* logA) { logDataM.reset(logA); }

void FaceDescriptor::setTextureImage(const wtimg::Image* imageA) {
  if (imageA == nullptr) {
    textureImageM.reset();
    return;
  }
  if (imageA->type() != wtimg::byteImage) {
    kqxcp::throwError("setInputImage( ... ): ImageType must be byteImage", revisionC);
  }
  textureImageM.reset(imageA->copy());
}

void FaceDescriptor::setShapeImage(const kqegm::DepthImage* imageA) {
  shapeImageM.reset(imageA != nullptr ? new kqegm::DepthImage(*imageA) : nullptr);
}

void FaceDescriptor::setIlmLandmarks(std::vector<wtimg::Point2DT<int>> landmarksA) {
  ilmLandmarksM = std::move(landmarksA);
}

std::ostream& FaceDescriptor::write(std::ostream& outA, bool /*withInputImageA*/) const {
  writeEyePart(outA);
  wtidy::detail::LittleEndianWriter out(outA);
  auto bit = [](bool presentA, KQuint32 bitA) { return presentA ? bitA : 0u; };
  KQuint32 mask = bit(textureImageM != nullptr, textureImageC) | bit(derotatedImageM != nullptr, derotatedImageC) |
                  bit(derotationInfoGraphM != nullptr, derotationInfoGraphC) |
                  bit(vultanM != nullptr, vultanQcheckResultC) | bit(derotatedFfpM != nullptr, derotatedFfpC) |
                  bit(landMarkGraphM != nullptr, landMarkGraphC) |
                  bit(graphForFeatureExtractionM != nullptr, graphForFeatureExtractionC) |
                  bit(imageForFeatureExtractionM != nullptr, imageForFeatureExtractionC);
  out.u32(mask);
  if (textureImageM) detail::writeImage(outA, *textureImageM);
  if (derotatedImageM) detail::writeImage(outA, *derotatedImageM);
  if (derotationInfoGraphM) writeGraph(outA, *derotationInfoGraphM);
  if (vultanM) vultanM->write(outA);
  if (derotatedFfpM) detail::writeThreePoints(out, *derotatedFfpM);
  if (landMarkGraphM) writeGraph(outA, *landMarkGraphM);
  if (graphForFeatureExtractionM) writeGraph(outA, *graphForFeatureExtractionM);
  if (imageForFeatureExtractionM) detail::writeImage(outA, *imageForFeatureExtractionM);
  out.f32(faceClassifierResidualM);
  return outA;
}

std::istream& FaceDescriptor::read(std::istream& inA, const wtimg::Image* imageA) {
  freeEye();
  freeFace();
  readEyePart(inA, imageA);
  wtidy::detail::LittleEndianReader in(inA);
  KQuint32 mask = in.u32();
  if (mask & textureImageC) textureImageM = detail::readImage(inA);
  if (mask & derotatedImageC) derotatedImageM = detail::readImage(inA);
  if (mask & derotationInfoGraphC) derotationInfoGraphM = readGraph(inA);
  if (mask & vultanQcheckResultC) {
    vultanM = std::make_unique<kqegm::VultanQcheckResult>();
    vultanM->read(inA);
  }
  if (mask & derotatedFfpC) derotatedFfpM = detail::readThreePoints(in);
  if (mask & landMarkGraphC) landMarkGraphM = readGraph(inA);
  if (mask & graphForFeatureExtractionC) graphForFeatureExtractionM = readGraph(inA);
  if (mask & imageForFeatureExtractionC) imageForFeatureExtractionM = detail::readImage(inA);
  faceClassifierResidualM = in.f32();
  if (!(mask & textureImageC) && imageA != nullptr) textureImageM.reset(imageA->copy());
  setValid(true);
  return inA;
}

}  // namespace wtcva
