// Bounded fuzz of the iris module's entry points (run under the sanitizers):
// random quality records, random images of any size and random codes must
// give results or the framework's exceptions, nothing else.
#include "iris/IrisEngine.h"
#include "iris/IrisMatchEngine.h"
#include "iris/IrisQcheckResult.h"

#include "CvaImage/ByteImage.h"
#include "IrisConfiguration.h"
#include "TemplateShots.h"
#include "core/Exception.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Drives the record reader, the match engine and the template engine with random input from fixed
// seeds, so that a failing round comes up again on the next run. Exceptions of the expected type
// are caught and the loop goes on; any other type escapes and fails the test. The template test
// initialises one engine and reuses it for single images and then for a batch, so state left by a
// failed image meets the next one.
TEST(IrisModuleFuzz, RandomQualityRecords) {
  std::mt19937 random(91);
  for (int i = 0; i < 3000; ++i) {
    std::string bytes(random() % 160, '\0');
    for (char& byte : bytes) byte = char(random());
    // A random version would almost never be a known one, so about half of these records get one
    // from 999 to 1005: the known 1000 to 1004 and one neighbour on each side. The low byte goes
    // first, so 1004 (0x03EC) becomes EC 03.
    if (bytes.size() >= 2 && random() % 2) {
      const uint16_t version = uint16_t(999 + random() % 7);
      bytes[0] = char(version & 0xFF);
      bytes[1] = char(version >> 8);
    }
    std::istringstream in(bytes);
    kqegm::IrisQcheckResult result;
    try {
      result.read(in);
    } catch (const kqxcp::IOException&) {
    }
    // Whether read() succeeded, stopped short or threw, the result must still write a full record
    // of 142 bytes.
    std::ostringstream out;
    result.write(out);
    ASSERT_EQ(out.str().size(), 142u);
  }
}

TEST(IrisModuleFuzz, RandomCodesIntoTheMatchEngine) {
  std::mt19937 random(92);
  for (int i = 0; i < 2000; ++i) {
    const int length = std::vector<int>{512, 1024, 1024, 0, -4, 100, 2048}[random() % 7];
    // At least one byte is allocated, so data() points at real storage for lengths 0 and -4 too;
    // -4 cast straight to size_t would ask for a huge vector.
    std::vector<unsigned char> code(size_t(std::max(length, 1)));
    for (unsigned char& byte : code) byte = static_cast<unsigned char>(random());
    try {
      switch (random() % 5) {
        case 0: {
          // Here -4 arrives as 4294967292, which has to be refused before the code is read. If
          // this throws, probe was never set and there is nothing to free.
          unsigned char* probe = kqegm::IrisMatchEngine::createMatchingProbe(code.data(), unsigned(length));
          kqegm::IrisMatchEngine::freeMatchingProbe(probe);
          break;
        }
        case 1:
          kqegm::IrisMatchEngine::transformIrisCode(code.data(), length);
          break;
        case 2:
          kqegm::IrisMatchEngine::untransformIrisCode(code.data(), length);
          break;
        case 3:
          kqegm::IrisMatchEngine::convertOldToNew(code.data(), length);
          break;
        default:
          kqegm::IrisMatchEngine::convertNewToOld(code.data(), length);
          break;
      }
    } catch (const kqxcp::Exception&) {
    }
  }
}

std::unique_ptr<wtimg::ByteImage> RandomImage(std::mt19937& randomA) {
  const unsigned width = 1 + randomA() % 1400, height = 1 + randomA() % 1100;
  std::vector<uint8_t> pixels(size_t(width) * height);
  const uint8_t base = uint8_t(randomA());
  // About three pixels in four keep the base grey, which gives flat areas broken by noise.
  for (size_t p = 0; p < pixels.size(); ++p) pixels[p] = randomA() % 4 == 0 ? uint8_t(randomA()) : base;
  return std::make_unique<wtimg::ByteImage>(width, height, 0, ~std::uint64_t(0), pixels.data(), wtimg::unitNone, 0u,
                                            0u);
}

TEST(IrisModuleFuzz, RandomImagesIntoTheTemplateEngine) {
  iristest::IrisConfiguration configuration(iristest::standardIrisKeysC, "[Thresholds]\n");
  kqegm::IrisEngine engine;
  engine.init();
  std::mt19937 random(93);
  for (int i = 0; i < 12; ++i) {
    engine.setExpectedIrisRadius(int(random() % 3) * 60);
    auto image = RandomImage(random);
    unsigned char* bytes = nullptr;
    unsigned size = 0;
    kqegm::IrisQcheckResult* result = nullptr;
    wtimg::Image* iso = nullptr;
    std::string progress;
    try {
      engine.createTemplate(image.get(), bytes, size, result, random() % 2, wtcva::irisIsoCroppedMasked, iso,
                            progress);
    } catch (const kqxcp::Exception&) {
      // Even when it throws, createTemplate must have handed out a result that carries a non-zero
      // error code.
      ASSERT_NE(result, nullptr);
      EXPECT_NE(result->errorCode(), 0u);
    }
    delete[] bytes;
    delete result;
    delete iso;
  }
  iristest::TemplateShots shots;
  for (int i = 0; i < 4; ++i) shots.add(RandomImage(random));
  try {
    engine.createTemplates(shots.pointers, shots.templates, shots.sizes, shots.results, false,
                           wtcva::irisIsoUncropped, shots.iso, shots.best, shots.progress);
  } catch (const kqxcp::Exception&) {
  }
  // Holds whether or not the call threw: one result for each of the four shots.
  EXPECT_EQ(shots.results.size(), 4u);
}

}  // namespace
