// Extraction guided by an examiner's markup record, and the caller's image
// turned to the orientation a markup record carries.
#include <cmath>
#include <cstring>
#include <string_view>

#include "Context.h"
#include "finger7/MarkupReader.h"
#include "finger7/MarkupSkeleton.h"
#include "finger7/OrientedImage.h"

using namespace finger7;
using namespace finger7::capi;

namespace {

constexpr int kNoMarkupFeatures = -10;
constexpr int kFewRidgePixels = 1050;
constexpr int kMarkupFrame = 800;

// Clears the extractor's markup inputs however the extraction ends.
struct MarkupInputs {
  // The codex is held by reference and outlives the call, so a value left set would carry over
  // into the next extraction.
  RqMContext* ctx;
  wizard77::Codex& codex;
  ~MarkupInputs() {
    codex.markupMinutiae.clear();
    codex.markupIntegrals.clear();
    codex.markupSnapping = codex.markupOption = codex.markupContrast = 0;
    codex.keepUnfiltered = codex.raiseClip = 0;
    // Stamping rests at 1, unlike the other switches; ExtractFromSkeleton turns it off for its own
    // run.
    codex.markupStamping = 1;
    codex.markupWidth = codex.markupHeight = 0;
    ctx->markupSkeleton = {};
  }
};

// Bundles the caller's arguments as plain pointers, so it must not outlive the exported call.
struct MarkupCall {
  const uint8_t* image;
  int width, height, resolution, fingerPosition, impressionType, templateType;
  void* out;
  int* templateLength;
  uint8_t* quality;
};

// The examiner's skeleton, rendered at 500 ppi, is extracted in place of the
// caller's image.
int ExtractFromSkeleton(RqMContext* ctx, const MarkupCall& c, const MarkupRecord& record, const MarkupRead& read) {
  const int markupResolution = read.skeletonResolution > 0 ? read.skeletonResolution : 500;
  RenderedSkeleton rendered;
  // A rendering failure returns its code before the extractor has been touched.
  if (const int rc = RenderMarkupSkeleton(record.skeleton, markupResolution, rendered); rc != 0) return rc;
  // Declared before the first input is set, so the destructor also runs if a later step throws. It
  // fires after RqMprocess has produced the return value.
  MarkupInputs inputs{ctx, ctx->engine->Driver()->extractor()};
  inputs.codex.keepUnfiltered = 1;
  inputs.codex.raiseClip = rendered.ridgePixels < kFewRidgePixels;
  inputs.codex.markupWidth = rendered.image.width, inputs.codex.markupHeight = rendered.image.height;
  inputs.codex.markupStamping = 0;
  inputs.codex.markupMinutiae = read.minutiae;
  // The context borrows the skeleton by pointer. The record lives in RqMprocessWithMarkup, and
  // inputs drops the pointer before that record goes away.
  ctx->markupSkeleton = {&record.skeleton, markupResolution, c.resolution};
  return RqMprocess(ctx, rendered.image.pixels.data(), rendered.image.width, rendered.image.height, 500,
                    c.fingerPosition, c.impressionType, unsigned(c.templateType), c.out, c.templateLength, c.quality);
}

// Positions inside the pre-crop's frame, moved by its offset.
std::vector<FeatureRecord> InsideCrop(const std::vector<FeatureRecord>& list, int cropX, int cropY) {
  std::vector<FeatureRecord> kept;
  for (FeatureRecord r : list) {
    // The unsigned cast folds both bounds into one test. With cropX 100, x = 90 gives -10, which
    // wraps to a huge number and is dropped, while x = 900 gives 800 and is kept, as the limit is
    // inclusive.
    if (unsigned(r.x - cropX) > unsigned(kMarkupFrame) || unsigned(r.y - cropY) > unsigned(kMarkupFrame)) continue;
    r.x -= cropX, r.y -= cropY;
    kept.push_back(r);
  }
  return kept;
}

// The caller's image with the examiner's minutiae and singular points.
int ExtractWithFeatures(RqMContext* ctx, const MarkupCall& c, const MarkupRecord& record, const MarkupRead& read) {
  // Copies are taken because the lists may be filtered and are later moved into the codex, while
  // read is const.
  std::vector<FeatureRecord> minutiae = read.minutiae, points = read.singularPoints;
  // The frame is 800 pixels at 500 and 1600 at 1000. If either side exceeds it, the positions must
  // be shifted to the crop's origin; otherwise they pass unchanged.
  const double frame = kMarkupFrame * (c.resolution / 500.0);
  if (c.width > frame || c.height > frame) {
    int cropX = 0, cropY = 0;
    RqMcreateCropOffset(ctx, c.image, c.width, c.height, c.resolution, &cropX, &cropY);
    minutiae = InsideCrop(minutiae, cropX, cropY);
    points = InsideCrop(points, cropX, cropY);
  }
  MarkupInputs inputs{ctx, ctx->engine->Driver()->extractor()};
  inputs.codex.markupMinutiae = std::move(minutiae);
  inputs.codex.markupIntegrals = std::move(points);
  inputs.codex.markupSnapping = inputs.codex.markupOption = inputs.codex.markupContrast = 1;
  const int rc = RqMprocess(ctx, c.image, c.width, c.height, c.resolution, c.fingerPosition, c.impressionType,
                            unsigned(c.templateType), c.out, c.templateLength, c.quality);
  // Templates without an FG envelope refuse the classes; that is not an error here.
  if (rc == 0) {
    float confidence = 1.0f;
    RqMsetRpBClass(ctx, 3, c.out, int(record.classes.size()), record.classes.data(), &confidence);
  }
  return rc;
}

}  // namespace

extern "C" {

// A skeleton in the markup takes precedence, and the caller's image may then be null. Without one,
// the markup has to supply minutiae and the image has to be usable.
int RqMprocessWithMarkup(RqMContext* ctx, const uint8_t* image, int width, int height, int resolution,
                         int fingerPosition, int impressionType, int templateType, const char* markup, void* out,
                         int* templateLength, uint8_t* quality) {
  if (!Ready(ctx) || !out || !templateLength || !quality) return kBadArgument;
  const MarkupCall call{image, width, height, resolution, fingerPosition, impressionType, templateType,
                        out, templateLength, quality};
  return Guarded([&] {
    MarkupRecord record;
    MarkupRead read;
    // Null markup leaves record and read at their defaults, which ends in kNoMarkupFeatures below.
    if (markup) read = ReadMarkupRecord(std::string_view(markup), width, height, resolution, record);
    const bool skeleton = !record.skeleton.pixels.empty();
    if (!skeleton) {
      if (read.minutiae.empty()) return kNoMarkupFeatures;
      if (!image || width <= 0 || height <= 0 || resolution <= 0) return kBadArgument;
    }
    // Both extraction paths reach into the driver's extractor, so this test has to come before
    // them.
    if (!ctx->engine->HasExtractor()) return kEngineFailed;
    return skeleton ? ExtractFromSkeleton(ctx, call, record, read) : ExtractWithFeatures(ctx, call, record, read);
  });
}

// outWidth and outHeight work both ways: on entry their product is the room in out, on success
// they hold the size written.
int RqMgetMarkupOrientedImage(const uint8_t* image, int width, int height, const char* markup, uint8_t* out,
                              int* outWidth, int* outHeight) {
  if (!image || !markup || !out || !outWidth || !outHeight || width <= 0 || height <= 0 || *outWidth <= 0 ||
      *outHeight <= 0)
    return kBadArgument;
  return Guarded([&] {
    MarkupOffsets offsets;
    // The empty mask makes this a read of the offsets alone. The return value is ignored, so text
    // without a record leaves them at their defaults.
    ReadMarkupMask(std::string_view(markup), {}, offsets);
    for (int v = 1; v <= 4; ++v)
      if (offsets.value[std::size_t(v)] != 0) return -9;
    const std::size_t room = std::size_t(*outWidth) * std::size_t(*outHeight);
    const std::size_t pixels = std::size_t(width) * std::size_t(height);
    // With no turn to make the pixels are copied as they are, and only width * height bytes of
    // room are needed.
    if (offsets.real9 == 0.0) {
      if (room < pixels) return kMemory;
      std::memcpy(out, image, pixels);
      *outWidth = width, *outHeight = height;
      return 0;
    }
    // A turned image needs far more room than its source. For 300 by 400 the diagonal is 500 and
    // side is 1000, so 1000000 bytes are required for 120000 source pixels. This is tested before
    // any rotation work.
    const double side = std::trunc(2.0 * std::sqrt(double(width) * width + double(height) * height));
    if (side * side > double(room)) return kMemory;
    const GreyImage source{width, height, std::vector<std::uint8_t>(image, image + pixels)};
    GreyImage turned;
    RotateScaleByteImage(source, float(offsets.real9), 1.0f, turned);
    // The size actually produced is tested again, since the estimate above does not bind
    // RotateScaleByteImage.
    if (turned.pixels.size() > room) return kMemory;
    std::memcpy(out, turned.pixels.data(), turned.pixels.size());
    *outWidth = turned.width, *outHeight = turned.height;
    return 0;
  });
}

}  // extern "C"
