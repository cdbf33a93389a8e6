/*
 * Decides which neighbour sectors of a gallery minutia go with which of a probe minutia, when the
 * candidates compete. The cost of an assignment is its mean ridge deviation plus the spread of its
 * angle deviations. One solver tries every assignment; the other builds the cheapest directly,
 * using that no cost can fall below the smallest ridge deviation. When sectors on both sides have
 * several candidates, the table is first pruned to one gallery sector per probe sector. Ties go to
 * the earliest in search order, so the loop orders are part of the result.
 */
#include "finger7/NeighbourAssignment.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace finger7 {

namespace {

// The plain search accepts costs below this only, and reports it when nothing was chosen.
constexpr double kInitialCost = 1000;

struct Option {
  int other;  // sector on the other side
  int deviation, ridge;
};

// The sectors of the searched side, each with its candidates by ascending
// sector of the other side.
struct SearchRows {
  std::array<std::vector<Option>, 16> rows;
  bool galleryRows = true;
};

// Walks the 16 rows depth first, trying a row's options in ascending order and then leaving the
// row unassigned.
struct Search {
  const SearchRows& in;
  std::array<int, 16> pick{};  // chosen option or -1
  std::array<int, 16> bestPick{};
  double bestCost = kInitialCost;
  bool found = false;
  // One bit per sector of the other side, so that no sector is given to two rows.
  unsigned taken = 0;

  void Run(int row) {
    if (row == 16) {
      Evaluate();
      return;
    }
    const auto& options = in.rows[std::size_t(row)];
    for (std::size_t k = 0; k < options.size(); ++k) {
      const unsigned bit = 1u << options[k].other;
      if (taken & bit) continue;
      taken |= bit;
      pick[std::size_t(row)] = int(k);
      Run(row + 1);
      // Frees the sector again, or later options would find it taken by a choice already undone.
      taken &= ~bit;
    }
    pick[std::size_t(row)] = -1;
    Run(row + 1);
  }

  void Evaluate() {
    int b = 0, ridge = 0, sum = 0;
    for (std::size_t r = 0; r < 16; ++r) {
      if (pick[r] < 0) continue;
      const Option& o = in.rows[r][std::size_t(pick[r])];
      ++b, ridge += o.ridge, sum += o.deviation;
    }
    // An assignment without any pick has no mean and is never a result.
    if (b == 0) return;
    const double mean = double(sum) / b;
    double squares = 0;
    for (std::size_t r = 0; r < 16; ++r) {
      if (pick[r] < 0) continue;
      const double d = in.rows[r][std::size_t(pick[r])].deviation - mean;
      squares += d * d;
    }
    // Two picks with ridge deviations 1 and 3 and angle deviations 4 and 8 cost 2 + 2 = 4.
    const double cost = double(ridge) / b + std::sqrt(squares / b);
    // Strictly less, so among equal costs the first one found stays.
    if (cost < bestCost) bestCost = cost, bestPick = pick, found = true;
  }
};

// Turns option numbers back into (gallery, probe) sector pairs, whichever side was searched, and
// recomputes the sums and spread. With no picks the list is empty.
NeighbourAssignment FromPicks(const SearchRows& in, const std::array<int, 16>& pick) {
  NeighbourAssignment out;
  int b = 0, sum = 0;
  for (std::size_t r = 0; r < 16; ++r) {
    if (pick[r] < 0) continue;
    const Option& o = in.rows[r][std::size_t(pick[r])];
    ++b, sum += o.deviation, out.ridgeSum += o.ridge;
    out.chosen.push_back(in.galleryRows ? std::pair(int(r), o.other) : std::pair(o.other, int(r)));
  }
  std::sort(out.chosen.begin(), out.chosen.end());
  if (b > 0) {
    const double mean = double(sum) / b;
    double squares = 0;
    for (std::size_t r = 0; r < 16; ++r) {
      if (pick[r] < 0) continue;
      const double d = in.rows[r][std::size_t(pick[r])].deviation - mean;
      squares += d * d;
    }
    out.spread = std::sqrt(squares / b);
  }
  return out;
}

SearchRows Rows(const NeighbourCandidates& c, bool galleryRows) {
  SearchRows out;
  out.galleryRows = galleryRows;
  for (int a = 0; a < 16; ++a)
    for (int b = 0; b < 16; ++b) {
      // Rows run over the side to be searched; b ascends in either case, which keeps each row's
      // options in ascending order.
      const int g = galleryRows ? a : b, p = galleryRows ? b : a;
      if (c.present[std::size_t(g)][std::size_t(p)])
        out.rows[std::size_t(a)].push_back({b, c.deviation[std::size_t(g)][std::size_t(p)], c.ridge[std::size_t(g)][std::size_t(p)]});
    }
  return out;
}

// Counts sectors that have something to choose from, not sectors that were assigned; the solvers
// report this as matched.
int SectorsWithCandidates(const SearchRows& rows) {
  return int(std::count_if(rows.rows.begin(), rows.rows.end(), [](const auto& r) { return !r.empty(); }));
}

// The first assignment in search order with every sector at ridge deviation
// `ridge` and one angle deviation; its cost is `ridge` exactly.
std::array<int, 16> FirstCheapest(const SearchRows& in, int ridge) {
  std::array<int, 16> best;
  best.fill(-1);
  bool have = false;
  std::vector<int> deviations;
  for (const auto& row : in.rows)
    for (const Option& o : row)
      if (o.ridge == ridge) deviations.push_back(o.deviation);
  std::sort(deviations.begin(), deviations.end());
  deviations.erase(std::unique(deviations.begin(), deviations.end()), deviations.end());
  // Mixing angle deviations costs more: ridge 2 with deviations 5 and -3 gives 2 + 4 = 6, while
  // either one alone costs 2. So one assignment is built per deviation, and only their order in
  // the search is left to compare.
  for (int v : deviations) {
    std::array<int, 16> pick;
    pick.fill(-1);
    unsigned taken = 0;
    for (std::size_t r = 0; r < 16; ++r) {
      const auto& row = in.rows[r];
      for (std::size_t k = 0; k < row.size(); ++k) {
        // The lowest free option is taken in each row, which is the earliest such assignment in
        // search order.
        if (row[k].ridge != ridge || row[k].deviation != v || (taken & (1u << row[k].other))) continue;
        taken |= 1u << row[k].other;
        pick[r] = int(k);
        break;
      }
    }
    // Search order: a lower option first, unassigned last.
    auto rank = [&](const std::array<int, 16>& p, std::size_t r) {
      // Puts an unassigned row behind its last option: in a row of 3 options it ranks 3.
      return p[r] < 0 ? int(in.rows[r].size()) : p[r];
    };
    bool earlier = !have;
    // The first row in which the two differ decides, as it would in the depth-first search.
    for (std::size_t r = 0; have && r < 16; ++r) {
      if (rank(pick, r) == rank(best, r)) continue;
      earlier = rank(pick, r) < rank(best, r);
      break;
    }
    if (earlier) best = pick, have = true;
  }
  return best;
}

int SmallestRidge(const SearchRows& in) {
  // Returned unchanged when there are no options; no option then equals it, and the assignment
  // stays empty.
  int r = 1 << 30;
  for (const auto& row : in.rows)
    for (const Option& o : row) r = std::min(r, o.ridge);
  return r;
}

struct Kinds {
  bool gallery = false, probe = false;
};

// A gallery conflict is a gallery sector with several probe candidates, a probe conflict the
// reverse. The answer picks the side to search and tells whether pruning is needed.
Kinds ConflictKinds(const NeighbourCandidates& c) {
  Kinds k;
  for (std::size_t a = 0; a < 16; ++a) {
    int g = 0, p = 0;
    for (std::size_t b = 0; b < 16; ++b) g += c.present[a][b], p += c.present[b][a];
    k.gallery |= g > 1;
    k.probe |= p > 1;
  }
  return k;
}

// Each way of keeping one candidate per over-used probe sector, in order:
// over-used sectors ascending, the kept gallery sector ascending, the last
// sector varying fastest.
template <typename Visit>
void ForEachPruning(const NeighbourCandidates& c, Visit visit) {
  // Probe sectors wanted by more than one gallery sector, with those gallery sectors in ascending
  // order. The number of visits is the product of the list lengths: lists of 2 and 3 give 6, and
  // no lists give one visit with the table as it is.
  std::vector<std::pair<int, std::vector<int>>> overUsed;
  for (int p = 0; p < 16; ++p) {
    std::vector<int> users;
    for (int g = 0; g < 16; ++g)
      if (c.present[std::size_t(g)][std::size_t(p)]) users.push_back(g);
    if (users.size() > 1) overUsed.emplace_back(p, users);
  }
  NeighbourCandidates pruned = c;
  auto walk = [&](auto& self, std::size_t at) -> void {
    if (at == overUsed.size()) {
      visit(static_cast<const NeighbourCandidates&>(pruned));
      return;
    }
    const auto& [p, users] = overUsed[at];
    for (int keep : users) {
      for (int g : users) pruned.present[std::size_t(g)][std::size_t(p)] = g == keep;
      self(self, at + 1);
    }
    // Puts the column back, so the working table equals the input again once the walk is over.
    for (int g : users) pruned.present[std::size_t(g)][std::size_t(p)] = true;
  };
  walk(walk, 0);
}

template <typename Solve>
NeighbourAssignment Resolve(const NeighbourCandidates& c, Solve solve) {
  const Kinds kinds = ConflictKinds(c);
  // With one conflict kind at most, the rows are the sectors that have several candidates. Each
  // row takes a single option, and no two rows want the same sector of the other side.
  if (!(kinds.gallery && kinds.probe)) {
    const SearchRows rows = Rows(c, !kinds.probe);
    NeighbourAssignment out = solve(rows).second;
    out.matched = SectorsWithCandidates(rows);
    return out;
  }
  NeighbourAssignment best;
  double bestCost = 0;
  bool have = false;
  ForEachPruning(c, [&](const NeighbourCandidates& pruned) {
    const SearchRows rows = Rows(pruned, true);
    auto [cost, result] = solve(rows);
    const int sectors = SectorsWithCandidates(rows);
    // At equal cost the pruning that leaves more gallery sectors with a candidate wins; if that is
    // equal too, the first one visited stays.
    if (!have || cost < bestCost || (cost == bestCost && sectors > best.matched)) {
      best = std::move(result);
      best.matched = sectors;
      bestCost = cost;
      have = true;
    }
  });
  return best;
}

// Both conflict kinds: every pruning costs its smallest ridge deviation, so
// the winner is the first pruning (in the plain enumeration's order) that
// keeps a candidate of the overall smallest ridge deviation and leaves the
// most gallery sectors with a candidate. A depth-first search in that order,
// bounded by the sectors still to choose, finds it for each target count
// from the largest down.
NeighbourCandidates BestPruning(const NeighbourCandidates& c) {
  std::vector<std::pair<int, std::vector<int>>> overUsed;
  // covered holds gallery sectors that keep a candidate through an uncontested probe sector,
  // whatever is chosen. all holds every gallery sector with a candidate, which bounds the
  // reachable count.
  unsigned covered = 0, all = 0;
  int smallest = 1 << 30;
  for (int g = 0; g < 16; ++g)
    for (int p = 0; p < 16; ++p)
      if (c.present[std::size_t(g)][std::size_t(p)]) smallest = std::min(smallest, c.ridge[std::size_t(g)][std::size_t(p)]);
  bool kept = false;
  for (int p = 0; p < 16; ++p) {
    std::vector<int> users;
    for (int g = 0; g < 16; ++g)
      if (c.present[std::size_t(g)][std::size_t(p)]) users.push_back(g), all |= 1u << g;
    if (users.size() > 1) {
      overUsed.emplace_back(p, users);
    } else if (users.size() == 1) {
      covered |= 1u << users[0];
      kept |= c.ridge[std::size_t(users[0])][std::size_t(p)] == smallest;
    }
  }
  const std::size_t n = overUsed.size();
  std::vector<int> choice(n, 0);
  auto search = [&](auto& self, std::size_t at, unsigned mask, bool have, int target) -> bool {
    // Each open sector can add one gallery sector at most: with 3 covered, 2 open and a target of
    // 6, the branch ends here.
    if (std::popcount(mask) + int(n - at) < target) return false;
    // Reaching the count is not enough; a candidate of the smallest ridge deviation must have been
    // kept, or the cost would be higher.
    if (at == n) return have && std::popcount(mask) >= target;
    const auto& [p, users] = overUsed[at];
    for (int g : users) {
      choice[at] = g;
      if (self(self, at + 1, mask | 1u << g, have || c.ridge[std::size_t(g)][std::size_t(p)] == smallest, target))
        return true;
    }
    return false;
  };
  // Counting down makes the first hit the largest count, and the search order makes it the
  // earliest pruning with that count.
  for (int target = std::popcount(all); target >= 0; --target)
    if (search(search, 0, covered, kept, target)) break;
  NeighbourCandidates pruned = c;
  for (std::size_t k = 0; k < n; ++k)
    for (int g : overUsed[k].second) pruned.present[std::size_t(g)][std::size_t(overUsed[k].first)] = g == choice[k];
  return pruned;
}

NeighbourAssignment Cheapest(const SearchRows& rows) {
  const int ridge = SmallestRidge(rows);
  NeighbourAssignment out = FromPicks(rows, FirstCheapest(rows, ridge));
  out.matched = SectorsWithCandidates(rows);
  return out;
}

}  // namespace

// Exhaustive form: its work grows with the product of the options, since each assignment is
// evaluated on its own.
NeighbourAssignment ResolveNeighbourAssignmentPlain(const NeighbourCandidates& c) {
  return Resolve(c, [](const SearchRows& rows) {
    Search search{rows};
    search.pick.fill(-1);
    search.bestPick.fill(-1);
    search.Run(0);
    return std::pair(search.found ? search.bestCost : kInitialCost, FromPicks(rows, search.bestPick));
  });
}

NeighbourAssignment ResolveNeighbourAssignment(const NeighbourCandidates& c) {
  const Kinds kinds = ConflictKinds(c);
  // After pruning no probe sector has two users, so the gallery side can be searched without rows
  // competing.
  if (kinds.gallery && kinds.probe) return Cheapest(Rows(BestPruning(c), true));
  return Cheapest(Rows(c, !kinds.probe));
}

}  // namespace finger7
