#include "iris/IrisMatchEngine.h"
#include "iris/IrisQcheckResult.h"

#include "core/Exception.h"

#include <gtest/gtest.h>

#include <vector>

using namespace kqegm;

TEST(IrisMatchEngineTest, ConversionsAreInPlaceAndReversible) {
  for (int size : {1, 2, 7, 512}) {
    std::vector<unsigned char> original(size);
    for (int i = 0; i < size; ++i) original[i] = static_cast<unsigned char>(i * 37 + 1);
    std::vector<unsigned char> code = original;
    IrisMatchEngine::transformIrisCode(code.data(), size);
    if (size >= 4) {
      EXPECT_NE(code, original);
    }
    IrisMatchEngine::untransformIrisCode(code.data(), size);
    EXPECT_EQ(code, original);
    IrisMatchEngine::convertOldToNew(code.data(), size);
    EXPECT_NE(code, original);
    IrisMatchEngine::convertNewToOld(code.data(), size);
    EXPECT_EQ(code, original);
  }
}

TEST(IrisMatchEngineTest, FailuresAndQualityResult) {
  EXPECT_THROW(IrisMatchEngine::transformIrisCode(nullptr, 4), kqxcp::Exception);
  unsigned char byte = 0;
  EXPECT_THROW(IrisMatchEngine::untransformIrisCode(&byte, 0), kqxcp::Exception);
  IrisMatchEngine engine;
  engine.init();
  EXPECT_TRUE(engine.isInitialised());
  EXPECT_EQ(IrisQcheckResult(3, 0.8f, 640, 480, 0.5f).quality(), 0.0f);
  EXPECT_EQ(IrisQcheckResult(0, 0.8f, 640, 480, 0.5f).quality(), 0.8f);
}
