// The match engine over the real iris engine: probes, layout conversions and
// the exchange form, and its configuration.
#include "iris/IrisMatchEngine.h"

#include "IrisConfiguration.h"
#include "Orlec2007.h"
#include "core/Exception.h"
#include "platform/testsupport.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using kqegm::IrisMatchEngine;

namespace {

// Checks IrisMatchEngine's static layout conversions and probe functions on seeded random codes,
// then init() under three configurations. The conversions work in place, so each test keeps a
// second copy of the bytes to compare with. Refusals are checked by the start of the exception
// text, which thrownText hands back as a plain string.
std::vector<unsigned char> RandomCode(int lengthA, unsigned seedA) {
  std::mt19937 random(seedA);
  std::vector<unsigned char> bytes(static_cast<size_t>(lengthA));
  for (unsigned char& byte : bytes) byte = static_cast<unsigned char>(random());
  return bytes;
}

// Takes a plain function pointer, so the lambdas passed in can't capture and must build their own
// data. Without an exception the text is empty, rfind of the expected prefix gives npos, and the
// comparison with 0 fails.
std::string thrownText(void (*callA)()) {
  try {
    callA();
  } catch (const kqxcp::Exception& error) {
    return error.getMessage();
  }
  return {};
}

TEST(IrisMatchEngineTest, ConversionsRoundTrip) {
  for (int length : {512, 1024}) {
    SCOPED_TRACE(length);
    const std::vector<unsigned char> original = RandomCode(length, unsigned(length));
    std::vector<unsigned char> code = original;
    IrisMatchEngine::untransformIrisCode(code.data(), length);
    EXPECT_EQ(code != original, length == 512);  // 1024-byte codes stay in plain order
    IrisMatchEngine::transformIrisCode(code.data(), length);
    EXPECT_EQ(code, original);

    IrisMatchEngine::convertNewToOld(code.data(), length);
    EXPECT_NE(std::vector<unsigned char>(code.begin(), code.begin() + 512),
              std::vector<unsigned char>(original.begin(), original.begin() + 512));
    // Only the first 512 bytes may be rearranged. This bears on the 1024-byte code, whose bytes
    // 512 to 1023 must stay put; at length 512 both ranges are empty.
    EXPECT_TRUE(std::equal(code.begin() + 512, code.end(), original.begin() + 512));
    IrisMatchEngine::convertOldToNew(code.data(), length);
    EXPECT_EQ(code, original);
  }
  // The same calls as the engine's exports.
  std::vector<unsigned char> code = RandomCode(512, 3), expected = code;
  HalvekIrisCode record{};
  // The record points into expected, so the export rewrites that vector in place while the class
  // method rewrites code.
  record.code = expected.data();
  record.length = 512;
  HalvekDLLTransformCode(&record);
  IrisMatchEngine::transformIrisCode(code.data(), 512);
  EXPECT_EQ(code, expected);
}

TEST(IrisMatchEngineTest, ProbesMatchTheirOwnCode) {
  std::vector<unsigned char> code = RandomCode(1024, 9);
  for (size_t i = 256; i < 512; ++i) code[i] = 0xFF;  // every bit usable
  for (size_t i = 768; i < 1024; ++i) code[i] = 0xFF;
  unsigned char* probe = IrisMatchEngine::createMatchingProbe(code.data(), 1024);
  ASSERT_NE(probe, nullptr);
  HalvekMatchRequest request{code.data(), 512, 1, 0, 3, 0};
  HalvekMatchResult result{};
  ASSERT_EQ(HalvekDLLRecogIriscode(reinterpret_cast<HalvekIrisProbe*>(probe), &request, &result), 0);
  EXPECT_EQ(result.differingBits, 0);
  // Guards the zero above, which would also come out if no bits were compared. The 256 bytes set
  // from index 256 alone hold 256 * 8 = 2048 bits.
  EXPECT_GT(result.comparedBits, 2000);
  IrisMatchEngine::freeMatchingProbe(probe);
  EXPECT_EQ(probe, nullptr);
  // The first call nulls the caller's pointer, so a repeated call receives null and must leave it
  // so.
  IrisMatchEngine::freeMatchingProbe(probe);
  EXPECT_EQ(probe, nullptr);

  // rfind with position 0 can only match at the start, so a result of 0 means the text begins with
  // this prefix; whatever follows is left open.
  EXPECT_EQ(thrownText([] { IrisMatchEngine::createMatchingProbe(nullptr, 512); })
                .rfind("IrisMatchEngine::identifyStart failed to load probe...\nin "
                       "kqegm::IrisMatchEngine::createMatchingProbe",
                       0),
            0u);
  EXPECT_EQ(IrisMatchEngine::verifyFastSSE4(code.data(), code.data(), 1024, 1024), 0.0f);
}

TEST(IrisMatchEngineTest, RefusedCodesThrowAndLeaveTheBytes) {
  EXPECT_EQ(thrownText([] { IrisMatchEngine::transformIrisCode(nullptr, 512); })
                .rfind("IrisMatchEngine::transformIrisCode failed to transform iris code...", 0),
            0u);
  EXPECT_EQ(thrownText([] {
              std::vector<unsigned char> code(12, 1);
              IrisMatchEngine::convertOldToNew(code.data(), 12);
            }).rfind("HalvekDLLImportTransformedCode failed (8). \nin kqegm::IrisMatchEngine::convertOldToNew", 0),
            0u);
  std::vector<unsigned char> code(700, 5);
  // A length that is neither 512 nor 1024 makes this conversion throw, while transformIrisCode
  // below accepts the same 700 bytes and returns.
  EXPECT_THROW(IrisMatchEngine::convertNewToOld(code.data(), 700), kqxcp::Exception);
  EXPECT_EQ(code, std::vector<unsigned char>(700, 5));
  IrisMatchEngine::transformIrisCode(code.data(), 700);  // only 512-byte codes are reordered
  EXPECT_EQ(code, std::vector<unsigned char>(700, 5));
}

TEST(IrisMatchEngineTest, InitReadsTheIrisSettings) {
  {
    // Each case has its own block, so its configuration is destroyed before the next one is built.
    // It must exist before init() reads the settings.
    iristest::IrisConfiguration configuration(iristest::standardIrisKeysC, "[Thresholds]\noverallQuality=5\n");
    IrisMatchEngine engine;
    try {
      engine.init();
    } catch (const kqxcp::Exception& error) {
      FAIL() << error.getMessage();
    }
    EXPECT_EQ(engine.searchBoxWidth(), 30);
    EXPECT_EQ(engine.searchBoxHeight(), 18);
    EXPECT_FLOAT_EQ(engine.similarityCheckThreshold(), 0.35f);
  }
  {
    const platform::testsupport::TempDir folder;
    // The engine's three settings are present here, but nothing creates quality.ini in the
    // temporary folder, so init() has to fail over that file.
    gallerytest::ScopedConfiguration configuration(
        "[IRIS]\nsearchboxWidth=30\nsearchboxHeight=18\nirisBestShotAnalysisSimCheckThreshold=0.35\n"
        "QualityIniFile=" + folder.path("quality.ini") + "\n");
    IrisMatchEngine engine;
    EXPECT_THROW(engine.init(), kqxcp::Exception);
  }
  {
    gallerytest::ScopedConfiguration configuration("[IRIS]\nsearchboxWidth=30\n");
    IrisMatchEngine engine;
    try {
      engine.init();
      // FAIL() returns from the test instead of throwing, so the handler below doesn't swallow it.
      FAIL();
    } catch (const kqxcp::Exception& error) {
      EXPECT_EQ(error.errorCode(), 11002u);
    }
  }
}

}  // namespace
