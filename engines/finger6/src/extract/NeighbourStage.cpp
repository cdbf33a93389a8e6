/*
 * Puts the minutiae in a path-like order, finds for each one the neighbours met along its own
 * ridge and the ridges beside it, and brings the coordinates to output scale. NeighbourWalk does
 * the search: it stamps minutia numbers on a scratch canvas, follows skeleton branches until they
 * end, and turns a stamp back into a record with NearestMinutia. The rows it collects go to
 * PackNeighbourSection. Order matters, since neighbours are stored as record numbers and the walks
 * need unscaled pixel positions: sorting comes first and scaling last.
 */
#include "finger6/extract/NeighbourStage.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <deque>
#include <vector>

#include "Bytes.h"
#include "finger6/extract/BlockMaskSection.h"
#include "finger6/extract/Codex.h"
#include "finger6/extract/FixedPoint.h"
#include "finger6/extract/LineWalks.h"
#include "finger6/extract/MinutiaStage.h"
#include "finger6/extract/NeighbourSection.h"
#include "finger6/extract/SkeletonTracer.h"

namespace finger6 {
namespace {

constexpr int kWalkLevel = 1;
constexpr int kFullDepth = 9999;

struct Minutia {
  int x, y, type, direction;
};

Minutia At(const std::uint8_t* records, int i) {
  const std::uint8_t* r = records + i * std::int32_t(kMinutiaRecordSize);
  return {std::int32_t(ReadU32(r)), std::int32_t(ReadU32(r + 4)), r[8], 2 * r[11]};
}

std::int32_t Distance(const Minutia& a, const Minutia& b) {
  return IntegerSqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y));
}

// Holds the planes and the tracer for one search. MarkSurroundings must run before Build, which
// reads the stamps it leaves on the canvas, and Release gives the canvas back at the end.
class NeighbourWalk {
 public:
  NeighbourWalk(Codex& codex, std::uint8_t* records, int count)
      : codex_(codex),
        g0_(codex.level(0)),
        g1_(codex.level(kWalkLevel)),
        records_(records),
        count_(count),
        skeleton_(codex.FindWorkBuffer(0, WorkKey::Skeleton)),
        canvas_(codex.AcquireWorkBuffer(0, WorkKey::ScratchA)),
        period_(codex.FindWorkBuffer(kWalkLevel, WorkKey::RidgePeriod)),
        orientation_(codex.FindWorkBuffer(kWalkLevel, WorkKey::RidgeOrientation)),
        tracer_(skeleton_, g0_.width, g0_.height, canvas_) {
    if (!skeleton_ || !period_ || !orientation_) codex.Fail(kMissingPlane);
    if (!canvas_) codex.Fail(kNoMemory);
    // 255 means no stamp; it cannot be mistaken for a minutia, whose stamps are 0..127.
    std::fill_n(canvas_, g0_.pixels, 255);
    size_ = codex.templateSize;
    // A size of 17 gives 9, so the loop in Build takes up to 8 ridges on either side: 1 + 2 * 8 =
    // 17 rows.
    half_ = size_ / 2 + 1;
  }

  void MarkSurroundings() {
    for (int m = 0; m < count_; ++m) {
      const Minutia mi = At(records_, m);
      const Cursor at{mi.x, mi.y};
      const int p = Period(at), dir = Orientation(at);
      const int radius = RadiusFromDirection(dir, p) / 2 + 3;
      // Minutiae 5 and 133 share stamp 5; NearestMinutia later tells them apart by position.
      canvas_[Index(at)] = std::uint8_t(m % 128);
      tracer_.cursor = at;
      tracer_.MarkLines(radius);
      for (int side : {90, -90}) {
        Cursor found;
        if (AcrossRidges(at, dir + side, p, found)) {
          // The pixel reached on the ridge beside changes from 7 to 4 and carries the stamp of
          // this minutia.
          skeleton_[Index(found)] = 4;
          canvas_[Index(found)] = std::uint8_t(m % 128);
        }
      }
      tracer_.cursor = at;
      // Takes the same cursor and radius as the MarkLines call it undoes.
      tracer_.UnmarkLines(radius);
    }
  }

  std::size_t Build(std::vector<std::uint8_t>& out) {
    std::vector<MinutiaRows> all(static_cast<std::size_t>(count_));
    // Tells the tracer whether a stamp belongs to the minutia being worked on; current_ must
    // therefore be set before a trace. It captures this and is cleared after the loop.
    tracer_.accept = [this](std::uint8_t byte) {
      return NearestMinutia(records_, count_, tracer_.cursor.x, tracer_.cursor.y, byte) == current_ ? 1 : 0;
    };
    for (int m = 0; m < count_; ++m) {
      current_ = m;
      const Minutia mi = At(records_, m);
      MinutiaRows& rows = all[std::size_t(m)];
      rows.type = std::uint8_t(mi.type);
      rows.rows.assign(std::size_t(size_), {});
      const Cursor at{mi.x, mi.y};
      const int p = Period(at);
      stop_ = false;
      Collect(rows.rows[0], at, mi.direction, p);
      stop_ = false;
      tracer_.cursor = at;
      tracer_.MarkLines(p);
      Cursor last = at;
      // One side fills rows 1, 3, 5 and so on, the other 2, 4, 6. Rows not reached stay empty.
      int row = 1;
      for (int side : {90, -90}) {
        // The marks follow last throughout, so changing sides first lifts them from the last ridge
        // reached and then sets them at the minutia again.
        if (side == -90) {
          tracer_.cursor = last;
          tracer_.UnmarkLines(p);
          tracer_.cursor = at;
          tracer_.MarkLines(p);
          last = at;
          row = 2;
        }
        stop_ = false;
        std::int32_t walk = mi.direction;
        for (int k = 1; k < half_ && row < size_ && !stop_; ++k, row += 2) {
          Cursor found;
          if (!AcrossRidges(last, walk + side, Period(last), found)) break;
          tracer_.cursor = last;
          tracer_.UnmarkLines(p);
          last = found;
          std::int32_t here = Orientation(found);
          const std::int32_t apart = NormaliseAngle(here - walk);
          // An orientation has no sense, so the one nearer the walk is taken: from walk 10, an
          // orientation of 175 becomes 355. Without this the sides would swap midway.
          if (apart >= 90 && apart <= 269) here += 180;
          walk = here;
          Collect(rows.rows[std::size_t(row)], found, walk, p);
          tracer_.cursor = found;
          tracer_.MarkLines(p);
        }
      }
      tracer_.cursor = last;
      tracer_.UnmarkLines(p);
    }
    tracer_.accept = nullptr;
    return PackNeighbourSection(out, all, size_);
  }

  void Release() { codex_.ReleaseWorkBuffer(0, WorkKey::ScratchA); }

 private:
  int Index(const Cursor& c) const { return c.y * g0_.width + c.x; }
  int Block(const Cursor& c) const {
    // The clamp covers a pixel on an odd last row or column, whose halved position would fall past
    // the last block.
    return std::min(c.y >> 1, g1_.height - 1) * g1_.width + std::min(c.x >> 1, g1_.width - 1);
  }
  int Period(const Cursor& c) const { return period_[Block(c)]; }
  int Orientation(const Cursor& c) const { return orientation_[Block(c)]; }

  // The next ridge crossed from `from` at the angle: lengths 0.9 to 1.8
  // periods, deviations up to 24 degrees either way.
  bool AcrossRidges(const Cursor& from, std::int32_t angle, int p, Cursor& found) const {
    for (int length = p * 90 / 100; length <= p * 180 / 100 - 1; ++length) {
      for (int k = 0; k <= 8; ++k) {
        // The order is 0, 6, -6, 12, -12 up to -24, with shorter lengths tried first, so the first
        // hit is a near one. For a period of 9 the lengths run from 8 to 15.
        const int deviation = k == 0 ? 0 : (k % 2 == 1 ? 6 : -6) * ((k + 1) / 2);
        const int n = int(std::lround(length * std::cos(deviation * M_PI / 180)));
        if (LineToLabel7(codex_, 0, skeleton_, from, angle + deviation, n, found)) return true;
      }
    }
    return false;
  }

  // Traces the branches from a point to their ends and fills up to four slots. A branch with
  // status 0 or without a matching record gives no slot.
  void Collect(std::array<NeighbourSlot, 4>& row, const Cursor& at, std::int32_t walk, int p) {
    tracer_.cursor = at;
    tracer_.value = -1;
    tracer_.BranchEnds(kFullDepth);
    struct Found {
      NeighbourSlot slot;
      std::int32_t direction;
    };
    std::vector<Found> found;
    const int n = std::min(tracer_.branchCount, 4);
    for (int k = 0; k < n; ++k) {
      const TraceBranch& b = tracer_.branches[std::size_t(k)];
      if (b.status == 0) continue;
      Found f{};
      f.direction = b.direction;
      f.slot.neighbour = NearestMinutia(records_, count_, b.x, b.y, b.index);
      // For a period of 9, a chord of up to 11 counts as short.
      f.slot.shortChord = b.chord <= p / 3 + 8 ? 1 : 0;
      if (f.slot.neighbour < 0) continue;
      if (b.status == 1) {
        const Minutia other = At(records_, f.slot.neighbour);
        const std::int32_t toward = VectorDirection(other.x - b.x, other.y - b.y);
        // 1 or 2 tells on which side of the branch the other minutia lies; 4 is added when it
        // points roughly the opposite way, giving 5 or 6.
        std::uint8_t code = SignedAngleDifference(toward, b.direction) < 0 ? 1 : 2;
        const std::int32_t apart = NormaliseAngle(other.direction - b.direction);
        if (apart >= 90 && apart <= 269) code = std::uint8_t(code + 4);
        f.slot.code = code;
      } else {
        f.slot.code = std::uint8_t(b.status);
        // Ends the walk on this side after the current row. Build clears the flag after row 0, so
        // the minutia's own row does not prevent the walks.
        if (f.slot.shortChord) stop_ = true;
      }
      found.push_back(f);
    }
    if (found.empty()) return;
    const std::int32_t first = found[0].direction;
    std::stable_sort(found.begin(), found.end(), [&](const Found& a, const Found& b) {
      const std::int32_t da = std::abs(SignedAngleDifference(a.direction, walk));
      const std::int32_t db = std::abs(SignedAngleDifference(b.direction, walk));
      // The branch pointing most nearly against the walk comes first. PackNeighbourSection stores
      // just the leading slots, two for a side row, so this order decides which survive.
      if (da != db) return da > db;
      return NormaliseAngle(a.direction - first) < NormaliseAngle(b.direction - first);
    });
    for (std::size_t k = 0; k < found.size() && k < row.size(); ++k) row[k] = found[k].slot;
  }

  Codex& codex_;
  const Level &g0_, &g1_;
  std::uint8_t* records_;
  int count_;
  std::uint8_t* skeleton_;
  std::uint8_t* canvas_;
  const std::uint8_t *period_, *orientation_;
  SkeletonTracer tracer_;
  int size_ = 17, half_ = 9, current_ = 0;
  bool stop_ = false;
};

}  // namespace

int NearestMinutia(const std::uint8_t* records, int count, int x, int y, int id) {
  // With an id only the records i with i % 128 == id, 128 apart.
  if (id != -1 && (id < 0 || id >= 128)) return -1;
  const int first = id == -1 ? 0 : id, stride = id == -1 ? 1 : 128;
  int best = -1;
  std::int64_t bestDistance = 0;
  for (int i = first; i < count; i += stride) {
    const Minutia m = At(records, i);
    const std::int64_t d = std::int64_t(m.x - x) * (m.x - x) + std::int64_t(m.y - y) * (m.y - y);
    // On equal distances the lowest record number wins.
    if (best < 0 || d < bestDistance) best = i, bestDistance = d;
  }
  return best;
}

// Builds the path greedily from record 0: the next record is the one with the least sum of its
// distance to the current record and its distance to the nearest of up to nine records before
// that.
void OrderMinutiae(std::uint8_t* records, int count) {
  // Without this an empty list would write to rank[0] of an empty vector.
  if (count <= 1) return;
  std::vector<int> rank(std::size_t(count), -1);
  rank[0] = 0;
  int current = 0, next = 1;
  std::deque<int> window;
  // Every distance once (the path asks for each pair many times), unless
  // the table would pass 4 MiB.
  constexpr int kTabledCount = 1024;
  const std::size_t n = count <= kTabledCount ? std::size_t(count) : 0;
  std::vector<std::int32_t> distance(n * n);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j) distance[i * n + j] = Distance(At(records, int(i)), At(records, int(j)));
  auto apart = [&](int a, int b) {
    return n != 0 ? distance[std::size_t(a) * n + std::size_t(b)] : Distance(At(records, a), At(records, b));
  };
  for (;;) {
    int best = -1;
    std::int64_t bestCost = 0;
    for (int i = 0; i < count; ++i) {
      if (rank[std::size_t(i)] >= 0) continue;
      // Before the window has an entry the same constant goes to all candidates, so the distance
      // to record 0 alone decides.
      std::int64_t nearest = window.empty() ? 10000 : INT64_MAX;
      for (int w : window) nearest = std::min<std::int64_t>(nearest, apart(i, w));
      const std::int64_t cost = apart(current, i) + nearest;
      if (best < 0 || cost < bestCost) best = i, bestCost = cost;
    }
    if (best < 0) break;
    window.push_back(current);
    if (window.size() > 9) window.pop_front();
    rank[std::size_t(best)] = next++;
    current = best;
  }
  std::vector<std::uint8_t> sorted(std::size_t(count) * kMinutiaRecordSize);
  for (int i = 0; i < count; ++i)
    std::copy_n(records + i * std::int32_t(kMinutiaRecordSize), kMinutiaRecordSize,
                sorted.begin() + std::ptrdiff_t(rank[std::size_t(i)]) * std::ptrdiff_t(kMinutiaRecordSize));
  // The ranks are a permutation, so the copy fills each place in sorted once before the records
  // are overwritten.
  std::copy(sorted.begin(), sorted.end(), records);
}

std::int32_t RadiusFromDirection(std::int32_t angle, std::int32_t r) {
  // A radius of 10 stays 10 along an axis and shrinks to 7 at 45 degrees.
  return Round13(std::int64_t(std::max(std::abs(Cos8192(angle)), std::abs(Sin8192(angle)))) * r);
}

void RunNeighbourStage(Codex& codex) {
  if (codex.FindWorkBuffer(kWalkLevel, WorkKey::MinutiaRecords) == nullptr)
    RunMinutiaStage(codex, codex.singularRecords);
  std::uint8_t* records = codex.FindWorkBuffer(kWalkLevel, WorkKey::MinutiaRecords);
  if (records == nullptr) codex.Fail(kMissingPlane);
  const int count = codex.minutiaCount;
  if (codex.fullExtraction != 0) {
    codex.BeginStage(StageStamp::Neighbours);
    // Must precede the walk: stamps and stored neighbours are record numbers, and a later sort
    // would make them point to other minutiae.
    OrderMinutiae(records, count);
    NeighbourWalk walk(codex, records, count);
    walk.MarkSurroundings();
    codex.neighbourSection.clear();
    walk.Build(codex.neighbourSection);
    if (codex.AcquireWorkBuffer(kWalkLevel, WorkKey::NeighbourSection) == nullptr) codex.Fail(kNoMemory);
    walk.Release();
  }
  // Done in place and also without full extraction; from here on the positions no longer index the
  // planes.
  for (int i = 0; i < count; ++i) {
    std::uint8_t* r = records + i * std::int32_t(kMinutiaRecordSize);
    WriteU32(r, std::uint32_t(ScaleToOutput(std::int32_t(ReadU32(r)))));
    WriteU32(r + 4, std::uint32_t(ScaleToOutput(std::int32_t(ReadU32(r + 4)))));
  }
  for (SingularRecord& p : codex.singularRecords) {
    p.x = ScaleToOutput(p.x);
    p.y = ScaleToOutput(p.y);
  }
}

}  // namespace finger6
