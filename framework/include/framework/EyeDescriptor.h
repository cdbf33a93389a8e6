// The eye locator's result: eye and mouth positions, the face region and
// the detection confidence. Only the feature points 1 (right eye centre),
// 5 (left eye centre) and 9 (mouth centre) are stored. Not safe for
// concurrent use of one descriptor.
#pragma once

#include "framework/BioDescriptor.h"

#include <memory>

namespace wtimg {
class Roi;
}

namespace wtcva {

class EyeDescriptor : public BioDescriptor {
public:
  EyeDescriptor();
  EyeDescriptor(const EyeDescriptor& otherA);
  EyeDescriptor& operator=(const EyeDescriptor& otherA);
  ~EyeDescriptor() override;

  BioDescriptorType type() const override { return eyeDescriptorType; }
  wtidy::Modality modality() const override { return wtidy::face; }
  const wtimg::FacialFeaturePoints* facialFeaturePoints() const override { return ffpM.get(); }
  std::ostream& write(std::ostream& outA, bool withInputImageA) const override;
  std::istream& read(std::istream& inA, const wtimg::Image* imageA) override;

  // Takes ownership (null allowed) and marks the descriptor valid.
  void setFfp(wtimg::FacialFeaturePoints* pointsA);
  // Takes ownership (null allowed).
  void setRoi(wtimg::Roi* roiA);
  const wtimg::Roi* roi() const { return roiM.get(); }
  float detectionConfidence() const { return detectionConfidenceM; }
  void setDetectionConfidence(float confidenceA) { detectionConfidenceM = confidenceA; }

protected:
  virtual void writeFfps(std::ostream& outA, wtimg::FacialFeaturePoints* pointsA) const;
  virtual wtimg::FacialFeaturePoints* readFfps(std::istream& inA);
  virtual void writeRoi(std::ostream& outA, wtimg::Roi* roiA) const;
  virtual wtimg::Roi* readRoi(std::istream& inA);

  // The base block and the eye block, as write and read of this kind do.
  void writeEyePart(std::ostream& outA) const;
  void readEyePart(std::istream& inA, const wtimg::Image* imageA);
  void freeEye();

private:
  void copyEye(const EyeDescriptor& otherA);

  std::unique_ptr<wtimg::FacialFeaturePoints> ffpM;
  std::unique_ptr<wtimg::Roi> roiM;
  float detectionConfidenceM = -1.0f;
};

}  // namespace wtcva
