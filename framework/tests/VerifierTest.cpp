/*
 * Builds verifiers without initialising them and checks that both verify forms and
 * addMatchingPipeline refuse with a framework exception. failureOf turns the outcome of a call
 * into text, and the test searches that text for the expected message.
 */
#include "framework/Verifier.h"

#include "CvaImage/ByteImage.h"
#include "core/Exception.h"
#include "framework/IdRecordImp.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <type_traits>
#include <vector>

namespace {

// The verifier owns its locator, generator and matcher: a member-wise copy
// would free them twice.
static_assert(!std::is_copy_constructible_v<wtcva::Verifier>);
static_assert(!std::is_copy_assignable_v<wtcva::Verifier>);

std::string failureOf(const std::function<void()>& callA) {
  try {
    callA();
  } catch (const kqxcp::Exception& e) {
    const std::string text = e.getMessage() != nullptr ? e.getMessage() : "";
    // Without such a marker find gives npos, and substr then keeps the whole text.
    return text.substr(0, text.find("\nin "));
  }
  return "<no exception>";
}

TEST(Verifier, RefusesCallsBeforeInit) {
  const wtcva::Verifier verifier;
  std::vector<unsigned char> pixels(64 * 64, 128);
  const wtimg::ByteImage image(64, 64, 1u, wtimg::channelSequenceGray, 0, pixels.data(), wtimg::unitNone, 0, 0);
  const wtidy::IdRecordImp gallery;
  const std::string expected = "Object is not Initialized";
  EXPECT_NE(failureOf([&] { verifier.verify(image, nullptr, image, nullptr, wtidy::face); }).find(expected),
            std::string::npos);
  EXPECT_NE(failureOf([&] { verifier.verify(image, nullptr, gallery, wtidy::face); }).find(expected),
            std::string::npos);
  // addMatchingPipeline gets a second verifier that is not const, also left without init.
  wtcva::Verifier other;
  EXPECT_NE(failureOf([&] { other.addMatchingPipeline("face"); }).find(expected), std::string::npos);
}

}  // namespace
