#include "Wavelet.h"

#include "wsq/Wsq.h"

#include <cmath>
#include <algorithm>
#include <random>

namespace wsq::detail {
namespace {

// Mirrors indexA into [0, lengthA) about the two ends, given as twice their
// positions (a whole-sample end at e is 2e, a half-sample end at e - 1/2 is
// 2e - 1). Returns 0 when no mirror image lies inside.
int reflect(int& indexA, int lengthA, int leftCentre2A, int rightCentre2A, int symmetryA) {
  int sign = 1;
  for (int guard = 0; guard < 4096; ++guard) {
    int mirrored;
    if (indexA < 0)
      mirrored = leftCentre2A - indexA;
    else if (indexA >= lengthA)
      mirrored = rightCentre2A - indexA;
    else
      return sign;
    if (mirrored == indexA) return 0;
    indexA = mirrored;
    sign *= symmetryA;
  }
  return 0;
}

// Reflects indexA into [0, lengthA) by mirroring about the two centres
// (in half samples of the index itself doubled: index i sits at 2i). Returns
// the sign picked up; 0 when the sample is a zero of an antisymmetric form.

}  // namespace

FilterBank::FilterBank(const Filters& filtersA) {
  const auto& lo = filtersA.lowpass;
  const auto& hi = filtersA.highpass;
  if (lo.empty() || hi.empty() || lo.size() % 2 != hi.size() % 2)
    throw Error("transform table: lowpass and highpass lengths " + std::to_string(lo.size()) +
                " and " + std::to_string(hi.size()) + " are not both odd or both even");
  evenM = lo.size() % 2 == 0;
  lowM = Channel{lo, evenM ? 1 : 0, 1, {}};
  highM = Channel{hi, evenM ? 1 : 2, evenM ? -1 : 1, {}};
  updateMargin();
  for (int a : {1, -1})
    for (int b : {1, -1})
      if (calibrate(a, b)) return;
  throw Error("transform table: the filters do not form a reconstructing pair");
}

void FilterBank::updateMargin() {
  int widest = static_cast<int>(std::max(lowM.taps.size(), highM.taps.size()));
  marginM = widest / 2 + 2;
}

// Synthesis filters are the other channel's analysis filter, modulated;
// the signs and the common gain are found by rebuilding a test signal.
bool FilterBank::calibrate(int signLowA, int signHighA) {
  auto build = [](Channel& target, const std::vector<double>& source, int centreA, int signA) {
    int length = static_cast<int>(source.size());
    for (int parity = 0; parity < 2; ++parity) {
      target.synthesis[parity].clear();
      for (int i = 0; i < length; ++i) {
        // Output sample m = 2t + parity takes subband sample n where
        // 4n + centre + 2i - (length - 1) == 2m.
        int num = 2 * parity - centreA - 2 * i + (length - 1);
        if (num % 4 != 0) continue;
        double c = signA * ((i % 2) ? -1.0 : 1.0) * source[i];
        target.synthesis[parity].push_back(Tap{c, num / 4});
      }
    }
  };
  build(lowM, highM.taps, lowM.centre, signLowA);
  build(highM, lowM.taps, highM.centre, signHighA);
  const int n = 64;
  std::mt19937 random(7);
  std::vector<double> x(n), split(n), back(n);
  for (auto& v : x) v = static_cast<double>(random() % 256) - 128;
  Scratch scratch;
  analyze(x.data(), 1, n, false, split.data(), scratch);
  synthesize(split.data(), 1, n, false, back.data(), scratch);
  double dot = 0, norm = 0;
  for (int i = 0; i < n; ++i) dot += x[i] * back[i], norm += back[i] * back[i];
  if (!(norm > 0)) return false;
  double gain = dot / norm;
  double err = 0;
  for (int i = 0; i < n; ++i) err = std::max(err, std::fabs(back[i] * gain - x[i]));
  if (err > 1e-6 * 128) return false;
  for (Channel* ch : {&lowM, &highM})
    for (auto& list : ch->synthesis)
      for (auto& tap : list) tap.coefficient *= gain;
  return true;
}

double FilterBank::sampleAt(const double* inA, long strideA, int countA, int indexA) const {
  // Whole-sample symmetric ends for odd filters, half-sample for even ones.
  int sign = evenM ? reflect(indexA, countA, -1, 2 * countA - 1, 1)
                   : reflect(indexA, countA, 0, 2 * (countA - 1), 1);
  return sign ? inA[indexA * strideA] : 0.0;
}

double FilterBank::subbandAt(const Channel& channelA, const double* inA, int lengthA,
                             int signalA, int indexA) const {
  if (lengthA == 0) return 0.0;
  // Subband sample n sits at 4n + centre half samples; the signal's mirror
  // points are 0 and 2(N-1) samples (odd) or -1/2 and N-1/2 (even).
  int left2 = evenM ? -2 : 0;
  int right2 = evenM ? 2 * (2 * signalA - 1) : 4 * (signalA - 1);
  // Mirror of n about centre C (half samples): n' = (2C - 2 centre) / 4 - n.
  int leftSum = (left2 - 2 * channelA.centre);
  int rightSum = (right2 - 2 * channelA.centre);
  int sign = 1;
  for (int guard = 0; guard < 4096; ++guard) {
    int mirrored;
    if (indexA < 0)
      mirrored = leftSum / 4 - indexA;
    else if (indexA >= lengthA)
      mirrored = rightSum / 4 - indexA;
    else
      return sign * inA[indexA];
    if (mirrored == indexA) return 0.0;
    indexA = mirrored;
    sign *= channelA.symmetry;
  }
  return 0.0;
}

void FilterBank::analyze(const double* inA, long strideA, int countA, bool reversedA, double* outA,
                         Scratch& scratchA) const {
  int lowCount = (countA + 1) / 2;
  int highCount = countA / 2;
  if (countA == 1) {
    outA[0] = inA[0];
    return;
  }
  double* low = reversedA ? outA + highCount : outA;
  double* high = reversedA ? outA : outA + lowCount;
  const int margin = marginM * 2 + 2;
  std::vector<double>& x = scratchA.plain;
  x.resize(static_cast<std::size_t>(countA + 2 * margin));
  for (int i = -margin; i < countA + margin; ++i) x[i + margin] = sampleAt(inA, strideA, countA, i);
  auto run = [&](const Channel& ch, double* out, int count) {
    int length = static_cast<int>(ch.taps.size());
    int first = (ch.centre - (length - 1)) / 2;  // offset of tap 0 from sample 2n
    for (int n = 0; n < count; ++n) {
      const double* at = &x[2 * n + first + margin];
      double sum = 0;
      for (int i = 0; i < length; ++i) sum += ch.taps[i] * at[i];
      out[n] = sum;
    }
  };
  run(lowM, low, lowCount);
  run(highM, high, highCount);
}

void FilterBank::synthesize(const double* inA, long strideA, int countA, bool reversedA, double* outA,
                            Scratch& scratchA) const {
  int lowCount = (countA + 1) / 2;
  int highCount = countA / 2;
  if (countA == 1) {
    outA[0] = inA[0];
    return;
  }
  const double* lowIn = reversedA ? inA + highCount * strideA : inA;
  const double* highIn = reversedA ? inA : inA + lowCount * strideA;
  // Both halves with their symmetric extensions, so that the filter loops
  // need no bounds.
  const int margin = marginM;
  std::vector<double>& plain = scratchA.plain;
  plain.resize(static_cast<std::size_t>(std::max(lowCount, highCount)));
  auto extend = [&](const Channel& ch, const double* in, int count, std::vector<double>& out) {
    for (int i = 0; i < count; ++i) plain[i] = in[i * strideA];
    out.resize(static_cast<std::size_t>(count + 2 * margin));
    for (int i = -margin; i < count + margin; ++i)
      out[i + margin] = (i >= 0 && i < count) ? plain[i] : subbandAt(ch, plain.data(), count, countA, i);
  };
  std::vector<double>& low = scratchA.low;
  std::vector<double>& high = scratchA.high;
  extend(lowM, lowIn, lowCount, low);
  extend(highM, highIn, highCount, high);
  for (int m = 0; m < countA; ++m) {
    int t = (m >> 1) + margin;
    // Two sums, so that the additions of the channels do not wait on each other.
    double sumLow = 0, sumHigh = 0;
    for (const auto& tap : lowM.synthesis[m & 1]) sumLow += tap.coefficient * low[t + tap.offset];
    for (const auto& tap : highM.synthesis[m & 1]) sumHigh += tap.coefficient * high[t + tap.offset];
    outA[m] = sumLow + sumHigh;
  }
}

namespace {

// Runs opA over every row or every column of the node's rectangle.
// Columns go in groups copied to contiguous lines, which keeps the reads
// of a tall plane within a few cache lines per row.
template <typename Op>
void eachLine(const SplitNode& nodeA, std::vector<double>& planeA, int widthA, bool rowsA, Op opA) {
  const Rect& r = nodeA.rect;
  if (r.width == 0 || r.height == 0) return;
  FilterBank::Scratch scratch;
  if (rowsA) {
    std::vector<double> out(static_cast<std::size_t>(r.width));
    for (int l = 0; l < r.height; ++l) {
      double* start = &planeA[static_cast<std::size_t>(r.y + l) * widthA + r.x];
      opA(start, 1, r.width, nodeA.reversedX, out.data(), scratch);
      std::copy(out.begin(), out.end(), start);
    }
    return;
  }
  constexpr int kGroup = 16;
  const std::size_t height = static_cast<std::size_t>(r.height);
  std::vector<double> lines(height * kGroup), out(height);
  for (int first = 0; first < r.width; first += kGroup) {
    int group = std::min(kGroup, r.width - first);
    for (std::size_t y = 0; y < height; ++y) {
      const double* row = &planeA[(r.y + y) * widthA + r.x + first];
      for (int c = 0; c < group; ++c) lines[c * height + y] = row[c];
    }
    for (int c = 0; c < group; ++c) {
      opA(&lines[c * height], 1, r.height, nodeA.reversedY, out.data(), scratch);
      std::copy(out.begin(), out.end(), lines.begin() + static_cast<long>(c * height));
    }
    for (std::size_t y = 0; y < height; ++y) {
      double* row = &planeA[(r.y + y) * widthA + r.x + first];
      for (int c = 0; c < group; ++c) row[c] = lines[c * height + y];
    }
  }
}

}  // namespace

void synthesizePlane(const FilterBank& bankA, const SubbandLayout& layoutA,
                     std::vector<double>& planeA, int widthA) {
  auto op = [&](const double* in, long stride, int count, bool reversed, double* out,
                FilterBank::Scratch& scratch) { bankA.synthesize(in, stride, count, reversed, out, scratch); };
  for (auto it = layoutA.nodes.rbegin(); it != layoutA.nodes.rend(); ++it) {
    eachLine(*it, planeA, widthA, false, op);
    eachLine(*it, planeA, widthA, true, op);
  }
}

void analyzePlane(const FilterBank& bankA, const SubbandLayout& layoutA, std::vector<double>& planeA,
                  int widthA) {
  auto op = [&](const double* in, long stride, int count, bool reversed, double* out,
                FilterBank::Scratch& scratch) { bankA.analyze(in, stride, count, reversed, out, scratch); };
  for (const auto& node : layoutA.nodes) {
    eachLine(node, planeA, widthA, true, op);
    eachLine(node, planeA, widthA, false, op);
  }
}

}  // namespace wsq::detail
