// Finger stage match engines. RqF and RqF360 score through FylRqF7's RqF
// matcher and map the raw score / 100 to logFar; RqM and RqFi
// score through the finger module's objects. RpV, RqV and the two FVA
// engines compare decorated multi-finger blocks (one slot per finger of the
// decorator's finger order, with masks of the fingers present) with their
// own kernels. A gallery or probe too short for the layout the engine reads
// scores invalidScore(); no engine reads past a template's size.
#pragma once

#include "framework/StageMatchEngine_Base.h"

#include <memory>
#include <string>

namespace RqF_7 {
class CRqFMatcher;
}
namespace wtfpt {
class CldFinger;
class FingerRqFi;
}  // namespace wtfpt

namespace wtidy {

class StageMatchEngine_FP_RqF : public StageMatchEngine_Base {
public:
  StageMatchEngine_FP_RqF();
  ~StageMatchEngine_FP_RqF() override;
  float match(const unsigned char* galleryA, unsigned sizeA) override;
  // Count and orientation of the template header; empty for a template
  // shorter than the header.
  std::string templateInfo(const unsigned char* dataA, unsigned sizeA, bool probeA) override;
  // The 16-bit count at byte 2; 0 for a template shorter than the header.
  KQuint16 minutiaCount(const unsigned char* dataA, unsigned sizeA, bool probeA) override;

  static constexpr unsigned headerSizeC = 6;
  // Whether sizeA bytes hold the template its header's count and pad state
  // for the flavour: the matcher takes no sizes and reads that much.
  static bool holdsStatedSize(const unsigned char* dataA, unsigned sizeA, int flavourA, bool probeA);

protected:
  StageMatchEngine_FP_RqF(const char* mappingKeyA, const char* mappingErrorA, int flavourA);
  // Applied to a successfully mapped score.
  virtual float adjustMapped(float mappedA) const { return mappedA; }

private:
  void initScoreMapFile();

  std::string mappingKeyM;
  const char* mappingErrorM;
  void* scoreMapperM = nullptr;
  std::unique_ptr<RqF_7::CRqFMatcher> matcherM;
  bool useAngleEstimationM = true;
};

// Flavour 6, its own mapping file; mapped values above 3 are rescaled.
class StageMatchEngine_FP_RqF360 : public StageMatchEngine_FP_RqF {
public:
  StageMatchEngine_FP_RqF360();
  float adjustMapped(float mappedA) const override { return rescale(mappedA); }
  static float rescale(float mappedA) { return mappedA > 3.0f ? (mappedA - 2.92f) * 0.4f : mappedA / 100.0f; }
};

class StageMatchEngine_FP_RqM : public StageMatchEngine_Base {
public:
  StageMatchEngine_FP_RqM();
  ~StageMatchEngine_FP_RqM() override;
  void setProbeForIdentification(const unsigned char* dataA, unsigned sizeA) override;
  float match(const unsigned char* galleryA, unsigned sizeA) override;
  // A prepared form the finger object can match is scored in place of the bytes.
  float matchWithPrepared(const unsigned char* galleryA, unsigned sizeA,
                          const wtfpt::PreparedRqMGallery* preparedA) override;
  float verify(const unsigned char* probeA, unsigned probeSizeA, const unsigned char* galleryA,
               unsigned gallerySizeA) override;
  std::string templateInfo(const unsigned char* dataA, unsigned sizeA, bool probeA) override;

  void updateMaxScore(float scoreA) {
    if (scoreA > maxScoreM) maxScoreM = scoreA;
  }
  float maxScore() const { return maxScoreM; }
  void resetMaxScore() { maxScoreM = -1.0f; }
  unsigned matchCount() const { return matchCountM; }

private:
  // The first match of a probe starts the finger object's identification.
  void countMatch();

  std::unique_ptr<wtfpt::CldFinger> fingerM;
  unsigned matchCountM = 0;
  float maxScoreM = -1.0f;
};

class StageMatchEngine_FP_RqFi : public StageMatchEngine_Base {
public:
  StageMatchEngine_FP_RqFi();
  ~StageMatchEngine_FP_RqFi() override;
  // Converts the probe to the FG5 form (from gallery form when the probe-set
  // flag was set beforehand) and starts an identification run.
  void setProbeForIdentification(const unsigned char* dataA, unsigned sizeA) override;
  float match(const unsigned char* galleryA, unsigned sizeA) override;

private:
  std::unique_ptr<wtfpt::FingerRqFi> fingerM;
  bool probeConvertedM = false;
};

// Signed-byte slots of the rqv fingers from byte 16; bits 0 to 5 of the
// masks count. No common finger scores noCommonFingerC.
class StageMatchEngine_FP_RqV : public StageMatchEngine_Base {
public:
  static constexpr float noCommonFingerC = -300002.0f;
  float match(const unsigned char* galleryA, unsigned sizeA) override;
  // Always throws: 1:1 comparison of rqv blocks is not offered.
  float verify(const unsigned char* probeA, unsigned probeSizeA, const unsigned char* galleryA,
               unsigned gallerySizeA) override;
};

// Signed-byte slots of the rpv fingers from the rpv part offset; bits 0 to
// 7 of the masks count; negative averages score 0.
class StageMatchEngine_FP_RpV : public StageMatchEngine_Base {
public:
  StageMatchEngine_FP_RpV();
  float match(const unsigned char* galleryA, unsigned sizeA) override;
  unsigned rpvOffset() const { return rpvOffsetM; }
  float classifyThreshold() const { return classifyThresholdM; }

private:
  float classifyThresholdM;
  unsigned rpvOffsetM;
  unsigned rpvFingersM;
};

// The weighted sum of the rpv part score (4-bit slots at [P, Q)) and the
// rqv part score (4-bit slots from Q + 16, mask at Q).
class StageMatchEngine_FP_FVA_old : public StageMatchEngine_Base {
public:
  StageMatchEngine_FP_FVA_old();
  float match(const unsigned char* galleryA, unsigned sizeA) override;
  float rpvWeight() const { return weightM; }
  unsigned rpvOffset() const { return rpvOffsetM; }
  unsigned rqvMaskOffset() const { return rqvMaskOffsetM; }

protected:
  float combine(float rpvScoreA, float rqvScoreA) const { return (1.0f - weightM) * rqvScoreA + weightM * rpvScoreA; }

private:
  float weightM;
  unsigned rpvOffsetM;
  unsigned rqvMaskOffsetM;
  unsigned rpvFingersM;
};

// As FVA_old over all 16 mask bits, with the probe's two parts expanded
// once into 16-bit value vectors. A probe shorter than Q + 16 is refused.
class StageMatchEngine_FP_FVA : public StageMatchEngine_FP_FVA_old {
public:
  StageMatchEngine_FP_FVA();
  ~StageMatchEngine_FP_FVA() override;
  void setProbeForIdentification(const unsigned char* dataA, unsigned sizeA) override;
  void releaseProbe() override;
  float match(const unsigned char* galleryA, unsigned sizeA) override;

private:
  AlignedBytes rpvExpandedM;
  AlignedBytes rqvExpandedM;
  unsigned rpvLengthM = 0;
  unsigned rqvLengthM = 0;
  KQuint16 rpvMaskM = 0;
  KQuint16 rqvMaskM = 0;
};

}  // namespace wtidy
