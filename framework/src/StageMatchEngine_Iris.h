// Iris stage match engines: the probe is loaded by the iris engine into 21
// rotated copies; a gallery code is scored by the masked fractional Hamming
// distance at the best rotation, with early rejection of hopeless rotations.
// Scores are similarities. A gallery shorter than one 512-byte half code
// scores invalidScore(). Parameter 4 is the search mode, 5 the rotation
// tolerance.
#pragma once

#include "framework/StageMatchEngine_Base.h"

#include <cstdint>

struct HalvekIrisProbe;

namespace wtidy {

// Masked word comparison: m = both masks (256 bytes after each word);
// comparedA += popcount(m), differingA += popcount(m & (g ^ p)).
inline void matchAndAccumBits64(const unsigned char* galleryWordA, const unsigned char* probeWordA,
                                std::uint64_t& comparedA, std::uint64_t& differingA) {
  std::uint64_t g, p, mg, mp;
  __builtin_memcpy(&g, galleryWordA, 8);
  __builtin_memcpy(&p, probeWordA, 8);
  __builtin_memcpy(&mg, galleryWordA + 256, 8);
  __builtin_memcpy(&mp, probeWordA + 256, 8);
  const std::uint64_t m = mg & mp;
  comparedA += static_cast<std::uint64_t>(__builtin_popcountll(m));
  differingA += static_cast<std::uint64_t>(__builtin_popcountll(m & (g ^ p)));
}

class StageMatchEngine_Iris_Base : public StageMatchEngine_Base {
public:
  static constexpr unsigned halfCodeSizeC = 512;
  static constexpr unsigned rotationSizeC = 1024;
  static constexpr int rotationCountC = 21;

  ~StageMatchEngine_Iris_Base() override;
  void setProbeForIdentification(const unsigned char* dataA, unsigned sizeA) override;
  void releaseProbe() override;
  void setParameter(int keyA, int valueA) override;

  int searchMode() const { return searchModeM; }
  int rotationTolerance() const { return toleranceM; }

protected:
  StageMatchEngine_Iris_Base(int maxToleranceA, const char* setProbeFunctionA);
  const HalvekIrisProbe* probe() const { return probeM; }

private:
  HalvekIrisProbe* probeM = nullptr;
  int searchModeM = 8;
  int toleranceM = 3;
  int maxToleranceM;
  const char* setProbeFunctionM;
};

// Search mode 8: the built-in word matcher over the plain rotated copies;
// any other mode: the iris engine's own comparison.
class StageMatchEngine_Iris_Orlec : public StageMatchEngine_Iris_Base {
public:
  StageMatchEngine_Iris_Orlec();
  float match(const unsigned char* galleryA, unsigned sizeA) override;
  // The word matcher over rotations 10 - t to 10 + t of the plain copies.
  static float wordMatch(const unsigned char* rearrangedRotationsA, const unsigned char* galleryA, int toleranceA);
};

// Two passes over the rearranged copies: all rotations of the tolerance on
// the first 12 words, then the rest around the best one.
class StageMatchEngine_Iris_Orlec_2010 : public StageMatchEngine_Iris_Base {
public:
  StageMatchEngine_Iris_Orlec_2010();
  float match(const unsigned char* galleryA, unsigned sizeA) override;
  // Rotations 10 - t to 10 + t; the score's calibration depends on t too.
  static float twoPassMatch(const unsigned char* rearrangedRotationsA, const unsigned char* galleryA, int toleranceA);
};

}  // namespace wtidy
