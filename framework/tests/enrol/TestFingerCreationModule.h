// A deterministic finger module for the creation side, over the synthetic
// templates of the matching test module (fingertest::TestFingerModule), and
// the test images it reads. In a test image pixel (0, 0) is the rqm
// quality, (1, 0) the classification letter, (2, 0) its confidence x 100
// and (3, 0) the rpv angle (a signed byte); every pixel of a later row
// with a value of 200 or more is a minutia (x, y, value).
//
// Templates it makes:
//   rqm  "RM" template of those minutiae (quality, impression type in byte
//        5), followed by tagged records: 'A' angle (2 bytes), confidence,
//        tolerance; 'C' algorithm, count, letter, confidence x 100
//   rpv  'V', angle (2 bytes), letter, confidence x 100
//   rpb  letter, confidence x 100, 'R', 'B'
//   rqv  'Q', 'V', angle, width, height (2 bytes each), the rqm size
//   standard templates "ST", width, height (2 bytes each), minutiae; FG5
//        from them "F5", 0, (x, y) pairs; RqF from FG5 a real RqF template
//        of (x, y, 0)
//   older envelope "O2" followed by the rqm bytes
//   converted standard stream "CT", type, instance, impression, rqm bytes
// Every call is recorded under a lock (workers call in parallel).
#pragma once

#include "engines/TestFingerModule.h"

#include "CvaImage/ByteImage.h"

#include <algorithm>
#include <mutex>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace enroltest {

using fingertest::Bytes;
using fingertest::Minutia;

// A test image of widthA x heightA: the four leading pixels and minutiae.
inline wtimg::ByteImage fingerImage(unsigned widthA, unsigned heightA, unsigned char qualityA, unsigned char letterA,
                                    unsigned char confidenceA, signed char angleA,
                                    const std::vector<Minutia>& minutiaeA) {
  Bytes pixels(static_cast<std::size_t>(widthA) * heightA, 0);
  pixels[0] = qualityA;
  pixels[1] = letterA;
  pixels[2] = confidenceA;
  pixels[3] = static_cast<unsigned char>(angleA);
  for (const Minutia& m : minutiaeA) pixels[static_cast<std::size_t>(m.y) * widthA + m.x] = m.angle;
  return wtimg::ByteImage(widthA, heightA, 0, 0, pixels.data(), wtimg::unitPerInch, 500, 500);
}

inline Bytes standardTemplate(unsigned short widthA, unsigned short heightA, const std::vector<Minutia>& minutiaeA) {
  Bytes bytes{'S', 'T', static_cast<unsigned char>(widthA), static_cast<unsigned char>(widthA >> 8),
              static_cast<unsigned char>(heightA), static_cast<unsigned char>(heightA >> 8)};
  for (const Minutia& m : minutiaeA) bytes.insert(bytes.end(), {m.x, m.y, m.angle});
  return bytes;
}

class TestFingerCreationModule : public fingertest::TestFingerModule {
public:
  void prepareRqm(const wtfpt::RqMSettingMap& versionsA, const wtfpt::RqMSettingMap& sizeFactorsA) override {
    record("rqm");
    const std::lock_guard<std::mutex> guard(lock);
    versions = versionsA;
    sizeFactors = sizeFactorsA;
  }
  void prepareRpb() override { record("rpb"); }
  void prepareRpv() override { record("rpv"); }
  void prepareRqv() override { record("rqv"); }
  void prepareRqf() override { record("rqf"); }

  void extractRqM(const wtfpt::FingerImage& imageA, wtfpt::FingerprintTemplate& outA, unsigned char& qualityA,
                  int angleA, int angleConfidenceA, int toleranceA, unsigned xResolutionA, unsigned,
                  int, int instanceA, int impressionTypeA) override {
    record("extract");
    {
      const std::lock_guard<std::mutex> guard(lock);
      extractArguments = {angleA, angleConfidenceA, toleranceA, static_cast<int>(xResolutionA), instanceA,
                          impressionTypeA};
    }
    qualityA = pixel(imageA, 0, 0);
    outA = wtfpt::FingerprintTemplate(
        fingertest::syntheticTemplate("RM", minutiaeOf(imageA), qualityA, static_cast<signed char>(impressionTypeA)));
  }

  void createRpv(const wtfpt::FingerImage& imageA, unsigned xResolutionA, unsigned, int unitA, int instanceA,
                 wtfpt::FingerprintTemplate& outA, wtfpt::RpvFindings& findingsA) override {
    record("rpv run");
    {
      const std::lock_guard<std::mutex> guard(lock);
      rpvArguments = {static_cast<int>(imageA.width), static_cast<int>(imageA.height),
                      static_cast<int>(xResolutionA), unitA, instanceA};
    }
    findingsA.angle = static_cast<signed char>(pixel(imageA, 3, 0));
    findingsA.letters[0] = pixel(imageA, 1, 0);
    findingsA.confidences[0] = static_cast<float>(pixel(imageA, 2, 0)) / 100.0f;
    const auto angle = static_cast<unsigned short>(findingsA.angle);
    outA = wtfpt::FingerprintTemplate(Bytes{'V', static_cast<unsigned char>(angle),
                                            static_cast<unsigned char>(angle >> 8), pixel(imageA, 1, 0),
                                            pixel(imageA, 2, 0)});
  }

  void createRpb(const wtfpt::FingerImage& imageA, unsigned, unsigned, int, wtfpt::FingerprintTemplate& outA) override {
    record("rpb run");
    outA = wtfpt::FingerprintTemplate(Bytes{pixel(imageA, 1, 0), pixel(imageA, 2, 0), 'R', 'B'});
  }

  void createRqv(const unsigned char* rqmA, unsigned sizeA, unsigned widthA, unsigned heightA, unsigned angleA,
                 wtfpt::FingerprintTemplate& outA) override {
    record("rqv run");
    std::vector<Minutia> minutiae;
    if (!fingertest::parse(rqmA, sizeA, "RM", minutiae)) throw std::runtime_error("rqv needs an rqm template");
    Bytes bytes{'Q', 'V'};
    for (unsigned value : {angleA, widthA, heightA, sizeA}) {
      bytes.insert(bytes.end(), {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8)});
    }
    outA = wtfpt::FingerprintTemplate(bytes);
  }

  void storeAngleInfoInRqM(wtfpt::FingerprintTemplate& rqmA, int angleA, int angleConfidenceA,
                           int toleranceA) override {
    record("store angle");
    const auto angle = static_cast<unsigned short>(angleA);
    setRecord(rqmA, 'A',
              {static_cast<unsigned char>(angle), static_cast<unsigned char>(angle >> 8),
               static_cast<unsigned char>(angleConfidenceA), static_cast<unsigned char>(toleranceA)});
  }

  void rpbInfoFromRqM(const unsigned char* dataA, unsigned sizeA, wtfpt::RqMClassification& outA) override {
    record("read classification");
    const Bytes bytes(dataA, dataA + sizeA);
    const std::size_t at = findRecord(bytes, 'C');
    if (at == std::string::npos) return;
    outA = {bytes[at + 1], bytes[at + 2], bytes[at + 3], static_cast<float>(bytes[at + 4]) / 100.0f};
  }

  void setRpbInfoInRqM(wtfpt::FingerprintTemplate& rqmA, const wtfpt::RqMClassification& classificationA) override {
    record("store classification");
    setRecord(rqmA, 'C',
              {static_cast<unsigned char>(classificationA.algorithm), static_cast<unsigned char>(classificationA.count),
               classificationA.letter, static_cast<unsigned char>(classificationA.confidence * 100.0f + 0.5f)});
  }

  bool convertStandardToFG5(const unsigned char* dataA, unsigned sizeA, int templateTypeA,
                            wtfpt::FingerprintTemplate& outA, int& widthA, int& heightA) override {
    record("standard to fg5");
    {
      const std::lock_guard<std::mutex> guard(lock);
      lastStandardType = templateTypeA;
    }
    if (dataA == nullptr || sizeA < 6 || dataA[0] != 'S' || dataA[1] != 'T' || (sizeA - 6) % 3 != 0) return false;
    widthA = dataA[2] | (dataA[3] << 8);
    heightA = dataA[4] | (dataA[5] << 8);
    Bytes fg5{'F', '5', 0};
    for (unsigned i = 6; i + 2 < sizeA; i += 3) fg5.insert(fg5.end(), {dataA[i], dataA[i + 1]});
    outA = wtfpt::FingerprintTemplate(fg5);
    return true;
  }

  bool convertFG5ToRqF(const wtfpt::FingerprintTemplate& fg5A, wtfpt::FingerprintTemplate& outA, bool probeFormA,
                       int widthA, int heightA, int angleA, int toleranceA, int, int flavourA) override {
    record("fg5 to rqf");
    {
      const std::lock_guard<std::mutex> guard(lock);
      fg5Arguments = {probeFormA ? 1 : 0, widthA, heightA, angleA, toleranceA};
    }
    const Bytes& bytes = fg5A.bytes();
    if (bytes.size() < 3 || bytes[0] != 'F' || bytes[1] != '5') return false;
    std::vector<Minutia> minutiae;
    for (std::size_t i = 3; i + 1 < bytes.size(); i += 2) minutiae.push_back({bytes[i], bytes[i + 1], 0});
    return converted(fingertest::rqfTemplate(minutiae, probeFormA, flavourA, 250, widthA, heightA), outA);
  }

  void convertRqMToStandard(const unsigned char* dataA, unsigned sizeA, int instanceA, int impressionTypeA,
                            int templateTypeA, std::ostream& outA) override {
    record("rqm to standard");
    outA << "CT" << static_cast<char>(templateTypeA) << static_cast<char>(instanceA)
         << static_cast<char>(impressionTypeA);
    outA.write(reinterpret_cast<const char*>(dataA), sizeA);
  }

  void convertRqMToOlderEnvelope(const wtfpt::FingerprintTemplate& rqmA, wtfpt::FingerprintTemplate& outA) override {
    record("older envelope");
    Bytes bytes{'O', '2'};
    bytes.insert(bytes.end(), rqmA.bytes().begin(), rqmA.bytes().end());
    outA = wtfpt::FingerprintTemplate(bytes);
  }

  // How often each operation ran, by the names record() gives.
  int count(const std::string& nameA) {
    const std::lock_guard<std::mutex> guard(lock);
    return static_cast<int>(calls.count(nameA));
  }
  std::vector<std::string> prepared() {
    const std::lock_guard<std::mutex> guard(lock);
    std::vector<std::string> result;
    for (const char* name : {"rqm", "rpb", "rqf", "rpv", "rqv"}) {
      if (calls.count(name) != 0) result.push_back(name);
    }
    return result;
  }

  std::mutex lock;
  std::multiset<std::string> calls;
  wtfpt::RqMSettingMap versions, sizeFactors;
  // angle, confidence, tolerance, x resolution, instance, impression type
  std::vector<int> extractArguments;
  // width, height, x resolution, unit, instance
  std::vector<int> rpvArguments;
  // probe form, width, height, angle, tolerance
  std::vector<int> fg5Arguments;
  int lastStandardType = -1;

private:
  void record(const std::string& nameA) {
    const std::lock_guard<std::mutex> guard(lock);
    calls.insert(nameA);
  }

  static unsigned char pixel(const wtfpt::FingerImage& imageA, unsigned xA, unsigned yA) {
    if (xA >= imageA.width || yA >= imageA.height) return 0;
    return imageA.pixels[static_cast<std::size_t>(yA) * imageA.rowBytes + xA * imageA.channels];
  }

  static std::vector<Minutia> minutiaeOf(const wtfpt::FingerImage& imageA) {
    std::vector<Minutia> minutiae;
    for (unsigned y = 1; y < imageA.height && y < 256; ++y) {
      for (unsigned x = 0; x < imageA.width && x < 256; ++x) {
        const unsigned char value = pixel(imageA, x, y);
        if (value >= 200) minutiae.push_back({static_cast<unsigned char>(x), static_cast<unsigned char>(y), value});
      }
    }
    return minutiae;
  }

  // The offset of the tagged record behind the minutiae, npos when absent.
  static std::size_t findRecord(const Bytes& bytesA, unsigned char tagA) {
    if (bytesA.size() < 6) return std::string::npos;
    std::size_t at = 6 + 3 * static_cast<std::size_t>(bytesA[2] | (bytesA[3] << 8));
    for (; at + 4 < bytesA.size(); at += 5) {
      if (bytesA[at] == tagA) return at;
    }
    return std::string::npos;
  }

  static void setRecord(wtfpt::FingerprintTemplate& rqmA, unsigned char tagA, const Bytes& valueA) {
    Bytes bytes = rqmA.bytes();
    std::vector<Minutia> minutiae;
    if (!fingertest::parse(bytes.data(), static_cast<unsigned>(bytes.size()), "RM", minutiae)) {
      throw std::runtime_error("not an rqm template");
    }
    std::size_t at = findRecord(bytes, tagA);
    if (at == std::string::npos) {
      bytes.push_back(tagA);
      bytes.insert(bytes.end(), valueA.begin(), valueA.end());
    } else {
      std::copy(valueA.begin(), valueA.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at) + 1);
    }
    rqmA = wtfpt::FingerprintTemplate(bytes);
  }
};

// Registers the creation module for the scope of a test.
struct ScopedCreationModule {
  ScopedCreationModule() { wtfpt::registerFingerModule(module); }
  ~ScopedCreationModule() { wtfpt::registerFingerModule(nullptr); }
  ScopedCreationModule(const ScopedCreationModule&) = delete;
  ScopedCreationModule& operator=(const ScopedCreationModule&) = delete;

  std::shared_ptr<TestFingerCreationModule> module = std::make_shared<TestFingerCreationModule>();
};

}  // namespace enroltest
