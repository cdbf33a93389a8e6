// A deterministic fingerprint adaptor and finger module for tests, over
// synthetic templates: bytes 0-1 a kind tag ("RF" RqF, "RM" RqM), bytes 2-3
// the minutia count n (little-endian), byte 4 the quality, byte 5 the
// orientation (RqF) or impression type (RqM), then n minutiae of three
// bytes (x, y, angle). The FG5 form is "F5", a form byte (1 probe, 0
// gallery) and the (x, y) pairs. Scores count the probe's minutiae found in
// the gallery: RqF raw scores are 100 per minutia, flavour 2 also compares
// angles. Templates shorter than their count says are refused.
#pragma once

#include "CvaFinger/CldFinger.h"
#include "CvaFinger/RqFMatcher.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace fingertest {

using Bytes = std::vector<unsigned char>;

struct Minutia {
  unsigned char x, y, angle;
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

class TestRqFAdaptor : public RqF_7::RqFAdaptor {
public:
  int matchTemplates(const unsigned char* probeA, unsigned probeSizeA, const unsigned char* galleryA,
                     unsigned gallerySizeA, int flavourA, float& scoreA, short angleA, short rangeA,
                     const RqF_7::RqFMatchSettings& settingsA) override {
    {
      const std::lock_guard<std::mutex> guard(lastLock);
      lastAngle = angleA;
      lastRange = rangeA;
      lastFlavour = flavourA;
      lastSettings = settingsA;
    }
    std::vector<Minutia> probe, gallery;
    if (!parse(probeA, probeSizeA, "RF", probe)) return RqF_7::rqfBadProbeKind;
    if (!parse(galleryA, gallerySizeA, "RF", gallery)) return RqF_7::rqfBadGalleryKind;
    scoreA = 100.0f * static_cast<float>(sharedMinutiae(probe, gallery, flavourA == RqF_7::rqfFlavorStraight));
    return RqF_7::rqfOk;
  }

  // What the last call was given; the stage's workers call in parallel.
  std::mutex lastLock;
  short lastAngle = 0;
  short lastRange = 0;
  int lastFlavour = 0;
  RqF_7::RqFMatchSettings lastSettings;
};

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
    if (!parse(dataA, sizeA, "RF", minutiae)) return false;
    Bytes bytes{'F', '5', static_cast<unsigned char>(probeFormA ? 1 : 0)};
    for (const Minutia& m : minutiae) bytes.insert(bytes.end(), {m.x, m.y});
    outA = wtfpt::FingerprintTemplate(bytes);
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
  // The first maxMinutiaeA minutiae as an RqF template.
  bool convertRqMToRqF(const unsigned char* dataA, unsigned sizeA, wtfpt::FingerprintTemplate& outA, bool, int widthA,
                       int heightA, int maxMinutiaeA, int) override {
    {
      const std::lock_guard<std::mutex> guard(lastLock);
      lastMaxMinutiae = maxMinutiaeA;
      lastImageSize = {widthA, heightA};
    }
    return keepFirst(dataA, sizeA, "RM", maxMinutiaeA, outA);
  }
  bool convertRqFGalleryToRqFProbe(const unsigned char* dataA, unsigned sizeA, wtfpt::FingerprintTemplate& outA,
                                   int) override {
    return keepFirst(dataA, sizeA, "RF", 0xFFFF, outA);
  }
  bool convertRqMToFG5(const unsigned char* dataA, unsigned sizeA, wtfpt::FingerprintTemplate& outA) override {
    Bytes rqf(dataA, dataA + sizeA);
    if (sizeA >= 2) rqf[1] = 'F';
    return convertRqFToFG5(rqf.data(), sizeA, outA, true, 2);
  }
  // Refuses a maximum of 0.
  bool trimRqF(const unsigned char* dataA, unsigned sizeA, wtfpt::FingerprintTemplate& outA, int maxMinutiaeA, int,
               bool) override {
    return maxMinutiaeA > 0 && keepFirst(dataA, sizeA, "RF", maxMinutiaeA, outA);
  }

  // What the last call was given; the stage's workers call in parallel.
  std::mutex lastLock;
  wtfpt::FingerMatchParameters lastParameters;
  int lastProbeForm = -1;
  int lastMaxMinutiae = -1;
  std::pair<int, int> lastImageSize;

private:
  static bool keepFirst(const unsigned char* dataA, unsigned sizeA, const char* tagA, int countA,
                        wtfpt::FingerprintTemplate& outA) {
    std::vector<Minutia> minutiae;
    if (!parse(dataA, sizeA, tagA, minutiae)) return false;
    if (static_cast<int>(minutiae.size()) > countA) minutiae.resize(static_cast<std::size_t>(countA));
    outA = wtfpt::FingerprintTemplate(syntheticTemplate("RF", minutiae, dataA[4], static_cast<signed char>(dataA[5])));
    return true;
  }
};

// Registers the two for the scope of a test.
struct ScopedFingerAdaptors {
  ScopedFingerAdaptors() {
    RqF_7::registerRqFAdaptor(rqf);
    wtfpt::registerFingerModule(module);
  }
  ~ScopedFingerAdaptors() {
    RqF_7::registerRqFAdaptor(nullptr);
    wtfpt::registerFingerModule(nullptr);
  }
  ScopedFingerAdaptors(const ScopedFingerAdaptors&) = delete;
  ScopedFingerAdaptors& operator=(const ScopedFingerAdaptors&) = delete;

  std::shared_ptr<TestRqFAdaptor> rqf = std::make_shared<TestRqFAdaptor>();
  std::shared_ptr<TestFingerModule> module = std::make_shared<TestFingerModule>();
};

}  // namespace fingertest
