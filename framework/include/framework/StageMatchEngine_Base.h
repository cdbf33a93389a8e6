// A stage match engine compares one probe template with gallery templates of
// one algorithm and returns a float score. Callers create engines through
// createStageEngine, then per probe: setProbeForIdentification, any number
// of match calls, releaseProbe. verify does those three steps itself and must
// not be called while a probe is set.
// The base keeps the probe as its own 16-byte-aligned copy, zero-padded to a
// multiple of 16 bytes, so kernels may run over whole 16-byte blocks.
// Not safe for concurrent use: an engine holds the current probe; give each
// thread its own engine.
#pragma once

#include "framework/Types.h"

#include <cstdlib>
#include <map>
#include <memory>
#include <string>

namespace wtfpt {
class PreparedRqMGallery;
}

namespace wtidy {

class TemplateBlockImp;

// Parameter keys of setParameter / getParameter.
enum StageEngineParameter : int {
  defaultAngleToleranceKey = 0,
  fingerDisplacementKey = 1,
  matcherFlavourKey = 2,
  angleConfidenceThresholdKey = 3,
  irisSearchModeKey = 4,
  irisRotationToleranceKey = 5,
};

class StageMatchEngine_Base {
public:
  StageMatchEngine_Base();
  StageMatchEngine_Base(const StageMatchEngine_Base&) = delete;
  StageMatchEngine_Base& operator=(const StageMatchEngine_Base&) = delete;
  virtual ~StageMatchEngine_Base();

  virtual void setAlgorithm(Algorithm algorithmA);
  // Copies the template into an aligned, zero-padded buffer; replaces any
  // probe still held.
  virtual void setProbeForIdentification(const unsigned char* dataA, unsigned sizeA);
  virtual void releaseProbe();
  virtual std::string templateInfo(const unsigned char* dataA, unsigned sizeA, bool probeA);
  // The probe or gallery part of a common template block; sizeA receives its size.
  virtual const unsigned char* extractRawData(const TemplateBlockImp* blockA, unsigned& sizeA, bool probeA);
  virtual void setParameter(int keyA, int valueA);
  // -1 when the key is absent.
  virtual int getParameter(int keyA) const;
  // Score of the set probe against one gallery template. REQUIRES: the
  // gallery is readable up to sizeA rounded up to a multiple of 16. A
  // template the engine cannot score (wrong size, bad header) gets
  // invalidScore().
  virtual float match(const unsigned char* galleryA, unsigned sizeA) = 0;
  // The same, given also the gallery's prepared form (null for none), which
  // engines that take one score instead of the bytes.
  virtual float matchWithPrepared(const unsigned char* galleryA, unsigned sizeA,
                                  const wtfpt::PreparedRqMGallery* preparedA);
  virtual float verify(const unsigned char* probeA, unsigned probeSizeA, const unsigned char* galleryA,
                       unsigned gallerySizeA);
  virtual float invalidScore() const { return invalidScoreC; }
  virtual KQuint16 minutiaCount(const unsigned char* dataA, unsigned sizeA, bool probeA);
  virtual bool isProbeSet() const { return probeSetM; }
  virtual void setProbeSet(bool probeSetA) { probeSetM = probeSetA; }

  // The engine for an algorithm code; modality and instance are not used.
  // Throws "Engine was not created, unknown algorithm !" for codes without engine.
  static std::unique_ptr<StageMatchEngine_Base> createStageEngine(Modality modalityA, Instance instanceA,
                                                                  Algorithm algorithmA);

  static constexpr float invalidScoreC = -10000.0f;

  Algorithm algorithm() const { return algorithmM; }
  const unsigned char* probeData() const { return probeDataM.get(); }
  // The probe copy's size: the template size rounded up to a multiple of 16.
  unsigned probeDataSize() const { return probeDataSizeM; }

protected:
  struct FreeDeleter {
    void operator()(unsigned char* dataA) const { std::free(dataA); }
  };
  using AlignedBytes = std::unique_ptr<unsigned char, FreeDeleter>;

  // A zeroed 16-byte-aligned buffer of sizeA rounded up to 16 (at least 16)
  // bytes holding the first sizeA bytes of dataA; null when out of memory.
  static AlignedBytes alignedCopy(const unsigned char* dataA, unsigned sizeA);
  static unsigned paddedSize(unsigned sizeA) { return (sizeA + 15u) & ~15u; }

  const std::map<int, int>& parameters() const { return parametersM; }

private:
  AlignedBytes probeDataM;
  unsigned probeDataSizeM = 0;
  bool probeSetM = false;
  Algorithm algorithmM = unknownAlgorithm;
  std::map<int, int> parametersM;
};

}  // namespace wtidy
