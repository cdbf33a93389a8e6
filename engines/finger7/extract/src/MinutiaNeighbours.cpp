/*
 * Finds out which other minutiae each minutia's own ridge and the ridges beside it lead to, and
 * stores this as the neighbour section. The list is first put into a chain order, since tables
 * name minutiae by index. NeighbourWalk then tags skeleton pixels for the whole list before the
 * first table is built, so that the end of a trace can be turned into an index by NearestMinutia.
 * Each table is gathered by stepping from ridge to ridge on both sides. All walks share
 * codex.ring, which is set again before each one. Examiner minutiae may follow with empty tables.
 */
#include "wizard77/MinutiaNeighbours.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "finger7/AngleRoot.h"
#include "wizard77/Angles.h"
#include "wizard77/CurvaturePlanes.h"
#include "wizard77/DirectionalPlanes.h"
#include "wizard77/IntegralCandidates.h"
#include "wizard77/IntegralDetection.h"
#include "wizard77/LineTracer.h"
#include "wizard77/MinutiaDetection.h"
#include "wizard77/RidgeBinarisation.h"
#include "wizard77/RidgeLines.h"
#include "wizard77/RidgePeriod.h"
#include "wizard77/RidgePixels.h"
#include "wizard77/SkeletonThinning.h"
#include "wizard77/SkeletonTracer.h"

namespace wizard77 {

namespace {

constexpr std::int32_t kChainWindow = 9;
// Used while the window is still empty; it also caps the window's share of the score for very
// remote points.
constexpr std::int32_t kNoWindowDistance = 10000;
constexpr std::int32_t kProbeSpread = 24;
constexpr std::int32_t kMarkupReach = 20;  // level-1 pixels
constexpr std::int32_t kProbeStep = 6;
constexpr std::uint8_t kProbeHit = 4;
constexpr std::uint8_t kMarkedLine = 23;

// The sum is capped before the root, so a result is at most about 46,341 and fits the 16-bit table
// of MinutiaDistances.
std::int32_t RecordDistance(const finger7::FeatureRecord& a, const finger7::FeatureRecord& b) {
  const std::int64_t dx = a.x - b.x, dy = a.y - b.y;
  return finger7::IntSqrt(static_cast<std::int32_t>(std::min<std::int64_t>(dx * dx + dy * dy, INT32_MAX)));
}

std::uint8_t* RequireNeighbourPlane(Codex& codex, std::int32_t level, std::int32_t key) {
  std::uint8_t* plane = codex.FindWorkBuffer(level, key);
  if (plane == nullptr)
    codex.Fail(kMissingPlane, "stage 21 needs plane " + std::to_string(key) + " at level " + std::to_string(level));
  return plane;
}

// The walk over the skeleton around one minutia after another.
class NeighbourWalk {
 public:
  // Distance is symmetric, so half the pairs are computed and each is stored in both places.
  explicit NeighbourWalk(Codex& codex)
      : codex_(codex),
        tracer_(codex),
        lines_(codex),
        labels_(RequireNeighbourPlane(codex, 0, kPlaneRidgePixelsCopy)),
        tags_(codex.AcquireWorkBuffer(0, kPlaneMinutiaTags)),
        period_(RequireNeighbourPlane(codex, 1, kPlaneRidgePeriod)),
        orientation_(RequireNeighbourPlane(codex, 1, kPlaneSmoothOrientation)),
        w0_(codex.LevelWidth(0)),
        w1_(codex.LevelWidth(1)),
        minutiae_(codex.minutiae) {
    // 255 lies outside the tag range 0 to 127, so NearestMinutia answers -1 for a pixel that was
    // never tagged.
    std::fill_n(tags_, codex.LevelPixels(0), 255);
    // Reads current_ and the ring at the time of the call, so current_ must be set before tracing
    // starts. It captures this, so the object must stay where it was built.
    tracer_.isNearestMinutia = [this](std::uint8_t tag) {
      return NearestMinutia(minutiae_, codex_.ring.x, codex_.ring.y, tag) == current_;
    };
  }

  // Tags each minutia's own pixel and the nearest ridge pixel found on either side. It must finish
  // for the whole list before Table is called, as a trace may end at the tag of a later minutia.
  void MarkRidges() {
    for (std::size_t i = 0; i < minutiae_.size(); ++i) {
      const finger7::FeatureRecord& m = minutiae_[i];
      current_ = static_cast<std::int32_t>(i);
      const std::int32_t g = 2 * m.b[kMinutiaDirectionByte];
      Sample(m.x, m.y);
      const std::int32_t larger = std::max(std::abs(Cos8192(g)), std::abs(Sin8192(g)));
      // Turns a length into pixel steps, which are fewer on a diagonal. With radius 10, a
      // direction of 0 gives 10 / 2 + 3 = 8 and one of 45 degrees gives 7 / 2 + 3 = 6.
      const std::int32_t depth = ((larger * radius_ + 4096) >> 13) / 2 + 3;
      // Just the low seven bits of the index fit; NearestMinutia settles by distance which of the
      // candidates is meant. Index 300 becomes tag 44.
      tags_[m.y * w0_ + m.x] = static_cast<std::uint8_t>(i & 127);
      // The own ridge has to be marked first, or the probes could stop on it instead of reaching
      // the next ridge.
      MarkRidge(m.x, m.y, depth);
      for (const std::int32_t side : {90, -90}) {
        if (!ProbeSide(m.x, m.y, g + side)) continue;
        *hit_.pointer = kProbeHit;
        tags_[hit_.y * w0_ + hit_.x] = static_cast<std::uint8_t>(i & 127);
      }
      UnmarkRidge(m.x, m.y, depth);
    }
  }

  // Row 0 holds the minutia's own ridge, odd rows the ridges on the +90 side and even rows those
  // on the -90 side, nearest first. For n = 5 these are rows 1 and 3, then 2 and 4. Rows not
  // reached stay empty.
  NeighbourTable Table(std::size_t i, std::int32_t n) {
    const finger7::FeatureRecord& m = minutiae_[i];
    current_ = static_cast<std::int32_t>(i);
    NeighbourTable table = EmptyNeighbourTable(m.b[kMinutiaLabelByte], n);
    const std::int32_t half = n / 2 + 1;
    Sample(m.x, m.y);
    std::int32_t reference = 2 * m.b[kMinutiaDirectionByte];
    stop_ = false;
    CollectRow(table.rows[0], m.x, m.y, reference);
    for (const bool first : {true, false}) {
      Place(m.x, m.y);
      Sample(m.x, m.y);
      reference = 2 * m.b[kMinutiaDirectionByte];
      std::int32_t x = m.x, y = m.y;
      MarkRidge(x, y, radius_);
      // Cleared for each side, so a stop found on the own ridge or on the first side does not
      // shorten this one.
      stop_ = false;
      const std::int32_t levels = first ? half - 1 : n - half;
      for (std::int32_t level = 1; level <= levels && !stop_; ++level) {
        // The ridge is still marked when the probe fails; the call after the loop restores it.
        if (!ProbeSide(x, y, first ? reference + 90 : reference - 90)) break;
        // Must come before x, y and radius_ change, because unmarking has to start at the same
        // pixel and reach as far as the marking did.
        UnmarkRidge(x, y, radius_);
        x = hit_.x;
        y = hit_.y;
        Sample(x, y);
        const std::int32_t local = orientation_[(y >> 1) * w1_ + (x >> 1)];
        // The stored orientation is only an axis. Taking the end within 90 degrees of the previous
        // reference keeps the two sides from swapping as the walk moves outward.
        reference = AngleWithin90(local, reference) ? local : local + 180;
        const std::size_t row = static_cast<std::size_t>(first ? 2 * level - 1 : 2 * level);
        // The sort direction is reversed on the +90 side, so the slots there begin with the branch
        // pointing the opposite way along the ridge.
        CollectRow(table.rows[row], x, y, first ? reference + 180 : reference);
        MarkRidge(x, y, radius_);
      }
      UnmarkRidge(x, y, radius_);
    }
    return table;
  }

 private:
  // Puts the shared cursor on a pixel of the label plane and the matching pixel of the tag plane.
  // Walks move the cursor, so this is needed before each new one.
  void Place(std::int32_t x, std::int32_t y) {
    const std::int32_t i = y * w0_ + x;
    codex_.ring = PixelCursor{labels_ + i, {tags_ + i, nullptr, nullptr, nullptr}, x, y, 0};
  }

  // Level 1 has half the resolution: pixel (101, 64) reads the period at (50, 32). radius_ stays
  // valid for this place until the next call.
  void Sample(std::int32_t x, std::int32_t y) { radius_ = period_[(y >> 1) * w1_ + (x >> 1)]; }

  // The ridge from (x, y) marked (line labels + 16) to depth; a line pixel
  // at the start is marked too.
  void MarkRidge(std::int32_t x, std::int32_t y, std::int32_t depth) {
    std::uint8_t& start = labels_[y * w0_ + x];
    if (start == kLinePixel) start = kMarkedLine;
    else if (start != kJunction && start != kRidgeEnding) return;
    Place(x, y);
    tracer_.VisitNeighbours(depth, [&](std::int32_t d) { tracer_.Spread(PixelTest::MarkLine, d); });
  }

  void UnmarkRidge(std::int32_t x, std::int32_t y, std::int32_t depth) {
    std::uint8_t& start = labels_[y * w0_ + x];
    if (start == kMarkedLine) start = kLinePixel;
    Place(x, y);
    tracer_.VisitNeighbours(depth, [&](std::int32_t d) { tracer_.Spread(PixelTest::UnmarkLine, d); });
  }

  // Lines across the ridges from (x, y) toward `angle` +- 24 degrees, the
  // shortest first; success at the first line pixel behind valley and
  // marked pixels.
  bool ProbeSide(std::int32_t x, std::int32_t y, std::int32_t angle) {
    // Starts at nine tenths of the ridge period and ends just short of twice that. For radius 20
    // the distances are 18 to 35; for radius 0 or 1 there are none and the probe fails.
    const std::int32_t start = radius_ * 90 / 100;
    for (std::int32_t d = start; d <= 2 * start - 1; ++d)
      for (std::int32_t k = 0; k <= 2 * (kProbeSpread / kProbeStep); ++k) {
        // Gives 0, 6, -6, 12, -12 and so on to -24, so at each distance the straight line is tried
        // before the slanted ones.
        const std::int32_t t = (k + 1) / 2 * kProbeStep * (k % 2 == 1 ? 1 : -1);
        // Slanted lines are shortened by the cosine: a distance of 30 at 24 degrees becomes 27.
        // The clamp keeps the length within the tracer's radii.
        const std::int32_t length = std::clamp(RoundedQuotient(std::int64_t{d} * Cos8192(t), 8192), 0, kRadii - 1);
        Place(x, y);
        bool found = false;
        lines_.TraceLine(angle + t, length, 0, [&](std::int32_t) {
          const std::uint8_t label = *codex_.ring.pointer;
          if (label == kLinePixel) {
            hit_ = codex_.ring;
            found = true;
            return 1;
          }
          // Returning 0 goes on and 1 ends the line. Valley and marked pixels are crossed; other
          // labels end this line without a hit.
          return (label >= 20 && label <= 23) || label == kValley ? 0 : 1;
        });
        if (found) return true;
      }
    return false;
  }

  // Walks the same neighbours twice: once to the far end of each ridge for the slot contents, once
  // over radius_ for the branch angles that order the slots. It also sets stop_ for Table.
  void CollectRow(std::vector<NeighbourSlot>& row, std::int32_t x, std::int32_t y, std::int32_t sortDirection) {
    Place(x, y);
    tracer_.ResetBranches();
    // No walk needs more steps than the level has pixels, so the depth puts no practical limit on
    // it.
    const std::int32_t unlimited = codex_.LevelPixels(0);
    tracer_.VisitNeighbours(unlimited, [&](std::int32_t d) { tracer_.TraceRidgeToMinutia(d); });
    const std::int32_t count = std::min<std::int32_t>(tracer_.branchCount, SkeletonTracer::kMaxBranches);
    std::array<NeighbourSlot, SkeletonTracer::kMaxBranches> slots{};
    for (std::int32_t k = 0; k < count; ++k) {
      const BranchRecord& record = tracer_.branches[static_cast<std::size_t>(k)];
      if (record.endCode == 0) continue;
      NeighbourSlot& slot = slots[static_cast<std::size_t>(k)];
      slot.index = NearestMinutia(minutiae_, record.endX, record.endY, record.tag);
      // An unresolved end is skipped before its code is set. NeighbourEntries writes index 0 for
      // code 0, so the -1 does not reach the section.
      if (slot.index < 0) continue;
      slot.code = record.endCode;
      // The bound follows the ridge period: for radius 21 it is 7 + 8 = 15.
      slot.shortFlag = record.straightLength <= radius_ / 3 + 8 ? 1 : 0;
      // Rounded to tens and capped: 47 becomes 5, and 625 or more becomes 63.
      slot.length = std::min((record.straightLength + 5) / 10, 63);
      if (slot.code == 1) {
        const finger7::FeatureRecord& other = minutiae_[static_cast<std::size_t>(slot.index)];
        const std::int32_t toward = finger7::AngleOfVector(other.x - x, other.y - y);
        // Code 1 is split by the side of the branch on which the other minutia lies, and 4 is
        // added when that minutia does not point along the branch. The results are 1, 2, 5 or 6.
        slot.code = AngleDiffSigned(record.angle, toward) < 0 ? 1 : 2;
        if (!AngleWithin90(2 * other.b[kMinutiaDirectionByte], record.angle)) slot.code += 4;
      }
      // Looks at the low two bits, so the split codes above can never trigger it. The row is still
      // stored; only further rows on this side are dropped.
      if ((slot.code & 3) == 3 && slot.shortFlag) stop_ = true;
    }
    // Branch angles of the same neighbours, in the same visiting order.
    Place(x, y);
    // The slots had to be filled before this, because the second walk overwrites the branch
    // records.
    tracer_.ResetBranches();
    tracer_.VisitNeighbours(radius_, [&](std::int32_t d) { tracer_.TraceBranch(d); });
    std::array<KeyedRecord, SkeletonTracer::kMaxBranches> order{};
    std::array<std::int32_t, SkeletonTracer::kMaxBranches> keys{};
    const auto n = static_cast<std::size_t>(count);
    for (std::size_t k = 0; k < n; ++k) {
      order[k][0] = static_cast<std::int32_t>(k);
      // Entry k of the slots and of the new branches must be the same neighbour, which is why both
      // walks start at the same pixel.
      keys[k] = std::abs(AngleDiffSigned(tracer_.branches[k].angle, sortDirection));
    }
    SortByKeys(std::span(order).first(n), std::span(keys).first(n), &LessThan);
    if (n > 0) {
      // The branch nearest the sort direction leads, and the others follow by their positive angle
      // from it.
      const std::int32_t first = tracer_.branches[static_cast<std::size_t>(order[0][0])].angle;
      for (std::size_t k = 0; k < n; ++k)
        keys[k] = AngleDiffPositive(tracer_.branches[static_cast<std::size_t>(order[k][0])].angle, first);
      SortByKeysAscending(std::span(order).first(n), std::span(keys).first(n));
    }
    // Branches beyond the row's size are dropped, and slots without a branch keep their empty
    // value.
    for (std::size_t k = 0; k < n && k < row.size(); ++k) row[k] = slots[static_cast<std::size_t>(order[k][0])];
  }

  Codex& codex_;
  SkeletonTracer tracer_;
  LineTracer lines_;
  std::uint8_t* labels_;
  std::uint8_t* tags_;
  const std::uint8_t* period_;
  const std::uint8_t* orientation_;
  std::int32_t w0_, w1_;
  const std::vector<finger7::FeatureRecord>& minutiae_;
  std::int32_t current_ = -1, radius_ = 0;
  bool stop_ = false;
  PixelCursor hit_;
};

}  // namespace

// The slot total depends on the type: with n = 5 an ending has 1 + 4 * 2 = 9 slots and any other
// type 3 + 4 * 2 = 11.
NeighbourTable EmptyNeighbourTable(std::uint8_t type, std::int32_t n) {
  NeighbourTable table;
  // Only type 1 has a single own-ridge slot; the reader counts 2n + 1 slots
  // for every other type.
  table.rows.emplace_back(type == kRidgeEnding ? 1 : 3);
  for (std::int32_t row = 1; row < n; ++row) table.rows.emplace_back(2);
  return table;
}

namespace {

// RecordDistance between minutiae by index, from a table filled once for
// lists small enough to hold one (the chain order asks for each pair about
// ten times).
class MinutiaDistances {
 public:
  explicit MinutiaDistances(const std::vector<finger7::FeatureRecord>& minutiae) : minutiae_(minutiae), n_(minutiae.size()) {
    if (n_ > kMostTabled) return;
    table_.resize(n_ * n_);
    for (std::size_t a = 0; a < n_; ++a)
      for (std::size_t b = a; b < n_; ++b)
        table_[a * n_ + b] = table_[b * n_ + a] = static_cast<std::uint16_t>(RecordDistance(minutiae[a], minutiae[b]));
  }

  std::int32_t operator()(std::size_t a, std::size_t b) const {
    return table_.empty() ? RecordDistance(minutiae_[a], minutiae_[b]) : table_[a * n_ + b];
  }

 private:
  static constexpr std::size_t kMostTabled = 1024;  // 2 MB of distances (each at most 46,341)
  const std::vector<finger7::FeatureRecord>& minutiae_;
  std::size_t n_;
  std::vector<std::uint16_t> table_;
};

}  // namespace

// Builds a chain in which each next minutia is the unplaced one with the smallest sum of its
// distance to the last pick and to the nearest of the earlier picks in the window. This keeps
// neighbours close together in the list.
void OrderMinutiae(std::vector<finger7::FeatureRecord>& minutiae) {
  const std::size_t n = minutiae.size();
  if (n == 0) return;
  const MinutiaDistances distance(minutiae);
  std::vector<std::int32_t> placement(n, 0);
  std::vector<std::size_t> window;
  // The chain starts at index 0, which has distance 0 to itself and so wins the first round.
  std::size_t last = 0;
  for (std::int32_t placed = 1; placed <= static_cast<std::int32_t>(n); ++placed) {
    std::size_t best = n;
    std::int64_t bestScore = 0;
    for (std::size_t u = 0; u < n; ++u) {
      if (placement[u] != 0) continue;
      std::int32_t nearest = kNoWindowDistance;
      for (const std::size_t k : window) nearest = std::min(nearest, distance(u, k));
      const std::int64_t score = std::int64_t{distance(u, last)} + nearest;
      // The strict comparison keeps the lower index on equal scores, so the order is the same on
      // each run.
      if (best == n || score < bestScore) best = u, bestScore = score;
    }
    placement[best] = placed;
    // The previous pick enters the window only now, since the score already counts the distance to
    // the last one separately.
    window.push_back(last);
    if (window.size() > static_cast<std::size_t>(kChainWindow)) window.erase(window.begin());
    last = best;
  }
  std::vector<finger7::FeatureRecord> ordered(n);
  // Placements count from 1 because 0 means not yet placed, hence the subtraction.
  for (std::size_t u = 0; u < n; ++u) ordered[static_cast<std::size_t>(placement[u] - 1)] = minutiae[u];
  minutiae = std::move(ordered);
}

std::int32_t NearestMinutia(std::span<const finger7::FeatureRecord> minutiae, std::int32_t x, std::int32_t y,
                            std::int32_t tag) {
  // A tag names every 128th minutia from its own index on.
  if (tag != -1 && (tag < 0 || tag > 127)) return -1;
  const std::size_t first = tag == -1 ? 0 : static_cast<std::size_t>(tag);
  const std::size_t step = tag == -1 ? 1 : 128;
  std::int32_t best = -1;
  std::int64_t bestDistance = 0;
  for (std::size_t i = first; i < minutiae.size(); i += step) {
    const std::int64_t dx = minutiae[i].x - x, dy = minutiae[i].y - y;
    const std::int64_t d = dx * dx + dy * dy;
    if (best < 0 || d < bestDistance) best = static_cast<std::int32_t>(i), bestDistance = d;
  }
  return best;
}

// Flattens the rows in order. The entries carry no row marks, so empty slots must be written too
// for the positions to keep their meaning.
std::vector<finger7::NeighbourEntry> NeighbourEntries(const NeighbourTable& table) {
  std::vector<finger7::NeighbourEntry> entries;
  for (const auto& row : table.rows)
    for (const NeighbourSlot& slot : row)
      entries.push_back({static_cast<std::uint8_t>(slot.code), static_cast<std::uint8_t>(slot.shortFlag),
                         static_cast<std::uint16_t>(slot.code == 0 ? 0 : slot.index)});
  return entries;
}

namespace {

// Searches a square of up to 41 by 41 level-1 pixels, clipped at the image border.
bool UndecidedNear(const std::uint8_t* flags, std::int32_t width, std::int32_t height, std::int32_t x,
                   std::int32_t y) {
  for (std::int32_t v = std::max(y - kMarkupReach, 0); v <= std::min(y + kMarkupReach, height - 1); ++v)
    for (std::int32_t u = std::max(x - kMarkupReach, 0); u <= std::min(x + kMarkupReach, width - 1); ++u)
      if (flags[v * width + u] & kFlagUndecided) return true;
  return false;
}

void AppendUnlistedMarkupMinutiae(Codex& codex, std::int32_t n,
                                  std::vector<std::vector<finger7::NeighbourEntry>>& tables) {
  // With snapping on, stage 20 has already merged every examiner minutia.
  if (codex.markupMinutiae.empty() || codex.markupSnapping != 0) return;
  const std::uint8_t* flags = RequireNeighbourPlane(codex, 1, kPlaneBlockFlags);
  const std::int32_t w1 = codex.LevelWidth(1), h1 = codex.LevelHeight(1);
  // The list stays within what the template kind may hold.
  const auto limit = static_cast<std::size_t>(std::max(MinutiaLimit(codex.kindLetter, codex.LevelPixels(1)), 0));
  for (const finger7::FeatureRecord& markup : codex.markupMinutiae) {
    // The size is read again each time because the loop itself lengthens the list.
    if (codex.minutiae.size() >= limit) break;
    // Markup positions are in level-0 pixels and are halved for the level-1 flags.
    if (UndecidedNear(flags, w1, h1, markup.x / 2, markup.y / 2)) continue;
    finger7::FeatureRecord m;
    m.x = markup.x, m.y = markup.y;
    for (const int b : {kMinutiaLabelByte, kMinutiaQualityByte, kMinutiaDirectionByte}) m.b[b] = markup.b[b];
    // A minutia and its table are added together, so that table k still belongs to minutia k when
    // the section is written.
    codex.minutiae.push_back(m);
    tables.push_back(NeighbourEntries(EmptyNeighbourTable(m.b[kMinutiaLabelByte], n)));
  }
}

}  // namespace

// Runs detection first if its list plane is absent, and stops there when no feature sections are
// wanted.
void BuildMinutiaNeighbourSection(Codex& codex) {
  if (codex.FindWorkBuffer(1, kPlaneMinutiaList) == nullptr) DetectMinutiae(codex);
  if (!codex.featureSections) return;
  codex.BeginStage(kStageMinutiaNeighbours);
  OrderMinutiae(codex.minutiae);
  // The plane still holds the order from detection and is rewritten, so that it matches the
  // indices used in the tables.
  std::uint8_t* list = RequireNeighbourPlane(codex, 1, kPlaneMinutiaList);
  for (std::size_t k = 0; k < codex.minutiae.size(); ++k)
    finger7::WriteFeatureRecord(codex.minutiae[k], list + k * finger7::kFeatureRecordSize);
  // The number of rows is made odd, which leaves equally many for each side of the own ridge.
  // Sizes 2, 8 and 20 give 5, 9 and 17.
  const std::int32_t n = std::clamp<std::int32_t>(codex.templateSize | 1, 5, 17);
  NeighbourWalk walk(codex);
  walk.MarkRidges();
  std::vector<std::vector<finger7::NeighbourEntry>> tables;
  for (std::size_t i = 0; i < codex.minutiae.size(); ++i) tables.push_back(NeighbourEntries(walk.Table(i, n)));
  // Examiner minutiae with no undecided pixel of stage 17 near them follow
  // with empty tables.
  AppendUnlistedMarkupMinutiae(codex, n, tables);
  codex.sections[kNeighbourSection] = finger7::WriteNeighbourSection(codex.minutiae.size(), tables);
  codex.sectionLengths[kNeighbourSection] = static_cast<std::int32_t>(codex.sections[kNeighbourSection].size());
}

}  // namespace wizard77
