/*
 * Runs one image through the whole extraction: preparation, analysis, feature completion, packing
 * and the template header. Finger and palm calls share a single path and differ only in the values
 * of their Pipeline. The codex is kept from run to run and carries the intermediate state between
 * the steps, so their order matters. Unless keepState is set, its buffers are freed after each
 * run.
 */
#include "finger7/ExtractionDriver.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "finger7/ByteFields.h"
#include "finger7/DibPreparation.h"
#include "wizard77/FeatureCompletion.h"
#include "wizard77/IntegralDetection.h"
#include "wizard77/MinutiaDetection.h"
#include "wizard77/TemplateWriter.h"

namespace finger7 {

namespace {

constexpr std::int32_t kFingerQualityOffset = kTemplateHeaderBytes + 10;  // finger header byte 10

void WriteTemplateHeader(const wizard77::Codex& codex, std::int32_t packedSize, std::uint8_t* out) {
  std::memset(out, 0, kTemplateHeaderBytes);
  WriteU32(out, static_cast<std::uint32_t>(packedSize + kTemplateHeaderBytes));
  out[4] = 1;
  const auto count = static_cast<std::int32_t>(codex.minutiae.size());
  WriteU16(out + 11, static_cast<std::uint16_t>(count));
  // Counts the minutiae whose flag bit is clear.
  const auto sure = std::count_if(codex.minutiae.begin(), codex.minutiae.end(), [](const auto& m) {
    return (m.b[wizard77::kMinutiaQualityByte] & wizard77::kMinutiaFlagged) == 0;
  });
  // One byte: a palm's count above 255 stays 255 instead of wrapping.
  out[13] = static_cast<std::uint8_t>(std::min<std::int64_t>(sure, 255));
  // The quality is copied from the finger part, so that part must already be in the buffer when
  // the header is written.
  out[14] = out[kFingerQualityOffset];
}

}  // namespace

ExtractionDriver::ExtractionDriver(bool smallBuffers, Analysis analysis)
    : smallBuffers_(smallBuffers), analysis_(std::move(analysis)), extractor_(std::make_unique<wizard77::Codex>()) {
  // A caller may supply its own analysis step; without one the library's AnalyseImage is used.
  if (!analysis_)
    analysis_ = [](wizard77::ExtractionSettings& settings, wizard77::Codex& codex) {
      return wizard77::AnalyseImage(settings, codex);
    };
}

std::int32_t ExtractionDriver::RunFinger(const DriverInput* input, DriverOutput* output) {
  // templateSize is read at each call, so a changed setting takes effect with the next finger.
  return Run(input, output, {'F', kFingerFrame, kFingerTemplateLimit, templateSize});
}

std::int32_t ExtractionDriver::RunPalm(const DriverInput* input, DriverOutput* output) {
  return Run(input, output, {'P', kPalmFrame, kPalmTemplateLimit, 17});
}

std::int32_t ExtractionDriver::Run(const DriverInput* input, DriverOutput* output, const Pipeline& pipeline) {
  if (!extractor_) return kNoDriver;
  if (input == nullptr || output == nullptr || output->buffer.data() == nullptr) return kMissingEntry;
  std::int32_t result = kUnexpectedFailure;
  try {
    result = Extract(*input, *output, pipeline);
  } catch (const wizard77::ExtractionError&) {
    result = kAnalysisFailed;
  } catch (...) {
    result = kUnexpectedFailure;
  }
  // Reached after failures and exceptions too, so a failed run does not hold on to its buffers
  // either.
  if (!keepState) Release();
  return result;
}

std::int32_t ExtractionDriver::Extract(const DriverInput& input, DriverOutput& output, const Pipeline& pipeline) {
  PreparedImage image = PrepareDib(input.dib, pipeline.frame, smallBuffers_);
  if (image.result != 0) return image.result;

  wizard77::ExtractionSettings settings;
  settings.kind = pipeline.kind;
  settings.requestByte = input.pipeline;
  settings.width = static_cast<std::uint16_t>(image.width);
  settings.height = static_cast<std::uint16_t>(image.height);
  settings.templateSize = pipeline.templateSize;
  // The settings point into the image, so the noise added below is seen by the second analysis
  // without setting the pointer again. The image must outlive both attempts.
  settings.pixels = image.pixels.data();
  settings.walkSum = image.checksum;
  wizard77::Codex& codex = *extractor_;
  std::int32_t analysed = analysis_(settings, codex);
  // A saturated background gets one second chance with its dominant level broken up. The pixel sum
  // must be renewed to match the edited image. If the result is the same again, the image counts
  // as having no fingerprint.
  if (analysed == kSaturatedBackground) {
    BreakUpBackground(image.pixels);
    settings.walkSum = wizard77::ImageWalkSum(image.pixels.data(), static_cast<std::int64_t>(image.pixels.size()));
    analysed = analysis_(settings, codex);
    if (analysed == kSaturatedBackground) return kNoFingerprint;
  }
  if (analysed != 0) return kAnalysisFailed;

  wizard77::DetectIntegrals(codex);
  wizard77::CompleteFeatureSections(codex);
  std::int32_t packed = 0;
  const std::int32_t packing = wizard77::PackVuntaSections(codex, packed);
  // Packing can report failure through its return value or through a negative size.
  if (packing < 0) return packing;
  if (packed < 0) return packed;
  // An image without ridges analyses cleanly but yields nothing to match.
  if (codex.minutiae.empty()) return kNoFingerprint;
  // The packed size alone is held against the pipeline's limit, while the buffer must also have
  // room for the header in front of it.
  if (packed > pipeline.limit ||
      static_cast<std::size_t>(packed) + kTemplateHeaderBytes > output.buffer.size())
    return kTemplateTooLarge;
  const std::int32_t written = wizard77::WriteVuntaTemplate(
      codex, output.buffer.subspan(kTemplateHeaderBytes, static_cast<std::size_t>(packed)));
  if (written < 0) return written;
  WriteTemplateHeader(codex, packed, output.buffer.data());
  output.pipeline = input.pipeline;
  return 0;
}

// Frees the buffers and resets the state but keeps the codex itself for the next run. Anything
// still needed from it has to be read first.
void ExtractionDriver::Release() {
  wizard77::Codex& codex = *extractor_;
  codex.FreeWorkBuffers();
  codex.ResetState();
  codex.ResetCallbacks();
  codex.FreeImageBuffers();
}

}  // namespace finger7
