/*
 * Turns a list of typed singular records into a 16-bit pattern class and places the reference
 * record among them. ClassifyPattern counts types 1, 2 and 8 and passes the cases that depend on
 * geometry to the helpers, which work on copies, so the caller's records stay as they were.
 * Directions are stored as half degrees and doubled before angles are compared. The two reference
 * functions do change the list, and the class of a lone type 2 reads the reference angle they set,
 * so they belong before ClassifyPattern.
 */
#include "finger6/extract/PatternClass.h"

#include <algorithm>
#include <cstdlib>

#include "finger6/extract/FixedPoint.h"
#include "finger6/extract/Walks.h"
#include "Bending.h"
#include "CandidateMaps.h"

namespace finger6 {
namespace {

std::int32_t PointDistance(const SingularRecord& a, const SingularRecord& b) {
  const std::int32_t dx = b.x - a.x, dy = b.y - a.y;
  return IntegerSqrt(dx * dx + dy * dy);
}

int First(const SingularRecords& r, int type) { return FindIntegral(r, type, 0); }

// A missing record counts as angle 0. The reference takes part through reserved12, its direction
// turned by 90 degrees, and a tie gives 16.
std::uint16_t LoopSideFromReference(const SingularRecords& r) {
  const int ref = First(r, kReferenceType), core = First(r, 2);
  const std::int32_t a = ref < 0 ? 0 : 2 * r[ref].reserved12;
  const std::int32_t b = core < 0 ? 0 : 2 * r[core].direction;
  return Wrap180(a - b) <= 0 ? 16 : 4;
}

std::uint16_t LoopSideFromDelta(const SingularRecords& r) {
  const int delta = First(r, 8), core = First(r, 2);
  const std::int32_t a = delta < 0 ? 0 : 2 * r[delta].direction;
  const std::int32_t b = core < 0 ? 0 : 2 * r[core].direction;
  return Wrap180(a - b) >= 0 ? 16 : 4;
}

// REQUIRES: a type 8 and a type 2 record, as both are indexed unchecked. Below 14 degrees the
// result is 2 alone, from 14 to 33 the side with 2 added (18 or 6), from 34 the side alone.
std::uint16_t ClassifyCoreDeltaPair(const SingularRecords& r) {
  const std::int32_t d = std::abs(IntegralDirectionDifference(r[First(r, 8)], r[First(r, 2)]));
  if (d < 14) return 2;
  if (d < 34) return LoopSideFromDelta(r) + 2;
  return LoopSideFromDelta(r);
}

// REQUIRES: one type 1 record, no type 2 and at most two of type 8, which ClassifyPattern and
// ClassifyTwoCores ensure.
std::uint16_t ClassifyOneCore(const SingularRecords& r) {
  const int p = First(r, 1);
  int nearest = -1;
  std::int32_t best = 99;
  for (int n = 0; n < 2; ++n) {
    const int k = FindIntegral(r, 8, n);
    if (k >= 0 && PointDistance(r[p], r[k]) < best) {
      best = PointDistance(r[p], r[k]);
      nearest = k;
    }
  }
  // Also covers the case of no type 8 nearer than 99: best is then still 99, so nearest is a valid
  // index below.
  if (best > 45) return 64;
  const std::uint16_t flag = best > 25 ? 64 : 0;
  // The type 1 record becomes a type 2 pointing at its nearest type 8, which is then blanked. A
  // second type 8, if there is one, now decides the side; otherwise the reference does.
  SingularRecords copy = r;
  copy[p].type = 2;
  copy[p].direction = static_cast<std::uint8_t>(VectorDirection(r[nearest].x - r[p].x, r[nearest].y - r[p].y) / 2);
  copy[nearest].type = 0;
  const std::uint16_t side = CountIntegrals(copy, 8) == 1 ? LoopSideFromDelta(copy) : LoopSideFromReference(copy);
  return flag + (side == 4 ? 128 : 256);
}

// The sum of both directed differences measures how far the two directions are from opposing each
// other along their line. With s = 40, a distance of 49 gives 1960 and so 1600, while 50 gives
// 2000 and falls through to 1536.
std::uint16_t ClassifyTwoCores(const SingularRecords& r) {
  const int a = FindIntegral(r, 2, 0), b = FindIntegral(r, 2, 1);
  const std::int32_t dist = PointDistance(r[a], r[b]);
  const std::int32_t s =
      std::abs(IntegralDirectionDifference(r[a], r[b]) + IntegralDirectionDifference(r[b], r[a]));
  if (s < 30) return 64;
  if (s < 50 && s * dist < 2000) return 1600;
  if (dist > 45) return 1536;
  // Each type 2 in turn plays the single type 1 while the other is blanked. The two results are
  // joined, so differing sides give 128 | 256 = 384.
  SingularRecords first = r, second = r;
  first[a].type = 1;
  first[b].type = 0;
  second[a].type = 0;
  second[b].type = 1;
  return ClassifyOneCore(first) | ClassifyOneCore(second);
}

}  // namespace

// Index of the n-th record of the type, counted from 0, or -1. n drops only on a match, since &&
// skips the decrement otherwise.
int FindIntegral(const SingularRecords& records, int type, int n) {
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (records[i].type == type && n-- == 0) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

int CountIntegrals(const SingularRecords& records, int type) {
  return static_cast<int>(std::count_if(records.begin(), records.end(),
                                        [type](const SingularRecord& r) { return r.type == type; }));
}

// Angle of the line from b to a relative to b's own direction. Swapping the arguments gives a
// different value.
std::int32_t IntegralDirectionDifference(const SingularRecord& a, const SingularRecord& b) {
  return Wrap180(VectorDirection(a.x - b.x, a.y - b.y) - 2 * b.direction);
}

// The lowest candidate score, capped by start, plus 128 when the types don't balance. Type 1
// weighs 2, type 2 weighs 1 and other candidates -1, so one type 2 with one other candidate leaves
// 128 out.
std::uint8_t IntegralPolarity(std::int32_t start, const SingularRecords& records) {
  std::int32_t smallest = start, balance = 0;
  for (const SingularRecord& r : records) {
    if (!IsCandidateType(r.type)) continue;
    smallest = std::min<std::int32_t>(smallest, r.score);
    balance += r.type == 1 ? 2 : (r.type == 2 ? 1 : -1);
  }
  return static_cast<std::uint8_t>(smallest + (balance != 0 ? 128 : 0));
}

void SetReferencePoint(SingularRecords& records, int type, std::int32_t start) {
  int ref = First(records, kReferenceType);
  if (ref < 0) {
    // A full list without a reference is left unchanged.
    if (records.size() >= kMaxSingularRecords) return;
    SingularRecord r;
    r.type = kReferenceType;
    records.push_back(r);
    ref = static_cast<int>(records.size()) - 1;
  }
  SingularRecord& reference = records[ref];
  // 45 half degrees are a quarter turn.
  reference.reserved12 = static_cast<std::uint8_t>(reference.direction + 45);
  reference.score = IntegralPolarity(start, records);
  int best = -1;
  std::int32_t bestGap = 0;
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (records[i].type != type) continue;
    std::int32_t d = std::abs((2 * reference.reserved12) % 360 - (2 * records[i].direction) % 360);
    // Folds the gap across 0: 350 and 10 differ by 340, which becomes 20.
    if (d > 180) d = 360 - d;
    if (best < 0 || d < bestGap) {
      best = static_cast<int>(i);
      bestGap = d;
    }
  }
  if (best >= 0) {
    reference.x = records[best].x;
    reference.y = records[best].y;
  }
}

void ChooseReferencePoint(SingularRecords& records, std::int32_t start) {
  for (int type : {1, 2, 8}) {
    if (First(records, type) >= 0) {
      SetReferencePoint(records, type, start);
      return;
    }
  }
  // With none of the three types present, the reference keeps its position as long as no record
  // carries type -1.
  SetReferencePoint(records, -1, start);
}

// The order of the tests matters: after the first count checks a single type 1 has no type 2
// beside it, and the last line is reached only by one type 2 without any type 8.
std::uint16_t ClassifyPattern(const SingularRecords& records, std::uint8_t kind) {
  if (kind == 'P' || kind == 'S') return 0;
  const int ones = CountIntegrals(records, 1), twos = CountIntegrals(records, 2),
            eights = CountIntegrals(records, 8);
  if (twos > 0 && ones > 0) return 2048;
  if (twos >= 3 || ones >= 2 || eights >= 3) return 2048;
  if (ones == 1) return ClassifyOneCore(records);
  if (twos == 2) return ClassifyTwoCores(records);
  if (eights == 2) return 64;
  if (twos > 0 && eights > 0) return ClassifyCoreDeltaPair(records);
  if (twos == 0) return eights == 1 ? 64 : 1;
  return LoopSideFromReference(records);
}

// Folds bits 7 to 11 into the top bit of a byte: 1600 (0x640) becomes 0xC0, and 2048 becomes 0x80.
std::uint8_t ClassByte(std::uint16_t bits) {
  return static_cast<std::uint8_t>((bits & 0xFF) | ((bits & 0x0F80) != 0 ? 0x80 : 0));
}

// Adds bits and clears none: 32 also gets 16 (giving 48), and 8 also gets 4 (giving 12).
std::uint16_t MapPatternClassBits(std::uint16_t bits) {
  const std::uint8_t b = ClassByte(bits);
  if (b > 63 && (bits & 0x0FC0) == 0) bits |= 64;
  if ((b & 0x30) != 0) bits |= 16;
  if ((b & 0x0C) != 0) bits |= 4;
  if ((b & 0x02) != 0) bits |= 2;
  if ((b & 0x01) != 0) bits |= 1;
  return bits;
}

}  // namespace finger6
