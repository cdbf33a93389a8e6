// Ridge texture of a window: the gradients' main direction gives the ridges'
// normal; the window's grey profile along that normal must cross its mean
// at a print's half period, evenly, several times over.
#include "slapsegm/RidgeTexture.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Nuvx::Slap {
namespace {

// Fewest crossings of the profile's mean: two and a half periods.
constexpr int kLeastCrossings = 5;
// A half period between crossings within these shares of the print's.
constexpr double kShortestHalfPeriod = 0.55, kLongestHalfPeriod = 1.7;
// No stretch between crossings longer than this many mean half periods (a
// blank gap between pen strokes; the window's ends may lie off the print).
constexpr double kLongestStretch = 2.4;
// The profile's swing, grey levels, below which the window is flat.
constexpr double kLeastSwing = 6.0;
// A window that holds no ridges yet swings this far holds strokes: ink
// lines, a card's print (faint or smudged print swings less).
constexpr double kStrokeSwing = 40.0;

// A cell lies among ridges where at least this share of the cells within
// kAround of it hold them (a tip's inside; writing's strokes now and then
// pass alone); the map keeps the cells within kReach of such a cell (a
// tip's rim, its smudged or creased patches).
constexpr int kAround = 4;
constexpr int kLeastRidgedPercent = 25;
constexpr int kReach = 10;
// Ridged cells within this many cells of those among ridges count among
// them too (a tip cut narrow shows too few ridged cells about each).
constexpr int kRidgedStep = 2;
// Of the cells beyond that reach, those with at least this share of strokes
// within kAround go (faint or smudged print beside a tip stays); so do the
// stroke cells joined to them, up to the cells among ridges (writing that
// runs on into a tip's reach).
constexpr int kLeastStrokedPercent = 30;
// A line along the fingers, so long in ridge periods (half a tip's length)
// or longer, goes when it holds no ridges (shorter ones sway no candidate).
constexpr double kLeastLinePeriods = 12.0;

// Summed-area table of a grid of 0/1 flags, one row and column of zeros
// ahead, and the count within a square about a cell.
class FlagCounts {
public:
  FlagCounts(const std::vector<std::uint8_t>& flagsA, int wideA, int highA)
      : wideM(wideA), highM(highA), sumsM((std::size_t(wideA) + 1) * (std::size_t(highA) + 1), 0) {
    const std::size_t W = std::size_t(wideA) + 1;
    for (int y = 0; y < highA; ++y)
      for (int x = 0; x < wideA; ++x)
        sumsM[std::size_t(y + 1) * W + std::size_t(x + 1)] = int(flagsA[std::size_t(y) * std::size_t(wideA) + std::size_t(x)] != 0) +
                                                           sumsM[std::size_t(y) * W + std::size_t(x + 1)] +
                                                           sumsM[std::size_t(y + 1) * W + std::size_t(x)] -
                                                           sumsM[std::size_t(y) * W + std::size_t(x)];
  }
  // Flags set within radiusA of (xA, yA), and the cells there.
  std::pair<int, int> Around(int xA, int yA, int radiusA) const {
    const std::size_t W = std::size_t(wideM) + 1;
    const int x0 = std::max(xA - radiusA, 0), x1 = std::min(xA + radiusA, wideM - 1);
    const int y0 = std::max(yA - radiusA, 0), y1 = std::min(yA + radiusA, highM - 1);
    const int set = sumsM[std::size_t(y1 + 1) * W + std::size_t(x1 + 1)] - sumsM[std::size_t(y0) * W + std::size_t(x1 + 1)] -
                    sumsM[std::size_t(y1 + 1) * W + std::size_t(x0)] + sumsM[std::size_t(y0) * W + std::size_t(x0)];
    return {set, (x1 - x0 + 1) * (y1 - y0 + 1)};
  }

private:
  int wideM, highM;
  std::vector<int> sumsM;
};

// A piece of the map (8 neighbours) that holds no cell among ridges, is
// nowhere three cells thick and runs longer up the map than across it, at
// least leastLengthA cells, goes:
// a line along the fingers (the image's side where the slap runs off it, a
// card's ruled line) that a finger's candidate would run on into.
void ClearLinesAlongTheFingers(std::uint8_t* mapA, const std::vector<std::uint8_t>& amongA,
                               std::vector<std::size_t>& clearedA, int wideA, int highA, int leastLengthA) {
  const std::size_t W = std::size_t(wideA);
  std::vector<std::uint8_t> seen(amongA.size(), 0);
  std::vector<std::size_t> piece;
  for (std::size_t start = 0; start < amongA.size(); ++start) {
    if (mapA[start] == 0 || seen[start] != 0) continue;
    piece.assign(1, start);
    seen[start] = 1;
    bool ridged = false, thick = false;
    int x0 = wideA, x1 = -1, y0 = highA, y1 = -1;
    for (std::size_t next = 0; next < piece.size(); ++next) {
      const int x = int(piece[next] % W), y = int(piece[next] / W);
      ridged = ridged || amongA[piece[next]] != 0;
      x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
      int set = 0;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int nx = x + dx, ny = y + dy;
          if (nx < 0 || ny < 0 || nx >= wideA || ny >= highA) continue;
          const std::size_t k = std::size_t(ny) * W + std::size_t(nx);
          if (mapA[k] == 0) continue;
          ++set;
          if (seen[k] != 0) continue;
          seen[k] = 1;
          piece.push_back(k);
        }
      thick = thick || set == 9;
    }
    if (ridged || thick || y1 - y0 <= x1 - x0 || y1 - y0 + 1 < leastLengthA) continue;
    for (std::size_t k : piece) mapA[k] = 0;
    clearedA.insert(clearedA.end(), piece.begin(), piece.end());
  }
}

}  // namespace

RidgeTexture::RidgeTexture(const std::uint8_t* imageA, int widthA, int heightA, double periodA)
    : imageM(imageA), widthM(widthA), heightM(heightA), periodM(periodA),
      halfM(std::max(3, int(std::lround(2.0 * periodA)))) {}

RidgeTexture::Kind RidgeTexture::At(int xA, int yA) const {
  if (imageM == nullptr || xA - halfM < 1 || yA - halfM < 1 || xA + halfM + 1 >= widthM || yA + halfM + 1 >= heightM)
    return Kind::Flat;
  const auto at = [&](int xB, int yB) { return double(imageM[std::size_t(yB) * std::size_t(widthM) + std::size_t(xB)]); };
  double gxx = 0.0, gyy = 0.0, gxy = 0.0;
  for (int y = yA - halfM; y <= yA + halfM; ++y)
    for (int x = xA - halfM; x <= xA + halfM; ++x) {
      const double gx = at(x + 1, y) - at(x - 1, y), gy = at(x, y + 1) - at(x, y - 1);
      gxx += gx * gx, gyy += gy * gy, gxy += gx * gy;
    }
  if (gxx + gyy <= 0.0) return Kind::Flat;
  const double normal = 0.5 * std::atan2(2.0 * gxy, gxx - gyy);
  const double c = std::cos(normal), s = std::sin(normal);
  const int bins = 2 * halfM + 1;
  std::vector<double> sum(std::size_t(bins), 0.0), count(std::size_t(bins), 0.0);
  for (int y = yA - halfM; y <= yA + halfM; ++y)
    for (int x = xA - halfM; x <= xA + halfM; ++x) {
      const int t = int(std::lround(double(x - xA) * c + double(y - yA) * s)) + halfM;
      if (t < 0 || t >= bins) continue;
      sum[std::size_t(t)] += at(x, y);
      count[std::size_t(t)] += 1.0;
    }
  std::vector<double> profile;
  for (int t = 0; t < bins; ++t)
    if (count[std::size_t(t)] > 0.0) profile.push_back(sum[std::size_t(t)] / count[std::size_t(t)]);
  if (profile.size() < 5) return Kind::Flat;
  std::vector<double> smooth(profile.size());
  for (std::size_t i = 0; i < profile.size(); ++i) {
    const double l = profile[i > 0 ? i - 1 : i], r = profile[i + 1 < profile.size() ? i + 1 : i];
    smooth[i] = (l + 2.0 * profile[i] + r) / 4.0;
  }
  const auto [lo, hi] = std::minmax_element(smooth.begin(), smooth.end());
  const double swing = *hi - *lo;
  if (swing < kLeastSwing) return Kind::Flat;
  const Kind notRidges = swing >= kStrokeSwing ? Kind::Strokes : Kind::Flat;
  double mean = 0.0;
  for (double v : smooth) mean += v;
  mean /= double(smooth.size());
  std::vector<int> crossings;
  for (std::size_t i = 1; i < smooth.size(); ++i)
    if ((smooth[i - 1] < mean) != (smooth[i] < mean)) crossings.push_back(int(i));
  if (int(crossings.size()) < kLeastCrossings) return notRidges;
  const double halfPeriod = double(crossings.back() - crossings.front()) / double(crossings.size() - 1);
  if (halfPeriod < kShortestHalfPeriod * periodM / 2.0 || halfPeriod > kLongestHalfPeriod * periodM / 2.0) return notRidges;
  int stretch = 0;
  for (std::size_t i = 1; i < crossings.size(); ++i) stretch = std::max(stretch, crossings[i] - crossings[i - 1]);
  return double(stretch) <= kLongestStretch * halfPeriod ? Kind::Ridges : notRidges;
}

std::vector<std::uint8_t> RidgeTexture::CellFlags(int cellA, int cellsWideA, int cellsHighA,
                                                  const std::uint8_t* areaA) const {
  std::vector<std::uint8_t> flags(std::size_t(std::max(cellsWideA, 0)) * std::size_t(std::max(cellsHighA, 0)), 0);
  for (int y = 0; y < cellsHighA; ++y)
    for (int x = 0; x < cellsWideA; ++x) {
      const std::size_t k = std::size_t(y) * std::size_t(cellsWideA) + std::size_t(x);
      if (areaA != nullptr && areaA[k] == 0) continue;
      // A cell whose window runs off the image is judged by the nearest
      // window that fits: a tip cut by the side holds ridges up to it,
      // writing there strokes.
      const int cx = std::clamp(x * cellA + cellA / 2, halfM + 1, std::max(halfM + 1, widthM - halfM - 2));
      const int cy = std::clamp(y * cellA + cellA / 2, halfM + 1, std::max(halfM + 1, heightM - halfM - 2));
      flags[k] = std::uint8_t(At(cx, cy));
    }
  return flags;
}

int RidgeTexture::ClearRidgeless(std::uint8_t* mapA, int cellA, int cellsWideA, int cellsHighA) const {
  if (mapA == nullptr || cellsWideA <= 0 || cellsHighA <= 0) return 0;
  const std::vector<std::uint8_t> kinds = CellFlags(cellA, cellsWideA, cellsHighA, mapA);
  std::vector<std::uint8_t> ridges(kinds.size()), strokes(kinds.size());
  for (std::size_t k = 0; k < kinds.size(); ++k)
    ridges[k] = kinds[k] == std::uint8_t(Kind::Ridges), strokes[k] = kinds[k] == std::uint8_t(Kind::Strokes);
  const FlagCounts ridged(ridges, cellsWideA, cellsHighA), stroked(strokes, cellsWideA, cellsHighA);
  std::vector<std::uint8_t> among(kinds.size(), 0);
  for (int y = 0; y < cellsHighA; ++y)
    for (int x = 0; x < cellsWideA; ++x) {
      const auto [set, cells] = ridged.Around(x, y, kAround);
      among[std::size_t(y) * std::size_t(cellsWideA) + std::size_t(x)] = 100 * set >= kLeastRidgedPercent * cells;
    }
  const std::size_t W = std::size_t(cellsWideA);
  // A tip cut narrow (by the image's side, a hole in the card) has too few
  // ridged cells about it to lie among ridges; its ridged cells near cells
  // that do still count.
  std::vector<std::size_t> grown;
  for (std::size_t k = 0; k < among.size(); ++k)
    if (among[k] != 0) grown.push_back(k);
  for (std::size_t next = 0; next < grown.size(); ++next) {
    const int x = int(grown[next] % W), y = int(grown[next] / W);
    for (int dy = -kRidgedStep; dy <= kRidgedStep; ++dy)
      for (int dx = -kRidgedStep; dx <= kRidgedStep; ++dx) {
        if (x + dx < 0 || y + dy < 0 || x + dx >= cellsWideA || y + dy >= cellsHighA) continue;
        const std::size_t k = std::size_t(y + dy) * W + std::size_t(x + dx);
        if (ridges[k] == 0 || among[k] != 0) continue;
        among[k] = 1;
        grown.push_back(k);
      }
  }
  const FlagCounts near(among, cellsWideA, cellsHighA);
  std::vector<std::size_t> cleared;
  for (int y = 0; y < cellsHighA; ++y)
    for (int x = 0; x < cellsWideA; ++x) {
      std::uint8_t& cell = mapA[std::size_t(y) * W + std::size_t(x)];
      if (cell == 0 || near.Around(x, y, kReach).first != 0) continue;
      const auto [set, cells] = stroked.Around(x, y, kAround);
      if (100 * set >= kLeastStrokedPercent * cells) {
        cell = 0;
        cleared.push_back(std::size_t(y) * W + std::size_t(x));
      }
    }
  // Stroke cells joined (side by side) to cleared ones, short of the cells
  // among ridges.
  for (std::size_t next = 0; next < cleared.size(); ++next) {
    const int x = int(cleared[next] % W), y = int(cleared[next] / W);
    const int xs[4] = {x - 1, x + 1, x, x}, ys[4] = {y, y, y - 1, y + 1};
    for (int i = 0; i < 4; ++i) {
      if (xs[i] < 0 || ys[i] < 0 || xs[i] >= cellsWideA || ys[i] >= cellsHighA) continue;
      const std::size_t k = std::size_t(ys[i]) * W + std::size_t(xs[i]);
      if (mapA[k] == 0 || strokes[k] == 0 || among[k] != 0) continue;
      mapA[k] = 0;
      cleared.push_back(k);
    }
  }
  ClearLinesAlongTheFingers(mapA, among, cleared, cellsWideA, cellsHighA,
                            int(std::ceil(kLeastLinePeriods * periodM / double(std::max(cellA, 1)))));
  return int(cleared.size());
}

}  // namespace Nuvx::Slap
