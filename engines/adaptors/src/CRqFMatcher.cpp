/*
 * Matches a probe against a gallery template and reports a score. MatchTemplates checks the
 * version bytes, may swap the flavour for one suited to the CPU, validates both sides and then
 * calls one Match method, which runs a kernel built around this object. Aligned flavours first
 * pick the pre-rotated probe sample that best fits the two recorded angles. Calling a Match method
 * directly bypasses the checks in MatchTemplates. The last scores are atomics, and palm matching
 * also needs a work buffer owned by the object.
 */
#include "FylRqF7Matcher.h"

#include <cpuid.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>

#include "rqf/RqFFormat.h"

#include "RqFKernels.h"
#include "RqFLatentKernel.h"

namespace RqF_7 {

using namespace matching;

CRqFMatcher::CRqFMatcher() {
  // Number of set bits for each byte value, for example 3 for 0x0B.
  for (int v = 0; v < 256; ++v) bitCount_[v] = std::uint8_t(std::popcount(unsigned(v)));
  unsigned eax, ebx, ecx, edx;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
    // In CPUID leaf 1, EDX bit 23 reports MMX and bit 26 SSE2. AutoMatcherSelect relies on these
    // flags.
    if (edx & (1u << 23)) cpuFeatures_ |= kMMX;
    if (edx & (1u << 26)) cpuFeatures_ |= kSSE2;
  }
}

CRqFMatcher::CRqFMatcher(const CRqFMatcher& other) { CopySettings(other); }

CRqFMatcher& CRqFMatcher::operator=(const CRqFMatcher& other) {
  if (this != &other) CopySettings(other);
  return *this;
}

// The palm buffer and its once-flag are left out, so each matcher allocates and frees its own. The
// scores are loaded one by one, so copying from a matcher that is running may mix values of
// different matches.
void CRqFMatcher::CopySettings(const CRqFMatcher& o) {
  singularPairWeight_ = o.singularPairWeight_;
  sameKindSingularPercent_ = o.sameKindSingularPercent_;
  coreDeltaWeight_ = o.coreDeltaWeight_;
  whorlDeltaWeight_ = o.whorlDeltaWeight_;
  candidateStopWeight_ = o.candidateStopWeight_;
  searchBaseAngle_ = o.searchBaseAngle_;
  cpuFeatures_ = o.cpuFeatures_;
  autoMatcherSelection_ = o.autoMatcherSelection_;
  lastSingularScore_.store(o.lastSingularScore_.load(std::memory_order_relaxed), std::memory_order_relaxed);
  lastTranslationScore_.store(o.lastTranslationScore_.load(std::memory_order_relaxed), std::memory_order_relaxed);
  lastPairScore_.store(o.lastPairScore_.load(std::memory_order_relaxed), std::memory_order_relaxed);
  lastScore_.store(o.lastScore_.load(std::memory_order_relaxed), std::memory_order_relaxed);
  minAngleTolerance_ = o.minAngleTolerance_;
  defaultRotationTolerance_ = o.defaultRotationTolerance_;
  angleOffsetConfidenceThreshold_ = o.angleOffsetConfidenceThreshold_;
  std::memcpy(bitCount_, o.bitCount_, sizeof bitCount_);
}

// The buffer comes from std::aligned_alloc, so it must be released with std::free and not delete.
CRqFMatcher::~CRqFMatcher() { std::free(palmWorkBuffer_); }

// Only the upper end is limited: 200 is stored as 180, while a negative value is stored as given.
// Returns the value now in force.
int CRqFMatcher::SetMinAngleTolerance(int degrees) {
  minAngleTolerance_ = std::min(degrees, 180);
  return minAngleTolerance_;
}

// Four separate relaxed reads, so the parts and the returned total belong together only if no
// match runs on this object meanwhile.
float CRqFMatcher::GetInternalScoreModes(int& singular, int& translation, int& pair) const {
  singular = lastSingularScore_.load(std::memory_order_relaxed);
  translation = lastTranslationScore_.load(std::memory_order_relaxed);
  pair = lastPairScore_.load(std::memory_order_relaxed);
  return lastScore_.load(std::memory_order_relaxed);
}

// Picks the SSE2 version if available, then MMX, then the plain one. The aligned group has no
// plain version, so it yields 13, which MatchTemplates refuses as rqfMatchNoKernel. Flavours not
// listed come back unchanged.
RqF_FLAVOR CRqFMatcher::AutoMatcherSelect(RqF_FLAVOR flavor) const {
  const bool sse2 = cpuFeatures_ & kSSE2, mmx = cpuFeatures_ & kMMX;
  switch (flavor) {
    case 0: case 1: case 9: return sse2 ? rqfStraightSSE : mmx ? rqfStraightMMX : rqfStraight;
    case 2: case 10: return sse2 ? rqfAlignedSSE : mmx ? rqfAlignedMMX : RqF_FLAVOR(13);
    case 3: case 5: case 11: return sse2 ? rqf360SSE : mmx ? rqf360MMX : rqf360;
    case 4: case 6: case 12: return sse2 ? rqf360SSEFast : mmx ? rqf360MMXFast : rqf360Fast;
    default: return flavor;
  }
}

int CRqFMatcher::GetAngleSampleOffset(const unsigned char* probeHeader, const unsigned char* galleryHeader,
                                      int extraDegrees, int& offset) const {
  auto angle = [&](const unsigned char* t) {
    // Bits 5 and 6 of the tolerance byte hold a confidence of 0..3. Below the threshold the
    // template counts as unrotated.
    const int confidence = (t[rqf::kAngleTolAt] >> 5) & 3;
    if (confidence < angleOffsetConfidenceThreshold_) return 0;
    // The byte is in 2-degree units and is mapped to a signed angle: 100 means 200 degrees and
    // becomes -160.
    const int a = 2 * t[rqf::kAngleOffsetAt];
    return a > 180 ? a - 360 : a;
  };
  int d = angle(galleryHeader) - angle(probeHeader) + extraDegrees;
  while (d < -180) d += 360;
  while (d > 180) d -= 360;
  // The caller gets the exact wrapped difference, while the returned index is coarser.
  offset = d;
  // One sample per 8 degrees with 22 as the unrotated one, so the index runs from 0 to 44.
  // Division truncates towards zero: -20 degrees gives -2 and index 20.
  return std::clamp(d / 8, -22, 22) + 22;
}

// Count and angle come from the header at `probe`, which must be sample 0 of a probe with all
// pre-rotated samples, as the index can reach the last one.
const unsigned char* CRqFMatcher::SelectAlignedProbeSample(const unsigned char* probe,
                                                           const unsigned char* gallery) const {
  int offset;
  const int index = GetAngleSampleOffset(probe, gallery, 0, offset);
  return probe + index * SampleStride(rqf::ReadU16(probe + rqf::kMntCountAt));
}

float CRqFMatcher::Match360(const unsigned char* p, const unsigned char* g, short r, short l) {
  return Kernels{*this}.Rotation(*this, p, g, r, l, {false, false});
}
// Passes the same arguments to the same kernel as Match360. In this group the first flag is set by
// the SSE methods and the second by the Fast ones.
float CRqFMatcher::Match360MMX(const unsigned char* p, const unsigned char* g, short r, short l) {
  return Kernels{*this}.Rotation(*this, p, g, r, l, {false, false});
}
float CRqFMatcher::Match360Fast(const unsigned char* p, const unsigned char* g, short r, short l) {
  return Kernels{*this}.Rotation(*this, p, g, r, l, {false, true});
}
float CRqFMatcher::Match360MMXFast(const unsigned char* p, const unsigned char* g, short r, short l) {
  return Kernels{*this}.Rotation(*this, p, g, r, l, {false, true});
}
float CRqFMatcher::Match360SSE(const unsigned char* p, const unsigned char* g, short r, short l) {
  return Kernels{*this}.Rotation(*this, p, g, r, l, {true, false});
}
float CRqFMatcher::Match360SSEFast(const unsigned char* p, const unsigned char* g, short r, short l) {
  return Kernels{*this}.Rotation(*this, p, g, r, l, {true, true});
}
float CRqFMatcher::Match360Latent(const unsigned char* p, const unsigned char* g, short r, short l) {
  return LatentKernel{*this}.Run(p, g, r, l);
}
// The unnamed argument is the rotation limit, which the straight kernels do not take, so it has no
// effect on straight or aligned flavours.
float CRqFMatcher::MatchStraight(const unsigned char* s, const unsigned char* g, short, bool twoPass, short l) {
  return Kernels{*this}.Straight(s, g, twoPass, l, {2, false, 162});
}
float CRqFMatcher::MatchStraightMMX(const unsigned char* s, const unsigned char* g, short, bool twoPass, short l) {
  return Kernels{*this}.Straight(s, g, twoPass, l, {3, false, 162});
}
float CRqFMatcher::MatchStraightSSE(const unsigned char* s, const unsigned char* g, short, bool twoPass, short l) {
  return Kernels{*this}.Straight(s, g, twoPass, l, {3, true, 163});
}

float CRqFMatcher::MatchPalm360(const unsigned char* probe, const unsigned char* gallery, short rotationLimit,
                                _tagRqFRegionOfInterest* region, RqFMatcherData*) {
  // Allocated on the first palm match only. call_once guards the allocation, not the use, so palm
  // matches running at the same time need separate matchers. A failed allocation is not retried,
  // and later calls return -1 as well.
  std::call_once(palmBufferOnce_, [this] {
    palmWorkBuffer_ = static_cast<std::int32_t*>(std::aligned_alloc(16, kPalmBufferBytes));
  });
  if (!palmWorkBuffer_) return -1.0f;
  return Kernels{*this}.Palm(palmWorkBuffer_, probe, gallery, rotationLimit, region);
}

// `score` is 0 on every refusal, as the result is stored only at the end. Both version bytes are
// read first, so neither pointer may be null.
int CRqFMatcher::MatchTemplates(const unsigned char* probe, const unsigned char* gallery, RqF_FLAVOR flavor,
                                float& score, short rotationLimit, short minutiaLimit,
                                _tagRqFRegionOfInterest* region, RqFMatcherData* matcherData) {
  score = 0.0f;
  const std::uint8_t pv = probe[rqf::kVersionAt], gv = gallery[rqf::kVersionAt];
  if (!(pv & (rqf::kVersionProbe | rqf::kVersionPalm))) return rqfMatchNotAProbe;
  // A gallery with the probe bit passes only if the palm bit is set too.
  if ((gv & rqf::kVersionProbe) && !(gv & rqf::kVersionPalm)) return rqfMatchGalleryIsProbe;
  // Kept because auto-selection changes which kernel runs, not how the templates were built. The
  // limit and sample count below must follow the flavour asked for.
  const int requested = flavor;
  if (autoMatcherSelection_) flavor = AutoMatcherSelect(flavor);
  // Must come after auto-selection to catch the 13 it can return.
  if (flavor < 0 || flavor > 12 || flavor == 8) return rqfMatchNoKernel;
  // MatchPalm360 takes no minutia limit, so a limit of 0 or more is refused here.
  if (flavor == rqfPalm360 && minutiaLimit >= 0) return rqfMatchPalmNeedsNegativeLimit;

  // searchBaseAngle_ stays 0 (no setter), so it is not rewritten here:
  // concurrent finger matches write nothing but the last-score fields.
  // Templates are checked against the layout of the requested flavour.
  const int limit = rqf::GetMinutiaLimitForFlavor(requested);
  const int samples = SamplesOfFlavor(requested);
  const int np = rqf::ReadU16(probe + rqf::kMntCountAt);
  // The count is bounded before it is used to compute sample strides.
  if (np > limit) return rqfMatchBadTemplate;
  // The sample count is tested first, so a sample is selected only if the flavour has the full
  // pre-rotated set.
  if (flavor == rqfAlignedMMX || flavor == rqfAlignedSSE) {
    // Only the chosen sample is read.
    if (samples != rqf::kPreRotatedSamples || !ValidSide(SelectAlignedProbeSample(probe, gallery), true, limit, np))
      return rqfMatchBadTemplate;
  } else {
    for (int k = 0; k < samples; ++k)
      if (!ValidSide(probe + k * SampleStride(np), true, limit, np)) return rqfMatchBadTemplate;
  }
  // A palm gallery is checked with the layout flag that probes use, but only when the palm kernel
  // will read it.
  const bool palmGallery = flavor == rqfPalm360 && (gv & rqf::kVersionPalm);
  if (!ValidSide(gallery, palmGallery, limit, -1)) return rqfMatchBadTemplate;

  float result = 0.0f;
  switch (flavor) {
    case rqfStraight: result = MatchStraight(probe, gallery, rotationLimit, true, minutiaLimit); break;
    case rqfStraightMMX: result = MatchStraightMMX(probe, gallery, rotationLimit, true, minutiaLimit); break;
    case rqfAlignedMMX:
      result = MatchStraightMMX(SelectAlignedProbeSample(probe, gallery), gallery, rotationLimit, true, minutiaLimit);
      break;
    case rqfStraightSSE: result = MatchStraightSSE(probe, gallery, rotationLimit, true, minutiaLimit); break;
    case rqfAlignedSSE:
      result = MatchStraightSSE(SelectAlignedProbeSample(probe, gallery), gallery, rotationLimit, true, minutiaLimit);
      break;
    case rqf360: result = Match360(probe, gallery, rotationLimit, minutiaLimit); break;
    case rqf360Fast: result = Match360Fast(probe, gallery, rotationLimit, minutiaLimit); break;
    case rqf360MMX: result = Match360MMX(probe, gallery, rotationLimit, minutiaLimit); break;
    case rqf360MMXFast:
      result = Match360MMXFast(probe, gallery, rotationLimit, minutiaLimit);
      break;
    case rqf360SSE: result = Match360SSE(probe, gallery, rotationLimit, minutiaLimit); break;
    case rqf360SSEFast:
      result = Match360SSEFast(probe, gallery, rotationLimit, minutiaLimit);
      break;
    case rqfPalm360:
      result = MatchPalm360(probe, gallery, rotationLimit, region, matcherData);
      // A negative result is how MatchPalm360 reports that it has no work buffer.
      if (result < 0.0f) return rqfMatchNoPalmBuffer;
      break;
    default: return rqfMatchNoKernel;
  }
  score = result;
  return rqfMatchOk;
}

}  // namespace RqF_7
