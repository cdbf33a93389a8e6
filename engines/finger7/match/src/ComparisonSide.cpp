#include "finger7/ComparisonSide.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include <tmmintrin.h>

#include "ComparatorWork.h"
#include "finger7/ByteFields.h"
#include "finger7/VuntaBody.h"

namespace finger7 {

namespace {

constexpr int kKindWhorl = 1, kKindCore = 2, kKindDelta = 8, kKindReference = 16;
constexpr int kRecordWords = 8;

int ClampPeriod(int p) { return std::clamp(p, 40, 136); }

// Distance of two angles on the half circle (0..90).
int HalfCircleDistance(int a, int b) {
  int d = std::abs(a - b) % 180;
  return d > 90 ? 180 - d : d;
}

void PutRecord(FingerDescriptor& d, int at, const FeatureRecord& r) {
  d[std::size_t(at)] = r.x;
  d[std::size_t(at + 1)] = r.y;
  d[std::size_t(at + 2)] = 2 * r.b[3];
  d[std::size_t(at + 4)] = r.b[2];
  d[std::size_t(at + 5)] = r.b[1];
}

std::uint8_t NormalisedQuality(std::uint8_t q) {
  if (q & 0x80) return (q & 0x20) ? 15 : std::uint8_t((q >> 1) & 31);
  return std::uint8_t(std::max(q & 63, 25));
}

// Bit s set when slot s is occupied, and when it holds an upper code.
struct SlotBits {
  std::uint64_t occupied = 0, upper = 0;
};
// The codes of eight slots at a time gathered from their 48 bytes by byte
// shuffles (index 0x80 gives 0), the upper ones by a table of the codes
// below 16. The slots are read where they lie; the last group's three
// lie in its first 16 bytes, its other five are taken as empty.
// REQUIRES: CodeUpper holds only for codes below 16.
SlotBits BitsOfSlots(const SideMinutia& m) {
  static_assert(sizeof(ComparatorSlot) == 6 && sizeof(m.slots) == 6 * kSlots && kSlots == 35);
  constexpr int kGroups = (kSlots + 7) / 8;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(m.slots.data());
  const char z = char(0x80);
  const __m128i first = _mm_setr_epi8(0, 6, 12, z, z, z, z, z, z, z, z, z, z, z, z, z);
  const __m128i second = _mm_setr_epi8(z, z, z, 2, 8, 14, z, z, z, z, z, z, z, z, z, z);
  const __m128i third = _mm_setr_epi8(z, z, z, z, z, z, 4, 10, z, z, z, z, z, z, z, z);
  alignas(16) static const std::array<std::uint8_t, 16> kUpperCodes = [] {
    std::array<std::uint8_t, 16> t{};
    for (int c = 0; c < 16; ++c) t[std::size_t(c)] = CodeUpper(c) ? 0xFF : 0;
    return t;
  }();
  const __m128i upperTable = _mm_load_si128(reinterpret_cast<const __m128i*>(kUpperCodes.data()));
  const __m128i zero = _mm_setzero_si128(), high = _mm_set1_epi8(char(0xF0));
  SlotBits bits;
  for (int g = 0; g < kGroups; ++g) {
    const auto* at = reinterpret_cast<const __m128i*>(bytes + 48 * g);
    __m128i codes = _mm_shuffle_epi8(_mm_loadu_si128(at), first);
    if (g + 1 < kGroups)
      codes = _mm_or_si128(codes, _mm_or_si128(_mm_shuffle_epi8(_mm_loadu_si128(at + 1), second),
                                               _mm_shuffle_epi8(_mm_loadu_si128(at + 2), third)));
    const int empty = _mm_movemask_epi8(_mm_cmpeq_epi8(codes, zero));
    const __m128i small = _mm_cmpeq_epi8(_mm_and_si128(codes, high), zero);
    const int upper = _mm_movemask_epi8(_mm_and_si128(_mm_shuffle_epi8(upperTable, codes), small));
    bits.occupied |= std::uint64_t(~empty & 0xFF) << (8 * g);
    bits.upper |= std::uint64_t(upper & 0xFF) << (8 * g);
  }
  return bits;
}

// Every decoded slot as the comparator's, sixteen bytes at a time: the
// same six-byte layout, the code cut to four bits and a negative distance
// taken as 0. The slots' bytes repeat their roles every 48 bytes, three
// blocks of 16: each block has its masks.
void CopySlots(const DecodedMinutia& src, SideMinutia& m) {
  static_assert(sizeof(NeighbourSlot) == 6 && sizeof(ComparatorSlot) == 6 && kSlots == kMaxNeighbourSlots);
  static_assert(offsetof(NeighbourSlot, flag) == 1 && offsetof(NeighbourSlot, index) == 2 &&
                offsetof(NeighbourSlot, distance) == 4 && offsetof(ComparatorSlot, flag) == 1 &&
                offsetof(ComparatorSlot, index) == 2 && offsetof(ComparatorSlot, distance) == 4);
  constexpr int kBlocks = int(sizeof(m.slots)) / 16, kSlotBytes = 6, kDistanceAt = 4;
  struct BlockMasks {
    alignas(16) std::array<std::uint8_t, 16> code;   // 0x0F on a code byte, else 0xFF
    alignas(16) std::array<std::int16_t, 8> least;  // 0 on a distance, else the least value
  };
  static const std::array<BlockMasks, 3> kMasks = [] {
    std::array<BlockMasks, 3> t{};
    for (int b = 0; b < 3; ++b) {
      for (int k = 0; k < 16; ++k) t[std::size_t(b)].code[std::size_t(k)] = (16 * b + k) % kSlotBytes == 0 ? 0x0F : 0xFF;
      for (int k = 0; k < 8; ++k)
        t[std::size_t(b)].least[std::size_t(k)] = (16 * b + 2 * k) % kSlotBytes == kDistanceAt ? 0 : INT16_MIN;
    }
    return t;
  }();
  const auto* from = reinterpret_cast<const std::uint8_t*>(src.slots.data());
  auto* to = reinterpret_cast<std::uint8_t*>(m.slots.data());
  for (int v = 0; v < kBlocks; ++v) {
    const BlockMasks& mask = kMasks[std::size_t(v % 3)];
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16 * v));
    x = _mm_and_si128(x, _mm_load_si128(reinterpret_cast<const __m128i*>(mask.code.data())));
    x = _mm_max_epi16(x, _mm_load_si128(reinterpret_cast<const __m128i*>(mask.least.data())));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 16 * v), x);
  }
  // The bytes behind the last whole block: the last slot's distance.
  static_assert(sizeof(m.slots) - 16 * kBlocks == 2);
  m.slots[kSlots - 1].distance = std::uint16_t(std::max<int>(src.slots[kSlots - 1].distance, 0));
}

void BuildMasks(SideMinutia& m, bool kindZero, const SlotBits& bits) {
  const int limit = std::min<int>(m.slotCount, 32);
  const std::uint32_t kept = limit >= 32 ? ~0u : (1u << limit) - 1;
  // Each row's view of the occupied slots and those of an upper code.
  auto word = [&](int row, std::uint32_t& presence, std::uint32_t& upperBits) {
    presence = SlotOrderBits(row, bits.occupied) & kept;
    upperBits = SlotOrderBits(row, bits.upper) & kept;
  };
  m.masks = {};
  word(6, m.masks.presence[0], m.masks.upper[0]);
  const int first = kindZero ? 2 : 0, rows = kindZero ? 4 : 2;
  for (int w = 0; w < rows; ++w) word(first + w, m.masks.presence[std::size_t(w + 1)], m.masks.upper[std::size_t(w + 1)]);
}

// The descriptor's fields from the template header and finger header.
void PutHeaderFields(const std::uint8_t* h, const DecodedTemplate& body, FingerDescriptor& d) {
  const std::uint8_t* f = h + kTemplateHeaderSize;
  using namespace descriptor;
  d[kWidth] = ReadU16(h + 52);
  d[kHeight] = ReadU16(h + 54);
  d[kFormat] = f[4];
  d[kHeader9] = std::max<int>(h[9], 30);
  d[kQuality] = f[10];
  d[kHeader4] = h[4];
  d[kPeriod] = f[11] ? ClampPeriod(f[11] + 32) : 85;
  d[kPatternClass] = f[12];
  d[kSetting15] = f[15];
  d[kSetting16] = f[16];
  d[kOrientation] = h[8] ? 360 - 2 * h[8] : 0;
  d[kMinutiaCount] = std::int32_t(body.minutiae.size());
  d[kHeaderByte] = h[20];
}

// The integrals by kind: the first whorl, up to three cores and deltas; a
// reference integral sets the descriptor's reference point.
struct IntegralsByKind {
  std::vector<FeatureRecord> cores, deltas;
  const FeatureRecord* whorl = nullptr;
  bool haveReference = false;
};

IntegralsByKind GroupIntegrals(const DecodedTemplate& body, FingerDescriptor& d) {
  using namespace descriptor;
  IntegralsByKind out;
  for (const FeatureRecord& r : body.integrals) {
    switch (r.b[0]) {
      case kKindWhorl:
        if (!out.whorl) out.whorl = &r;
        break;
      case kKindCore:
        if (out.cores.size() < 3) out.cores.push_back(r);
        break;
      case kKindDelta:
        if (out.deltas.size() < 3) out.deltas.push_back(r);
        break;
      case kKindReference:
        d[kReferenceX] = r.x, d[kReferenceY] = r.y, out.haveReference = true;
        break;
      default:
        break;
    }
  }
  return out;
}

// Of several cores, the one at the reference point, else the one turned
// nearest to the orientation's normal (the leftmost when none is angled),
// moves to the front.
void PutLeadingCoreFirst(std::vector<FeatureRecord>& cores, bool haveReference, const FingerDescriptor& d) {
  using namespace descriptor;
  auto at = std::find_if(cores.begin(), cores.end(), [&](const FeatureRecord& r) {
    return haveReference && r.x == d[kReferenceX] && r.y == d[kReferenceY];
  });
  if (at == cores.end()) {
    const bool angled = std::any_of(cores.begin(), cores.end(), [](const FeatureRecord& r) {
      return 2 * r.b[3] >= 1 && 2 * r.b[3] <= 179;
    });
    if (angled) {
      const int target = (d[kOrientation] + 90) % 360;
      at = std::min_element(cores.begin(), cores.end(), [&](const FeatureRecord& a, const FeatureRecord& b) {
        return HalfCircleDistance(2 * a.b[3], target) < HalfCircleDistance(2 * b.b[3], target);
      });
    } else {
      at = std::min_element(cores.begin(), cores.end(),
                            [](const FeatureRecord& a, const FeatureRecord& b) { return a.x < b.x; });
    }
  }
  std::rotate(cores.begin(), at, at + 1);
}

// REQUIRES: c.movingSlots holds three words per minutia, the first its occupied slots.
void FillColumns(const std::vector<SideMinutia>& minutiae, SideColumns& c) {
  const std::size_t n = minutiae.size();
  c.x.resize(n), c.y.resize(n), c.direction.resize(n), c.quality.resize(n), c.uncertain.resize(n);
  c.referenceSlots.resize(n);
  for (std::size_t q = 0; q < n; ++q) {
    const SideMinutia& m = minutiae[q];
    c.x[q] = m.x, c.y[q] = m.y, c.direction[q] = m.direction, c.quality[q] = m.quality, c.uncertain[q] = m.uncertain;
    // The stored order and the two orders of a reference of the other kind.
    const int first = m.kind != 0 ? 0 : 2;
    std::uint64_t* slots = &c.movingSlots[q * 3];
    slots[1] = SlotsAnswering(slots[0], first);
    slots[2] = SlotsAnswering(slots[0], first + 1);
    c.referenceSlots[q] = slots[0] & ((std::uint64_t(1) << m.slotCount) - 1);
  }
  // By x, then by index: each key holds both, so a plain sort orders them.
  std::vector<std::uint64_t> keys(n);
  for (std::size_t q = 0; q < n; ++q) keys[q] = std::uint64_t(minutiae[q].x) << 32 | q;
  std::sort(keys.begin(), keys.end());
  c.byX.resize(n);
  for (std::size_t k = 0; k < n; ++k) c.byX[k] = int(keys[k] & 0xFFFFFFFFu);
  c.directionsInTurn = std::all_of(c.direction.begin(), c.direction.end(), [](int d) { return d >= 0 && d < 360; });
}

}  // namespace

std::uint8_t ComparisonSide::block(int column, int row) const {
  if (column < 0 || row < 0 || column >= mapColumns || row >= mapRows) return 64;
  return map[std::size_t(row) * std::size_t(mapColumns) + std::size_t(column)];
}

int BuildFingerDescriptor(std::span<const std::uint8_t> t, const DecodedTemplate& body, FingerDescriptor& d) {
  d.fill(0);
  if (body.integrals.size() > std::size_t(kMaxDescriptorIntegrals)) return kTooManyIntegrals;
  using namespace descriptor;
  PutHeaderFields(t.data(), body, d);
  IntegralsByKind integrals = GroupIntegrals(body, d);
  std::vector<FeatureRecord>& cores = integrals.cores;
  std::vector<FeatureRecord>& deltas = integrals.deltas;
  bool haveReference = integrals.haveReference;
  if (const FeatureRecord* whorl = integrals.whorl) {
    d[kWhorlCount] = 1;
    d[kWhorl] = whorl->x, d[kWhorl + 1] = whorl->y;
    d[kWhorl + 2] = ClampPeriod(whorl->b[1]);
    d[kWhorl + 3] = std::max<int>(whorl->b[2], 2);
    d[kReferenceX] = whorl->x, d[kReferenceY] = whorl->y, haveReference = true;
  } else if (cores.size() > 1) {
    PutLeadingCoreFirst(cores, haveReference, d);
  }
  if (!haveReference && !cores.empty()) d[kReferenceX] = cores[0].x, d[kReferenceY] = cores[0].y;
  d[kCoreCount] = std::int32_t(cores.size());
  for (std::size_t k = 0; k < cores.size(); ++k) PutRecord(d, kCores + kRecordWords * int(k), cores[k]);
  if (deltas.size() > 1)
    std::stable_sort(deltas.begin(), deltas.end(), [](const FeatureRecord& a, const FeatureRecord& b) { return a.x < b.x; });
  d[kDeltaCount] = std::int32_t(deltas.size());
  for (std::size_t k = 0; k < deltas.size(); ++k) PutRecord(d, kDeltas + kRecordWords * int(k), deltas[k]);
  return 0;
}

int LoadSide(std::span<const std::uint8_t> t, ComparisonSide& side) {
  DecodedTemplate body;
  return LoadSide(t, side, body);
}

int LoadSide(std::span<const std::uint8_t> t, ComparisonSide& side, DecodedTemplate& body) {
  if (t.size() < kTemplateHeaderSize + kFingerHeaderSize) return -9;
  const std::uint8_t* f = t.data() + kTemplateHeaderSize;
  const int width = ReadU16(f + 31), height = ReadU16(f + 33);
  // Larger images would overrun the comparator's 375 x 375-block maps.
  if (width > kMaxSideImageSize || height > kMaxSideImageSize) return -9;
  if (const int rc = DecodeVuntaBody(t.subspan(kTemplateHeaderSize), body); rc != 0) return rc;
  if (const int rc = BuildFingerDescriptor(t, body, side.descriptor); rc != 0) return rc;
  side.width = width, side.height = height;
  side.mapColumns = body.mapColumns, side.mapRows = body.mapRows;
  side.map.swap(body.qualityMap);  // the side's old buffer takes the next decode

  const std::size_t n = body.minutiae.size();
  side.minutiae.clear();
  side.minutiae.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const DecodedMinutia& src = body.minutiae[i];
    SideMinutia& m = side.minutiae[i];
    const std::uint8_t q = src.record.b[2];
    m.x = std::uint16_t(src.record.x), m.y = std::uint16_t(src.record.y);
    m.kind = src.record.b[0];
    m.direction = std::uint16_t(2 * src.record.b[3] % 360);
    m.uncertain = (q >> 6) & 1;
    m.quality = NormalisedQuality(q);
    const int slots = std::min<int>(src.slotCount, kSlots);
    CopySlots(src, m);
    std::fill(m.slots.begin() + slots, m.slots.end(), ComparatorSlot{});
    int filled = slots;  // past the last non-empty slot
    while (filled > 0 && m.slots[std::size_t(filled - 1)].code == 0) --filled;
    m.slotCount = std::uint8_t(filled);
  }
  FinishSide(side, side.descriptor[descriptor::kFormat] > 72);
  return 0;
}

void FinishSide(ComparisonSide& side, bool withMasks) {
  long long sx = 0, sy = 0, qualitySum = 0;
  int rated = 0;
  side.strongCount = 0;
  side.columns.movingSlots.resize(3 * side.minutiae.size());
  for (std::size_t q = 0; q < side.minutiae.size(); ++q) {
    SideMinutia& m = side.minutiae[q];
    sx += m.x, sy += m.y;
    qualitySum += m.quality;
    rated += m.quality != 0;
    side.strongCount += m.quality > 20;
    const SlotBits bits = BitsOfSlots(m);
    int listed = 0;
    for (std::uint64_t left = bits.occupied & ((std::uint64_t(1) << m.slotCount) - 1); left; left &= left - 1)
      m.nonEmpty[std::size_t(listed++)] = std::uint8_t(std::countr_zero(left));
    m.nonEmptyCount = std::uint8_t(listed);
    side.columns.movingSlots[3 * q] = bits.occupied;
    if (withMasks) BuildMasks(m, m.kind == 0, bits);
    else m.masks = {};
  }
  const long long n = side.count();
  side.centroidX = n ? int(sx / n) : side.width / 2;
  side.centroidY = n ? int(sy / n) : side.height / 2;
  const long long m = n && qualitySum ? 100LL * rated / qualitySum : 50;
  side.qualityFigure = int(m);
  side.qualityScale = float(m) * 5.0f / 3.0f + 25.0f;
  side.qualityLimit = side.qualityScale * 0.9f / 110.0f;
  FillColumns(side.minutiae, side.columns);
}

}  // namespace finger7
