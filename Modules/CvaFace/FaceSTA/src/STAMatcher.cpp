#include "sta/STAMatcher.h"

#include "rd/BError.h"
#include "sta/STATemplates.h"

#include "STATableKernels.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <type_traits>

namespace RD {

namespace {

// Neighbour steps in link order: left, right, up, down, up-left, down-left, up-right, down-right.
constexpr int stepXC[8] = {-1, 1, 0, 0, -1, -1, 1, 1};
constexpr int stepYC[8] = {0, 0, -1, 1, -1, 1, -1, 1};

void checkTolerances(int spaceX, int spaceY) {
  if (spaceX < 0) throw "Invalid spaceX in STAMatchGrid::Continuity ()\n";
  if (spaceY < 0) throw "Invalid spaceY in STAMatchGrid::Continuity ()\n";
}

}  // namespace

void STAMatchGrid::slacks(int spaceX, int spaceY, std::vector<int64_t>& out) const {
  const int cols = cells.cols(), rows = cells.rows();
  std::vector<int64_t> dx(size_t(cells.size())), dy(size_t(cells.size()));
  for (int k = 0; k < cells.size(); ++k) {
    dx[size_t(k)] = int64_t{cells[k].foundX} - cells[k].refX;
    dy[size_t(k)] = int64_t{cells[k].foundY} - cells[k].refY;
  }
  out.assign(size_t(cells.size()) * 8, INT64_MAX);
  for (int j = 0; j < rows; ++j)
    for (int i = 0; i < cols; ++i) {
      const size_t k = size_t(j) * size_t(cols) + size_t(i);
      for (int d = 0; d < 8; ++d) {
        const int ni = i + stepXC[d], nj = j + stepYC[d];
        if (ni < 0 || nj < 0 || ni >= cols || nj >= rows) continue;
        const size_t m = size_t(nj) * size_t(cols) + size_t(ni);
        out[8 * k + size_t(d)] = std::max(std::llabs(dx[k] - dx[m]) - spaceX, std::llabs(dy[k] - dy[m]) - spaceY);
      }
    }
}

void STAMatchGrid::linksWithin(const std::vector<int64_t>& slack, int64_t extra) {
  for (int k = 0; k < links.size(); ++k)
    for (int d = 0; d < 8; ++d) links[k].link[d] = slack[8 * size_t(k) + size_t(d)] <= extra ? 1 : 0;
}

void STAMatchGrid::computeLinks(int spaceX, int spaceY) {
  std::vector<int64_t> slack;
  slacks(spaceX, spaceY, slack);
  linksWithin(slack, 0);
}

int STAMatchGrid::labelRegions() {
  const int n = links.size();
  for (int k = 0; k < n; ++k) {
    links[k].label = -1;
    links[k].size = 0;
  }
  std::vector<int> pending;  // grows as needed: a region may push up to 8 entries per cell
  int result = 0;
  for (int start = 0; start < n; ++start) {
    if (links[start].label != -1) continue;
    links[start].label = start;
    links[start].size = 1;
    pending.assign(1, start);
    while (!pending.empty()) {
      const int c = pending.back();
      pending.pop_back();
      const int ci = c % links.cols(), cj = c / links.cols();
      for (int d = 0; d < 8; ++d) {
        if (!links[c].link[d]) continue;
        const int m = (cj + stepYC[d]) * links.cols() + ci + stepXC[d];
        if (links[m].label != -1) continue;
        links[m].label = start;
        ++links[start].size;
        pending.push_back(m);
      }
    }
    if (links[start].size >= 3) result += links[start].size - 2;
  }
  return result;
}

void STAMatchGrid::checkSizes(const std::vector<STAMatchGrid>& extraGrids) const {
  for (const STAMatchGrid& g : extraGrids)
    if (g.cells.cols() != cells.cols() || g.cells.rows() != cells.rows())
      throwText("Match grid %dx%d combined with %dx%d in STAMatchGrid::Continuity ()\n", g.cells.cols(),
                g.cells.rows(), cells.cols(), cells.rows());
}

int STAMatchGrid::Continuity(int spaceX, int spaceY) {
  std::vector<STAMatchGrid> none;
  return Continuity(spaceX, spaceY, none);
}

int STAMatchGrid::Continuity(int spaceX, int spaceY, std::vector<STAMatchGrid>& extraGrids) {
  checkTolerances(spaceX, spaceY);
  checkSizes(extraGrids);
  computeLinks(spaceX, spaceY);
  for (STAMatchGrid& g : extraGrids) {
    g.computeLinks(spaceX, spaceY);
    for (int k = 0; k < links.size(); ++k)
      for (int d = 0; d < 8; ++d) links[k].link[d] |= g.links[k].link[d];
  }
  return labelRegions();
}

float STAMatchGrid::score(int spaceX, int spaceY) {
  std::vector<STAMatchGrid> none;
  return score(spaceX, spaceY, none);
}

float STAMatchGrid::score(int spaceX, int spaceY, std::vector<STAMatchGrid>& extraGrids) {
  // Continuity at +0, +1 and +2 from one slack per link: a link holds at
  // tolerance +t when its slack is at most t, and in the OR of the grids
  // when the least slack is. Every grid ends with its links at +2, as after
  // the third Continuity.
  checkTolerances(spaceX, spaceY);
  checkSizes(extraGrids);
  std::vector<int64_t> least, slack;
  slacks(spaceX, spaceY, least);
  for (STAMatchGrid& g : extraGrids) {
    g.slacks(spaceX, spaceY, slack);
    for (size_t n = 0; n < least.size(); ++n) least[n] = std::min(least[n], slack[n]);
    g.linksWithin(slack, 2);
  }
  int counts[3];
  for (int t = 0; t < 3; ++t) {
    linksWithin(least, t);
    counts[t] = labelRegions();
  }
  return combine(counts[0], counts[1], counts[2]);
}

namespace {

// No errors at consecutive addresses at once.
struct NoSixteen {
  bool operator()(const uint8_t*, int, uint8_t*) const { return false; }
};

// A refinement pass's window: the search window within reachA of the best so far.
[[gnu::always_inline]] inline void narrowAround(const STALocalResult& bestA, int reachA, int& xMin, int& yMin, int& xMax, int& yMax) {
  xMin = std::max(xMin, bestA.x - reachA);
  yMin = std::max(yMin, bestA.y - reachA);
  xMax = std::min(xMax, bestA.x + reachA + 1);
  yMax = std::min(yMax, bestA.y + reachA + 1);
}

// best becomes (x, y, e) when e is lower, without a branch: which position
// wins is data, and a mispredicted jump stalls the passes that start from it.
[[gnu::always_inline]] inline void takeIfLower(STALocalResult& best, int32_t x, int32_t y, int32_t e) {
  const int32_t keep = -int32_t(e >= best.error);
  best.x = (best.x & keep) | (x & ~keep);
  best.y = (best.y & keep) | (y & ~keep);
  best.error = (best.error & keep) | (e & ~keep);
}

// LocalMatch over any error function of the probe address; sixteen(at, n,
// out) may give the errors at the n <= 16 addresses from at on in one go
// (false when it cannot there).
template <class Error, class Sixteen = NoSixteen>
STALocalResult localMatchWith(const Error& error, const DVImage<uint8_t>& probe, int xMin, int yMin, int xMax,
                              int yMax, const Sixteen& sixteen = {}) {
  const int w = probe.width(), h = probe.height();
  if (w % 4 != 0) throw "w not divisible by 4 in LocalMatch()\n";
  if (h % 4 != 0) throw "h not divisible by 4 in LocalMatch()\n";
  const size_t tileRows = size_t(h / 4), tileWidth = size_t(w / 4);
  const uint8_t* data = probe.data();
  STALocalResult best;
  // Positions are not negative: the search windows start at 0 or later.
  const auto address = [&](int x, int y) {
    const size_t ux = unsigned(x), uy = unsigned(y);
    return ((uy % 4) * tileRows + uy / 4) * size_t(w) + (ux % 4) * tileWidth + ux / 4;
  };
  auto tryAt = [&](int x, int y) {
    const int32_t e = error(data + address(x, y));
    if (e < best.error) best = {x, y, e};
  };
  // The coarse positions of a row (x >= 0) lie at consecutive addresses;
  // they are taken in the same order either way.
  uint8_t errors[16];
  for (int y = yMin; y < yMax; y += 4)
    for (int x = xMin; x < xMax;) {
      const int n = std::min(16, (xMax - x + 3) / 4);
      if (x < 0 || y < 0 || n < 2 || !sixteen(data + address(x, y), n, errors)) {
        tryAt(x, y);
        x += 4;
        continue;
      }
      for (int i = 0; i < n; ++i, x += 4)
        if (errors[i] < best.error) best = {x, y, errors[i]};
    }
  for (int step : {2, 1}) {
    narrowAround(best, step == 2 ? 2 : 1, xMin, yMin, xMax, yMax);
    // The pass's centre is the best so far: its error cannot replace it.
    const int centreX = best.x, centreY = best.y;
    for (int y = yMin; y < yMax; y += step)
      for (int x = xMin; x < xMax; x += step)
        if (x != centreX || y != centreY) tryAt(x, y);
  }
  return best;
}

// localMatchWith for the table core and blocks of an even row count up to
// 8: coarse rows eight positions at a time, and each refinement pass's
// positions at once, every group taking its first lowest error. The same
// positions in the same order, so the same result.
// RowsT is the core's row count when it is known here (0: read it from the
// core), so that the kernels' row loops unroll.
template <int RowsT>
class TableSearch {
 public:
  // pairsA, patternA, repeatedA, byColumnsA: the block as prepareRowPairs,
  // prepareOne, prepareRepeated and prepareColumns wrote it; columnsA: the
  // probe by columns (columnsOf), or null.
  TableSearch(const STABlockMatcherCore15bitLUT& core, const uint8_t* codesA, const uint8_t* pairsA,
              const uint8_t* patternA, const uint8_t* repeatedA, const uint8_t* byColumnsA,
              const DVImage<uint8_t>& probe, const uint8_t* columnsA)
      : coreM(core), codesM(codesA), pairsM(pairsA), patternM(patternA), repeatedM(repeatedA),
        columnsM(columnsA), byColumnsM(_mm_load_si128(reinterpret_cast<const __m128i*>(byColumnsA))),
        rowMaskM(_mm_cmpgt_epi8(_mm_set1_epi8(char(RowsT != 0 ? RowsT : core.rows())),
                                _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7))),
        rowsM(RowsT != 0 ? RowsT : core.rows()), widthM(probe.width()), heightM(probe.height()), data(probe.data()),
        end(data + size_t(std::max(probe.count(), 0))), lastRow(std::ptrdiff_t(rowsM - 1) * core.stride()),
        table(STABlockMatcherCore15bitLUT::table().data()) {
    if (widthM % 4 != 0) throw "w not divisible by 4 in LocalMatch()\n";
    if (probe.height() % 4 != 0) throw "h not divisible by 4 in LocalMatch()\n";
    tileRows = size_t(probe.height() / 4);
    tileWidth = size_t(widthM / 4);
  }

  STALocalResult search(int xMin, int yMin, int xMax, int yMax) const {
    STALocalResult best;
    for (int y = yMin; y < yMax; y += 4) coarseRow(best, y, xMin, xMax);
    refine(best, xMin, yMin, xMax, yMax);
    return best;
  }

  // The coarse passes of four windows side by side, window k from xMin + 24 k
  // to xMin + 24 k + 24 (none clipped), rows yMin to yMax: their 24
  // positions of a row lie at consecutive addresses and are taken at once.
  void coarseFour(STALocalResult* best, int xMin, int yMin, int yMax) const {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) {
      coarseFourWide(best, xMin, yMin, yMax);
      return;
    }
    for (int y = yMin; y < yMax; y += 4) coarseFourRow(best, xMin, y);
  }

  // coarseFour with the 32 errors of a row in one go. Each row's errors join a running least of keys error * 64 + row, lane by
  // lane, so that the rows taken this way need one look for the first
  // lowest at the end: the least key is the lowest error in the earliest
  // row, and the first lane among equal keys the leftmost. Rows whose bytes
  // run past the probe (the last ones) are taken one by one after them.
  [[gnu::target("avx2")]] void coarseFourWide(STALocalResult* best, int xMin, int yMin, int yMax) const {
    if (yMax - yMin > 4 * 64) {
      for (int y = yMin; y < yMax; y += 4) coarseFourRow(best, xMin, y);
      return;
    }
    __m256i least[2] = {_mm256_set1_epi16(-1), _mm256_set1_epi16(-1)};
    int y = yMin;
    for (int row = 0; y < yMax; y += 4, ++row) {
      const uint8_t* at = rowAt(y) + column(xMin);
      if (end - at < lastRow + 36) break;
      const __m256i errors = stakernels::errorsAtThirtyTwo(table, rows(), coreM.stride(), codesM, at);
      const __m256i rowIndex = _mm256_set1_epi16(short(row));
      const __m256i low = _mm256_cvtepu8_epi16(_mm256_castsi256_si128(errors));
      const __m256i high = _mm256_cvtepu8_epi16(_mm256_extracti128_si256(errors, 1));
      least[0] = _mm256_min_epu16(least[0], _mm256_or_si256(_mm256_slli_epi16(low, 6), rowIndex));
      least[1] = _mm256_min_epu16(least[1], _mm256_or_si256(_mm256_slli_epi16(high, 6), rowIndex));
    }
    if (y > yMin) {
      const __m128i k0 = _mm256_castsi256_si128(least[0]), k1 = _mm256_extracti128_si256(least[0], 1),
                    k2 = _mm256_castsi256_si128(least[1]);
      // Window k's six keys in lanes 0 .. 5, the two lanes after them above every key.
      const __m128i unused = _mm_setr_epi16(0, 0, 0, 0, 0, 0, -1, -1);
      const __m128i keys[4] = {k0, _mm_alignr_epi8(k1, k0, 12), _mm_alignr_epi8(k2, k1, 8), _mm_srli_si128(k2, 4)};
      for (int k = 0; k < 4; ++k) {
        const unsigned lowest = stakernels::firstLowest(_mm_or_si128(keys[k], unused));
        const int32_t least16 = int32_t(lowest & 0xFFFFu);
        takeIfLower(best[k], xMin + 24 * k + 4 * int(lowest >> 16), yMin + 4 * (least16 & 63), least16 >> 6);
      }
    }
    for (; y < yMax; y += 4) coarseFourRow(best, xMin, y);
  }

  // The positions a refinement pass may try.
  struct Window {
    int xMin, yMin, xMax, yMax;
  };

  // The step 2 and step 1 passes around the coarse best within the window.
  void refine(STALocalResult& best, int xMin, int yMin, int xMax, int yMax) const {
    Window window{xMin, yMin, xMax, yMax};
    for (int step : {2, 1}) pass(best, step, window);
  }

  // One refinement pass of the step around the best so far; narrows the window to it.
  [[gnu::always_inline]] void pass(STALocalResult& best, int step, Window& window) const {
    int& xMin = window.xMin;
    int& yMin = window.yMin;
    int& xMax = window.xMax;
    int& yMax = window.yMax;
    narrowAround(best, step, xMin, yMin, xMax, yMax);
    // The pass's centre is the best so far: its error cannot replace it. A
    // pass has at most 3 x 3 positions, 8 without its centre.
    const int centreX = best.x, centreY = best.y;
    if (refineAround(best, step, xMin, yMin, xMax, yMax)) return;
    int xs[8], ys[8];
    alignas(16) uint16_t errors[8];
    int n = 0;
    for (int y = yMin; y < yMax; y += step) {
      const size_t tile = tileRow(y);
      for (int x = xMin; x < xMax; x += step)
        if (x != centreX || y != centreY) {
          xs[n] = x, ys[n] = y;
          errors[n++] = uint16_t(errorAt(tile, column(x)));
        }
    }
    if (n == 0) return;
    for (int i = n; i < 8; ++i) errors[i] = 0xFFFF;
    const unsigned lowest = stakernels::firstLowest(_mm_load_si128(reinterpret_cast<const __m128i*>(errors)));
    const int32_t e = int32_t(lowest & 0xFFFFu);
    takeIfLower(best, xs[lowest >> 16], ys[lowest >> 16], e);
  }

 private:
  // Positions are not negative: the search windows start at 0 or later.
  size_t tileRow(int y) const {
    const size_t uy = unsigned(y);
    return (uy % 4) * tileRows + uy / 4;
  }
  const uint8_t* rowAt(int y) const { return data + tileRow(y) * size_t(widthM); }
  size_t column(int x) const {
    const size_t ux = unsigned(x);
    return (ux % 4) * tileWidth + ux / 4;
  }
  int32_t errorAt(const uint8_t* at) const {
    return end - at >= lastRow + 8 ? stakernels::errorAtOne(table, rows(), coreM.stride(), patternM, at)
                                   : coreM.error(codesM, at);
  }
  // A pass's positions (up to 3 x 3 about the best, in the window) taken at
  // once in the same order: positions outside the window are tried at the
  // centre instead and read 0xFFFF. False (nothing done) where the columns
  // do not serve.
  [[gnu::always_inline]] bool refineAround(STALocalResult& best, int step, int xMin, int yMin, int xMax, int yMax) const {
    const int x = best.x, y = best.y;
    if (!columnsM || x < 0 || y < 0) return false;
    const int xs[3] = {x - step >= xMin ? x - step : x, x, x + step < xMax ? x + step : x};
    const int ys[3] = {y - step >= yMin ? y - step : y, y, y + step < yMax ? y + step : y};
    const size_t tiles[3] = {tileRow(ys[0]), tileRow(y), tileRow(ys[2])};
    const size_t columns[3] = {column(xs[0]), column(x), column(xs[2])};
    for (int k = 0; k < 3; ++k)
      if (!inColumns(tiles[k], columns[k])) return false;
    const auto at = [&](int j, int i) {
      return stakernels::rowErrorsAtColumns(table, rows() == 8, heightM, rowMaskM, byColumnsM,
                                            columnsM + columns[i] * size_t(heightM) + tiles[j]);
    };
    const __m128i rowErrors[8] = {at(0, 0), at(0, 1), at(0, 2), at(1, 0), at(1, 2), at(2, 0), at(2, 1), at(2, 2)};
    const __m128i dx = _mm_setr_epi16(-1, 0, 1, -1, 1, -1, 0, 1), dy = _mm_setr_epi16(-1, -1, -1, 0, 0, 1, 1, 1);
    const __m128i s = _mm_set1_epi16(short(step));
    const __m128i px = _mm_add_epi16(_mm_set1_epi16(short(x)), _mm_mullo_epi16(dx, s));
    const __m128i py = _mm_add_epi16(_mm_set1_epi16(short(y)), _mm_mullo_epi16(dy, s));
    const __m128i outside = _mm_or_si128(
        _mm_or_si128(_mm_cmplt_epi16(px, _mm_set1_epi16(short(xMin))), _mm_cmpgt_epi16(px, _mm_set1_epi16(short(xMax - 1)))),
        _mm_or_si128(_mm_cmplt_epi16(py, _mm_set1_epi16(short(yMin))), _mm_cmpgt_epi16(py, _mm_set1_epi16(short(yMax - 1)))));
    const unsigned lowest =
        stakernels::firstLowest(_mm_or_si128(stakernels::errorsOfEight(rowErrors), outside));
    const int32_t e = int32_t(lowest & 0xFFFFu);
    // The steps (-1, -1), (0, -1), (1, -1), (-1, 0), (1, 0), (-1, 1), (0, 1),
    // (1, 1) plus 1, two bits per position: shifts in place of a table load.
    constexpr uint32_t stepsX = 0b10'01'00'10'00'10'01'00, stepsY = 0b10'10'10'01'01'00'00'00;
    const unsigned n = 2 * (lowest >> 16);
    takeIfLower(best, x + step * (int((stepsX >> n) & 3) - 1), y + step * (int((stepsY >> n) & 3) - 1),
                e != 0xFFFF ? e : INT32_MAX);
    return true;
  }
  bool inColumns(size_t tileA, size_t columnA) const {
    return tileA + size_t(rows()) <= size_t(heightM) && columnA + 4 < size_t(widthM);
  }
  // From the columns where the block's rows stay in one column and its
  // second bytes' column exists; else as the rows lie.
  int32_t errorAt(size_t tileA, size_t columnA) const {
    if (columnsM && inColumns(tileA, columnA))
      return stakernels::errorAtColumns(table, rows() == 8, heightM, rowMaskM, byColumnsM,
                                        columnsM + columnA * size_t(heightM) + tileA);
    return errorAt(data + tileA * size_t(widthM) + columnA);
  }
  // One row of coarseFour.
  void coarseFourRow(STALocalResult* best, int xMin, int y) const {
    const uint8_t* at = rowAt(y) + column(xMin);
    if (end - at < lastRow + 28) {
      for (int k = 0; k < 4; ++k) coarseRow(best[k], y, xMin + 24 * k, xMin + 24 * k + 24);
      return;
    }
    takeFour(best, xMin, y, stakernels::errorsAtSixteen(table, rows(), coreM.stride(), repeatedM, at),
             stakernels::errorsAtEight(table, rows(), coreM.stride(), pairsM, at + 16));
  }
  // Each window's first lowest of its six errors in a row: window k's in
  // bytes 6 k .. 6 k + 5 of first (0 .. 15) and last (16 ..).
  static void takeFour(STALocalResult* best, int xMin, int y, __m128i first, __m128i last) {
    const __m128i unused = _mm_setr_epi16(0, 0, 0, 0, 0, 0, -1, -1);
    const auto take = [&](STALocalResult& bestA, int xA, __m128i bytesA) {
      const unsigned lowest = stakernels::firstLowest(_mm_or_si128(_mm_cvtepu8_epi16(bytesA), unused));
      const int32_t e = int32_t(lowest & 0xFFFFu);
      takeIfLower(bestA, xA + 4 * int(lowest >> 16), y, e);
    };
    take(best[0], xMin, first);
    take(best[1], xMin + 24, _mm_srli_si128(first, 6));
    take(best[2], xMin + 48, _mm_alignr_epi8(last, first, 12));
    take(best[3], xMin + 72, _mm_srli_si128(last, 2));
  }
  void coarseRow(STALocalResult& best, int y, int xMin, int xMax) const {
    const uint8_t* row = rowAt(y);
    for (int x = xMin; x < xMax;) {
      const int n = std::min(8, (xMax - x + 3) / 4);
      const uint8_t* at = row + column(x);
      if (n < 2 || end - at < lastRow + 12) {
        const int32_t e = errorAt(at);
        takeIfLower(best, x, y, e);
        x += 4;
        continue;
      }
      // Lanes past the row's positions read 0xFFFF, above every error.
      const __m128i lanes =
          _mm_cvtepu8_epi16(stakernels::errorsAtEight(table, rows(), coreM.stride(), pairsM, at));
      const __m128i unused = _mm_cmpgt_epi16(_mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7), _mm_set1_epi16(short(n - 1)));
      const unsigned lowest = stakernels::firstLowest(_mm_or_si128(lanes, unused));
      const int32_t e = int32_t(lowest & 0xFFFFu);
      takeIfLower(best, x + 4 * int(lowest >> 16), y, e);
      x += 4 * n;
    }
  }

  const STABlockMatcherCore15bitLUT& coreM;
  // The row count, known here when RowsT is not 0 so that the kernels' row loops unroll.
  int rows() const { return RowsT != 0 ? RowsT : rowsM; }

  const uint8_t *codesM, *pairsM, *patternM, *repeatedM, *columnsM;
  __m128i byColumnsM, rowMaskM;
  int rowsM, widthM, heightM;
  const uint8_t *data, *end;
  std::ptrdiff_t lastRow;
  const uint8_t* table;
  size_t tileRows = 0, tileWidth = 0;
};

// The 16 windows' results of the table search, row of windows by row: four
// unclipped windows 24 wide take their coarse rows together.
template <int RowsT>
void searchWindowsTable(const TableSearch<RowsT>& search, int blockX, int blockY, int searchWidth, int searchHeight,
                        int xLimit, int yLimit, STALocalResult* results) {
  const int left = blockX - 2 * searchWidth;
  const bool four = searchWidth == 24 && left >= 0 && left + 4 * searchWidth <= xLimit;
  for (int sy = 0; sy < 4; ++sy) {
    const int top = blockY - 2 * searchHeight + sy * searchHeight;
    const int y0 = std::max(0, top), y1 = std::min(top + searchHeight, yLimit);
    STALocalResult* row = results + 4 * sy;
    if (!four) {
      for (int sx = 0; sx < 4; ++sx) {
        const int x = left + sx * searchWidth;
        row[sx] = search.search(std::max(0, x), y0, std::min(x + searchWidth, xLimit), y1);
      }
      continue;
    }
    for (int sx = 0; sx < 4; ++sx) row[sx] = STALocalResult();
    search.coarseFour(row, left, y0, y1);
    // The four windows' passes one after another, so that their work overlaps.
    typename TableSearch<RowsT>::Window windows[4];
    for (int sx = 0; sx < 4; ++sx) windows[sx] = {left + sx * searchWidth, y0, left + (sx + 1) * searchWidth, y1};
    for (int sx = 0; sx < 4; ++sx) search.pass(row[sx], 2, windows[sx]);
    for (int sx = 0; sx < 4; ++sx) search.pass(row[sx], 1, windows[sx]);
  }
}

}  // namespace

STALocalResult LocalMatch(const STABlockMatcherCore& core, const uint8_t* block, const DVImage<uint8_t>& probe,
                          int xMin, int yMin, int xMax, int yMax) {
  return localMatchWith([&](const uint8_t* reference) { return core.computeError(block, reference); }, probe, xMin,
                        yMin, xMax, yMax);
}

void STAMatcher::createCore(int blockWidth, int blockHeight, int stride) {
  std::call_once(onceM, [&] {
    coreM = makeBlockMatcherCore(blockWidth, blockHeight, stride);
    lutM = dynamic_cast<const STABlockMatcherCore15bitLUT*>(coreM.get());
    strideM = stride;
    rowsM = blockHeight;
  });
}

STALocalResult STAMatcher::searchBlock(const STAGalleryBlock& block, const DVImage<uint8_t>& probe, int searchWidth,
                                       int searchHeight, const uint8_t* columns) const {
  const int extentW = 4 * 4 * block.codes.width(), extentH = 4 * block.codes.height();
  const int w = probe.width(), h = probe.height();
  // The table core's errors at consecutive addresses where all the bytes
  // it reads lie inside the probe: eight at a time from the block's row
  // pairs, else sixteen.
  const uint8_t* end = probe.data() + size_t(std::max(probe.count(), 0));
  const int rows = lutM ? lutM->rows() : 0;
  const bool byPairs = rows >= 2 && rows <= 14 && rows % 2 == 0;
  alignas(16) uint8_t pairs[7 * 32];
  if (byPairs) lutM->prepareRowPairs(block.codes.data(), pairs);
  // One position at a time from the block's pattern where every row's 8
  // bytes lie inside the probe.
  const bool byOne = rows >= 1 && rows <= 8;
  alignas(16) uint8_t pattern[16];
  if (byOne) lutM->prepareOne(block.codes.data(), pattern);
  const std::ptrdiff_t oneReach = std::ptrdiff_t(rows - 1) * strideM + 8;
  const auto sixteen = [&](const uint8_t* codesA) {
    return [&, codesA](const uint8_t* at, int n, uint8_t* out) {
      const std::ptrdiff_t left = end - at, lastRow = std::ptrdiff_t(rows - 1) * strideM;
      if (byPairs && n <= 8 && left >= lastRow + 12) {
        lutM->errorsAtEight(pairs, at, out);
        return true;
      }
      if (rows < 1 || rows > 15 || left < lastRow + 20) return false;
      lutM->errorsAtSixteen(codesA, at, out);
      return true;
    };
  };
  STALocalResult results[16];
  const uint8_t* codes = block.codes.data();
  if (lutM && byPairs && byOne) {
    alignas(16) uint8_t repeated[8 * 32], byColumns[16];
    lutM->prepareRepeated(codes, repeated);
    lutM->prepareColumns(codes, byColumns);
    const auto windows = [&](auto rowsTag) {
      const TableSearch<decltype(rowsTag)::value> search(*lutM, codes, pairs, pattern, repeated, byColumns, probe,
                                                         columns);
      searchWindowsTable(search, block.x, block.y, searchWidth, searchHeight, w - extentW, h - extentH, results);
    };
    if (rows == 8) windows(std::integral_constant<int, 8>());
    else if (rows == 6) windows(std::integral_constant<int, 6>());
    else windows(std::integral_constant<int, 0>());
  } else {
    for (int sy = 0; sy < 4; ++sy)
      for (int sx = 0; sx < 4; ++sx) {
        const int left = block.x - 2 * searchWidth + sx * searchWidth;
        const int top = block.y - 2 * searchHeight + sy * searchHeight;
        const int x0 = std::max(0, left), y0 = std::max(0, top);
        const int x1 = std::min(left + searchWidth, w - extentW), y1 = std::min(top + searchHeight, h - extentH);
        // The table core without its virtual call: the same errors.
        results[sy * 4 + sx] =
            !lutM ? LocalMatch(*coreM, codes, probe, x0, y0, x1, y1)
            : byOne
                ? localMatchWith(
                      [&](const uint8_t* at) {
                        return end - at >= oneReach ? lutM->errorAtOne(pattern, at) : lutM->error(codes, at);
                      },
                      probe, x0, y0, x1, y1, sixteen(codes))
                : localMatchWith([&](const uint8_t* at) { return lutM->error(codes, at); }, probe, x0, y0, x1, y1,
                                 sixteen(codes));
      }
  }
  STALocalResult best;
  int32_t errors[16];
  for (int k = 0; k < 16; ++k) {
    errors[k] = results[k].error;
    takeIfLower(best, results[k].x, results[k].y, results[k].error);
  }
  if (std::count(errors, errors + 16, best.error) >= 3) best.x = best.y = 0;
  return best;
}

void STAMatcher::matchAllBlocks(const STASingleGridGalleryTemplate& gallery, const DVImage<uint8_t>& probe,
                                const STAConfig& config, STAMatchGrid& grid, const std::vector<uint8_t>& columns) {
  const STAGridCell& first = config.firstCell();
  createCore(first.width / 4, first.height / 4, probe.width());
  // The core reads rows of the width it was made for and two bytes per block row.
  if (probe.width() != strideM)
    throwText("Probe codes %d wide for a matcher of stride %d in STAMatcher::matchAllBlocks()\n", probe.width(),
              strideM);
  if (gallery.blocks.size() != size_t(gallery.cols) * size_t(std::max(gallery.rows, 0)))
    throwText("Gallery grid %dx%d with %zu blocks in STAMatcher::matchAllBlocks()\n", gallery.cols, gallery.rows,
              gallery.blocks.size());
  grid = STAMatchGrid(gallery.cols, gallery.rows);
  const size_t columnsSize = size_t(std::max(probe.count(), 0)) + 16;
  std::vector<uint8_t> made;
  if (lutM && rowsM <= 8 && columns.size() != columnsSize) {
    made.resize(columnsSize);
    STABlockMatcherCore15bitLUT::columnsOf(probe.data(), probe.width(), probe.height(), made.data());
  }
  const uint8_t* byColumns = !lutM || rowsM > 8 ? nullptr : made.empty() ? columns.data() : made.data();
  for (int j = 0; j < gallery.rows; ++j)
    for (int i = 0; i < gallery.cols; ++i) {
      const STAGalleryBlock& block = gallery.blocks[size_t(j) * size_t(gallery.cols) + size_t(i)];
      STALocalResult found{0, 0, INT32_MAX};
      if (!block.excluded) {
        if (block.codes.width() != 2 || block.codes.height() < rowsM)
          throwText("Gallery block of %dx%d code bytes for a matcher of %d rows in STAMatcher::matchAllBlocks()\n",
                    block.codes.width(), block.codes.height(), rowsM);
        found = searchBlock(block, probe, config.searchWidth, config.searchHeight,
                            byColumns);
      }
      grid.cells.at(i, j) = {block.x, block.y, found.x, found.y, found.error, first.width, first.height};
    }
}

float STAMatcher::matchGrid(const STASingleGridGalleryTemplate& gallery, const STASingleGridProbeTemplate& probe,
                            const STAConfig& config, STAMatchGrid* out, int threshold) {
  if (gallery.blocks.empty()) std::fputs("ref empty\n", stderr);
  if (probe.scales.empty()) std::fputs("tpl empty\n", stderr);
  if (gallery.blocks.empty() || probe.scales.empty()) return 0.0f;
  STAMatchGrid nominal;
  matchAllBlocks(gallery, probe.scales[0].codes, config, nominal, probe.scales[0].columns);
  if (threshold > 0) {
    const float s0 = nominal.score(config.spaceX, config.spaceY);
    if (float(threshold) > s0) {
      if (out) *out = nominal;
      return s0;
    }
  }
  std::vector<STAMatchGrid> extras(probe.scales.size() - 1);
  for (size_t k = 1; k < probe.scales.size(); ++k)
    matchAllBlocks(gallery, probe.scales[k].codes, config, extras[k - 1], probe.scales[k].columns);
  const float s = nominal.score(config.spaceX, config.spaceY, extras);
  if (out) *out = nominal;
  return s;
}

}  // namespace RD
