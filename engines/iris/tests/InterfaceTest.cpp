// The library's interface: version, export list, record layouts, and a
// bounded fuzz of every export with random records (run under the sanitizers).
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <random>
#include <set>
#include <sstream>

#include "IsoImage.h"
#include "Orlec2007.h"
#include "TestCodes.h"

extern "C" int32_t orlec_header_is_c(void);

namespace orlec {
namespace {

TEST(Interface, VersionIs420AndTheHeaderIsC) {
  int32_t major = 0, minor = 0, revision = -1;
  EXPECT_EQ(HalvekDLLVersion(&major, &minor, &revision), 0);
  EXPECT_EQ(major, 4);
  EXPECT_EQ(minor, 2);
  EXPECT_EQ(revision, 0);
  EXPECT_EQ(orlec_header_is_c(), 420);
  EXPECT_EQ(HalvekDLLVersion(nullptr, &minor, &revision), HALVEK_INVALID_ARGUMENT);
}

TEST(Interface, TheLibraryExportsExactlyTheInterface) {
  const std::string command = std::string("nm -D --defined-only '") + ORLEC_LIBRARY_PATH + "'";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  ASSERT_NE(pipe, nullptr);
  std::set<std::string> names;
  char line[512];
  while (fgets(line, sizeof line, pipe.get()) != nullptr) {
    std::istringstream fields(line);
    std::string address, type, name;
    fields >> address >> type >> name;
    if (!name.empty()) names.insert(name);
  }
  const std::set<std::string> expected = {"HalvekDLLVersion",
                                          "HalvekDLLRecogLoadIrisProbe",
                                          "HalvekDLLRecogDestroyIrisProbe",
                                          "HalvekDLLRecogIriscode",
                                          "HalvekDLLRecogRearrangedIriscode",
                                          "HalvekDLLMatchAndAccumBits64",
                                          "HalvekDLLConvertIriscode",
                                          "HalvekDLLUntransformCode",
                                          "HalvekDLLTransformCode",
                                          "HalvekDLLExportTransformedCode",
                                          "HalvekDLLImportTransformedCode",
                                          "HalvekDLLEnrollIriscode",
                                          "HalvekDLLEncodeIris",
                                          "HalvekDLLEnrollIris",
                                          "HalvekDLLQuality",
                                          "HalvekDLLMapQualityScores",
                                          "HalvekDLLFocus",
                                          "HalvekDLLLocateEye",
                                          "HalvekDLLPrepareIris",
                                          "HalvekDLLExtractIris",
                                          "HalvekDLLEnrollImage",
                                          "HalvekDLLEnrollImageOutputISO"};
  EXPECT_EQ(names, expected);
}

TEST(Interface, EyeRecordOffsetsAreTheFormats) {
  EXPECT_EQ(sizeof(HalvekEye), 2144u);
  EXPECT_EQ(offsetof(HalvekEye, upperLid), 24u);
  EXPECT_EQ(offsetof(HalvekEye, pupilEdge), 48u);
  EXPECT_EQ(offsetof(HalvekEye, visibleRingPercent), 56u);
  EXPECT_EQ(offsetof(HalvekEye, interlace), 72u);
  EXPECT_EQ(offsetof(HalvekEye, pupilBoundaryY), 76u);
  EXPECT_EQ(offsetof(HalvekEye, pupilBoundaryX), 588u);
  EXPECT_EQ(offsetof(HalvekEye, irisBoundaryY), 1100u);
  EXPECT_EQ(offsetof(HalvekEye, irisBoundaryX), 1612u);
  EXPECT_EQ(offsetof(HalvekEye, pupilEllipseRatio), 2124u);
  EXPECT_EQ(offsetof(HalvekEye, secondPass), 2128u);
  EXPECT_EQ(offsetof(HalvekEye, pupilIrregularity), 2132u);
  EXPECT_EQ(offsetof(HalvekEye, usability), 2140u);
  EXPECT_EQ(offsetof(HalvekSegmentParams, scaleFloor), 32u);
  EXPECT_EQ(offsetof(HalvekSegmentParams, searchMode), 40u);
  EXPECT_EQ(offsetof(HalvekQualityMeasures, isOverExposed), 44u);
  EXPECT_EQ(offsetof(HalvekQualityMeasures, irisMatchability), 64u);
}

// Random requests of every export; the results must be defined codes and the
// sanitizers must stay quiet. Buffers are exactly as long as the records say
// (or 1024 bytes when the length is not one the engine reads).
class Fuzzer {
public:
  explicit Fuzzer(unsigned seedA) : randomM(seedA) {}

  int32_t length() {
    switch (randomM() % 6) {
      case 0:
        return 512;
      case 1:
        return 1024;
      case 2:
        return int32_t(randomM());
      default:
        return (randomM() % 2) ? 512 : 1024;
    }
  }

  std::vector<uint8_t> bytesFor(int32_t lengthA) {
    const size_t size = (lengthA == 512 || lengthA == 1024) ? size_t(lengthA) : 1024;
    std::vector<uint8_t> bytes(size);
    for (uint8_t& byte : bytes) byte = uint8_t(randomM());
    return bytes;
  }

  int32_t wild() {
    switch (randomM() % 4) {
      case 0:
        return int32_t(randomM());
      case 1:
        return int32_t(randomM() % 41) - 20;
      default:
        return int32_t(randomM() % 25) - 12;
    }
  }

  uint32_t next() { return randomM(); }

private:
  std::mt19937 randomM;
};

bool Defined(int32_t resultA) {
  static const std::set<int32_t> defined = {0, -2, 6, 8, 12, 13};
  return defined.count(resultA) == 1;
}

TEST(InterfaceFuzz, HundredThousandRandomRequestsGiveDefinedCodes) {
  Fuzzer fuzz(61);
  std::vector<HalvekIrisProbe> probes(4);
  std::vector<std::vector<uint8_t>> probeCodes(4);
  for (int i = 0; i < 100000; ++i) {
    const uint32_t operation = fuzz.next() % 9;
    const int32_t lengthA = fuzz.length();
    auto bytesA = fuzz.bytesFor(lengthA);
    HalvekIrisCode a{};
    a.code = fuzz.next() % 50 == 0 ? nullptr : bytesA.data();
    a.length = lengthA;
    int32_t result = 0;
    switch (operation) {
      case 0: {
        HalvekIrisProbe& probe = probes[fuzz.next() % probes.size()];
        if (fuzz.next() % 2) {
          HalvekDLLRecogDestroyIrisProbe(&probe);
          result = HalvekDLLRecogLoadIrisProbe(&a, &probe);
        } else {
          result = HalvekDLLRecogDestroyIrisProbe(&probe);
        }
        break;
      }
      case 1:
      case 2: {
        const HalvekIrisProbe& probe = probes[fuzz.next() % probes.size()];
        HalvekMatchRequest request{a.code, a.length, 1, fuzz.wild(), fuzz.wild(), int32_t(fuzz.next() % 12) - 1};
        HalvekMatchResult match{};
        result = operation == 1 ? HalvekDLLRecogIriscode(&probe, &request, &match)
                                : HalvekDLLRecogRearrangedIriscode(&probe, &request, &match);
        if (result == 0 && match.comparedBits == 0) {
          EXPECT_EQ(match.score, 0.0f);
        }
        break;
      }
      case 3: {
        uint64_t compared = fuzz.next(), differing = fuzz.next();
        result =
            HalvekDLLMatchAndAccumBits64(bytesA.data(), bytesA.data() + 8 * (fuzz.next() % 32), &compared, &differing);
        break;
      }
      case 4:
      case 5: {
        const int32_t lengthB = fuzz.length();
        auto bytesB = fuzz.bytesFor(lengthB);
        HalvekIrisCode b{};
        b.code = bytesB.data();
        b.length = lengthB;
        result = operation == 4 ? HalvekDLLConvertIriscode(&a, &b)
                                : (fuzz.next() % 2 ? HalvekDLLExportTransformedCode(&a, &b)
                                                   : HalvekDLLImportTransformedCode(&a, &b));
        break;
      }
      case 6:
        result = fuzz.next() % 2 ? HalvekDLLTransformCode(&a) : HalvekDLLUntransformCode(&a);
        break;
      default: {
        const int32_t count = int32_t(fuzz.next() % 12) - 2;
        std::vector<uint8_t> buffer(size_t(std::max(count, 0)) * 1024 + 1);
        HalvekEnrolState state{};
        state.count = count;
        state.index = fuzz.wild() % 10;
        state.buffer = fuzz.next() % 8 == 0 ? nullptr : buffer.data();
        result = HalvekDLLEnrollIriscode(&a, &state);
        break;
      }
    }
    ASSERT_TRUE(Defined(result)) << "operation " << operation << " gave " << result;
  }
  for (HalvekIrisProbe& probe : probes) HalvekDLLRecogDestroyIrisProbe(&probe);
}

TEST(InterfaceFuzz, RandomEyeRecordsForTheIsoImages) {
  std::mt19937 random(62);
  std::vector<uint8_t> image(size_t(kImageWidth) * kImageHeight), out(size_t(kImageWidth) * kImageHeight);
  for (int i = 0; i < 600; ++i) {
    for (size_t p = 0; p < image.size(); p += 97) image[p] = uint8_t(random());
    HalvekEye eye{};
    auto* raw = reinterpret_cast<uint8_t*>(&eye);
    for (size_t b = 0; b < sizeof eye; ++b) raw[b] = uint8_t(random());
    if (i % 2 == 0) {
      // Plausible geometry with off-image contours and radii up to 400.
      eye.irisX = int32_t(random() % 1000) - 180;
      eye.irisY = int32_t(random() % 800) - 160;
      eye.irisRadius = int32_t(random() % 401);
      for (int k = 0; k < 256; ++k) {
        eye.irisBoundaryX[k] = int16_t(eye.irisX + int32_t(random() % 801) - 400);
        eye.irisBoundaryY[k] = int16_t(eye.irisY + int32_t(random() % 801) - 400);
      }
    }
    int32_t width = 0, height = 0;
    const int32_t type = std::array<int32_t, 6>{1, 2, 3, 7, 7, 5}[random() % 6];
    const int32_t result = WriteIsoImage(type, image.data(), eye, &width, &height, out.data());
    ASSERT_TRUE(result == 0 || result == 12);
    ASSERT_LE(size_t(width) * size_t(height), out.size());
  }
}

// Random records, images and measure records into the encoding and quality
// exports: defined results, measures in range, nothing for the sanitizers.
TEST(InterfaceFuzz, RandomRecordsIntoTheEncodingAndQualityExports) {
  std::mt19937 random(63);
  const size_t pixels = size_t(kImageWidth) * kImageHeight;
  std::vector<uint8_t> eyeImage(pixels), maskImage(pixels);
  auto fillRandom = [&random](void* bytesA, size_t countA) {
    auto* bytes = static_cast<uint8_t*>(bytesA);
    for (size_t b = 0; b < countA; ++b) bytes[b] = uint8_t(random());
  };
  for (int i = 0; i < 300; ++i) {
    for (size_t p = 0; p < pixels; p += 1 + random() % 61) eyeImage[p] = uint8_t(random());
    for (size_t p = 0; p < pixels; p += 1 + random() % 61) maskImage[p] = uint8_t(random() % 3);
    const int32_t focus = HalvekDLLFocus(eyeImage.data());
    ASSERT_GE(focus, 0);
    ASSERT_LE(focus, 100);

    HalvekIrisCode code{};
    if (i % 3 == 0) {
      fillRandom(code.normalisedImage, sizeof code.normalisedImage);
    } else {
      for (auto& ring : code.normalisedImage)
        for (auto& sample : ring) sample = random() % 9 == 0 ? int16_t(-1) : int16_t(random() % 2041);
    }
    const int32_t length = std::array<int32_t, 5>{512, 1024, 1024, 0, 777}[random() % 5];
    std::vector<uint8_t> codeBytes(1024);
    code.code = random() % 20 == 0 ? nullptr : codeBytes.data();
    code.length = length;
    HalvekEnrolState state{};
    std::vector<uint8_t> setBuffer(8 * 1024);
    state.count = int32_t(random() % 4);
    state.index = int32_t(random() % 4);
    state.buffer = setBuffer.data();
    const int32_t encoded = random() % 2 ? HalvekDLLEncodeIris(&code) : HalvekDLLEnrollIris(&code, &state);
    ASSERT_TRUE(encoded == 0 || encoded == 4 || encoded == 6 || encoded == 8) << encoded;

    HalvekEye eye{};
    fillRandom(&eye, sizeof eye);
    if (i % 2 == 0) {
      eye.irisX = int32_t(random() % 900) - 130;
      eye.irisY = int32_t(random() % 700) - 110;
      eye.irisRadius = int32_t(random() % 300) - 20;
      eye.pupilRadius = int32_t(random() % 200) - 20;
    }
    HalvekImage images{eyeImage.data(), nullptr, random() % 10 == 0 ? nullptr : maskImage.data()};
    HalvekQualityMeasures raw{};
    fillRandom(&raw, sizeof raw);
    const double quality = HalvekDLLQuality(&images, &eye, &code, random() % 2 ? &state : nullptr, &raw);
    ASSERT_EQ(quality, 1.0);
    HalvekQualityMeasures mapped{};
    if (i % 2) fillRandom(&raw, sizeof raw);
    const float overall = HalvekDLLMapQualityScores(&raw, &mapped);
    ASSERT_TRUE(overall == -1.0f || (overall > 0.0f && overall <= 1.0f)) << overall;
  }
}

}  // namespace
}  // namespace orlec
