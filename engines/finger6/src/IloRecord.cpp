/*
 * Packs two fingers' minutiae into one length-prefixed record and unpacks it again. Building keeps
 * the minutiae nearest each record's centre when there are too many, then writes a fixed head and
 * one view per finger, five bytes per minutia. Decoding checks the head and the bounds of both
 * views before it fills either output.
 */
#include "finger6/IloRecord.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "Bytes.h"
#include "finger6/RecordReaders.h"
#include "finger6/RecordWriters.h"

namespace finger6 {
namespace {

constexpr std::size_t kHeadAt = 16;
constexpr std::size_t kViewAAt = 38;

// The first n minutiae by squared distance from the record centre (stable).
MinutiaRecord Nearest(const MinutiaRecord& r, std::size_t n) {
  // n must not exceed the number of minutiae. Equal distances keep their original order, so the
  // choice is repeatable.
  std::vector<std::int64_t> d2(r.minutiae.size());
  for (std::size_t i = 0; i < d2.size(); ++i) {
    const std::int64_t dx = r.minutiae[i].x - std::int64_t(r.centreX), dy = r.minutiae[i].y - std::int64_t(r.centreY);
    d2[i] = dx * dx + dy * dy;
  }
  std::vector<std::size_t> order(d2.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return d2[a] < d2[b]; });
  MinutiaRecord chosen = r;
  chosen.minutiae.clear();
  for (std::size_t i = 0; i < n; ++i) chosen.minutiae.push_back(r.minutiae[order[i]]);
  return chosen;
}

}  // namespace

int BuildIloRecord(const IloFinger& a, const IloFinger& b, std::vector<std::uint8_t>& out) {
  const auto count = [](const IloFinger& f) {
    return f.record ? std::min(f.record->minutiae.size(), kIloMaxMinutiae) : std::size_t(0);
  };
  const std::size_t nA = count(a), nB = count(b);
  // The 6 stands for 30 fixed bytes: 22 from offset 16 to the first view and two view heads of 4.
  // With 10 and 12 minutiae the size is 16 + 5 * 28 = 156.
  const std::size_t size = 16 + 5 * (nA + nB + 6);
  int q = 0;
  // Whole-number average: 80 and 91 give 85.
  if (a.record && b.record) q = (a.quality + b.quality) / 2;
  else if (a.record) q = a.quality;
  else if (b.record) q = b.quality;
  std::vector<std::uint8_t> rec(size, 0);
  std::uint8_t* p = rec.data();
  WriteU32(p, std::uint32_t(size));
  const std::uint8_t fixed[] = {1, 4, 3, 2, 1, 1, std::uint8_t(q), 1, 8, 0, 0, 0};
  std::memcpy(p + 4, fixed, sizeof fixed);
  std::memcpy(p + kHeadAt, "FMR\0 11\0", 8);
  WriteU16BE(p + 24, std::uint32_t(5 * (nA + nB + 6)));
  WriteU16BE(p + 28, 524);
  WriteU16BE(p + 30, 524);
  WriteU16BE(p + 32, 1000);
  WriteU16BE(p + 34, 1000);
  p[36] = 1;
  p[37] = 0;
  std::size_t at = kViewAAt;
  for (const auto& [finger, n] : {std::pair{&a, nA}, std::pair{&b, nB}}) {
    p[at] = finger->record ? finger->position : 0;
    p[at + 1] = 0;
    p[at + 2] = finger->quality;
    p[at + 3] = std::uint8_t(n);
    at += 4;
    // An absent finger still gets its four-byte head, with count 0, because the decoder expects
    // two views.
    if (!finger->record) continue;
    std::vector<std::uint8_t> minutiae;
    // The writer must produce exactly five bytes per minutia, as the buffer was sized on that.
    if (WriteBareCard5(Nearest(*finger->record, n), minutiae) != 0) return 1;
    std::copy(minutiae.begin(), minutiae.end(), p + at);
    at += minutiae.size();
  }
  out = std::move(rec);
  return 0;
}

int DecodeIloRecord(std::span<const std::uint8_t> bir, IloDecoded& a, IloDecoded& b) {
  // 46 is the size with no minutiae at all: 16 + 30.
  if (bir.size() < 46) return 1;
  const std::uint8_t* p = bir.data();
  const std::size_t total = ReadU32(p);
  if (total < 46 || total > kIloMaxSize || total > bir.size()) return 1;
  const std::uint8_t fixed[] = {1, 4, 3, 2, 1, 1};
  if (std::memcmp(p + 4, fixed, sizeof fixed) != 0 || (p[11] != 1 && p[11] != 2) || ReadU32(p + 12) != 8) return 1;
  if (std::memcmp(p + kHeadAt, "FMR\0 11\0", 8) != 0) return 1;
  const std::size_t headLength = ReadU16BE(p + 24);
  // 30 means no minutiae and 550 means 104 in both views together: 5 * (104 + 6).
  if (headLength < 30 || headLength > 550 || p[36] != 1 || p[37] != 0) return 1;
  const std::size_t end = std::min(total, kHeadAt + headLength);
  std::size_t at = kViewAAt;
  std::array<std::size_t, 2> views{}, counts{};
  for (std::size_t v = 0; v < 2; ++v) {
    // The head must fit before its count is read, and the minutiae it announces are checked right
    // after.
    if (at + 4 > end) return 1;
    if (p[at] > 10 || p[at + 3] > kIloMaxMinutiae) return 1;
    views[v] = at;
    counts[v] = p[at + 3];
    at += 4 + 5 * counts[v];
    if (at > end) return 1;
  }
  IloDecoded* outs[] = {&a, &b};
  // A separate pass, so a bad second view leaves both outputs untouched.
  for (std::size_t v = 0; v < 2; ++v) {
    outs[v]->record = CardToMinutiaRecord5(bir.subspan(views[v] + 4, 5 * counts[v]), counts[v]);
    outs[v]->quality = p[views[v] + 2];
    outs[v]->position = p[views[v]];
  }
  return 0;
}

}  // namespace finger6
