// The extraction driver: one 8-bit packed DIB through preparation, analysis
// (with one retry after breaking up a saturated background), the feature
// stages and packing into a Vunta template behind its 21-byte header.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "wizard77/Codex.h"
#include "wizard77/ImageAnalysis.h"

namespace finger7 {

inline constexpr std::int32_t kNoDriver = -206;
inline constexpr std::int32_t kUnexpectedFailure = -208;
inline constexpr std::int32_t kNoFingerprint = -216;  // no minutiae, or the analysis failed twice
inline constexpr std::int32_t kAnalysisFailed = -218;
inline constexpr std::int32_t kTemplateTooLarge = 0xFFFF;
inline constexpr std::int32_t kSaturatedBackground = -4;  // analysis code that asks for the retry

inline constexpr std::int32_t kTemplateHeaderBytes = 21;
inline constexpr std::int32_t kFingerTemplateLimit = 0x3000;
inline constexpr std::int32_t kPalmTemplateLimit = 0x1E000;

// Pipeline byte 1 finger, 0 palm; the DIB: 40-byte header, palette, rows.
struct DriverInput {
  std::uint8_t pipeline = 1;
  std::span<const std::uint8_t> dib;
};

// Receives the input's pipeline value and the template (header + finger part).
struct DriverOutput {
  std::int32_t pipeline = 0;
  std::span<std::uint8_t> buffer;
};

class ExtractionDriver {
 public:
  using Analysis = std::function<std::int32_t(wizard77::ExtractionSettings&, wizard77::Codex&)>;

  // The analysis is AnalyseImage unless a test supplies its own.
  explicit ExtractionDriver(bool smallBuffers = false, Analysis analysis = {});

  // Driver results: 0, -210, -212, -214, -216, -218, -220, -208, 0xFFFF or a
  // negative packing code.
  std::int32_t RunFinger(const DriverInput* input, DriverOutput* output);
  std::int32_t RunPalm(const DriverInput* input, DriverOutput* output);

  // When set the caller releases the extractor's per-image state.
  bool keepState = false;
  std::uint8_t templateSize = 17;

  wizard77::Codex& extractor() { return *extractor_; }
  // Frees the extractor's work and image buffers and resets its state.
  void Release();

 private:
  struct Pipeline {
    char kind;
    std::int32_t frame, limit;
    std::uint8_t templateSize;
  };
  std::int32_t Run(const DriverInput* input, DriverOutput* output, const Pipeline& pipeline);
  std::int32_t Extract(const DriverInput& input, DriverOutput& output, const Pipeline& pipeline);

  bool smallBuffers_;
  Analysis analysis_;
  std::unique_ptr<wizard77::Codex> extractor_;
};

}  // namespace finger7
