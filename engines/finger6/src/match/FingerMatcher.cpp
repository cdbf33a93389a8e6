/*
 * Matches sets of finger templates: a probe set is loaded, then a gallery set is compared finger
 * by finger and the scores are fused. FingerMatcher keeps a strength record per finger position
 * for both sets and uses them to try the strongest shared fingers first. MatcherHolder owns the
 * matcher, sorts payloads by position and translates result codes. The order of calls is create,
 * load, then match, since the match needs both the matcher and the loaded records.
 */
#include "finger6/match/FingerMatcher.h"

#include "platform/common/ByteOrder.h"

#include <algorithm>
#include <new>
#include <tuple>

namespace finger6 {

// The first four bytes give the total length, counted from the start of the payload. A capacity
// below 4, or a length above the capacity or kMaxPayloadBytes, yields an empty span instead of an
// error.
std::span<const std::uint8_t> PayloadOf(const std::uint8_t* payload, std::uint32_t capacity) {
  if (capacity < 4) return {payload, 0};
  const std::uint32_t length = platform::bytes::readU32(payload);
  return {payload, length <= std::min(capacity, kMaxPayloadBytes) ? length : 0};
}

// An existing matcher is kept and reported as 1, which FingerMatcher::create turns into 0.
std::int32_t MatcherHolder::create() {
  if (matcher_) return 1;
  matcher_.reset(new (std::nothrow) CCompar());
  return matcher_ ? 0 : kNoMatcherMemory;
}

void MatcherHolder::destroy() {
  if (!matcher_) return;
  matcher_->releaseFingerBlocks();
  matcher_.reset();
}

std::int32_t MatcherHolder::load(std::int32_t count, const FingerTemplate* list) {
  if (count < 1 || count > 10) return kBadFingerCount;
  if (!list) return kNullFingerList;
  if (!matcher_) return kNoMatcher;
  std::array<std::span<const std::uint8_t>, CCompar::kProbeFingers> table{};
  // Entries with a bad position or no payload are skipped and leave an empty span; if a position
  // occurs twice, the later entry wins.
  for (std::int32_t k = 0; k < count; ++k)
    if (list[k].fingerPosition >= 1 && list[k].fingerPosition <= 10 && list[k].payload)
      table[static_cast<std::size_t>(list[k].fingerPosition - 1)] = PayloadOf(list[k].payload, list[k].capacity);
  const int code = matcher_->loadProbeFingers(table);
  if (code == 0) return 0;
  if (code == CCompar::kNoMemory) return kNoMatcherMemory;
  if ((code <= -1 && code >= -9) || (code <= -20 && code >= -23)) return kLoadFailed;
  return kLoadError;
}

std::int32_t MatcherHolder::match(std::int32_t mode, std::int32_t fingerPosition, const FingerTemplate& gallery,
                                  std::int32_t angle, std::int32_t displacement, std::uint8_t& score) {
  if (!matcher_) return kNoMatcher;
  score = 0;
  if (mode >= 0 && mode <= 2) matcher_->setMatchMode(2, mode == 2 ? 2 : 1);
  if (fingerPosition < 1 || fingerPosition > 10) return kBadFingerPosition;
  if (mode < 0 || mode > 2) return 0;
  if (!gallery.payload) return kMatchError;
  MatchOutcome outcome;
  const int result = matcher_->matchGalleryAgainstProbe(PayloadOf(gallery.payload, gallery.capacity), displacement, angle, mode == 0 ? 160 : 0,
                                                        fingerPosition - 1, outcome);
  return MapMatchResult(result, score);
}

// The score is written only for results of 0 or more and is capped at 160. The two special codes
// must be tested before the general negative case, which would swallow them.
std::int32_t MapMatchResult(std::int32_t result, std::uint8_t& score) {
  if (result == -18) return kMatchTooLarge;
  if (result == CCompar::kNotLoaded) return kMatchNotLoaded;
  if (result < 0) return kMatchError;
  score = static_cast<std::uint8_t>(std::min(result, 160));
  return 0;
}

// A byte13 below 32 counts twice, as value and as weight: quality 80, byte11 20 and byte13 16 give
// 0.5 * 80 * 16 / 20 = 32. A zero byte11 returns before the division.
std::uint32_t fingerRecordStrength(std::uint8_t quality, std::uint8_t byte11, std::uint8_t byte13) {
  if (byte11 == 0) return 0;
  const long double w = byte13 < 32 ? static_cast<long double>(byte13) / 32.0L : 1.0L;
  const auto value = static_cast<std::uint64_t>(w * quality * byte13 / byte11);
  return static_cast<std::uint32_t>(value & 0xFF);
}

std::int32_t fillFingerRecords(std::int32_t count, const FingerTemplate* list, std::array<FingerRecord, 10>& records) {
  // Clearing first means that a rejected list leaves no records of an earlier call behind.
  records.fill(FingerRecord{});
  if (count < 1 || count > 10) return kBadFingerCount;
  if (!list) return kNullFingerList;
  for (std::int32_t k = 0; k < count; ++k) {
    const FingerTemplate& t = list[k];
    if (t.fingerPosition < 1 || t.fingerPosition > 10 || !t.payload) continue;
    FingerRecord r{static_cast<std::uint8_t>(t.fingerPosition), t.payload[14], t.payload[11], t.payload[13], 0};
    r.strength = fingerRecordStrength(r.quality, r.byte11, r.byte13);
    records[static_cast<std::size_t>(t.fingerPosition - 1)] = r;
  }
  return 0;
}

// The best four scores weigh 8, 4, 2 and 1, and the sum is divided by the weights in use: 90, 60
// and 30 give 1020 / 14 = 72. No scores give 0.
std::uint8_t fuseFingerScores(std::span<const std::uint8_t> scores) {
  std::array<std::uint8_t, 10> sorted{};
  const std::size_t n = std::min<std::size_t>(scores.size(), sorted.size());
  std::copy_n(scores.begin(), n, sorted.begin());
  std::sort(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(n), std::greater<>());
  static constexpr std::uint32_t kWeights[] = {8, 4, 2, 1};
  std::uint32_t sum = 0, weights = 0;
  for (std::size_t k = 0; k < std::min<std::size_t>(n, 4); ++k) sum += kWeights[k] * sorted[k], weights += kWeights[k];
  return weights ? static_cast<std::uint8_t>(sum / weights) : 0;
}

std::int32_t FingerMatcher::create() { return holder_.create() < 0 ? kNoMatcherMemory : 0; }

std::int32_t FingerMatcher::load(std::int32_t count, const FingerTemplate* list) {
  // The result can be ignored here because holder_.load rejects the same counts and a null list.
  std::ignore = fillFingerRecords(count, list, records_.loaded);
  return holder_.load(count, list);
}

std::int32_t FingerMatcher::matchFingerSet(std::int32_t speed, std::int32_t count, const FingerTemplate* list,
                                           std::uint32_t angle, std::int32_t displacement, std::uint32_t low,
                                           std::uint32_t high, std::uint8_t& scoreOut, std::int32_t* countOut,
                                           std::int32_t minFingers) {
  if (count < 1 || count > 10) return kBadFingerCount;
  if (!list) return kNullFingerList;
  if (minFingers < 1 || minFingers > 10 || (low & 0xFF) > 100 || (high & 0xFF) > 100 || angle > 180 || displacement < 0)
    return kBadMatchArguments;
  scoreOut = 0;
  if (countOut) *countOut = 0;
  if (std::int32_t code = fillFingerRecords(count, list, records_.matched); code != 0) return code;
  std::array<FingerRecord, 10> combined{};
  for (std::size_t k = 0; k < 10; ++k) {
    const FingerRecord &l = records_.loaded[k], &m = records_.matched[k];
    // Slots that are empty in both sets compare equal too, but they keep position 0 and so do not
    // count as usable.
    if (l.fingerPosition == m.fingerPosition) {
      combined[k].fingerPosition = l.fingerPosition <= 10 ? l.fingerPosition : 0;
      combined[k].strength = l.strength + m.strength;
    }
  }
  std::stable_sort(combined.begin(), combined.end(),
                   [](const FingerRecord& a, const FingerRecord& b) { return a.strength > b.strength; });
  const auto usable = static_cast<std::int32_t>(
      std::count_if(combined.begin(), combined.end(), [](const FingerRecord& r) { return r.fingerPosition != 0; }));
  if (usable == 0) return kMatchTooLarge;
  minFingers = std::min(minFingers, usable);
  std::array<std::uint8_t, 10> scores{};
  std::int32_t matched = 0;
  for (const FingerRecord& r : combined) {
    // A usable finger of strength 0 can sort behind empty slots, so these are skipped instead of
    // ending the loop.
    if (r.fingerPosition < 1 || r.fingerPosition > 10) continue;
    const FingerTemplate* entry = std::find_if(list, list + count, [&](const FingerTemplate& t) {
      return t.fingerPosition == r.fingerPosition;
    });
    std::uint8_t score = 0;
    const std::int32_t code =
        holder_.match(speed, r.fingerPosition, *entry, static_cast<std::int32_t>(angle), displacement, score);
    if (code != 0) return code;
    scores[static_cast<std::size_t>(matched++)] = score;
    // Once minFingers scores are in, a fused score at or beyond either threshold settles the
    // result. One in between, say 50 with low 30 and high 70, brings in the next finger until none
    // is left.
    if (matched >= minFingers) {
      scoreOut = fuseFingerScores(std::span<const std::uint8_t>(scores.data(), static_cast<std::size_t>(matched)));
      if (scoreOut >= (high & 0xFF) || scoreOut <= (low & 0xFF)) break;
    }
    if (matched >= usable) break;
  }
  if (countOut) *countOut = matched;
  return 0;
}

}  // namespace finger6
