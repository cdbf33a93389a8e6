/*
 * Answers the matcher's small numeric and code questions by table lookup: integer roots, distances
 * and angles, distance tolerances, and how minutia codes and neighbour slots relate. Compact lists
 * and rules are expanded into dense tables, at compile time except for the square root and cosine
 * tables, which are filled at program start. The functions at the end are the way in: the numeric
 * lookups clamp or fold their argument into range, while the code and slot lookups refuse a bad
 * one with false, 0 or -1. Nothing is written after start-up, so calls share no changing state.
 */
#include "finger7/ComparatorTables.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>

namespace finger7 {

namespace {

using Row35 = std::array<std::int8_t, kSlots>;

// Whole degrees of the arc tangent, indexed by 128 * smaller / larger side, as VectorAngle
// computes it. A vector (2, 1) gives index 64 and so 26 degrees; equal sides give index 128 and
// 45. Steeper vectors are mirrored by the caller.
constexpr std::array<std::uint8_t, 130> kAtan{
    0,  1,  1,  1,  2,  2,  2,  3,  3,  4,  4,  5,  5,  6,  6,  6,  7,  7,  8,  8,  9,  9,  10, 10, 10, 11,
    11, 12, 12, 13, 13, 13, 14, 14, 15, 15, 16, 16, 16, 17, 17, 18, 18, 18, 19, 19, 20, 20, 20, 21, 21, 22,
    22, 22, 23, 23, 23, 24, 24, 25, 25, 25, 26, 26, 26, 27, 27, 27, 28, 28, 29, 29, 29, 30, 30, 30, 30, 31,
    31, 32, 32, 32, 33, 33, 33, 33, 34, 34, 34, 35, 35, 35, 36, 36, 36, 36, 37, 37, 37, 38, 38, 38, 38, 39,
    39, 39, 39, 40, 40, 40, 41, 41, 41, 41, 42, 42, 42, 42, 43, 43, 43, 43, 44, 44, 44, 44, 44, 45, 45, 45};

// Rows listed by code; rows 0, 4, 8 and 12 stay empty.
struct CodeList {
  int code;
  // Unused places are zero and MakeMatrix skips them, so code 0 can never be listed as a partner.
  std::array<std::uint8_t, 5> values;
};
// This relation is symmetric and holds each listed code with itself. An edit to one row needs the
// matching edit in the partner's row to keep it so.
constexpr std::array<CodeList, 12> kCompatibleLists{{{1, {1, 3, 9}},
                                                      {2, {2, 3, 10}},
                                                      {3, {1, 2, 3, 9, 10}},
                                                      {5, {5, 11, 13}},
                                                      {6, {6, 7, 14}},
                                                      {7, {6, 7, 11, 14, 15}},
                                                      {9, {1, 3, 9}},
                                                      {10, {2, 3, 10}},
                                                      {11, {5, 7, 11, 13, 15}},
                                                      {13, {5, 11, 13}},
                                                      {14, {6, 7, 14}},
                                                      {15, {7, 11, 15}}}};
// Unlike the compatible lists this relation is not symmetric: row 1 holds 7, but row 7 does not
// hold 1. The order of the arguments therefore matters in CodeAlternative.
constexpr std::array<CodeList, 12> kAlternativeLists{{{1, {6, 14, 7}},
                                                       {2, {13, 5, 11}},
                                                       {3, {7, 15, 14}},
                                                       {5, {2, 10, 3}},
                                                       {6, {1, 9, 3}},
                                                       {7, {3, 10, 9}},
                                                       {9, {14, 6, 7}},
                                                       {10, {13, 5, 11}},
                                                       {11, {3, 10, 9}},
                                                       {13, {10, 2, 3}},
                                                       {14, {9, 1, 3}},
                                                       {15, {9, 10, 3}}}};
// Here the order within a row counts, because MakeRowFirst takes the first value. That value is
// the row's own code except in rows 2 and 6, which start with 10 and 14.
constexpr std::array<CodeList, 12> kCodeRowLists{{{1, {1, 9, 3}},
                                                   {2, {10, 2, 3}},
                                                   {3, {3, 10, 9, 1, 2}},
                                                   {5, {5, 13, 11}},
                                                   {6, {14, 6, 7}},
                                                   {7, {7, 15, 14, 6, 11}},
                                                   {9, {9, 1, 3}},
                                                   {10, {10, 2, 3}},
                                                   {11, {11, 15, 13, 5, 7}},
                                                   {13, {13, 5, 11}},
                                                   {14, {14, 6, 7}},
                                                   {15, {15, 7, 11}}}};

using CodeMatrix = std::array<std::array<bool, 16>, 16>;
constexpr CodeMatrix MakeMatrix(const std::array<CodeList, 12>& lists) {
  CodeMatrix m{};
  for (const CodeList& l : lists)
    for (std::uint8_t v : l.values)
      if (v) m[std::size_t(l.code)][v] = true;
  return m;
}
constexpr CodeMatrix kCompatible = MakeMatrix(kCompatibleLists);
constexpr std::array<std::uint8_t, 16> MakeRowFirst() {
  std::array<std::uint8_t, 16> t{};
  for (const CodeList& l : kCodeRowLists) t[std::size_t(l.code)] = l.values[0];
  return t;
}
constexpr auto kRowFirst = MakeRowFirst();
// A pair needs both a row-first value and compatibility. With the present lists this equals
// kCompatible, since both lists fill the same twelve rows; it would differ once a row is dropped
// from kCodeRowLists alone.
constexpr CodeMatrix MakeDirect() {
  CodeMatrix m{};
  for (std::size_t a = 0; a < 16; ++a)
    for (std::size_t b = 0; b < 16; ++b) m[a][b] = kRowFirst[a] != 0 && kCompatible[a][b];
  return m;
}
constexpr CodeMatrix kDirect = MakeDirect();
constexpr CodeMatrix kAlternative = MakeMatrix(kAlternativeLists);

// Indexed by order row, then by place in the order; the value is the slot found at that place, or
// -1 for none. Row 6, the stored order, is the identity and has no entry here, so SlotOrder and
// SlotOrderBits handle it themselves.
constexpr std::array<Row35, 6> kSlotOrder{{
    {2, 0, 1, 5, 6, 3, 4, 9, 10, 7, 8, 13, 14, 11, 12, 17, 18, 15, 16, 21, 22, 19, 20, 25, 26, 23, 24, 29, 30, 27, 28, -1, -1, 31, 32},
    {3, 4, 0, 1, 2, 7, 8, 5, 6, 11, 12, 9, 10, 15, 16, 13, 14, 19, 20, 17, 18, 23, 24, 21, 22, 27, 28, 25, 26, 31, 32, 29, 30, -1, -1},
    {1, 2, 0, 5, 6, 3, 4, 9, 10, 7, 8, 13, 14, 11, 12, 17, 18, 15, 16, 21, 22, 19, 20, 25, 26, 23, 24, 29, 30, 27, 28, 33, 34, 31, 32},
    {2, 3, 4, 0, 1, 7, 8, 5, 6, 11, 12, 9, 10, 15, 16, 13, 14, 19, 20, 17, 18, 23, 24, 21, 22, 27, 28, 25, 26, 31, 32, 29, 30, -1, -1},
    {4, 2, 3, 7, 8, 0, 1, 11, 12, 5, 6, 15, 16, 9, 10, 19, 20, 13, 14, 23, 24, 17, 18, 27, 28, 21, 22, 31, 32, 25, 26, -1, -1, 29, 30},
    {5, 6, 1, 2, 0, 9, 10, 3, 4, 13, 14, 7, 8, 17, 18, 11, 12, 21, 22, 15, 16, 25, 26, 19, 20, 29, 30, 23, 24, 33, 34, 27, 28, -1, -1},
}};

// Maps a slot to a related slot of the same row, or -1 where there is none. In row 7, for example,
// slots 1 and 2 lead to each other and slot 0 leads nowhere.
constexpr std::array<Row35, 8> kSlotNext{{
    {1, 0, 0, 6, 5, 4, 3, 10, 9, 8, 7, 14, 13, 12, 11, 18, 17, 16, 15, 22, 21, 20, 19, 26, 25, 24, 23, 30, 29, 28, 27, 34, 23, 32, 31},
    {4, 3, 3, 2, 1, 8, 7, 6, 5, 12, 11, 10, 9, 16, 15, 14, 13, 20, 19, 18, 17, 24, 23, 22, 21, 28, 27, 26, 25, 32, 31, 30, 29, -1, -1},
    {0, 0, 2, 6, 5, 4, 3, 10, 9, 8, 7, 14, 13, 12, 11, 18, 17, 16, 15, 22, 21, 20, 19, 26, 25, 24, 23, 30, 29, 28, 27, 34, 23, 32, 31},
    {0, 4, 3, 1, 0, 8, 7, 6, 5, 12, 11, 10, 9, 16, 15, 14, 13, 20, 19, 18, 17, 24, 23, 22, 21, 28, 27, 26, 25, 32, 31, 30, 29, -1, -1},
    {-1, -1, 4, 8, 7, 1, 0, 12, 11, 6, 5, 16, 15, 10, 9, 20, 19, 14, 13, 24, 23, 18, 17, 28, 27, 22, 21, 32, 31, 26, 25, -1, -1, 30, 29},
    {-1, -1, 5, 0, 2, 10, 9, 4, 3, 14, 13, 8, 7, 18, 17, 12, 11, 22, 21, 16, 15, 26, 25, 20, 19, 30, 29, 24, 23, 34, 33, 28, 27, -1, -1},
    {-1, 0, 0, 4, 3, 6, 5, 8, 7, 10, 9, 12, 11, 14, 13, 16, 15, 18, 17, 20, 19, 22, 21, 24, 23, 26, 25, 28, 27, 30, 29, 32, 31, 34, 33},
    {-1, 2, 1, 4, 3, 6, 5, 8, 7, 10, 9, 12, 11, 14, 13, 16, 15, 18, 17, 20, 19, 22, 21, 24, 23, 26, 25, 28, 27, 30, 29, 32, 31, 34, 33},
}};

// For each order row and byte k of a slot bit set: the order bits of the
// slots 8k..8k+7 (bit b for slot SlotOrder(row, b), b < 32).
using SlotByteBits = std::array<std::array<std::array<std::uint32_t, 256>, 5>, 6>;
constexpr SlotByteBits MakeSlotByteBits() {
  SlotByteBits t{};
  for (std::size_t r = 0; r < kSlotOrder.size(); ++r)
    for (int b = 0; b < 32; ++b) {
      // Places 32 to 34 have no bit in the 32-bit result, so their slots are left out. In row 0
      // these include slots 31 and 32, at places 33 and 34.
      const int s = kSlotOrder[r][std::size_t(b)];
      if (s < 0) continue;
      // Every byte value containing the slot's bit receives order bit b, so one lookup later
      // yields the bits of up to eight slots. In row 0 slot 9 stands at place 7, so in byte 1 each
      // value with bit 1 set gets bit 7.
      for (int v = 0; v < 256; ++v)
        if (v >> (s % 8) & 1) t[r][std::size_t(s / 8)][std::size_t(v)] |= 1u << b;
    }
  return t;
}
constexpr SlotByteBits kSlotByteBits = MakeSlotByteBits();

struct PhaseBase {
  std::int8_t phase;
  std::int8_t base;
};
// Describes one row of kClassRows: the first t slots are spelled out in `first`, and the rest
// follow a repeating pattern of four phases. b01 is the starting base for phases 0 and 1, b23 for
// phases 2 and 3.
struct ClassRowRule {
  int t;
  std::array<PhaseBase, 3> first;
  int b01;
  int b23;
};
constexpr std::array<ClassRowRule, 8> kClassRules{{{1, {{{3, 0}}}, 0, 1},
                                                   {1, {{{0, 0}}}, 1, 0},
                                                   {3, {{{2, 1}, {0, 0}, {0, 1}}}, 2, 1},
                                                   {3, {{{2, 1}, {3, 1}, {0, 0}}}, 1, 2},
                                                   {3, {{{2, 1}, {3, 1}, {0, 0}}}, 0, 2},
                                                   {3, {{{1, 1}, {0, 0}, {0, 1}}}, 2, 0},
                                                   {3, {{{1, 0}, {3, 0}, {0, 0}}}, 1, 1},
                                                   {1, {{{0, 0}}}, 1, 1}}};

constexpr std::array<std::array<PhaseBase, kSlots>, 8> MakeClassRows() {
  std::array<std::array<PhaseBase, kSlots>, 8> rows{};
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const ClassRowRule& rule = kClassRules[r];
    for (int j = 0; j < kSlots; ++j) {
      if (j < rule.t) {
        rows[r][std::size_t(j)] = rule.first[std::size_t(j)];
        continue;
      }
      const int phase = (j - rule.t) % 4;
      // The base rises by one with every full group of four slots. In row 0 (t = 1, b01 = 0, b23 =
      // 1) slot 7 is the sixth after the first pattern slot, giving phase 2 and base 1 + 1 = 2.
      const int base = (j - rule.t) / 4 + (phase < 2 ? rule.b01 : rule.b23);
      rows[r][std::size_t(j)] = {std::int8_t(phase), std::int8_t(base)};
    }
  }
  return rows;
}
constexpr auto kClassRows = MakeClassRows();

// Correction of -1, 0 or 1 by phase and code; only the parity of the phase matters. Codes not
// named in the loops keep 0.
constexpr std::array<std::array<std::int8_t, 16>, 4> MakeClassAdjust() {
  std::array<std::array<std::int8_t, 16>, 4> a{};
  for (int phase = 0; phase < 4; ++phase) {
    auto& row = a[std::size_t(phase)];
    if (phase % 2 == 0) {
      for (int c : {1, 5, 9, 13}) row[std::size_t(c)] = 1;
      for (int c : {2, 6, 7, 14}) row[std::size_t(c)] = -1;
    } else {
      for (int c : {2, 6, 10, 14}) row[std::size_t(c)] = 1;
      for (int c : {1, 5, 11, 13}) row[std::size_t(c)] = -1;
    }
  }
  return a;
}
constexpr auto kClassAdjust = MakeClassAdjust();

std::array<std::uint8_t, kIsqrtSize> MakeIsqrt() {
  std::array<std::uint8_t, kIsqrtSize> t{};
  // Adding 0.4 before truncation rounds up only from a fraction of about 0.6: 6 gives 2 and 7
  // gives 3. Roots of 255.6 or more would no longer fit the byte, which limits kIsqrtSize.
  for (int i = 0; i < kIsqrtSize; ++i) t[std::size_t(i)] = std::uint8_t(std::sqrt(double(i)) + 0.4);
  return t;
}
// Filled during dynamic initialisation, as is kCosQ, so static initialisers in other source files
// must not rely on either table.
const std::array<std::uint8_t, kIsqrtSize> kIsqrt = MakeIsqrt();

std::array<std::int32_t, 91> MakeCosQ() {
  std::array<std::int32_t, 91> t{};
  const double pi = std::acos(-1.0);
  // Fixed point with 20 fraction bits, truncated: 0 degrees gives 1048576 and 60 degrees gives
  // 524288. CosTimes and SinTimes shift by the same 20 bits, so scale and shift must change
  // together.
  for (int k = 0; k <= 90; ++k) t[std::size_t(k)] = std::int32_t(std::cos(double(k) * pi / 180) * 1048576.0);
  return t;
}
const std::array<std::int32_t, 91> kCosQ = MakeCosQ();

constexpr std::array<std::uint8_t, kPairToleranceSize> MakePairTolerance() {
  std::array<std::uint8_t, kPairToleranceSize> t{};
  // floor(d / 8 + 14.5) = floor((d + 116) / 8) for d >= 0.
  for (int d = 0; d < kPairToleranceSize; ++d) t[std::size_t(d)] = std::uint8_t(std::min(40, (d + 116) / 8));
  return t;
}
// The tolerance starts at 14, grows by one per 8 units of distance and stays at 40 from 204 on; a
// distance of 100 gives 216 / 8 = 27.
constexpr auto kPairTolerance = MakePairTolerance();

bool ValidCode(int code) { return code >= 0 && code < 16; }
bool ValidSlot(int slot) { return slot >= 0 && slot < kSlots; }

// Signed cosine of any whole degree from the quadrant table.
std::int32_t CosAny(int degrees) {
  int d = degrees % 360;
  // The remainder keeps the sign of the argument, so -30 becomes 330 here and then reads entry 30.
  if (d < 0) d += 360;
  if (d <= 90) return kCosQ[std::size_t(d)];
  if (d <= 180) return -kCosQ[std::size_t(180 - d)];
  if (d <= 270) return -kCosQ[std::size_t(d - 180)];
  return kCosQ[std::size_t(360 - d)];
}

}  // namespace

int TableSqrt(int squared) { return kIsqrt[std::size_t(std::clamp(squared, 0, kIsqrtSize - 1))]; }

int EstimateDistance(int dx, int dy) {
  const int ax = std::abs(dx), ay = std::abs(dy);
  // Summed in 64 bits, because the squares of large differences would overflow an int before the
  // table limit is tested.
  const long long squared = 1LL * ax * ax + 1LL * ay * ay;
  if (squared < kIsqrtSize) return kIsqrt[std::size_t(squared)];
  const int hi = std::max(ax, ay), lo = std::min(ax, ay);
  // Beyond the table the length is approximated without a root: (400, 300) would give 400 + 900 /
  // 8 = 512 where the true length is 500.
  return hi + 3 * lo / 8;
}

std::int32_t CosQ(int degrees) { return kCosQ[std::size_t(std::clamp(degrees, 0, 90))]; }
std::int32_t CosTimes(std::int32_t value, int degrees) {
  // The product needs 64 bits. The shift rounds towards minus infinity, not zero: 5 at 60 degrees
  // gives 2, but 5 at 120 degrees gives -3.
  return std::int32_t((std::int64_t(value) * CosAny(degrees)) >> 20);
}
std::int32_t SinTimes(std::int32_t value, int degrees) {
  // Uses sin(a) = cos(90 - a); the difference may be negative or exceed a turn, which CosAny folds
  // back.
  return std::int32_t((std::int64_t(value) * CosAny(90 - degrees)) >> 20);
}
int AtanTable(int index) { return kAtan[std::size_t(std::clamp(index, 0, 129))]; }
int PairTolerance(int larger) { return kPairTolerance[std::size_t(std::clamp(larger, 0, kPairToleranceSize - 1))]; }
int ByteBits(std::uint8_t b) { return std::popcount(b); }

// The code tables without branches: an invalid code reads row or column 0
// and is then refused.
bool CodeCompatible(int m, int r) {
  // The mask merely keeps the index inside the table: 17 reads row 1 and -1 reads row 15. The two
  // ValidCode factors then force the result to false, so they must stay in the expression.
  return ValidCode(m) & ValidCode(r) & kCompatible[std::size_t(m & 15)][std::size_t(r & 15)];
}
bool CodeMatchesDirectly(int m, int r) {
  return ValidCode(m) & ValidCode(r) & kDirect[std::size_t(m & 15)][std::size_t(r & 15)];
}
bool CodeAlternative(int m, int r) {
  return ValidCode(m) & ValidCode(r) & kAlternative[std::size_t(m & 15)][std::size_t(r & 15)];
}
std::uint8_t CodeRowFirst(int code) {
  // A result of 0 means either an invalid code or one of the empty rows 0, 4, 8 and 12.
  return ValidCode(code) ? kRowFirst[std::size_t(code)] : 0;
}
bool CodeFlag(int code) {
  // Of the twelve codes that have table rows, this leaves out 1, 2, 5 and 6.
  return code == 3 || code == 7 || code == 9 || code == 10 || code == 11 || code == 13 || code == 14 || code == 15;
}
int SlotOrder(int row, int slot) {
  // The result -1 stands for an invalid argument as well as for an empty place in the order.
  if (!ValidSlot(slot) || row < 0 || row > 6) return -1;
  return row == 6 ? slot : kSlotOrder[std::size_t(row)][std::size_t(slot)];
}
std::uint32_t SlotOrderBits(int row, std::uint64_t slotBits) {
  // The stored order needs no permutation, but the cast still drops slots 32 to 34, in line with
  // the 32 places of the other rows.
  if (row == 6) return std::uint32_t(slotBits);
  if (row < 0 || row > 6) return 0;
  const auto& bytes = kSlotByteBits[std::size_t(row)];
  std::uint32_t out = 0;
  // Five bytes cover all 35 slots. In row 0, slots 2 and 9 (0x204) give bit 0 from byte 0 and bit
  // 7 from byte 1, together 0x81.
  for (std::size_t k = 0; k < bytes.size(); ++k) out |= bytes[k][std::size_t(slotBits >> (8 * k) & 0xFF)];
  return out;
}
int SlotNext(int row, int slot) {
  if (!ValidSlot(slot) || row < 0 || row > 7) return -1;
  return kSlotNext[std::size_t(row)][std::size_t(slot)];
}
int RelationClass(int row, int slot, int code) {
  if (!ValidSlot(slot) || row < 0 || row > 7 || !ValidCode(code)) return 0;
  const PhaseBase pb = kClassRows[std::size_t(row)][std::size_t(slot)];
  // The absolute value folds a corrected base of -1 into class 1. In row 0 with code 2, slot 1
  // gives |0 - 1| = 1 and slot 3 gives |1 - 1| = 0, so 0 is also a regular class and not just the
  // answer to invalid arguments.
  return std::abs(pb.base + kClassAdjust[std::size_t(pb.phase)][std::size_t(code)]);
}

}  // namespace finger7
