/*
 * Turns a template payload into the two structures the matcher reads, a flat record of header
 * values and singular points and a table of minutiae with their neighbour slots, and derives
 * further data from them. buildSingularRecord comes first, then buildMinutiaTable, which
 * overwrites the record's minutia count and sets its centre. prepareSideA or prepareSideB follows
 * according to the side the table will take, and buildOccupiedLists serves the table on side B.
 * Slot counts bound the derived lists and masks, so these must be rebuilt when slots change.
 */
#include "finger6/match/MatcherSides.h"

#include "finger6/match/MatcherAlignment.h"
#include "platform/common/ByteOrder.h"

#include <algorithm>
#include <cstdlib>

namespace finger6 {

namespace {

constexpr std::size_t kLastHeaderField = 56;  // up to the height at 54-55

std::int32_t Clamp(std::int32_t v, std::int32_t low, std::int32_t high) { return std::min(std::max(v, low), high); }

// Exchanges all words of two points, so direction, weight and ridge value stay with their
// coordinates.
void swapPoints(SingularPointRecord& r, int first, int a, int b) {
  for (int w = 0; w < sr::kPointWords; ++w)
    std::swap(r[first + a * sr::kPointWords + w], r[first + b * sr::kPointWords + w]);
}

struct PointCounts {
  int whorls = 0, cores = 0, deltas = 0;
};

// The singular points of the decoded section into the record: the first
// whorl, up to three cores and deltas, and a stated reference point.
PointCounts StoreSingularPoints(const DecodedTemplate& decoded, SingularPointRecord& record) {
  // The counts double as the next free slot, so points are stored in the order decoded.
  PointCounts n;
  for (std::size_t i = 0; i < decoded.integralCount; ++i) {
    const DecodedIntegral& e = decoded.integrals[i];
    const std::int32_t weight = std::max<std::int32_t>(e.weight, 2);
    // Values up to 32 count as not given and take the template's own ridge period, which must
    // therefore be in the record already. A value of 20 with a period of 85 gives 85, while 33 is
    // raised to 40.
    const std::int32_t ridge = Clamp(e.ridge <= 32 ? record[sr::kRidgePeriod] : e.ridge, 40, 136);
    const std::int32_t direction = 2 * e.direction;
    auto storePoint = [&](int first, int slot) {
      const int at = first + slot * sr::kPointWords;
      record[at] = e.x;
      record[at + 1] = e.y;
      record[at + sr::kPointDirection] = direction;
      record[at + sr::kPointWeight] = weight;
      record[at + sr::kPointRidge] = ridge;
    };
    // Points beyond the capacity of their type fall through the remaining tests and are ignored.
    // Of several stated reference points the last one stays.
    if (e.type == 1 && n.whorls == 0) {
      record[sr::kWhorl] = e.x;
      record[sr::kWhorl + 1] = e.y;
      record[sr::kWhorl + 2] = ridge;
      record[sr::kWhorl + 3] = weight;
      ++n.whorls;
    } else if (e.type == 2 && n.cores < 3) {
      storePoint(sr::kCores, n.cores++);
    } else if (e.type == 8 && n.deltas < 3) {
      storePoint(sr::kDeltas, n.deltas++);
    } else if (e.type == 16) {
      record[sr::kReferenceX] = e.x;
      record[sr::kReferenceY] = e.y;
    }
  }
  return n;
}

// Deltas by increasing x (stable, as the pairwise exchanges are); the
// reference point at the whorl, else at the first core when none was stated.
void OrderDeltasAndReference(SingularPointRecord& record, const PointCounts& n) {
  // Exchanging only on a strictly greater x keeps deltas with equal x in their decoded order.
  for (int end = n.deltas - 1; end > 0; --end)
    for (int i = 0; i < end; ++i)
      if (record[sr::kDeltas + i * sr::kPointWords] > record[sr::kDeltas + (i + 1) * sr::kPointWords])
        swapPoints(record, sr::kDeltas, i, i + 1);

  // A whorl replaces even a stated reference point.
  if (n.whorls > 0) {
    record[sr::kReferenceX] = record[sr::kWhorl];
    record[sr::kReferenceY] = record[sr::kWhorl + 1];
  } else {
    // Must come before the reference is filled in: chooseFirstCore looks for a core at the stated
    // reference, and the lines below then read whichever core it moved to slot 0.
    if (n.cores >= 2) chooseFirstCore(record);
    // An x of 0 counts as no reference stated.
    if (n.cores >= 1 && record[sr::kReferenceX] == 0) {
      record[sr::kReferenceX] = record[sr::kCores];
      record[sr::kReferenceY] = record[sr::kCores + 1];
    }
  }
}

}  // namespace

// Clears the record, then reads the header fields and the singular points. A failure part way
// leaves the fields read so far, so a record is usable only after a return of 0.
int buildSingularRecord(std::span<const std::uint8_t> payload, SingularPointRecord& record) {
  record = SingularPointRecord{};
  if (payload.size() < kLastHeaderField) return kBadHeader;
  record[sr::kWidth] = platform::bytes::readU16(payload.data() + 52);
  record[sr::kHeight] = platform::bytes::readU16(payload.data() + 54);
  record[sr::kKind] = payload[25];
  if (record[sr::kKind] != 72 && record[sr::kKind] != 73 && record[sr::kKind] != 80) return kBadTemplateKind;
  record[sr::kMinimum30] = std::max<std::int32_t>(payload[9], 30);
  record[sr::kQuality] = payload[31];
  record[sr::kSigned4] = static_cast<std::int8_t>(payload[4]);
  // A stored 0 means the default of 85. Otherwise 32 is added and the sum limited to 40..136: 48
  // gives 80, and 200 gives 232, cut to 136.
  record[sr::kRidgePeriod] = Clamp(payload[32] == 0 ? 85 : payload[32] + 32, 40, 136);
  record[sr::kFlagByte] = payload[33];
  record[sr::kByte36] = payload[36];
  record[sr::kByte37] = payload[37];

  DecodedTemplate decoded(0);
  // Only the section with the singular points is asked for here, so a one-byte buffer stands in
  // for the mask.
  std::array<std::uint8_t, 1> noMask{};
  if (DecodeTemplateBody(decoded, noMask, payload.subspan(kTemplateHeaderSize), 0, kIntegralSection) != 0 ||
      decoded.integralCount > 10)
    return kBadSingularPoints;

  const PointCounts n = StoreSingularPoints(decoded, record);
  record[sr::kOrientation] = payload[8];
  record[sr::kSigned5] = static_cast<std::int8_t>(payload[5]);
  record[sr::kWhorlCount] = n.whorls;
  record[sr::kCoreCount] = n.cores;
  record[sr::kDeltaCount] = n.deltas;
  // The header's count is provisional; buildMinutiaTable replaces it with the number really
  // decoded.
  record[sr::kMinutiaCount] = static_cast<std::int16_t>(platform::bytes::readU16(payload.data() + 11));
  // Runs last because chooseFirstCore reads the orientation and the core count from the record.
  OrderDeltasAndReference(record, n);
  return 0;
}

// Moves the most suitable core to slot 0. A core lying exactly on the reference point wins
// outright; otherwise direction decides, or position when no core has a direction in 1..179.
void chooseFirstCore(SingularPointRecord& record) {
  const int cores = Clamp(record[sr::kCoreCount], 0, 3);
  auto core = [&](int i, int word) { return record[sr::kCores + i * sr::kPointWords + word]; };
  for (int i = 0; i < cores; ++i)
    if (core(i, 0) == record[sr::kReferenceX] && core(i, 1) == record[sr::kReferenceY]) {
      if (i != 0) swapPoints(record, sr::kCores, 0, i);
      return;
    }
  std::int32_t target = record[sr::kOrientation] + 90;
  if (target >= 360) target -= 360;
  int chosen = -1;
  bool anyUpright = false;
  for (int i = 0; i < cores; ++i) anyUpright |= core(i, sr::kPointDirection) >= 1 && core(i, sr::kPointDirection) <= 179;
  if (anyUpright) {
    // One core in that range is enough to make all cores compete by their angle to the target. On
    // equal angles the earlier core stays.
    for (int i = 0; i < cores; ++i)
      if (chosen < 0 || foldedDifference(core(i, sr::kPointDirection), target) <
                            foldedDifference(core(chosen, sr::kPointDirection), target))
        chosen = i;
  } else {
    // Takes the leftmost core, leaving out those with x of 10000 or more. If none is left, chosen
    // stays -1 and nothing is moved.
    for (int i = 0; i < cores; ++i)
      if (core(i, 0) < 10000 && (chosen < 0 || core(i, 0) < core(chosen, 0))) chosen = i;
  }
  if (chosen > 0) swapPoints(record, sr::kCores, 0, chosen);
}

// Decodes the minutiae and the mask into a table. work is a buffer supplied by the caller and
// overwritten by the decoding. The count becomes 0 first and gets its value only after all rows
// are filled, so a failed decode leaves a table that reads as empty.
int buildMinutiaTable(std::span<const std::uint8_t> payload, SingularPointRecord& record, MinutiaTable& side,
                      DecodedTemplate& work) {
  side.count = 0;
  if (payload.size() < kTemplateHeaderSize) return kBadHeader;
  const int code = DecodeTemplateBodyAll(work, side.mask, payload.subspan(kTemplateHeaderSize),
                                         kDecodeDistances | kDecodeNeighbourEntries);
  if (code != 0) return code;
  if (work.minutiaCount > static_cast<std::size_t>(kMaxSideMinutiae)) return kBadMinutiae;
  const auto n = static_cast<std::int32_t>(work.minutiaCount);
  side.maskWidth = work.maskWidth;
  side.maskHeight = work.maskHeight;
  record[sr::kMinutiaCount] = n;
  std::int64_t sumX = 0, sumY = 0;
  for (std::int32_t i = 0; i < n; ++i) {
    const DecodedMinutia& m = work.minutiae[static_cast<std::size_t>(i)];
    side.x[i] = static_cast<std::uint16_t>(m.x);
    side.y[i] = static_cast<std::uint16_t>(m.y);
    sumX += m.x;
    sumY += m.y;
    side.direction[i] = static_cast<std::uint16_t>(2 * m.direction);
    const int low = m.quality & 63;
    // Bit 7 of the quality selects the low class. With it set, a low part of 40 gives min(20, 15)
    // = 15; without it, 10 is raised to 25. Low-class weights thus end at 15 and the others start
    // at 25, and the test for more than 20 in prepareSideA separates the two.
    side.weight[i] = static_cast<std::uint8_t>((m.quality & 0x80) ? std::min(low / 2, 15) : std::max(low, 25));
    side.flag[i] = (m.quality >> 6) & 1;
    side.kind[i] = m.type;
    // The table is reused between templates, so slots of the former one must not show through
    // where the new minutia has fewer.
    side.slotType[i].fill(0);
    side.slotIndex[i].fill(0);
    side.slotRelation[i].fill(0);
    side.slotDistance[i].fill(0);
    int last = -1;
    const int slots = std::min<int>(m.slotCount, kNeighbourSlots);
    for (int j = 0; j < slots; ++j) {
      const DecodedSlot& s = m.slots[static_cast<std::size_t>(j)];
      side.slotType[i][j] = s.code & 15;
      // An undecoded neighbour (-1) stays out of range: at or above the count means empty.
      side.slotIndex[i][j] = static_cast<std::uint8_t>(s.neighbour < 0 ? 255 : s.neighbour);
      side.slotDistance[i][j] = s.distance;
      if (side.slotType[i][j] != 0) last = j;
    }
    // One past the last occupied slot, not the number of occupied ones: with slots 0 and 5 filled
    // it is 6. Readers must therefore still test slotType for gaps.
    side.slotCount[i] = static_cast<std::uint8_t>(last + 1);
  }
  side.count = n;
  // Without minutiae the middle of the image serves as the centre, which also avoids dividing by
  // zero.
  record[sr::kCentreX] = n > 0 ? static_cast<std::int32_t>(sumX / n) : record[sr::kWidth] / 2;
  record[sr::kCentreY] = n > 0 ? static_cast<std::int32_t>(sumY / n) : record[sr::kHeight] / 2;
  return 0;
}

// Lists the positions of the occupied slots, so that loops can skip the gaps below slotCount.
// Position order is kept.
void buildOccupiedLists(MinutiaTable& side) {
  for (std::int32_t i = 0; i < side.count; ++i) {
    int k = 0;
    for (int j = 0; j < side.slotCount[i]; ++j)
      if (side.slotType[i][j] != 0) side.occupiedList[i][k++] = static_cast<std::uint8_t>(j);
    side.occupiedCount[i] = static_cast<std::uint8_t>(k);
  }
}

// Packs slot occupancy into 32-bit words, one per slot order. presentMask has a bit for each
// occupied slot, typeMask only for those whose type has a weight.
void buildNeighbourMasks(MinutiaTable& side) {
  for (std::int32_t i = 0; i < side.count; ++i) {
    side.typeMask[i].fill(0);
    side.presentMask[i].fill(0);
    if (side.slotCount[i] == 0) continue;
    auto bitsFor = [&](int position, auto slotOf) {
      for (int j = 0; j < 32; ++j) {
        const int slot = slotOf(j);
        // Rejects permutation entries that are negative or past this minutia's last slot before
        // they are used as an index.
        if (slot < 0 || slot >= side.slotCount[i] || side.slotType[i][slot] == 0) continue;
        side.presentMask[i][position] |= 1u << j;
        if (kSlotWeight[side.slotType[i][slot]]) side.typeMask[i][position] |= 1u << j;
      }
    };
    bitsFor(0, [](int j) { return j; });
    // Position 0 holds the plain order. A nonzero kind adds permutation rows 0 and 1 at positions
    // 1 and 2; kind 0 adds rows 2 to 5 at positions 1 to 4. markAnchors selects its comparisons by
    // the same numbering, so the two must change together.
    const int firstRow = side.kind[i] != 0 ? 0 : 2;
    const int rows = side.kind[i] != 0 ? 2 : 4;
    for (int r = 0; r < rows; ++r)
      bitsFor(1 + r, [&](int j) { return int(kSlotPermutation[static_cast<std::size_t>(firstRow + r)][j]); });
  }
}

void setSideStatistics(MinutiaTable& side) {
  std::int32_t withSlots = 0, slotSum = 0;
  for (std::int32_t i = 0; i < side.count; ++i) {
    withSlots += side.slotCount[i] > 0;
    slotSum += side.slotCount[i];
  }
  // Minutiae with slots per hundred slots: 30 of them with 150 slots in total give 20, hence f =
  // 58.3 and g = 0.48. A side without slots gets 50, as there is nothing to divide by.
  side.density = slotSum == 0 ? 50.0f : static_cast<float>(withSlots * 100) / static_cast<float>(slotSum);
  side.f = side.density * 5 / 3 + 25;
  side.g = side.f * 0.9f / 110;
}

// Adds statistics, masks and the count of heavy minutiae. A table of more than 255 minutiae is
// left without them; packed seeds hold an index in eight bits.
void prepareSideA(SingularPointRecord& recordA, MinutiaTable& sideA) {
  if (sideA.count > 255) return;
  std::int32_t heavy = 0;
  for (std::int32_t i = 0; i < sideA.count; ++i) heavy += sideA.weight[i] > 20;
  setSideStatistics(sideA);
  if (recordA[sr::kKind] > 72) buildNeighbourMasks(sideA);
  recordA[sr::kHeavyMinutiae] = heavy;
}

// Leaves the statistics alone, so a table prepared here needs setSideStatistics before it can
// serve as side A.
void prepareSideB(const SingularPointRecord& recordB, MinutiaTable& sideB) {
  if (sideB.count < kMaxSideMinutiae && recordB[sr::kKind] >= 73) buildNeighbourMasks(sideB);
}

}  // namespace finger6
