// Rotation search and fingertip candidate detection on the finger-region
// map; the edge refiners of the profile.
#include <algorithm>

#include "slapsegm/ChainMaths.h"
#include "slapsegm/Codex.h"

namespace Nuvx::Slap {
// The derivative of the profile with kernel size n as the refiners read it:
// clamped reads over the filtered window, with its extremes.
struct Codex::EdgeDerivative {
  const int* bins;  // value at index lo
  int lo, hi, lowest, highest;
  int at(int iA) const { return bins[(iA < lo ? lo : (iA > hi ? hi : iA)) - lo]; }
};

Codex::EdgeDerivative Codex::edgeDerivative(int nA) {
  const EdgeDerivatives& cache = edgeDerivativesM;
  const int row = cache.largestSize - nA;
  if (cache.active && row >= 0 && row < int(cache.rows.size()))
    return {cache.rows[std::size_t(row)].data(), cache.lo, cache.hi, cache.lowest[std::size_t(row)],
            cache.highest[std::size_t(row)]};
  Derivative(hist.filtered, hist.profile, nA);
  const CVect& f = hist.filtered;
  int lowest = -1, highest = 1;
  for (int i = f.lo; i <= f.hi; ++i) {
    lowest = std::min(lowest, f.bins[std::size_t(i)]);
    highest = std::max(highest, f.bins[std::size_t(i)]);
  }
  return {f.bins.get() + f.lo, f.lo, f.hi, lowest, highest};
}

void Codex::BeginEdgeRefinement() {
  EdgeDerivatives& cache = edgeDerivativesM;
  cache.active = false;
  const int largest = edgeRefinementSettings(stage).largestEdgeKernel;
  cache.rows.clear();
  cache.lowest.clear();
  cache.highest.clear();
  if (hist.filtered.hi < hist.filtered.lo) return;
  for (int n = largest; n >= 10; --n) {
    const EdgeDerivative d = edgeDerivative(n);
    cache.rows.emplace_back(d.bins, d.bins + (d.hi - d.lo + 1));
    cache.lowest.push_back(d.lowest);
    cache.highest.push_back(d.highest);
    cache.lo = d.lo;
    cache.hi = d.hi;
  }
  cache.largestSize = largest;
  cache.active = true;
}

void Codex::EndEdgeRefinement() {
  // The filtered profile is left as the refiners' last derivative left it.
  edgeDerivativesM.active = false;
}

void Codex::profileOverRoi(bool rowsA) {
  const std::uint8_t* map = GetPlane(level, PlaneKey::RotatedRegionMap);
  if (!map) return;
  const int w = levelWidth[level], h = levelHeight[level];
  const int x0 = std::max(roi[0], 0), x1 = std::min(roi[2], w - 1), y0 = std::max(roi[1], 0), y1 = std::min(roi[3], h - 1);
  CVect& p = hist.profile;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      const int i = rowsA ? y - roi[1] : x - roi[0];
      if (i >= p.lo && i <= p.hi) p.bins[std::size_t(i)] += map[std::ptrdiff_t(y) * w + x];
    }
}

void Codex::sumOverRoi(bool countingA) {
  const std::uint8_t* map = GetPlane(level, PlaneKey::RotatedRegionMap);
  if (!map) return;
  const int w = levelWidth[level], h = levelHeight[level];
  for (int y = std::max(roi[1], 0); y <= std::min(roi[3], h - 1); ++y)
    for (int x = std::max(roi[0], 0); x <= std::min(roi[2], w - 1); ++x) {
      const int v = map[std::ptrdiff_t(y) * w + x];
      sum += v;
      if (countingA && v > threshold) ++count;
    }
}

void Codex::SupportInterval(int& firstA, int& lastA) const {
  const CVect& p = hist.profile;
  std::int64_t running = 0;
  firstA = lastA = p.lo;
  for (int i = p.lo; i <= p.hi; ++i) {
    const std::int64_t next = running + p.bins[std::size_t(i)];
    if (running == 0 && next == 0) firstA = lastA = i;
    else if (next > running) lastA = i;
    else break;
    running = next;
  }
}

int Codex::SearchRotation(int fromA, int toA, bool thumbsA) {
  if (thumbsA ? fromA == 0 && toA == 0 : fromA == toA) {
    RotateRegionMap(fromA);
    return fromA;
  }
  int bestScore = 0, bestAngle = 0;
  auto test = [&](int angleA) {
    RotateRegionMap(angleA);
    const int s = DetectCandidates(angleA, 5, 1, true, thumbsA);
    if (s > bestScore) {
      bestScore = s;
      bestAngle = angleA;
    }
  };
  for (int angle = fromA; angle >= toA; angle -= 3) test(angle);
  const int centre = bestAngle;
  for (int angle = centre + 2; angle >= centre - 2; --angle) test(angle);
  RotateRegionMap(bestAngle);
  return bestAngle;
}

int Codex::DetectCandidates(int angleA, int perBandA, int bandsA, bool searchA, bool thumbsA) {
  const DetectionSettings& row = detectionSettings();
  level = 2;
  SetRoi(0, 0, levelWidth[2] - 1, levelHeight[2] - 1);
  for (auto& c : candidates) {
    c.angle = angleA;
    c.score = c.position = 0;
  }
  const int slots = std::min(bandsA * perBandA, kCandidates / 2);
  markRowBands(row, perBandA, bandsA, slots, searchA, thumbsA);
  const std::int64_t searchScore = splitBandsIntoColumns(row, perBandA, bandsA, slots, searchA, thumbsA);
  if (searchA) return int(searchScore);

  for (auto& c : candidates) {
    if (c.position == 0) continue;
    refineRows(c, row, thumbsA);
    refineSides(c, row, thumbsA);
    trimToSupport(c);
  }
  scoreCandidates(row);
  return 0;
}

// Finds the finger bands on the row profile (weighted toward the top) and
// gives each band's candidate slots its rows.
void Codex::markRowBands(const DetectionSettings& settingsA, int perBandA, int bandsA, int slotsA, bool searchA,
                         bool thumbsA) {
  const int h2 = levelHeight[2];
  auto clampRow = [&](int yA) { return std::clamp(yA, 0, h2 - 1); };
  hist.profileLast = h2 - 1;
  hist.SetLength(h2 - 1);
  Clear(hist.profile);
  profileOverRoi(true);
  const int knots[7] = {2, 0, 20, 0, h2 - 1, thumbsA ? 9 : 8, 0};
  for (int i = hist.weights.lo; i <= hist.weights.hi; ++i) hist.weights.bins[std::size_t(i)] = Hermite(knots, i);
  Multiply(hist.profile, hist.weights);
  Normalise(hist.profile, 8);
  if (searchA) hist.FindBands(bandsA, settingsA.searchBandKernels[0], settingsA.searchBandKernels[1]);
  else if (thumbsA) hist.FindBands(bandsA, 30, 22);
  else hist.FindBands(bandsA, settingsA.bandKernels[0], settingsA.bandKernels[1]);
  int first = 0, last = 0;
  bool anyPositive = false;
  for (int i = hist.profile.lo; i <= hist.profile.hi; ++i)
    if (hist.profile.bins[std::size_t(i)] > 0) {
      if (!anyPositive) first = i;
      anyPositive = true;
      last = i;
    }

  for (int k = 1; k <= bandsA; ++k) {
    int y0 = 0, y1 = 0;
    bool found = hist.NextBand(k);
    if (found) {
      if (searchA) {
        y0 = clampRow(hist.segStart - settingsA.searchWidenUp);
        y1 = clampRow(hist.segEnd + settingsA.searchWidenDown);
      } else {
        first = std::max(first, hist.segEnd);
        y0 = clampRow(hist.segStart - settingsA.bandWiden);
        y1 = clampRow(hist.segEnd + settingsA.bandWiden);
      }
    } else if (!searchA && !thumbsA) {
      y0 = clampRow(first - settingsA.bandWiden);
      y1 = clampRow(last + settingsA.bandWiden);
      found = true;
    }
    if (!found) continue;
    for (int j = (k - 1) * perBandA; j < k * perBandA && j < slotsA; ++j) {
      candidates[j].y0 = y0;
      candidates[j].y1 = y1;
      candidates[j].position = 1;
    }
  }
}

// Splits each band's column profile into fingers: a searching pass only
// scores the valleys of the first two bands (the lower score is returned); a
// detecting pass gives each finger a left-edge candidate and a right-edge
// copy behind the slots.
std::int64_t Codex::splitBandsIntoColumns(const DetectionSettings& settingsA, int perBandA, int bandsA, int slotsA,
                                          bool searchA, bool thumbsA) {
  const int w2 = levelWidth[2];
  auto clampColumn = [&](int xA) { return std::clamp(xA, 0, w2 - 1); };
  std::int64_t searchScore[2] = {1 << 30, 1 << 30};
  int id = 0;
  const int seed = thumbsA ? 13 : settingsA.seedWidth;
  for (int k = 1; k <= bandsA; ++k) {
    const int base = (k - 1) * perBandA;
    if (base >= slotsA || candidates[base].position == 0) continue;
    hist.profileLast = w2 - 1;
    hist.SetLength(w2 - 1);
    Clear(hist.profile);
    SetRoi(0, candidates[base].y0, w2 - 1, candidates[base].y1);
    profileOverRoi(false);
    if (searchA) {
      if (k <= 2)
        searchScore[k - 1] =
            hist.FindValleys(perBandA, settingsA.searchValleyLargest, thumbsA ? settingsA.thumbValleySmallest : 10);
      continue;
    }
    hist.FindBands(perBandA, settingsA.columnKernels[0], settingsA.columnKernels[1]);
    for (int j = 1; j <= perBandA; ++j) {
      const int index = base + j - 1;
      const int copy = bandsA * perBandA + base + j - 1;
      if (index >= slotsA || copy >= kCandidates) break;
      candidates[copy] = candidates[index];
      if (hist.NextBand(j)) {
        candidates[index].x0 = hist.segStart;
        candidates[index].x1 = clampColumn(hist.segStart + seed);
        candidates[index].position = id + 1;
        candidates[copy].x0 = clampColumn(hist.segEnd - seed);
        candidates[copy].x1 = hist.segEnd;
        candidates[copy].position = id + 2;
        id += 2;
      } else {
        candidates[index].position = candidates[copy].position = 0;
      }
    }
  }
  return std::min(searchScore[0], searchScore[1]);
}

namespace {

// A faintly inked band across a tip's lower part leaves a gap in its row
// profile that the valley search can take for the crease. When the chosen
// valley is narrow (at most 3 faint rows) and is followed by a short island
// (3 rows up to a fifth of the tip's length) with faint rows below it
// within the search window, the island is the tip's lower end and the
// crease lies below it. Thinner islands are lines on the card.
int creaseBelowTipIsland(const CVect& profileA, int topA, int creaseA, int stopA) {
  if (profileA.empty() || creaseA <= topA) return creaseA;
  int peak = 0;
  for (int i = topA; i <= creaseA; ++i) peak = std::max(peak, profileA.at(i));
  const int faint = peak / 8;
  int i = creaseA;
  while (i <= stopA && profileA.at(i) < faint) ++i;
  const int islandStart = i;
  while (i <= stopA && profileA.at(i) >= faint) ++i;
  const int islandEnd = i;  // first faint row below the island
  const int gap = islandStart - creaseA, island = islandEnd - islandStart;
  if (islandEnd > stopA || gap > 3 || island < 3 || island > (creaseA - topA) / 5) return creaseA;
  for (int k = islandEnd; k <= std::min(stopA, islandEnd + 2); ++k)
    if (profileA.at(k) >= faint) return creaseA;
  return islandEnd;
}

// The crease search ended on the window's last rows with the tip's print
// still at least half as strong there as at its peak: the tip runs on past
// the window (a tip lower than the band it was found in, a little finger
// whose band the others' tips set).
bool printRunsOnPastTheWindow(const CVect& profileA, int creaseA) {
  if (profileA.empty() || creaseA < profileA.hi - 1) return false;
  int peak = 0;
  for (int i = profileA.lo; i <= profileA.hi; ++i) peak = std::max(peak, profileA.at(i));
  return peak > 0 && 2 * profileA.at(profileA.hi) >= peak;
}

}  // namespace

// Vertical refinement of one candidate: its top edge and first crease; where
// the print runs on past the window's lower end, once more with the window
// a crease's half width longer.
void Codex::refineRows(FingerCandidate& candidateA, const DetectionSettings& settingsA, bool thumbsA) {
  const int h2 = levelHeight[2];
  auto clampRow = [&](int yA) { return std::clamp(yA, 0, h2 - 1); };
  const int rounds = thumbsA ? 59 : settingsA.verticalRounds - 1;
  const int crease = thumbsA ? 41 : settingsA.creaseHalfWidth;
  const int top = clampRow(candidateA.y0 - (settingsA.refineWidenUp + 8));
  const auto refine = [&](int bottomA) {
    SetRoi(candidateA.x0, top, candidateA.x1, bottomA);
    hist.profileLast = roi[3] - roi[1];
    hist.SetLength(roi[3] - roi[1]);
    Clear(hist.profile);
    profileOverRoi(true);
    std::int64_t mass = 0, moment = 0;
    for (int i = hist.profile.lo; i <= hist.profile.hi; ++i) {
      mass += hist.profile.bins[std::size_t(i)];
      moment += std::int64_t(i) * hist.profile.bins[std::size_t(i)];
    }
    hist.segStart = hist.segEnd = mass > 0 ? int(moment / mass) : 0;
    BeginEdgeRefinement();
    for (int r = 1; r <= rounds; ++r) {
      edgePos = hist.segEnd;
      RefineRiseLeft(r);
      edgePos = hist.segStart;
      RefineFallRight(r);
    }
    EndEdgeRefinement();
    edgePos = hist.segStart;
    RefineValleyRight(crease);
    hist.segEnd = creaseBelowTipIsland(hist.profile, hist.segStart, hist.segEnd,
                                       hist.profile.clampIndex(hist.segStart + 2 * crease));
  };
  const int bottom = clampRow(candidateA.y1 + settingsA.refineWidenDown);
  refine(bottom);
  if (bottom < h2 - 1 && printRunsOnPastTheWindow(hist.profile, hist.segEnd)) refine(clampRow(bottom + crease));
  candidateA.y0 = roi[1] + hist.segStart;
  candidateA.y1 = roi[1] + hist.segEnd;
}

// Horizontal refinement of one candidate: the finger's sides.
void Codex::refineSides(FingerCandidate& candidateA, const DetectionSettings& settingsA, bool thumbsA) {
  const int w2 = levelWidth[2];
  auto clampColumn = [&](int xA) { return std::clamp(xA, 0, w2 - 1); };
  const int widening = thumbsA ? 22 : settingsA.refineWidenSide;
  const int sideRounds = thumbsA ? 40 : settingsA.horizontalRounds - 1;
  SetRoi(clampColumn(candidateA.x0 - widening), candidateA.y0, clampColumn(candidateA.x1 + widening), candidateA.y1);
  hist.profileLast = roi[2] - roi[0];
  hist.SetLength(roi[2] - roi[0]);
  Clear(hist.profile);
  profileOverRoi(false);
  hist.segStart = hist.segEnd = (candidateA.x1 - candidateA.x0) / 2;
  BeginEdgeRefinement();
  for (int r = 1; r <= sideRounds; ++r) {
    edgePos = hist.segStart;
    RefineFallRight(r);
    edgePos = hist.segEnd;
    RefineRiseLeft(r);
  }
  EndEdgeRefinement();
  candidateA.x0 = roi[0] + hist.segStart;
  candidateA.x1 = roi[0] + hist.segEnd;
  if (candidateA.x1 < candidateA.x0) std::swap(candidateA.x0, candidateA.x1);
  if (candidateA.y1 < candidateA.y0) std::swap(candidateA.y0, candidateA.y1);
}

// Trims one candidate's box to the map's support: its rows, then its
// columns within them.
void Codex::trimToSupport(FingerCandidate& candidateA) {
  for (const bool rows : {true, false}) {
    int& low = rows ? candidateA.y0 : candidateA.x0;
    int& high = rows ? candidateA.y1 : candidateA.x1;
    SetRoi(candidateA.x0, candidateA.y0, candidateA.x1, candidateA.y1);
    hist.SetLength(high - low);
    Clear(hist.profile);
    profileOverRoi(rows);
    int firstIndex = 0, lastIndex = 0;
    SupportInterval(firstIndex, lastIndex);
    const int origin = rows ? roi[1] : roi[0];
    low = origin + firstIndex;
    high = origin + lastIndex;
  }
}

// Shrinks oversized boxes symmetrically and scores each candidate by the
// map's mass inside its box.
void Codex::scoreCandidates(const DetectionSettings& settingsA) {
  threshold = 40;
  for (auto& c : candidates) {
    if (c.position == 0) continue;
    while (c.x1 - c.x0 + 1 >= settingsA.narrowWidth) {
      ++c.x0;
      --c.x1;
    }
    while (c.y1 - c.y0 + 1 >= settingsA.narrowHeight) {
      ++c.y0;
      --c.y1;
    }
    SetRoi(c.x0, c.y0, c.x1, c.y1);
    sum = 0;
    count = 0;
    sumOverRoi(mode == 2);
    c.score = int(sum >> 4);
    if (mode == 2) c.count = count;
  }
}

void Codex::RefineValleyRight(int aA) {
  const EdgeRefinementSettings settings = edgeRefinementSettings(stage);
  const CVect& p = hist.profile;
  const int end = p.clampIndex(edgePos + aA), stop = p.clampIndex(end + aA);
  hist.segEnd = end;
  int best = 0;
  for (int n = settings.largestValleyKernel; n >= 2; --n) {
    BandPass(hist.filtered, p, n);
    int f = -1;
    for (int i = hist.filtered.lo; i <= hist.filtered.hi; ++i) f = std::min(f, hist.filtered.bins[std::size_t(i)]);
    f /= std::max(settings.extremeDivisor, 1);
    for (int i = edgePos; i < stop; ++i) {
      const int w = Cos2(90 * (end - i) / std::max(aA, 1));
      const int v = Round13(std::int64_t(w) * (f + hist.filtered.at(i)));
      if (v < best) {
        best = v;
        hist.segEnd = i;
      }
    }
  }
}

void Codex::RefineFallRight(int aA) {
  const EdgeRefinementSettings settings = edgeRefinementSettings(stage);
  const CVect& p = hist.profile;
  const int end = p.clampIndex(edgePos + aA), stop = p.clampIndex(end + aA);
  hist.segEnd = end;
  int best = 0;
  for (int n = settings.largestEdgeKernel; n >= 10; --n) {
    const EdgeDerivative d = edgeDerivative(n);
    const int f = d.lowest / std::max(settings.extremeDivisor, 1);
    for (int i = edgePos; i < stop; ++i) {
      const int w = Cos3(90 * (end - i) / std::max(aA, 1));
      const int v = Round13(std::int64_t(w) * (f + d.at(i)));
      if (v < best) {
        best = v;
        hist.segEnd = i;
      }
    }
  }
}

void Codex::RefineRiseLeft(int aA) {
  const EdgeRefinementSettings settings = edgeRefinementSettings(stage);
  const CVect& p = hist.profile;
  const int start = p.clampIndex(edgePos - aA), stop = p.clampIndex(start - aA);
  hist.segStart = start;
  int best = 0;
  for (int n = settings.largestEdgeKernel; n >= 10; --n) {
    const EdgeDerivative d = edgeDerivative(n);
    const int f = d.highest / std::max(settings.extremeDivisor, 1);
    for (int i = edgePos; i > stop; --i) {
      const int w = Cos3(90 * (start - i) / std::max(aA, 1));
      const int v = Round13(std::int64_t(w) * (f + d.at(i)));
      if (v > best) {
        best = v;
        hist.segStart = i;
      }
    }
  }
}

}  // namespace Nuvx::Slap
