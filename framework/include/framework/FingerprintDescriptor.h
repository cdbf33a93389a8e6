// The fingerprint locator's findings on one finger: input and segmented
// images, resolution, certificate, impression, rotation, classification,
// quality measures and limits, auxiliary template data and the finger
// module's template. The images, resolution and certificate are stored.
// Not safe for concurrent use of one descriptor.
#pragma once

#include "framework/AuxData.h"
#include "framework/BioDescriptor.h"

#include "CvaImage/Image.h"

#include <memory>

namespace wtfpt {
class FingerprintTemplate;
}

namespace wtcva {

enum Certificate : KQint32 {
  certificateNone = 0,
  certificateOne = 1,
};

// Set by the producers; not interpreted here.
enum FingerPalmAngleConfidence : KQint32 {
  angleConfidenceNone = 0,
};

class FingerprintDescriptor : public BioDescriptor {
public:
  static constexpr KQuint32 notMeasuredC = 0xFFFFFFFFu;

  FingerprintDescriptor();
  FingerprintDescriptor(const FingerprintDescriptor& otherA);
  FingerprintDescriptor& operator=(const FingerprintDescriptor& otherA);
  ~FingerprintDescriptor() override;

  BioDescriptorType type() const override { return fingerprintDescriptorType; }
  wtidy::Modality modality() const override { return wtidy::fingerprint; }
  std::ostream& write(std::ostream& outA, bool withInputImageA) const override;
  std::istream& read(std::istream& inA, const wtimg::Image* imageA) override;

  const AuxData* inputRqmAuxData() const { return rqmAuxDataM.get(); }
  const AuxData* inputStandardAuxData() const { return standardAuxDataM.get(); }
  void setRqmAuxData(const AuxData& dataA) { rqmAuxDataM.reset(dataA.copy()); }
  void setStandardAuxData(const AuxData& dataA) { standardAuxDataM.reset(dataA.copy()); }
  const wtimg::Image* inputImage() const { return inputImageM.get(); }
  const wtimg::Image* workingImage() const { return workingImageM.get(); }
  void setInputImage(const wtimg::Image& imageA) { inputImageM.reset(imageA.copy()); }
  void setWorkingImage(const wtimg::Image& imageA) { workingImageM.reset(imageA.copy()); }

  KQuint32 xResolution() const { return xResolutionM; }
  KQuint32 yResolution() const { return yResolutionM; }
  wtimg::UnitResolution unitResolution() const { return unitM; }
  void setResolution(KQuint32 xA, KQuint32 yA, wtimg::UnitResolution unitA);
  unsigned xResolutionPerInch() const { return perInch(xResolutionM); }
  unsigned yResolutionPerInch() const { return perInch(yResolutionM); }
  unsigned xResolutionPerMeter() const { return perMeter(xResolutionM); }
  unsigned yResolutionPerMeter() const { return perMeter(yResolutionM); }

  // Off or certificate 0 stores 0; on accepts only 1.
  void setCertificate(Certificate certificateA, bool onA);
  bool queryCertificate(Certificate certificateA) const { return certificateA == certificateM; }

  wtidy::FingerImpressionType impressionType() const { return impressionTypeM; }
  void setImpressionType(wtidy::FingerImpressionType typeA) { impressionTypeM = typeA; }
  KQint16 rotationAngle() const { return rotationAngleM; }
  FingerPalmAngleConfidence rotationAngleConfidence() const { return rotationAngleConfidenceM; }
  void setRotationAngle(KQint16 angleA, FingerPalmAngleConfidence confidenceA);
  KQuint8 rotationTolerance() const { return rotationToleranceM; }
  void setRotationTolerance(KQuint8 toleranceA) { rotationToleranceM = toleranceA; }
  KQuint8 maxMinutiaCount() const { return maxMinutiaCountM; }
  void setMaxMinutiaCount(KQuint8 countA) { maxMinutiaCountM = countA; }

  // Keeps a copy; the caller keeps its own. Null clears.
  void setFG5Template(const wtfpt::FingerprintTemplate* templateA);
  const wtfpt::FingerprintTemplate* getFG5Template() const { return templateM.get(); }

  KQuint8 classification() const { return classificationM; }
  void setClassification(KQuint8 classA) { classificationM = classA; }
  float classificationConfidence() const { return classificationConfidenceM; }
  void setClassificationConfidence(float confidenceA) { classificationConfidenceM = confidenceA; }

  KQuint32 contactArea() const { return contactAreaM; }
  KQuint32 goodArea() const { return goodAreaM; }
  KQuint32 darkArea() const { return darkAreaM; }
  KQuint32 lightArea() const { return lightAreaM; }
  KQuint32 smearArea() const { return smearAreaM; }
  KQuint32 minutiaCount() const { return minutiaCountM; }
  KQuint32 rqmQuality() const { return rqmQualityM; }
  void setContactArea(KQuint32 valueA) { contactAreaM = valueA; }
  void setGoodArea(KQuint32 valueA) { goodAreaM = valueA; }
  void setDarkArea(KQuint32 valueA) { darkAreaM = valueA; }
  void setLightArea(KQuint32 valueA) { lightAreaM = valueA; }
  void setSmearArea(KQuint32 valueA) { smearAreaM = valueA; }
  void setMinutiaCount(KQuint32 valueA) { minutiaCountM = valueA; }
  void setRqmQuality(KQuint32 valueA) { rqmQualityM = valueA; }
  float qualityConfidence() const { return qualityConfidenceM; }
  void setQualityConfidence(float valueA) { qualityConfidenceM = valueA; }
  KQuint32 minContactArea() const { return minContactAreaM; }
  KQuint32 minGoodArea() const { return minGoodAreaM; }
  KQuint32 minRqmQuality() const { return minRqmQualityM; }
  KQuint32 minMinutiaCount() const { return minMinutiaCountM; }
  KQint32 minQuality() const { return minQualityM; }
  void setMinContactArea(KQuint32 valueA) { minContactAreaM = valueA; }
  void setMinGoodArea(KQuint32 valueA) { minGoodAreaM = valueA; }
  void setMinRqmQuality(KQuint32 valueA) { minRqmQualityM = valueA; }
  void setMinMinutiaCount(KQuint32 valueA) { minMinutiaCountM = valueA; }
  void setMinQuality(int valueA) { minQualityM = valueA; }

private:
  void copyFinger(const FingerprintDescriptor& otherA);
  unsigned perInch(KQuint32 valueA) const;
  unsigned perMeter(KQuint32 valueA) const;

  std::unique_ptr<AuxData> rqmAuxDataM;
  std::unique_ptr<AuxData> standardAuxDataM;
  std::unique_ptr<wtimg::Image> inputImageM;
  std::unique_ptr<wtimg::Image> workingImageM;
  KQuint32 xResolutionM = 0;
  KQuint32 yResolutionM = 0;
  wtimg::UnitResolution unitM = wtimg::unitNone;
  Certificate certificateM = certificateNone;
  wtidy::FingerImpressionType impressionTypeM = wtidy::latentImpression;
  KQint16 rotationAngleM = 0;
  FingerPalmAngleConfidence rotationAngleConfidenceM = angleConfidenceNone;
  KQuint8 rotationToleranceM = 181;
  KQuint8 maxMinutiaCountM = 250;
  std::unique_ptr<wtfpt::FingerprintTemplate> templateM;
  KQuint8 classificationM = 0;
  float classificationConfidenceM = 0.0f;
  KQuint32 contactAreaM = notMeasuredC, goodAreaM = notMeasuredC, darkAreaM = notMeasuredC,
           lightAreaM = notMeasuredC, smearAreaM = notMeasuredC, minutiaCountM = notMeasuredC,
           rqmQualityM = notMeasuredC;
  float qualityConfidenceM = 0.0f;
  KQuint32 minContactAreaM = 4;
  KQuint32 minGoodAreaM = 55;
  KQuint32 minRqmQualityM = 20;
  KQuint32 minMinutiaCountM = 25;
  KQint32 minQualityM = -5;
};

}  // namespace wtcva
