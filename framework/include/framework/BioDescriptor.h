// What the enrolment processing found out about one captured sample before
// a template is made from it. The kinds (eye, face, fingerprint, iris)
// derive from this base; each writes itself as a "BD" block and create()
// recreates the right kind from such a block. Every pointer member of a
// descriptor is owned by it; copies are deep. Not safe for concurrent use of
// one descriptor.
#pragma once

#include "framework/IdRecordKey.h"
#include "framework/KQuint128.h"
#include "framework/Types.h"

#include <iosfwd>

namespace wtimg {
class FacialFeaturePoints;
class Image;
}  // namespace wtimg

namespace kqegm {
class VultanQcheckResult;
}

namespace wtcva {

enum BioDescriptorType : KQint32 {
  eyeDescriptorType = 0,
  faceDescriptorType = 1,
  fingerprintDescriptorType = 2,
  irisDescriptorType = 3,
};

// Set by the producers; not interpreted here.
enum AgeClass : KQint32 {
  ageClassUnknown = 0,
};

class BioDescriptor {
public:
  virtual ~BioDescriptor();

  virtual BioDescriptorType type() const = 0;
  virtual wtidy::Modality modality() const = 0;
  // Reports "wrong BioDescriptor type!" on the error channel and gives null,
  // unless the kind has feature points (or a face quality result).
  virtual const wtimg::FacialFeaturePoints* facialFeaturePoints() const;
  virtual const kqegm::VultanQcheckResult* vultanQcheckResult() const;
  // The base block (57 bytes); the kinds add theirs.
  virtual std::ostream& write(std::ostream& outA, bool withInputImageA) const;
  virtual std::istream& read(std::istream& inA, const wtimg::Image* imageA);

  // A new descriptor of the kind the "BD" block at the stream's position
  // names, read from it; the caller owns it.
  static BioDescriptor* create(std::istream& inA, const wtimg::Image* imageA);

  bool isValid() const { return validM; }
  void setValid(bool validA) { validM = validA; }
  wtidy::Instance instance() const { return instanceM; }
  void setInstance(wtidy::Instance instanceA) { instanceM = instanceA; }
  KQuint128 sampleId() const { return sampleIdM; }
  void setSampleId(KQuint128 sampleIdA) { sampleIdM = sampleIdA; }
  wtidy::IdRecordKey idRecordKey() const { return idRecordKeyM; }
  void setIdRecordKey(const wtidy::IdRecordKey& keyA) { idRecordKeyM = keyA; }
  KQuint32 qualityClass() const { return qualityClassM; }
  void setQualityClass(KQuint32 classA) { qualityClassM = classA; }
  float qualityValue() const { return qualityValueM; }
  void setQualityValue(float valueA);
  AgeClass ageClass() const { return ageClassM; }
  void setAgeClass(AgeClass classA) { ageClassM = classA; }

protected:
  BioDescriptor() = default;
  BioDescriptor(const BioDescriptor&) = default;
  BioDescriptor& operator=(const BioDescriptor&) = default;

private:
  bool validM = false;
  wtidy::Instance instanceM = wtidy::unknownInstance;
  KQuint128 sampleIdM;
  wtidy::IdRecordKey idRecordKeyM;
  KQuint32 qualityClassM = 0;
  float qualityValueM = 0.0f;
  AgeClass ageClassM = ageClassUnknown;
};

}  // namespace wtcva
