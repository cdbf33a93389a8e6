// CRqFMatcher: scores an RqF probe against an RqF gallery template by
// translation votes weighted by neighbourhood agreement, either on one
// aligned probe sample or over the 45 pre-rotated samples. Finger matches
// keep their working state per call, so one matcher may serve several
// threads at once for finger flavours; palm matches share the matcher's
// work buffer and must not run concurrently on one matcher.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "FylRqF7.h"

namespace RqF_7 {

enum RqF_FLAVOR : int {
  rqfStraight = 0,
  rqfStraightMMX = 1,
  rqfAlignedMMX = 2,
  rqf360 = 3,
  rqf360Fast = 4,
  rqf360MMX = 5,
  rqf360MMXFast = 6,
  rqfPalm360 = 7,
  rqfStraightSSE = 9,
  rqfAlignedSSE = 10,
  rqf360SSE = 11,
  rqf360SSEFast = 12,
};

// Results of MatchTemplates; the score is 0 on every non-zero result.
enum RqFMatchResult : int {
  rqfMatchOk = 0,
  rqfMatchNoKernel = -1,
  rqfMatchNoPalmBuffer = -2,
  rqfMatchNotAProbe = -205,
  rqfMatchGalleryIsProbe = -206,
  rqfMatchPalmNeedsNegativeLimit = -207,
  rqfMatchBadTemplate = -208,
};

// Percent of the gallery image; applied when `enabled` is non-zero.
struct _tagRqFRegionOfInterest {
  std::uint8_t enabled, left, top, right, bottom;
};
struct RqFMatcherData {};

class FYLRQF7_EXPORT CRqFMatcher {
 public:
  static constexpr unsigned kMMX = 1, kSSE2 = 4;

  CRqFMatcher();
  // A copy takes the settings, last scores and capabilities but not the
  // palm work buffer; each object allocates its own.
  CRqFMatcher(const CRqFMatcher& other);
  CRqFMatcher& operator=(const CRqFMatcher& other);
  virtual ~CRqFMatcher();

  void SetDefaultRotationTolerance(unsigned char degrees) { defaultRotationTolerance_ = degrees; }
  unsigned char GetDefaultAngleTolerance() const { return defaultRotationTolerance_; }
  void SetAngleOffsetConfidenceThreshold(unsigned char c) { angleOffsetConfidenceThreshold_ = c; }
  unsigned char GetAngleOffsetConfidenceThreshold() const { return angleOffsetConfidenceThreshold_; }
  // Stores min(degrees, 180) and returns it.
  int SetMinAngleTolerance(int degrees);
  int GetMinAngleTolerance() const { return minAngleTolerance_; }
  void SetAutoMatcherSelectionEnabled(bool on) { autoMatcherSelection_ = on; }
  bool GetAutoMatcherSelectionEnabled() const { return autoMatcherSelection_; }
  // The last full-rotation match's component scores; returns its score.
  float GetInternalScoreModes(int& singular, int& translation, int& pair) const;

  // Probe and gallery must hold the bytes their headers state for the
  // flavour. Returns an RqFMatchResult; score is 0 unless it is 0.
  int MatchTemplates(const unsigned char* probe, const unsigned char* gallery, RqF_FLAVOR flavor, float& score,
                     short rotationLimit, short minutiaLimit, _tagRqFRegionOfInterest* region,
                     RqFMatcherData* matcherData);

 protected:
  RqF_FLAVOR AutoMatcherSelect(RqF_FLAVOR flavor) const;
  const unsigned char* SelectAlignedProbeSample(const unsigned char* probe, const unsigned char* gallery) const;
  int GetAngleSampleOffset(const unsigned char* probeHeader, const unsigned char* galleryHeader, int extraDegrees,
                           int& offset) const;

  float Match360(const unsigned char* probe, const unsigned char* gallery, short rotationLimit, short minutiaLimit);
  float Match360Fast(const unsigned char* probe, const unsigned char* gallery, short rotationLimit,
                     short minutiaLimit);
  float Match360MMX(const unsigned char* probe, const unsigned char* gallery, short rotationLimit,
                    short minutiaLimit);
  float Match360MMXFast(const unsigned char* probe, const unsigned char* gallery, short rotationLimit,
                        short minutiaLimit);
  float Match360SSE(const unsigned char* probe, const unsigned char* gallery, short rotationLimit,
                    short minutiaLimit);
  float Match360SSEFast(const unsigned char* probe, const unsigned char* gallery, short rotationLimit,
                        short minutiaLimit);
  // Latent full rotation (no flavour selects it): every singular point
  // pair votes and both sides' best votes give pair scores. rotationLimit
  // and minutiaLimit as in Match360, without its minimum rotation
  // tolerance. REQUIRES: a 45-sample probe and a gallery template, whole.
  // 0 for a side with fewer than two minutiae, a probe of more than 250 or
  // a probe sample whose direction index points past its minutiae; the
  // gallery is read up to 250 minutiae.
  float Match360Latent(const unsigned char* probe, const unsigned char* gallery, short rotationLimit,
                       short minutiaLimit);
  float MatchPalm360(const unsigned char* probe, const unsigned char* gallery, short rotationLimit,
                     _tagRqFRegionOfInterest* region, RqFMatcherData* matcherData);
  float MatchStraight(const unsigned char* sample, const unsigned char* gallery, short rotationLimit, bool twoPass,
                      short minutiaLimit);
  float MatchStraightMMX(const unsigned char* sample, const unsigned char* gallery, short rotationLimit,
                         bool twoPass, short minutiaLimit);
  float MatchStraightSSE(const unsigned char* sample, const unsigned char* gallery, short rotationLimit,
                         bool twoPass, short minutiaLimit);

  std::int32_t singularPairWeight_ = 2;
  std::int32_t sameKindSingularPercent_ = 350;
  std::int32_t coreDeltaWeight_ = 0;
  std::int32_t whorlDeltaWeight_ = 0;
  std::int32_t candidateStopWeight_ = 6;
  std::int32_t searchBaseAngle_ = 0;
  std::uint32_t cpuFeatures_ = 0;
  bool autoMatcherSelection_ = true;
  std::atomic<std::int32_t> lastSingularScore_{0};
  std::atomic<std::int32_t> lastTranslationScore_{0};
  std::atomic<std::int32_t> lastPairScore_{0};
  std::atomic<float> lastScore_{0.0f};
  std::int32_t minAngleTolerance_ = 50;
  std::uint8_t defaultRotationTolerance_ = 25;
  std::uint8_t angleOffsetConfidenceThreshold_ = 0;
  std::int32_t* palmWorkBuffer_ = nullptr;
  std::once_flag palmBufferOnce_;
  std::uint8_t bitCount_[256] = {};

 private:
  struct Kernels;
  struct LatentKernel;
  void CopySettings(const CRqFMatcher& other);
};

}  // namespace RqF_7
