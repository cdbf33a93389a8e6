/*
 * Reduces an 8 by 8 match table, in which a row or column matches more than once, to a one-to-one
 * set of cells. AssignmentSearch tries the possible assignments exhaustively and keeps the
 * cheapest. ResolveNeighbourConflicts runs it once when only rows or only columns conflict, and
 * once per way of thinning the rows when both do.
 */
#include "finger6/NbrAssignment.h"

#include <cmath>
#include <vector>

namespace finger6 {
namespace {

// Depth-first assignment of one column per row (or one row per column when
// transposed), keeping the assignment of least cost ridge sum / n + spread.
class AssignmentSearch {
 public:
  AssignmentSearch(const CellTable& t, const bool (&match)[8][8], bool transposed, int n)
      : t_(t), match_(match), transposed_(transposed), n_(n) {}
  void run() { walk(0); }
  bool found = false;
  double bestCost = 1000.0;
  int bestRidge = 16;
  double bestSpread = 1000.0;
  Triples best{};

 private:
  bool has(int row, int col) const { return transposed_ ? match_[col][row] : match_[row][col]; }
  int diff(int row, int col) const { return transposed_ ? t_.diff[col][row] : t_.diff[row][col]; }
  Triple triple(int row, int col) const { return transposed_ ? t_.triple[col][row] : t_.triple[row][col]; }

  // Rows without a match are passed over. A row whose matching columns are all taken ends its
  // branch, so finish sees only assignments that cover every matching row.
  void walk(int row) {
    if (row == kSectors) return finish();
    bool any = false;
    for (int col = 0; col < kSectors; ++col) any = any || has(row, col);
    if (!any) return walk(row + 1);
    for (int col = 0; col < kSectors; ++col) {
      if (!has(row, col) || used_[col]) continue;
      used_[col] = true;
      diffs_.push_back(diff(row, col));
      ridges_.push_back(triple(row, col).ridges);
      current_[std::size_t(row)] = triple(row, col);
      walk(row + 1);
      // Everything pushed for this column is undone, so that the next column starts from the same
      // state.
      current_[std::size_t(row)] = Triple{};
      ridges_.pop_back();
      diffs_.pop_back();
      used_[col] = false;
    }
  }

  // The cost is the mean ridge difference plus the standard deviation of the sector differences.
  // Differences 2 and -1 with ridges 0 and 1 give 0.5 + 1.5 = 2.0. A tie keeps the earlier
  // assignment.
  void finish() {
    if (n_ <= 0 || int(diffs_.size()) != n_) return;
    double sum = 0;
    for (int d : diffs_) sum += d;
    const double mean = sum / n_;
    double squares = 0;
    for (int d : diffs_) squares += (d - mean) * (d - mean);
    const double spread = std::sqrt(squares / n_);
    int ridges = 0;
    for (int r : ridges_) ridges += r;
    const double cost = double(ridges) / n_ + spread;
    if (cost < bestCost) bestCost = cost, bestRidge = ridges, bestSpread = spread, best = current_, found = true;
  }

  const CellTable& t_;
  const bool (&match_)[8][8];
  bool transposed_;
  int n_;
  bool used_[8]{};
  std::vector<int> diffs_;
  std::vector<int> ridges_;
  Triples current_{};
};

int RowsWithMatch(const bool (&m)[8][8], bool transposed) {
  int n = 0;
  for (int a = 0; a < kSectors; ++a)
    for (int b = 0; b < kSectors; ++b)
      if (transposed ? m[b][a] : m[a][b]) {
        ++n;
        break;
      }
  return n;
}

}  // namespace

Candidate ResolveNeighbourConflicts(const CellTable& t, bool rowConflict, bool colConflict) {
  Candidate c;
  if (!(rowConflict && colConflict)) {
    // The conflicting side must choose: with column conflicts each column picks one row, and the
    // triples are then ordered by column.
    const bool transposed = colConflict;
    const int n = RowsWithMatch(t.match, transposed);
    AssignmentSearch search(t, t.match, transposed, n);
    search.run();
    c.count = n;
    c.ridgeSum = search.bestRidge;
    c.spread = float(search.bestSpread);
    if (search.found) c.triples = search.best;
    return c;
  }
  std::vector<int> rows;
  std::vector<std::vector<int>> choices;
  for (int r = 0; r < kSectors; ++r) {
    std::vector<int> cols;
    for (int col = 0; col < kSectors; ++col)
      if (t.match[r][col]) cols.push_back(col);
    // Only rows with several matches need a choice; the others keep their single cell in each
    // trial table.
    if (cols.size() > 1) rows.push_back(r), choices.push_back(cols);
  }
  std::vector<std::size_t> odometer(rows.size(), 0);
  bool haveBest = false;
  double bestCost = 0;
  while (true) {
    bool m[8][8];
    std::copy(&t.match[0][0], &t.match[0][0] + 64, &m[0][0]);
    // Each conflicting row keeps just the column its odometer digit selects. What conflicts remain
    // are in columns, which the transposed search settles.
    for (std::size_t k = 0; k < rows.size(); ++k)
      for (int col = 0; col < kSectors; ++col) m[rows[k]][col] = col == choices[k][odometer[k]];
    const int n = RowsWithMatch(m, true);
    AssignmentSearch search(t, m, true, n);
    search.run();
    // On equal cost the table that covers more columns wins.
    if (search.found && (!haveBest || search.bestCost < bestCost || (search.bestCost == bestCost && n > c.count))) {
      haveBest = true;
      bestCost = search.bestCost;
      c.count = n;
      c.ridgeSum = search.bestRidge;
      c.spread = float(search.bestSpread);
      c.triples = search.best;
    }
    // Advances the last digit and carries leftwards; k reaches 0 once every combination has been
    // tried. Two rows with 2 and 3 choices give 6 tables.
    std::size_t k = rows.size();
    while (k > 0 && ++odometer[k - 1] == choices[k - 1].size()) odometer[--k] = 0;
    if (k == 0) break;
  }
  return c;
}


}  // namespace finger6
