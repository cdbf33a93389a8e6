// A deterministic finger module for tests. RqM templates are synthetic:
// bytes 0-1 "RM", bytes 2-3 the minutia count n (little-endian), byte 4 the
// quality, byte 5 the impression type, then n minutiae of three bytes (x,
// y, angle). RqF templates are real ones, written by the RqF format's
// conversion from the same minutiae (twice their coordinates in pixels,
// their angle in the engine's 2-degree units); RqF templates are read back
// through their minutia records. The FG5 form is "F5", a form byte (1
// probe, 0 gallery) and the (x, y) pairs. Templates shorter than their
// count says are refused.
#pragma once

#include "CvaFinger/CldFinger.h"

#include <algorithm>
#include <cstdint>
#include <tuple>
#include <memory>
#include <mutex>
#include <vector>

namespace fingertest {

using Bytes = std::vector<unsigned char>;

struct Minutia {
  unsigned char x, y, angle;
  friend bool operator==(const Minutia& aA, const Minutia& bA) {
    return aA.x == bA.x && aA.y == bA.y && aA.angle == bA.angle;
  }
  friend bool operator<(const Minutia& aA, const Minutia& bA) {
    return std::tie(aA.x, aA.y, aA.angle) < std::tie(bA.x, bA.y, bA.angle);
  }
};

inline Bytes syntheticTemplate(const char* tagA, const std::vector<Minutia>& minutiaeA, unsigned char qualityA = 60,
                               signed char byte5A = 0) {
  Bytes bytes{static_cast<unsigned char>(tagA[0]), static_cast<unsigned char>(tagA[1]),
              static_cast<unsigned char>(minutiaeA.size()), static_cast<unsigned char>(minutiaeA.size() >> 8),
              qualityA, static_cast<unsigned char>(byte5A)};
  for (const Minutia& m : minutiaeA) bytes.insert(bytes.end(), {m.x, m.y, m.angle});
  return bytes;
}

// The minutiae of a template of the tag, or false when it is malformed.
inline bool parse(const unsigned char* dataA, unsigned sizeA, const char* tagA, std::vector<Minutia>& outA) {
  if (dataA == nullptr || sizeA < 6 || dataA[0] != tagA[0] || dataA[1] != tagA[1]) return false;
  const unsigned count = dataA[2] | (dataA[3] << 8);
  if (6u + 3u * count > sizeA) return false;
  outA.clear();
  for (unsigned i = 0; i < count; ++i) outA.push_back({dataA[6 + 3 * i], dataA[7 + 3 * i], dataA[8 + 3 * i]});
  return true;
}

inline int sharedMinutiae(const std::vector<Minutia>& probeA, const std::vector<Minutia>& galleryA, bool anglesA) {
  int shared = 0;
  for (const Minutia& p : probeA) {
    shared += std::any_of(galleryA.begin(), galleryA.end(), [&](const Minutia& g) {
      return g.x == p.x && g.y == p.y && (!anglesA || g.angle == p.angle);
    });
  }
  return shared;
}

// The minutiae as a real RqF template of the flavour: a gallery template or
// a probe (45 pre-rotated samples for flavours 2 and 6), at most
// maxMinutiaeA kept (brought into 3..the flavour's limit as the converter
// does); empty when the conversion refuses them. Minutiae are placed at
// twice their coordinates with quality 40; an angle is an engine direction
// (2-degree units, taken modulo 180). An angle offset of 0 or more (degrees)
// is recorded as the envelope's angle estimate.
Bytes rqfTemplate(const std::vector<Minutia>& minutiaeA, bool probeA, int flavourA = 2, int maxMinutiaeA = 250,
                  int widthA = 512, int heightA = 512, int angleOffsetA = -1);

// The minutiae of an RqF gallery template, or of a probe's unrotated sample,
// in ascending order with their angles as even engine directions; false
// when the bytes do not hold the records their header states.
bool rqfMinutiae(const unsigned char* dataA, unsigned sizeA, std::vector<Minutia>& outA);

inline Bytes fg5Template(const std::vector<Minutia>& minutiaeA, bool probeFormA) {
  Bytes bytes{'F', '5', static_cast<unsigned char>(probeFormA ? 1 : 0)};
  for (const Minutia& m : minutiaeA) bytes.insert(bytes.end(), {m.x, m.y});
  return bytes;
}

class TestFingerModule : public wtfpt::FingerModule {
public:
  float matchRqM(const unsigned char* probeA, unsigned probeSizeA, const unsigned char* galleryA,
                 unsigned gallerySizeA, const wtfpt::FingerMatchParameters& parametersA) override {
    {
      const std::lock_guard<std::mutex> guard(lastLock);
      lastParameters = parametersA;
    }
    std::vector<Minutia> probe, gallery;
    if (!parse(probeA, probeSizeA, "RM", probe) || !parse(galleryA, gallerySizeA, "RM", gallery)) return 0.0f;
    return static_cast<float>(sharedMinutiae(probe, gallery, true));
  }
  bool qualityFromRqM(const unsigned char* dataA, unsigned sizeA, wtfpt::RqMQuality& outA) override {
    std::vector<Minutia> minutiae;
    if (!parse(dataA, sizeA, "RM", minutiae)) return false;
    outA = {dataA[4], static_cast<int>(minutiae.size()), static_cast<signed char>(dataA[5])};
    return true;
  }
  bool convertRqFToFG5(const unsigned char* dataA, unsigned sizeA, wtfpt::FingerprintTemplate& outA,
                       bool probeFormA, int) override {
    std::vector<Minutia> minutiae;
    if (!rqfMinutiae(dataA, sizeA, minutiae)) return false;
    outA = wtfpt::FingerprintTemplate(fg5Template(minutiae, probeFormA));
    return true;
  }
  float matchFG5(const wtfpt::FingerprintTemplate& probeA, const wtfpt::FingerprintTemplate& galleryA,
                 const wtfpt::FingerMatchParameters& parametersA) override {
    {
      const std::lock_guard<std::mutex> guard(lastLock);
      lastParameters = parametersA;
      lastProbeForm = probeA.bytes().size() > 2 ? probeA.bytes()[2] : -1;
    }
    const Bytes& p = probeA.bytes();
    const Bytes& g = galleryA.bytes();
    if (p.size() < 3 || g.size() < 3) return 0.0f;
    int shared = 0;
    for (std::size_t i = 3; i + 1 < p.size(); i += 2) {
      for (std::size_t j = 3; j + 1 < g.size(); j += 2) {
        if (p[i] == g[j] && p[i + 1] == g[j + 1]) {
          ++shared;
          break;
        }
      }
    }
    return static_cast<float>(shared);
  }

  // Angle ten times byte 5, confidence the quality byte, tolerance 25.
  bool angleInfoFromRqM(const unsigned char* dataA, unsigned sizeA, wtfpt::RqMAngleInfo& outA) override {
    std::vector<Minutia> minutiae;
    if (!parse(dataA, sizeA, "RM", minutiae)) return false;
    outA = {10 * static_cast<signed char>(dataA[5]), dataA[4], 25};
    return true;
  }
  // An RqF probe or gallery template of the flavour from the minutiae.
  bool convertRqMToRqF(const unsigned char* dataA, unsigned sizeA, wtfpt::FingerprintTemplate& outA, bool probeFormA,
                       int widthA, int heightA, int maxMinutiaeA, int flavourA) override {
    {
      const std::lock_guard<std::mutex> guard(lastLock);
      lastMaxMinutiae = maxMinutiaeA;
      lastImageSize = {widthA, heightA};
    }
    std::vector<Minutia> minutiae;
    return parse(dataA, sizeA, "RM", minutiae) &&
           converted(rqfTemplate(minutiae, probeFormA, flavourA, maxMinutiaeA, widthA, heightA), outA);
  }
  bool convertRqFGalleryToRqFProbe(const unsigned char* dataA, unsigned sizeA, wtfpt::FingerprintTemplate& outA,
                                   int flavourA) override {
    std::vector<Minutia> minutiae;
    return rqfMinutiae(dataA, sizeA, minutiae) && converted(rqfTemplate(minutiae, true, flavourA), outA);
  }
  bool convertRqMToFG5(const unsigned char* dataA, unsigned sizeA, wtfpt::FingerprintTemplate& outA) override {
    std::vector<Minutia> minutiae;
    if (!parse(dataA, sizeA, "RM", minutiae)) return false;
    outA = wtfpt::FingerprintTemplate(fg5Template(minutiae, true));
    return true;
  }
  // Refuses a maximum of 0.
  bool trimRqF(const unsigned char* dataA, unsigned sizeA, wtfpt::FingerprintTemplate& outA, int maxMinutiaeA,
               int flavourA, bool probeFormA) override {
    std::vector<Minutia> minutiae;
    return maxMinutiaeA > 0 && rqfMinutiae(dataA, sizeA, minutiae) &&
           converted(rqfTemplate(minutiae, probeFormA, flavourA, maxMinutiaeA), outA);
  }

  // What the last call was given; the stage's workers call in parallel.
  std::mutex lastLock;
  wtfpt::FingerMatchParameters lastParameters;
  int lastProbeForm = -1;
  int lastMaxMinutiae = -1;
  std::pair<int, int> lastImageSize;

protected:
  static bool converted(const Bytes& bytesA, wtfpt::FingerprintTemplate& outA) {
    if (bytesA.empty()) return false;
    outA = wtfpt::FingerprintTemplate(bytesA);
    return true;
  }
};

// Registers the module for the scope of a test.
struct ScopedFingerModule {
  ScopedFingerModule() { wtfpt::registerFingerModule(module); }
  ~ScopedFingerModule() { wtfpt::registerFingerModule(nullptr); }
  ScopedFingerModule(const ScopedFingerModule&) = delete;
  ScopedFingerModule& operator=(const ScopedFingerModule&) = delete;

  std::shared_ptr<TestFingerModule> module = std::make_shared<TestFingerModule>();
};

}  // namespace fingertest
