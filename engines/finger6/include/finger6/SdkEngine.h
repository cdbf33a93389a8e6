// The engine object behind a handle of the C interface: the tag every entry
// point checks, the search and sensor settings, the text of the last result
// code and the engine's operations: extraction through the image extractor;
// loading and matching one finger (position 1) through the finger matcher.
// One caller at a time.
#pragma once

#include <cstdint>
#include <memory>

#include "finger6/ErrorText.h"
#include "finger6/SearchSettings.h"

namespace finger6 {

class ImageExtractor;
class FingerMatcher;

inline constexpr std::uint32_t kEngineTag = 0x27845308;
inline constexpr std::uint32_t kUnboundedPayload = 0xFFFFFFFFu;

// Engine codes of the extractor's and the matcher's own codes; -1 for a code
// the maps do not list.
std::int32_t MapExtractorCode(std::int32_t code);
std::int32_t MapMatcherCode(std::int32_t code);

class CSdkEngine {
 public:
  explicit CSdkEngine(ErrorText::Lookup errorTexts = {});
  ~CSdkEngine();
  CSdkEngine(const CSdkEngine&) = delete;
  CSdkEngine& operator=(const CSdkEngine&) = delete;

  // Null image or output: 8; else the extractor's code mapped (0 on
  // success, with the template length and quality byte stored).
  std::int32_t extractTemplate(const std::uint8_t* dib, std::uint8_t* out, std::uint32_t* size, std::uint8_t* quality,
                               std::int32_t limitA, std::int32_t limitB);
  // Null template: 8; else the finger matcher's code mapped. The payload's
  // first four bytes give its length, refused when it passes `capacity`.
  std::int32_t loadProbe(const std::uint8_t* payload, std::uint32_t capacity = kUnboundedPayload);
  // The fused score (0..160) of the payload against the loaded finger.
  std::int32_t matchLoaded(const std::uint8_t* payload, std::uint32_t* score,
                           std::uint32_t capacity = kUnboundedPayload);
  // Null first or second: 8 before anything is loaded.
  std::int32_t matchPair(const std::uint8_t* first, const std::uint8_t* second, std::uint32_t* score,
                         std::uint32_t capacity = kUnboundedPayload);

  std::uint32_t tag = kEngineTag;  // cleared when the object ends
  SearchSettings settings;
  ErrorText errorText;
  std::unique_ptr<ImageExtractor> extractor;
  std::unique_ptr<FingerMatcher> fingerMatcher;
};

}  // namespace finger6
