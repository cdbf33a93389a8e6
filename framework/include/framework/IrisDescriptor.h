// The iris locator's findings on one iris: input, preprocessed and ISO
// output images, the engine's probe and gallery templates and the iris
// quality result. None of them is stored; the "BD" block holds only the
// base fields. Not safe for concurrent use of one descriptor.
#pragma once

#include "framework/BioDescriptor.h"

#include <memory>

namespace kqegm {
class IrisQcheckResult;
}

namespace wtcva {

class IrisDescriptor : public BioDescriptor {
public:
  IrisDescriptor();
  IrisDescriptor(const IrisDescriptor& otherA);
  IrisDescriptor& operator=(const IrisDescriptor& otherA);
  ~IrisDescriptor() override;

  BioDescriptorType type() const override { return irisDescriptorType; }
  wtidy::Modality modality() const override { return wtidy::iris; }
  std::ostream& write(std::ostream& outA, bool withInputImageA) const override;
  std::istream& read(std::istream& inA, const wtimg::Image* imageA) override;

  const wtimg::Image* inputImage() const { return inputImageM.get(); }
  const wtimg::Image* preprocessedImage() const { return preprocessedImageM.get(); }
  const wtimg::Image* isoOutputImage() const { return isoOutputImageM.get(); }
  const KQuint8* probeData() const { return probeDataM.get(); }
  const KQuint8* galleryData() const { return galleryDataM.get(); }
  unsigned probeDataSize() const { return probeDataSizeM; }
  unsigned galleryDataSize() const { return galleryDataSizeM; }
  const kqegm::IrisQcheckResult* irisQcheckResult() const { return qcheckResultM.get(); }

  // Keeps a deep copy; REQUIRES: imageA is not null.
  void setInputImage(const wtimg::Image* imageA);
  // Takes ownership.
  void setPreprocessedImage(wtimg::Image* imageA);
  // Keeps a copy; null leaves none.
  void setIsoOutputImage(const wtimg::Image* imageA);
  // Take ownership of arrays allocated with new[]; the sizes are set apart.
  void setProbeData(KQuint8* dataA) { probeDataM.reset(dataA); }
  void setGalleryData(KQuint8* dataA) { galleryDataM.reset(dataA); }
  void setProbeDataSize(unsigned sizeA) { probeDataSizeM = sizeA; }
  void setGalleryDataSize(unsigned sizeA) { galleryDataSizeM = sizeA; }
  // Takes ownership; a result also sets the quality value (0 for a failed check).
  void setIrisQcheckResult(kqegm::IrisQcheckResult* resultA);

private:
  void copyIris(const IrisDescriptor& otherA);
  void freeIris();

  std::unique_ptr<wtimg::Image> inputImageM;
  std::unique_ptr<wtimg::Image> preprocessedImageM;
  std::unique_ptr<wtimg::Image> isoOutputImageM;
  std::unique_ptr<KQuint8[]> probeDataM;
  std::unique_ptr<KQuint8[]> galleryDataM;
  unsigned probeDataSizeM = 0;
  unsigned galleryDataSizeM = 0;
  std::unique_ptr<kqegm::IrisQcheckResult> qcheckResultM;
};

}  // namespace wtcva
