// The face module's findings on one face sample: the eye descriptor's data
// plus intermediate images, graphs, the face quality result, landmarks and
// the portrait checks' bit strings and log data. The texture, derotated and
// feature-extraction images, the three graphs, the quality result and the
// derotated points are stored; the rest is not. Graphs are stored as float
// graphs; a graph of another kind is refused when written. Not safe for
// concurrent use of one descriptor.
#pragma once

#include "framework/EyeDescriptor.h"

#include <memory>
#include <vector>

#include "CvaImage/Geometry.h"

namespace kqegm {
class DepthImage;
class ImageQualityCheckBitString;
class ImageQualityCheckLogData;
class MinimalGraph;
}  // namespace kqegm

namespace wtcva {

class FaceDescriptor : public EyeDescriptor {
public:
  FaceDescriptor();
  FaceDescriptor(const FaceDescriptor& otherA);
  FaceDescriptor& operator=(const FaceDescriptor& otherA);
  ~FaceDescriptor() override;

  BioDescriptorType type() const override { return faceDescriptorType; }
  wtidy::Modality modality() const override { return wtidy::face; }
  const kqegm::VultanQcheckResult* vultanQcheckResult() const override { return vultanM.get(); }
  std::ostream& write(std::ostream& outA, bool withInputImageA) const override;
  std::istream& read(std::istream& inA, const wtimg::Image* imageA) override;

  const wtimg::Image* renderedImage() const { return renderedImageM.get(); }
  const wtimg::Image* textureImage() const { return textureImageM.get(); }
  const kqegm::DepthImage* shapeImage() const { return shapeImageM.get(); }
  const wtimg::Image* derotatedImage() const { return derotatedImageM.get(); }
  const kqegm::MinimalGraph* derotationInfoGraph() const { return derotationInfoGraphM.get(); }
  const wtimg::FacialFeaturePoints* derotatedFfp() const { return derotatedFfpM.get(); }
  const kqegm::MinimalGraph* landMarkGraph() const { return landMarkGraphM.get(); }
  const std::vector<wtimg::Point2DT<int>>& ilmLandmarkVec() const { return ilmLandmarksM; }
  const kqegm::MinimalGraph* graphForFeatureExtraction() const { return graphForFeatureExtractionM.get(); }
  const wtimg::Image* imageForFeatureExtraction() const { return imageForFeatureExtractionM.get(); }
  const wtimg::Image* sireIlmImage() const { return sireIlmImageM.get(); }
  const wtimg::Image* qualityImage() const { return qualityImageM.get(); }
  float faceClassifierResidual() const { return faceClassifierResidualM; }
  const kqegm::ImageQualityCheckBitString* imageQualityCheckAppliedBitString() const { return appliedM.get(); }
  const kqegm::ImageQualityCheckBitString* imageQualityCheckPassedBitString() const { return passedM.get(); }
  const kqegm::ImageQualityCheckLogData* imageQualityCheckLogData() const { return logDataM.get(); }

  // These take ownership of the argument (null allowed).
  void setRenderedImage(wtimg::Image* imageA);
  void setDerotatedImage(wtimg::Image* imageA);
  void setDerotationInfoGraph(kqegm::MinimalGraph* graphA);
  void setVultanQcheckResult(kqegm::VultanQcheckResult* resultA);
  void setDerotatedFfp(wtimg::FacialFeaturePoints* pointsA);
  void setLandMarkGraph(kqegm::MinimalGraph* graphA);
  void setGraphForFeatureExtraction(kqegm::MinimalGraph* graphA);
  void setImageForFeatureExtracion(wtimg::Image* imageA);
  void setSireIlmImage(wtimg::Image* imageA);
  void setQualityImage(wtimg::Image* imageA);
  void setImageQualityCheckAppliedBitString(kqegm::ImageQualityCheckBitString* bitsA);
  void setImageQualityCheckPassedBitString(kqegm::ImageQualityCheckBitString* bitsA);
  void setImageQualityCheckLogData(kqegm::ImageQualityCheckLogData* logA);
  // These copy the argument; null clears. The texture must be a byte image.
  void setTextureImage(const wtimg::Image* imageA);
  void setShapeImage(const kqegm::DepthImage* imageA);
  void setIlmLandmarks(std::vector<wtimg::Point2DT<int>> landmarksA);
  void setFaceClassifierResidual(float residualA) { faceClassifierResidualM = residualA; }

private:
  void copyFace(const FaceDescriptor& otherA);
  void freeFace();

  std::unique_ptr<wtimg::Image> renderedImageM;
  std::unique_ptr<wtimg::Image> textureImageM;
  std::unique_ptr<kqegm::DepthImage> shapeImageM;
  std::unique_ptr<wtimg::Image> derotatedImageM;
  std::unique_ptr<kqegm::MinimalGraph> derotationInfoGraphM;
  std::unique_ptr<kqegm::VultanQcheckResult> vultanM;
  std::unique_ptr<wtimg::FacialFeaturePoints> derotatedFfpM;
  std::unique_ptr<kqegm::MinimalGraph> landMarkGraphM;
  std::vector<wtimg::Point2DT<int>> ilmLandmarksM;
  std::unique_ptr<kqegm::MinimalGraph> graphForFeatureExtractionM;
  std::unique_ptr<wtimg::Image> imageForFeatureExtractionM;
  std::unique_ptr<wtimg::Image> sireIlmImageM;
  std::unique_ptr<wtimg::Image> qualityImageM;
  float faceClassifierResidualM = 10000.0f;
  std::unique_ptr<kqegm::ImageQualityCheckBitString> appliedM;
  std::unique_ptr<kqegm::ImageQualityCheckBitString> passedM;
  std::unique_ptr<kqegm::ImageQualityCheckLogData> logDataM;
};

}  // namespace wtcva
