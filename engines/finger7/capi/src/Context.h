// The engine context behind the opaque RqMContext of the C interface, and
// the helpers that the export files share.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <vector>

#include "RqM.h"
#include "finger7/EngineCore.h"
#include "finger7/MinutiaMatcher.h"
#include "finger7/MinutiaSet.h"
#include "finger7/ScoreCurves.h"
#include "finger7/SkeletonRescale.h"

// The examiner skeleton an extraction runs on, kept for its type-17 text.
struct MarkupSkeletonInput {
  const finger7::GreyImage* image = nullptr;
  int markupResolution = 0, imageResolution = 0;
};

struct RqMContext {
  std::unique_ptr<finger7::CMinutiaMatcher> matcher;
  std::unique_ptr<finger7::EngineCore> engine;
  std::int32_t loadedType = 18;
  RqMPairList mode1Pairs{};
  RqMPairList mode2Pairs{};
  finger7::EngineScoring scoring;
  std::uint8_t galleryImpression = 0, probeImpression = 0;
  std::int16_t galleryMinutiaCount = 0, probeMinutiaCount = 0;
  std::int16_t galleryUnflaggedCount = 0, probeUnflaggedCount = 0;
  std::vector<std::uint8_t> galleryCopy;  // type 7 record; empty for none
  // A type-0 gallery whose type 7 record is written when a match first needs
  // it: its set without sector neighbours, and whether the load keeps the
  // record for two-way matching.
  bool galleryRecordPending = false;
  finger7::MinutiaSet pendingGallerySet;
  bool pendingTwoWayCopy = false;
  // A prepared gallery's ready record in place of pendingGallerySet; owned by
  // the prepared template, held only during its match.
  const std::vector<std::uint8_t>* pendingRecord = nullptr;
  // The bytes pendingGallerySet was read from; and the last written gallery
  // record by its bytes, so that a gallery loaded again is not read again.
  std::vector<std::uint8_t> pendingGallerySource, gallerySetSource, gallerySetRecord;
  int gallerySetCount = 0;
  // The type 7 record of the last engine probe the pair matcher took, by the
  // bytes it was read from and the search box: a probe matched against many
  // galleries is read once.
  std::vector<std::uint8_t> probeSetSource, probeSetRecord;
  finger7::Box probeSetBox{};
  std::size_t probeSetTypeSize = 0;
  std::uint32_t twoWayMatching = 1;
  std::uint16_t rotationTolerance = 25;
  std::uint16_t angleOffsetConfidence = 1;
  std::uint16_t translationTolerance = 25;
  std::int32_t searchMode = 0;
  std::int32_t galleryRotationTolerance = 0;
  std::int32_t galleryAngleOffset = 0;
  std::uint32_t useAngleOffsetAndTolerance = 1;
  MarkupSkeletonInput markupSkeleton;  // set during RqMprocessWithMarkup only
};

namespace finger7::capi {

inline constexpr unsigned kNoType = 18;
inline constexpr int kMemory = -2, kEngineFailed = -3, kBadArgument = -4, kUnsupported = -5, kNotSupported = -7;

// Runs f, turning an allocation failure into -2; faults are prevented, not caught.
template <typename F>
int Guarded(F&& f) noexcept {
  try {
    return f();
  } catch (const std::bad_alloc&) {
    return kMemory;
  }
}

inline bool Ready(const RqMContext* ctx) { return ctx && ctx->engine && ctx->matcher; }

// The caller's buffer of a type, as far as that type reserves.
std::span<const std::uint8_t> TypeBytes(const void* p, unsigned type);

}  // namespace finger7::capi
