// The finger matcher of the engine: the cell holding the minutia matcher,
// the per-finger records of the loaded and the matched print sets, and the
// fusion of per-finger scores into one. One caller at a time.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "finger6/match/CCompar.h"

namespace finger6 {

inline constexpr std::int32_t kBadFingerCount = -402, kNoMatcherMemory = -404, kNoMatcher = -406,
                              kLoadFailed = -410, kLoadError = -412, kMatchError = -414, kMatchTooLarge = -416,
                              kMatchNotLoaded = -418, kBadFingerPosition = -420, kNullFingerList = -422,
                              kBadMatchArguments = -426;

inline constexpr std::uint32_t kMaxPayloadBytes = kTemplateHeaderSize + 65535;

// A finger position with its template payload; the payload's first four
// bytes give its length, which may not pass `capacity` bytes.
struct FingerTemplate {
  std::int32_t fingerPosition = 0;
  const std::uint8_t* payload = nullptr;
  std::uint32_t capacity = kMaxPayloadBytes;
};

// The payload as a span over the length its header states; empty when that
// passes the capacity (or kMaxPayloadBytes), so the builders refuse it.
std::span<const std::uint8_t> PayloadOf(const std::uint8_t* payload, std::uint32_t capacity);

// The holder's code for a raw match result; a score is cut to 160.
std::int32_t MapMatchResult(std::int32_t result, std::uint8_t& score);

// The one-pointer cell of the minutia matcher.
class MatcherHolder {
 public:
  // 1 when a matcher exists, 0 after making one, kNoMatcherMemory.
  std::int32_t create();
  void destroy();
  // 0, kBadFingerCount, kNullFingerList, kNoMatcherMemory, kLoadFailed or kLoadError.
  std::int32_t load(std::int32_t count, const FingerTemplate* list);
  // 0 with the score (at most 160), or kNoMatcher, kBadFingerPosition,
  // kMatchTooLarge, kMatchNotLoaded or kMatchError. Modes 0..2 are speeds;
  // another mode gives 0 with score 0.
  std::int32_t match(std::int32_t mode, std::int32_t fingerPosition, const FingerTemplate& gallery, std::int32_t angle,
                     std::int32_t displacement, std::uint8_t& score);
  CCompar* matcher() { return matcher_.get(); }

 private:
  std::unique_ptr<CCompar> matcher_;
};

struct FingerRecord {
  std::uint8_t fingerPosition = 0, quality = 0, byte11 = 0, byte13 = 0;
  std::uint32_t strength = 0;
};

// Record strength from the template's quality, byte 11 and byte 13.
std::uint32_t fingerRecordStrength(std::uint8_t quality, std::uint8_t byte11, std::uint8_t byte13);

struct FingerRecordSet {
  std::array<FingerRecord, 10> loaded{}, matched{};
};

// Resets `records`, then stores the record of each listed finger at its
// position - 1. 0, kBadFingerCount or kNullFingerList.
std::int32_t fillFingerRecords(std::int32_t count, const FingerTemplate* list, std::array<FingerRecord, 10>& records);

// Weights 8, 4, 2, 1 over the four highest scores.
std::uint8_t fuseFingerScores(std::span<const std::uint8_t> scores);

class FingerMatcher {
 public:
  // kNoMatcherMemory when the matcher cannot be made.
  std::int32_t create();
  std::int32_t load(std::int32_t count, const FingerTemplate* list);
  std::int32_t matchFingerSet(std::int32_t speed, std::int32_t count, const FingerTemplate* list, std::uint32_t angle,
                              std::int32_t displacement, std::uint32_t low, std::uint32_t high, std::uint8_t& scoreOut,
                              std::int32_t* countOut, std::int32_t minFingers);
  MatcherHolder& holder() { return holder_; }
  const FingerRecordSet& records() const { return records_; }

 private:
  MatcherHolder holder_;
  FingerRecordSet records_;
};

}  // namespace finger6
