/*
 * Merges singular records that lie close together and prepares the list for output. MergeOne
 * compares a record with its nearest neighbour and marks what has to go by setting its score to 0;
 * MergeSingularRecords then sorts and removes those, and repeats until a whole pass changes
 * nothing. The scaled sine and cosine work on a table in units of 1/8192.
 */
#include "finger6/extract/SingularRecords.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "finger6/extract/FixedPoint.h"
#include "finger6/extract/Walks.h"

namespace finger6 {
namespace {

const std::array<std::int32_t, 91>& SineTable() {
  static const std::array<std::int32_t, 91> table = [] {
    std::array<std::int32_t, 91> t{};
    for (int a = 0; a <= 90; ++a) {
      t[a] = static_cast<std::int32_t>(std::lround(8192.0 * std::sin(a * 3.14159265358979323846 / 180.0)));
    }
    return t;
  }();
  return table;
}

std::int32_t Sine8192(std::int32_t degrees) {
  const std::int32_t a = NormaliseAngle(degrees);
  // Folds the angle into the table's 0..90 and restores the sign: 210 folds to 30 and gives -4096.
  const std::int32_t folded = a % 180 <= 90 ? a % 180 : 180 - a % 180;
  return a < 180 ? SineTable()[folded] : -SineTable()[folded];
}

// Compares the whole byte, so a type with an extra flag bit set does not count.
bool IsIntegral(std::uint8_t type) { return type == 1 || type == 2 || type == 8; }

std::int32_t Distance(const SingularRecord& a, const SingularRecord& b) {
  const std::int32_t dx = b.x - a.x, dy = b.y - a.y;
  return IntegerSqrt(dx * dx + dy * dy);
}

// |a - b| of two directions in degrees folded into 0..180.
std::int32_t DirectionGap(std::int32_t a, std::int32_t b) {
  // Goes the short way round: 350 and 10 differ by 340, which becomes 20.
  const std::int32_t d = std::abs(NormaliseAngle(a) - NormaliseAngle(b));
  return d > 180 ? 360 - d : d;
}

// j becomes type 1 at the mean position with the higher score; i's score 0.
void JoinAsWhorl(SingularRecord& i, SingularRecord& j) {
  j.type = 1;
  j.x = (i.x + j.x) / 2;
  j.y = (i.y + j.y) / 2;
  j.score = std::max(i.score, j.score);
  i.score = 0;
}

// Only the nearest other record of type 1, 2 or 8 is considered, the first one on a tie. Returns
// true when a score was set to 0, which the caller must follow with a removal.
bool MergeOne(std::vector<SingularRecord>& r, std::size_t i, bool closeDeltaFlag) {
  int nearest = -1;
  std::int32_t best = 0;
  for (std::size_t j = 0; j < r.size(); ++j) {
    if (j != i && IsIntegral(r[j].type)) {
      const std::int32_t d = Distance(r[i], r[j]);
      if (nearest < 0 || d < best) {
        nearest = static_cast<int>(j);
        best = d;
      }
    }
  }
  if (nearest < 0) {
    return false;
  }
  SingularRecord& a = r[i];
  SingularRecord& b = r[static_cast<std::size_t>(nearest)];
  if (a.type == 8) {
    // Of two close records of type 8 the weaker goes; with equal scores it is the one at i.
    if (b.type == 8 && best <= 25) {
      (b.score < a.score ? b : a).score = 0;
      return true;
    }
  } else if (a.type == 1) {
    if (b.type == 1 && best <= 34) {
      JoinAsWhorl(a, b);
      return true;
    }
    if (b.type == 2 && best <= 25) {
      b.score = 0;
      return true;
    }
  } else if (a.type == 2) {
    if (b.type == 8 && best <= (closeDeltaFlag ? 11 : 7)) {
      a.score = b.score = 0;
      return true;
    }
    if (b.type == 2 && best <= 28) {
      const std::int32_t towardB = VectorDirection(b.x - a.x, b.y - a.y);
      const std::int32_t towardA = VectorDirection(a.x - b.x, a.y - b.y);
      const std::int32_t m = std::min(DirectionGap(2 * a.direction, towardB), DirectionGap(2 * b.direction, towardA));
      // The allowed distance shrinks as the directions turn away from the line joining the two: 28
      // for m = 0, 19 for m = 27 and 5 for m = 180. The smaller gap counts, so one record pointing
      // at the other is enough.
      if (best <= 28 - IntegerSqrt(3 * m)) {
        JoinAsWhorl(a, b);
        return true;
      }
    }
  }
  return false;
}

}  // namespace

std::int32_t ScaledSine(std::int32_t degrees, std::int32_t m) {
  return Round13(static_cast<std::int64_t>(Sine8192(degrees)) * m);
}

std::int32_t ScaledPlainCosine(std::int32_t degrees, std::int32_t m) {
  return Round13(static_cast<std::int64_t>(Sine8192(90 - degrees)) * m);
}

void MergeSingularRecords(std::vector<SingularRecord>& records, bool closeDeltaFlag) {
  auto tidy = [&] {
    std::stable_sort(records.begin(), records.end(),
                     [](const SingularRecord& a, const SingularRecord& b) { return a.score > b.score; });
    while (!records.empty() && records.back().score == 0) {
      records.pop_back();
    }
  };
  for (bool merged = true; merged;) {
    merged = false;
    // tidy reorders and shortens the list, so i may then stand for another record; the repeated
    // passes pick up what was skipped. The loop ends because every merge removes at least one
    // record.
    for (std::size_t i = 0; i < records.size(); ++i) {
      if (IsIntegral(records[i].type) && MergeOne(records, i, closeDeltaFlag)) {
        merged = true;
      }
      tidy();
    }
  }
}

std::vector<SingularRecord> OutputRecords(const std::vector<SingularRecord>& records) {
  std::vector<SingularRecord> out;
  for (const SingularRecord& r : records) {
    if (out.size() == kMaxSingularRecords) {
      break;
    }
    if (IsIntegral(r.type)) {
      out.push_back(r);
      // Brings the score from 0..255 to 0..63, rounding down: 200 becomes 49.
      out.back().score = static_cast<std::uint8_t>(r.score * 63 / 255);
    }
  }
  return out;
}

}  // namespace finger6
