#include "finger6/SdkEngine.h"

#include "finger6/extract/ImageExtractor.h"
#include "finger6/match/FingerMatcher.h"
#include "platform/common/ByteOrder.h"

#include <array>
#include <tuple>
#include <utility>

namespace finger6 {
std::int32_t MapExtractorCode(std::int32_t code) {
  static constexpr std::array<std::pair<std::int32_t, std::int32_t>, 9> kMap = {
      {{0, 0}, {-204, 2}, {-208, 1}, {-210, 2000}, {-212, 2020}, {-214, 2022}, {-216, 2024}, {-218, 2002}, {-220, 8}}};
  for (const auto& [from, to] : kMap)
    if (from == code) return to;
  return -1;
}

std::int32_t MapMatcherCode(std::int32_t code) {
  static constexpr std::array<std::pair<std::int32_t, std::int32_t>, 8> kMap = {
      {{0, 0}, {-404, 2}, {-408, 1}, {-410, 12000}, {-412, 12000}, {-414, 10002}, {-418, 12004}, {-422, 8}}};
  for (const auto& [from, to] : kMap)
    if (from == code) return to;
  return -1;
}

CSdkEngine::CSdkEngine(ErrorText::Lookup errorTexts)
    : errorText(std::move(errorTexts)),
      extractor(std::make_unique<ImageExtractor>()),
      fingerMatcher(std::make_unique<FingerMatcher>()) {
  std::ignore = fingerMatcher->create();  // without a matcher every match answers its code
}

CSdkEngine::~CSdkEngine() = default;

std::int32_t CSdkEngine::extractTemplate(const std::uint8_t* dib, std::uint8_t* out, std::uint32_t* size,
                                         std::uint8_t* quality, std::int32_t limitA, std::int32_t limitB) {
  if (!dib || !out) return 8;
  const ExtractImage image{1, dib};
  TemplateSlot slot{0, out};
  const std::int32_t code = MapExtractorCode(extractor->Run(1, &image, &slot, limitA, limitB));
  if (code == 0) {
    if (size) *size = platform::bytes::readU32(out);
    if (quality) *quality = out[14];
  }
  return code;
}

std::int32_t CSdkEngine::loadProbe(const std::uint8_t* payload, std::uint32_t capacity) {
  if (!payload) return 8;
  const FingerTemplate finger{1, payload, capacity};
  return MapMatcherCode(fingerMatcher->load(1, &finger));
}

std::int32_t CSdkEngine::matchLoaded(const std::uint8_t* payload, std::uint32_t* score, std::uint32_t capacity) {
  if (!payload) return 8;
  const FingerTemplate finger{1, payload, capacity};
  std::uint8_t fused = 0;
  const std::int32_t code = fingerMatcher->matchFingerSet(settings.search().speed, 1, &finger, settings.search().angle,
                                                          settings.displacementPixels(), 0, 100, fused, nullptr, 1);
  if (score) *score = fused;
  return MapMatcherCode(code);
}

std::int32_t CSdkEngine::matchPair(const std::uint8_t* first, const std::uint8_t* second, std::uint32_t* score,
                                   std::uint32_t capacity) {
  if (!first || !second) return 8;
  const std::int32_t loaded = loadProbe(first, capacity);
  if (loaded != 0) return loaded;
  return matchLoaded(second, score, capacity);
}

}  // namespace finger6
