// Context creation and teardown and the search and extraction setters.
#include <algorithm>

#include "Context.h"
#include "finger7/TemplateConversion.h"

using namespace finger7;
using namespace finger7::capi;

namespace finger7::capi {

// The view spans the full size fixed for the type, not the length of the record stored there, so
// the memory behind p must be readable for TemplateTypeSize(type) bytes.
std::span<const std::uint8_t> TypeBytes(const void* p, unsigned type) {
  return {static_cast<const std::uint8_t*>(p), TemplateTypeSize(type)};
}

}  // namespace finger7::capi

namespace {

constexpr int kDefaultRotation = 50, kDefaultTranslation = 25;
constexpr int kScoreTableFailed = -5;

// Builds the context in a local unique_ptr and hands it over only at the end. An early return
// therefore frees the half-built context and leaves *out untouched.
int CreateContext(RqMContext** out, int mode) {
  auto ctx = std::make_unique<RqMContext>();
  if (const int rc = CreateEngineCore(mode, ctx->engine); rc != 0) return rc;
  // With keepState set, the driver does not free its codex after a run. The export layer reads
  // minutiae and ridge planes from it afterwards and calls Release itself.
  if (ctx->engine->HasExtractor()) ctx->engine->Driver()->keepState = true;
  ctx->matcher = std::make_unique<CMinutiaMatcher>();
  if (!ctx->matcher->Initialised()) return kEngineFailed;
  if (ctx->scoring.Load() != 0) return kScoreTableFailed;
  if (ctx->engine->HasComparator()) {
    const std::uint8_t inactive[5] = {0, 0, 0, 0, 0};
    ctx->engine->SetMatcherROI(inactive);
    ctx->engine->Comparator()->switches().useAngleOffset = 1;
  }
  ctx->engine->ClampSearchParams(kDefaultRotation, kDefaultTranslation, 0);
  // The matcher takes its window in steps of 4.5: 50 / 4.5 is 11.1, cut to 11. The limit below is
  // in pixels at 500 per inch: 25 * 500 / 25.4 gives 492.
  ctx->matcher->SetRotationWindow(int(kDefaultRotation / 4.5));
  ctx->matcher->SetTranslationLimit(int(kDefaultTranslation * 500 / 25.4));
  *out = ctx.release();
  return 0;
}

}  // namespace

extern "C" {

int RqMinitSDK(RqMContext** out) { return RqMinitSDKEx(out, 0); }

int RqMinitSDKEx(RqMContext** out, int mode) {
  if (!out || mode < 0 || mode > 4) return kBadArgument;
  return Guarded([&] { return CreateContext(out, mode); });
}

// Clearing the caller's pointer makes a second close through the same variable a harmless no-op.
void RqMcloseSDK(RqMContext** ctx) {
  if (!ctx || !*ctx) return;
  delete *ctx;
  *ctx = nullptr;
}

int RqMsetSearchParams(RqMContext* ctx, const RqMSearchParams* params) {
  if (!ctx || !ctx->engine || !params) return kBadArgument;
  ctx->angleOffsetConfidence = params->angleOffsetConfidence;
  ctx->rotationTolerance = params->rotationTolerance;
  ctx->translationTolerance = params->translationTolerance;
  if (params->searchMode < 0 || params->searchMode > 2) return kBadArgument;
  ctx->searchMode = params->searchMode;
  ctx->twoWayMatching = std::uint32_t(params->twoWayMatching);
  return 0;
}

int RqMgetSearchParams(RqMContext* ctx, RqMSearchParams* out) {
  if (!ctx || !ctx->engine || !out) return kBadArgument;
  out->rotationTolerance = ctx->rotationTolerance;
  out->angleOffsetConfidence = ctx->angleOffsetConfidence;
  out->translationTolerance = ctx->translationTolerance;
  out->searchMode = ctx->searchMode;
  out->twoWayMatching = std::int32_t(ctx->twoWayMatching);
  return 0;
}

int RqMsetSearchROIParams(RqMContext* ctx, const RqMSearchRegion* region) {
  if (!ctx || !ctx->engine || !region) return kBadArgument;
  // A region that is not active becomes flag 0 with the full 0 to 100 extent, so old bounds do not
  // linger. The byte order, flag then left, top, right, bottom, is the one SetMatcherROI expects.
  std::uint8_t bytes[5] = {0, 0, 0, 100, 100};
  if (region->active) {
    bytes[0] = region->active, bytes[1] = region->left, bytes[2] = region->top;
    bytes[3] = region->right, bytes[4] = region->bottom;
  }
  if (ctx->matcher) ctx->matcher->SetRegion(bytes[0] != 0, bytes[1], bytes[2], bytes[3], bytes[4]);
  if (!ctx->engine->HasComparator()) return 0;
  return ctx->engine->SetMatcherROI(bytes) == 0 ? 0 : kEngineFailed;
}

int RqMsetReverseLatentMatching(RqMContext* ctx, int on) {
  if (!Ready(ctx) || !ctx->engine->HasComparator()) return kBadArgument;
  ctx->engine->Comparator()->switches().reverseLatentSwitch = on != 0;
  return 0;
}

int RqMuseAngleOfstAndTol(RqMContext* ctx, int on) {
  if (!Ready(ctx)) return kBadArgument;
  // The value is kept in the context as well, so the getter below can answer even when the engine
  // has no comparator.
  ctx->useAngleOffsetAndTolerance = std::uint32_t(on);
  if (ctx->engine->HasComparator()) ctx->engine->Comparator()->switches().useAngleOffset = on;
  return 0;
}

int RqMisUsedAngleOfstAndTol(RqMContext* ctx) {
  if (!Ready(ctx)) return kBadArgument;
  return int(ctx->useAngleOffsetAndTolerance);
}

int RqMSetTemplateSize(RqMContext* ctx, int size) {
  if (!ctx || !ctx->engine || !ctx->engine->HasExtractor()) return kBadArgument;
  // Keeps the size odd and between 9 and 17: 12 becomes 13 and 3 becomes 9. The step up cannot
  // pass 17, because 17 is already odd. Palm runs ignore this setting.
  size = std::clamp(size, 9, 17);
  if (size % 2 == 0) ++size;
  ctx->engine->Driver()->templateSize = std::uint8_t(size);
  return 0;
}

}  // extern "C"
