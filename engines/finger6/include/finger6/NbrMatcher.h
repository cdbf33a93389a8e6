// The neighbourhood matcher: compares two format-7 records by the eight
// sector neighbours of each minutia, then by the global consistency of the
// minutia pairs found (two passes around one rotation and translation). One
// object per engine handle, one caller at a time.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "finger6/MinutiaRecord.h"

namespace finger6 {

inline constexpr int kNbrViewRefused = 14;
inline constexpr int kToleranceTableSize = 1101;

// DistTol and PairDistTol at a distance, the index held to 0..1100.
int DistTol(int distance);
int PairDistTol(int distance);
// 2 (16 - min(a, 16)) + floor(2 (8 - min(b, 8))) + 8 min(count, 8).
int LocalScore(int ridgeSum, float spread, int count);

struct PreparedProbe;

class NbrMatcher {
 public:
  NbrMatcher();
  ~NbrMatcher();
  NbrMatcher(const NbrMatcher&) = delete;
  NbrMatcher& operator=(const NbrMatcher&) = delete;

  // Format-7 templates as bytes: 0 and the score, or 14 when a count lies
  // outside 0..250 or the bytes are shorter than the count needs (no score).
  int match(std::span<const std::uint8_t> probe, std::span<const std::uint8_t> gallery, std::int32_t& score);
  // Replaces the loaded probe: 0 or 14 (then no probe is loaded).
  int load(std::span<const std::uint8_t> probe);
  // Against the loaded probe (score 0 with none): 0, or 14 with score 0.
  int matchLoaded(std::span<const std::uint8_t> gallery, std::int32_t& score);
  void clearProbe();

  // The final score of two records.
  static std::int32_t Score(const MinutiaRecord& probe, const MinutiaRecord& gallery);

 private:
  std::unique_ptr<PreparedProbe> loaded_;
};

}  // namespace finger6
