/*
 * Scores a gallery iris code against a probe that the Halvek library has expanded into rotated
 * copies. setProbeForIdentification loads the probe and the base class owns it; match then reads
 * it together with the rotation tolerance, so a probe must be set before a score can come out.
 * Both matchers add up compared and differing bits word by word and drop a rotation as soon as its
 * running ratio is too high. One keeps the lowest distance of the survivors, the other picks a
 * best rotation on the first words and refines the rest around it.
 */
#include "StageMatchEngine_Iris.h"

#include "FrameworkError.h"
#include "Orlec2007.h"
#include "core/Notification.h"

#include <cmath>
#include <memory>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";

using wtidy::matchAndAccumBits64;
using Counter = std::uint64_t;

// Running totals: each stage adds its words to those of the stages before, so a later test judges
// all words read so far.
struct Counts {
  Counter compared = 0;
  Counter differing = 0;
};

// The word range is half open and must end at 32 or below, because the mask of word 0 starts at
// byte 256, right after word 31.
inline void accumulate(const unsigned char* galleryA, const unsigned char* probeA, int firstWordA, int endWordA,
                       Counts& countsA) {
  for (int w = firstWordA; w < endWordA; ++w) {
    matchAndAccumBits64(galleryA + 8 * w, probeA + 8 * w, countsA.compared, countsA.differing);
  }
}

// a is better than b when (Da + 1) / Ma < (Db + 1) / Mb.
inline bool better(const Counts& aA, const Counts& bA) {
  // Cross-multiplying avoids a division by zero. With no compared bits on the left the result is
  // false, so an empty count never replaces another. 10 of 100 against 12 of 110 gives 11 * 110 =
  // 1210 < 13 * 100 = 1300, so the first wins.
  return (aA.differing + 1) * bA.compared < (bA.differing + 1) * aA.compared;
}

// Words 12 to 23 of a rotation that passed the early tests; its distance,
// drawn towards 0.5 when few bits are valid.
float orlecDistance(const unsigned char* galleryA, const unsigned char* probeA, Counts countsA) {
  accumulate(galleryA, probeA, 12, 24, countsA);
  const auto valid = static_cast<float>(countsA.compared);
  // The caller's last test, 2 * compared > 5 * differing, fails for zero compared bits, so the
  // divisor is at least 1 here.
  float h = static_cast<float>(countsA.differing) / valid;
  if (countsA.compared < 450) {
    // The weight x grows from 0 at 450 valid bits to 1 at 225 and is clamped there. With 225 valid
    // bits and h = 0.3 the result is 0.5 - 0.2 * sqrt(0.5), about 0.36.
    float x = 2.0f * (450.0f - valid) / 450.0f;
    x = x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
    h = (0.5f - (0.5f - h) * std::sqrt(valid / 450.0f)) * x + h * (1.0f - x);
  }
  return h;
}

// The best of a part (words first to end) at rotations b - 1, b, b + 1.
Counts refinePart(const unsigned char* rotationsA, const unsigned char* galleryA, int bestA, int firstWordA,
                  int endWordA) {
  constexpr unsigned rotationSize = wtidy::StageMatchEngine_Iris_Base::rotationSizeC;
  Counts best;
  accumulate(galleryA, rotationsA + rotationSize * bestA, firstWordA, endWordA, best);
  for (const int r : {bestA - 1, bestA + 1}) {
    // The neighbours of rotation 0 or 20 would lie outside the 21 copies.
    if (r < 0 || r > 20) continue;
    Counts counts;
    accumulate(galleryA, rotationsA + rotationSize * r, firstWordA, endWordA, counts);
    // The comparison is strict, so on a tie the centre rotation stays.
    if (better(counts, best)) best = counts;
  }
  return best;
}
}  // namespace

namespace wtidy {

StageMatchEngine_Iris_Base::StageMatchEngine_Iris_Base(int maxToleranceA, const char* setProbeFunctionA)
    : maxToleranceM(maxToleranceA), setProbeFunctionM(setProbeFunctionA) {}

StageMatchEngine_Iris_Base::~StageMatchEngine_Iris_Base() { StageMatchEngine_Iris_Base::releaseProbe(); }

void StageMatchEngine_Iris_Base::setProbeForIdentification(const unsigned char* dataA, unsigned sizeA) {
  // The library takes the length as a signed 32-bit value, hence the upper limit.
  if (dataA == nullptr || sizeA > 0x7FFFFFFFu) {
    kqxcp::throwError("IrisMatchEngine::identifyStart failed to load probe...", revisionC,
                      kqxcp::knownAs(setProbeFunctionM));
  }
  auto loaded = std::make_unique<HalvekIrisProbe>();
  auto code = std::make_unique<HalvekIrisCode>();
  code->code = const_cast<unsigned char*>(dataA);
  code->length = static_cast<int32_t>(sizeA);
  if (HalvekDLLRecogLoadIrisProbe(code.get(), loaded.get()) != HALVEK_OK) {
    kqxcp::throwError("IrisMatchEngine::identifyStart failed to load probe...", revisionC,
                      kqxcp::knownAs(setProbeFunctionM));
  }
  // The old probe goes only after the new one has loaded, so a failed load throws and leaves the
  // current probe usable.
  releaseProbe();
  probeM = loaded.release();
}

void StageMatchEngine_Iris_Base::releaseProbe() {
  if (probeM != nullptr) {
    // The library frees what it attached to the struct; the struct itself was allocated here and
    // is deleted separately, in this order.
    HalvekDLLRecogDestroyIrisProbe(probeM);
    delete probeM;
    probeM = nullptr;
  }
  setProbeSet(false);
}

void StageMatchEngine_Iris_Base::setParameter(int keyA, int valueA) {
  StageMatchEngine_Base::setParameter(keyA, valueA);
  if (keyA == irisSearchModeKey) searchModeM = valueA;
  // An out-of-range tolerance becomes the engine's maximum instead of an error: with a maximum of
  // 4, both -1 and 7 give 4. This keeps 10 - t to 10 + t inside the 21 copies.
  if (keyA == irisRotationToleranceKey) toleranceM = valueA < 0 || valueA > maxToleranceM ? maxToleranceM : valueA;
}

StageMatchEngine_Iris_Orlec::StageMatchEngine_Iris_Orlec()
    : StageMatchEngine_Iris_Base(10, "StageMatchEngine_Iris_Orlec::setProbeForIdentification") {}

// toleranceA must be 0 to 10, since it indexes the fixed arrays directly. If no rotation passes
// all tests, best stays 1 and the score is 0.
float StageMatchEngine_Iris_Orlec::wordMatch(const unsigned char* rearrangedRotationsA, const unsigned char* galleryA,
                                             int toleranceA) {
  // Word 0 of every rotation first, without branches; only the rotations
  // that pass its test go on (the order of rotations does not change the best).
  Counter compared[rotationCountC];
  Counter differing[rotationCountC];
  std::uint32_t passing = 0;
  for (int r = 10 - toleranceA; r <= 10 + toleranceA; ++r) {
    compared[r] = differing[r] = 0;
    matchAndAccumBits64(galleryA, rearrangedRotationsA + rotationSizeC * r, compared[r], differing[r]);
    // A rotation passes below a ratio of 115 / 256, about 0.449: with all 64 bits valid, 28
    // differing bits pass (7360 > 7168) and 29 do not. A word without valid bits fails, as 0 > 0
    // is false.
    passing |= std::uint32_t(115 * compared[r] > 256 * differing[r]) << r;
  }
  float best = 1.0f;
  // Each pass clears the lowest set bit. The loop condition also keeps __builtin_ctz from seeing
  // zero, for which it is undefined.
  for (; passing != 0; passing &= passing - 1) {
    const int r = __builtin_ctz(passing);
    const unsigned char* probe = rearrangedRotationsA + rotationSizeC * r;
    Counts c{compared[r], differing[r]};
    matchAndAccumBits64(galleryA + 8, probe + 8, c.compared, c.differing);
    if (!(115 * c.compared > 256 * c.differing)) continue;
    accumulate(galleryA, probe, 2, 4, c);
    // From here on the limit tightens to a ratio of 0.4 over all words so far.
    if (!(2 * c.compared > 5 * c.differing)) continue;
    accumulate(galleryA, probe, 4, 8, c);
    if (!(2 * c.compared > 5 * c.differing)) continue;
    accumulate(galleryA, probe, 8, 12, c);
    if (!(2 * c.compared > 5 * c.differing)) continue;
    const float h = orlecDistance(galleryA, probe, c);
    if (h < best) best = h;
  }
  return 1.0f - best;
}

float StageMatchEngine_Iris_Orlec::match(const unsigned char* galleryA, unsigned sizeA) {
  if (probe() == nullptr || galleryA == nullptr || sizeA < halfCodeSizeC) return invalidScore();
  // Gallery codes are in matcher order: they meet the probe's rotations in matcher order.
  if (searchMode() == 8) return wordMatch(probe()->rearranged, galleryA, rotationTolerance());
  // Only the first half code is passed on, even when the gallery buffer is longer.
  HalvekMatchRequest request{const_cast<unsigned char*>(galleryA), static_cast<int32_t>(halfCodeSizeC), 1, 0,
                             rotationTolerance(), searchMode()};
  HalvekMatchResult result{};
  HalvekDLLRecogRearrangedIriscode(probe(), &request, &result);
  return result.score;
}

StageMatchEngine_Iris_Orlec_2010::StageMatchEngine_Iris_Orlec_2010()
    : StageMatchEngine_Iris_Base(4, "StageMatchEngine_Iris_Orlec_2010::setProbeForIdentification") {
  kqntc::debug << "Use internal iris matching engine -> Orlec_2010" << kqntc::notify;
}

// Words 0 to 11 choose the rotation; words 12 to 21 and 22 to 31 may then each shift by one step
// from it, which tolerates a slightly uneven rotation across the code.
float StageMatchEngine_Iris_Orlec_2010::twoPassMatch(const unsigned char* rearrangedRotationsA,
                                                     const unsigned char* galleryA, int toleranceA) {
  const int low = 10 - toleranceA;
  const int high = 10 + toleranceA;
  if (low > high) return 0.0f;
  int bestRotation = -1;
  Counts coarse;
  for (int r = low; r <= high; ++r) {
    const unsigned char* probe = rearrangedRotationsA + rotationSizeC * r;
    Counts counts;
    matchAndAccumBits64(galleryA, probe, counts.compared, counts.differing);
    // The limit is 52 / 128, about 0.406, on word 0 and 48 / 128 = 0.375 afterwards. With 64 valid
    // bits, 25 differing bits pass and 26 do not.
    if (!(52 * counts.compared > 128 * counts.differing)) continue;
    matchAndAccumBits64(galleryA + 8, probe + 8, counts.compared, counts.differing);
    if (!(48 * counts.compared > 128 * counts.differing)) continue;
    accumulate(galleryA, probe, 2, 6, counts);
    if (!(48 * counts.compared > 128 * counts.differing)) continue;
    accumulate(galleryA, probe, 6, 12, counts);
    if (!(48 * counts.compared > 128 * counts.differing)) continue;
    if (bestRotation < 0 || better(counts, coarse)) {
      bestRotation = r;
      coarse = counts;
    }
  }
  if (bestRotation < 0) return 0.0f;
  const Counts partA = refinePart(rearrangedRotationsA, galleryA, bestRotation, 12, 22);
  const Counts partB = refinePart(rearrangedRotationsA, galleryA, bestRotation, 22, 32);
  const auto compared = static_cast<float>(coarse.compared + partA.compared + partB.compared);
  const auto differing = static_cast<float>(coarse.differing + partA.differing + partB.differing);
  // The surviving rotation has compared bits, so this divisor is not zero.
  const float h = differing / compared;
  // The same ratio counts for more when more bits were compared. 1633 bits at h = 0.25 give r of
  // about 44.7 * 0.2 + 1.3 = 10.2.
  float r = std::sqrt(compared / 0.81674993f) * (0.45f - h) + 1.3f;
  if (r < 0.0f) r = 0.0f;
  const auto v = static_cast<float>(2 * toleranceA);
  // For tolerance 3, v is 6 and the slope is 0.049, so r = 10.2 gives w of about 0.10 and a score
  // of about 0.90. At r = 0 the score is still about 0.40, and a full match of 2048 bits reaches
  // about 1.57, so scores are not confined to 0 to 1.
  const float w = 0.5f - (r - 1.0f) * (0.0015f * v + 0.04f) + 0.008f * v;
  return 1.0f - w;
}

float StageMatchEngine_Iris_Orlec_2010::match(const unsigned char* galleryA, unsigned sizeA) {
  // The search mode has no effect in this engine.
  if (probe() == nullptr || galleryA == nullptr || sizeA < halfCodeSizeC) return invalidScore();
  return twoPassMatch(probe()->rearranged, galleryA, rotationTolerance());
}

}  // namespace wtidy
