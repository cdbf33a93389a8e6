/*
 * Sorts a list of integral records (whorls, cores, deltas and a reference) into a word of class
 * flags, and folds that word into one byte. The counts of each kind choose the rule, and the rules
 * compare directions and distances between records. AddReferenceIntegral sets the perpendicular
 * that decides the side where no delta is left to do so, so it has to run before the list is
 * classified. The classifiers leave the list unchanged and work on copies where a record must
 * change its kind. Directions are kept in bytes as half their degrees.
 */
#include "wizard77/PatternClass.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "finger7/AngleRoot.h"
#include "wizard77/Angles.h"

namespace wizard77 {

namespace {

using finger7::FeatureRecord;

std::uint8_t Kind(const FeatureRecord& r) { return r.b[kKindByte]; }

// skip counts down on matching records only, as && stops at the kind test: skip 1 gives the second
// record of that kind. Null when there are too few.
const FeatureRecord* First(const IntegralList& list, std::uint8_t kind, int skip = 0) {
  for (const auto& r : list)
    if (Kind(r) == kind && skip-- == 0) return &r;
  return nullptr;
}

std::int32_t Count(const IntegralList& list, std::uint8_t kind) {
  return static_cast<std::int32_t>(std::count_if(list.begin(), list.end(), [kind](const auto& r) { return Kind(r) == kind; }));
}


// Without a reference the perpendicular counts as 0. A difference of 0 gives side B here and in
// SideByDelta, though the two read the sign in opposite ways.
std::uint16_t SideByReference(const IntegralList& list) {
  const FeatureRecord* reference = First(list, kIntegralReference);
  const FeatureRecord* core = First(list, kIntegralCore);
  const std::int32_t perpendicular = reference ? 2 * reference->b[kPerpendicularByte] : 0;
  const std::int32_t s = AngleDiffSigned(perpendicular, core ? IntegralDirection(*core) : 0);
  return s < 1 ? kClassSideB : kClassSideA;
}

std::uint16_t SideByDelta(const IntegralList& list) {
  const FeatureRecord* delta = First(list, kIntegralDelta);
  const FeatureRecord* core = First(list, kIntegralCore);
  const std::int32_t s = AngleDiffSigned(delta ? IntegralDirection(*delta) : 0, core ? IntegralDirection(*core) : 0);
  return s < 0 ? kClassSideA : kClassSideB;
}

// Both records are dereferenced unchecked, so the caller must have counted a core and a delta. A
// difference of 13 gives aligned alone, 20 aligned with a side, 34 a side alone.
std::uint16_t ClassifyCoreDelta(const IntegralList& list) {
  const FeatureRecord& core = *First(list, kIntegralCore);
  const FeatureRecord& delta = *First(list, kIntegralDelta);
  const std::int32_t a = std::abs(AngleDiffSigned(IntegralAngle(core, delta), IntegralDirection(core)));
  if (a < 14) return kClassAligned;
  if (a < 34) return SideByDelta(list) | kClassAligned;
  return SideByDelta(list);
}

std::uint16_t ClassifyWhorlCentre(const IntegralList& list) {
  const auto centre = std::find_if(list.begin(), list.end(), [](const auto& r) { return Kind(r) == kIntegralWhorl; });
  std::ptrdiff_t nearest = -1;
  std::int32_t best = 99;
  int deltas = 0;
  for (std::size_t i = 0; i < list.size() && deltas < 2; ++i) {
    if (Kind(list[i]) != kIntegralDelta) continue;
    ++deltas;
    const std::int32_t d = IntegralDistance(*centre, list[i]);
    if (d < best) best = d, nearest = static_cast<std::ptrdiff_t>(i);
  }
  // A nearest delta 50 away gives open alone, one 30 away adds open to the whorl side, and one 20
  // away leaves just the side.
  if (nearest < 0 || best > 45) return kClassOpen;
  const std::uint16_t base = best > 25 ? kClassOpen : kClassNone;

  // The side tests look for a core, so the whorl is recast as one pointing at its nearest delta.
  // Halving drops an odd degree: 271 is stored as 135 and read back as 270.
  IntegralList copy = list;
  FeatureRecord& core = copy[static_cast<std::size_t>(centre - list.begin())];
  core.b[kKindByte] = kIntegralCore;
  core.b[kDirectionByte] = static_cast<std::uint8_t>(IntegralAngle(*centre, list[static_cast<std::size_t>(nearest)]) / 2);
  // Marked as none, not erased, so the indices found in list still fit the copy. Of two deltas the
  // other one then decides the side; with one, the reference does.
  copy[static_cast<std::size_t>(nearest)].b[kKindByte] = kIntegralNone;
  const std::uint16_t side = Count(copy, kIntegralDelta) == 1 ? SideByDelta(copy) : SideByReference(copy);
  return base | (side == kClassSideB ? kClassWhorlSideB : kClassWhorlSideA);
}

// The copy with core `whorl` (0 or 1) turned into a whorl centre and the other core removed.
IntegralList CoreAsWhorl(const IntegralList& list, int whorl) {
  IntegralList copy = list;
  int seen = 0;
  for (auto& r : copy) {
    if (Kind(r) != kIntegralCore) continue;
    r.b[kKindByte] = seen++ == whorl ? kIntegralWhorl : kIntegralNone;
    if (seen == 2) break;
  }
  return copy;
}

std::uint16_t ClassifyTwoCores(const IntegralList& list) {
  const FeatureRecord& a = *First(list, kIntegralCore);
  const FeatureRecord& b = *First(list, kIntegralCore, 1);
  const std::int32_t h = IntegralDistance(a, b);
  const std::int32_t v =
      std::abs(AngleDiffSigned(IntegralAngle(a, b), IntegralDirection(a)) + AngleDiffSigned(IntegralAngle(b, a), IntegralDirection(b)));
  if (v < 30) return kClassOpen;
  // With v at 40, cores 45 apart give 1800 and are close; 50 apart give 2000, fail here and count
  // as apart below.
  if (v < 50 && v * h < 2000) return kClassCoresClose;
  if (h > 45) return kClassCoresApart;
  // Each core is judged in turn as the whorl centre and the flags are joined, so both whorl sides
  // can be set together.
  return ClassifyWhorlCentre(CoreAsWhorl(list, 0)) | ClassifyWhorlCentre(CoreAsWhorl(list, 1));
}

}  // namespace

std::int32_t IntegralDirection(const FeatureRecord& r) { return 2 * r.b[kDirectionByte]; }

std::int32_t IntegralDistance(const FeatureRecord& a, const FeatureRecord& b) {
  const std::int64_t dx = static_cast<std::int64_t>(b.x) - a.x, dy = static_cast<std::int64_t>(b.y) - a.y;
  // The sum is capped because IntSqrt is given a 32-bit value.
  const std::int64_t squared = std::min<std::int64_t>(dx * dx + dy * dy, std::numeric_limits<std::int32_t>::max());
  return finger7::IntSqrt(static_cast<std::int32_t>(squared));
}

std::int32_t IntegralAngle(const FeatureRecord& from, const FeatureRecord& to) {
  return finger7::AngleOfVector(to.x - from.x, to.y - from.y);
}

void AddReferenceIntegral(IntegralList& list, std::int32_t quality) {
  const std::int32_t whorls = Count(list, kIntegralWhorl), cores = Count(list, kIntegralCore),
                     deltas = Count(list, kIntegralDelta);
  const std::uint8_t target = whorls ? kIntegralWhorl : cores ? kIntegralCore : deltas ? kIntegralDelta : kIntegralNone;
  auto reference = std::find_if(list.begin(), list.end(), [](const auto& r) { return Kind(r) == kIntegralReference; });
  if (reference == list.end()) {
    // A full list without a reference is left as it was, and SideByReference then works from 0.
    if (list.size() >= kMaxIntegralRecords) return;
    FeatureRecord added;
    added.b[kKindByte] = kIntegralReference;
    list.push_back(added);
    reference = list.end() - 1;
  }
  FeatureRecord& ref = *reference;
  // 45 steps of two degrees make the quarter turn: direction byte 10 (20 degrees) gives 55 (110
  // degrees).
  ref.b[kPerpendicularByte] = static_cast<std::uint8_t>(ref.b[kDirectionByte] + 45);
  std::int32_t q = std::clamp(quality, 0, 255);
  for (const auto& r : list)
    if (Kind(r) == kIntegralWhorl || Kind(r) == kIntegralCore || Kind(r) == kIntegralDelta) q = std::min<std::int32_t>(q, r.b[kQualityByte]);
  // One core without a delta gives 1 and sets the top bit; a whorl with two deltas gives 0 and
  // leaves q alone.
  if (2 * whorls + cores - deltas != 0) q |= 0x80;
  ref.b[kQualityByte] = static_cast<std::uint8_t>(q);
  if (target == kIntegralNone) return;
  // The reference moves onto the target record whose direction is nearest its perpendicular; on a
  // tie the first one stays.
  std::int32_t best = 360;
  for (const auto& r : list) {
    if (Kind(r) != target) continue;
    const std::int32_t d = std::abs(AngleDiffSigned(2 * ref.b[kPerpendicularByte], IntegralDirection(r)));
    if (d < best) best = d, ref.x = r.x, ref.y = r.y;
  }
}

std::uint16_t ClassifyPattern(const IntegralList& list, char kindLetter) {
  if (kindLetter == 'P' || kindLetter == 'S') return kClassNone;
  const std::int32_t cores = Count(list, kIntegralCore), whorls = Count(list, kIntegralWhorl),
                     deltas = Count(list, kIntegralDelta);
  // The rules below rely on these limits, as they dereference the records they expect.
  if (!((cores == 0 || whorls == 0) && cores <= 2 && whorls <= 1 && deltas <= 2)) return kClassUnclassifiable;
  if (whorls == 1) return ClassifyWhorlCentre(list);
  if (cores == 2) return ClassifyTwoCores(list);
  if (deltas == 2) return kClassOpen;
  // Two deltas have already returned, so exactly one core and one delta are left here.
  if (cores >= 1 && deltas >= 1) return ClassifyCoreDelta(list);
  if (cores == 1) return SideByReference(list);
  if (deltas == 1) return kClassOpen;
  return kClassPlain;
}

std::uint8_t ClassByte(std::uint16_t word) {
  // Bits 7 to 11 fold into bit 7 and higher ones are dropped: 0x104 becomes 0x84.
  return static_cast<std::uint8_t>((word & 0xFF) | ((word & 0xF80) ? 0x80 : 0));
}

std::uint16_t MergeClassByte(std::uint16_t word, std::uint8_t classByte) {
  // The byte can't tell which of the folded flags was set, so open is added only where the word
  // holds none of bits 6 to 11.
  if ((classByte & 0xC0) && !(word & 0xFC0)) word |= kClassOpen;
  if (classByte & 0x30) word |= kClassSideB;
  if (classByte & 0x0C) word |= kClassSideA;
  if (classByte & 0x02) word |= kClassAligned;
  if (classByte & 0x01) word |= kClassPlain;
  return word;
}

void ClassifyPattern(Codex& codex) {
  codex.classWord = ClassifyPattern(codex.integrals, codex.kindLetter);
  codex.patternClass = ClassByte(codex.classWord);
}

}  // namespace wizard77
