/*
 * Scores a face picture with plain pixel statistics. The caller fills the public image, sets
 * switches and runs CheckQuality, which turns the pixels into grey values, gathers sums over the
 * face square and the image border, and stores the scores for GetQualityScore. The switches do not
 * select what is computed: they only decide whether the run is refused. A refused run leaves the
 * earlier scores in place.
 */
#include "NuvxFaceQuality/FaceQuality.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

namespace kqnuvx {

namespace {

// The values index both metricKeysC and scoresM, so the order here and in the key table must stay
// the same.
enum Metric { resolutionC, greyDensityC, exposureC, focusC, lightingC, backgroundC, metricCountC };

constexpr std::pair<int, int> metricKeysC[metricCountC] = {{1, 1}, {1, 2}, {2, 4}, {2, 16}, {3, 32}, {3, 256}};
// Every (group, flag) a caller may switch on.
constexpr std::pair<int, int> knownKeysC[] = {{0, 1},  {1, 1},  {1, 2},  {1, 8},  {1, 4},   {1, 16},  {2, 4},
                                              {2, 16}, {2, 64}, {2, 32}, {3, 32}, {3, 128}, {3, 16},  {3, 64},
                                              {3, 256}, {3, 512}, {3, 8}, {3, 1}, {3, 2},   {3, 4},   {4, 2},
                                              {4, 1}};

float clampScore(double scoreA) { return static_cast<float>(std::clamp(scoreA, 0.0, 10.0)); }

class FaceQualityImpl : public FaceQuality {
public:
  void ResetQualityScores() override { scoresM.fill(0.0f); }
  void SetAllQualityMetrics(bool onA) override {
    // Switching everything on also sets 16 pairs that have no metric, so CheckQuality returns 1
    // until those are switched off again.
    for (const auto& key : knownKeysC) onM[key] = onA;
  }
  void SetQualityMetrics(int groupA, int flagA, bool onA) override { onM[{groupA, flagA}] = onA; }
  float GetQualityScore(int groupA, int flagA) const override {
    // A pair without a metric gives 0, the same value as a worst score or one not yet computed.
    for (int m = 0; m < metricCountC; ++m)
      if (metricKeysC[m] == std::make_pair(groupA, flagA)) return scoresM[m];
    return 0.0f;
  }
  int CheckQuality() override;

private:
  // A pair that was never set has no entry and counts as off.
  std::map<std::pair<int, int>, bool> onM;
  std::array<float, metricCountC> scoresM{};
};

int FaceQualityImpl::CheckQuality() {
  for (const auto& [key, on] : onM)
    if (on && std::find(std::begin(metricKeysC), std::end(metricKeysC), key) == std::end(metricKeysC)) return 1;
  const FaceImage& in = image;
  if (in.pixels == nullptr || in.width < 3 || in.height < 3 || (in.channels != 1 && in.channels != 3)) return 2;
  std::vector<double> grey(std::size_t(in.width) * in.height);
  for (std::size_t k = 0; k < grey.size(); ++k) {
    const unsigned char* p = in.pixels + k * std::size_t(in.channels);
    grey[k] = in.channels == 1 ? p[0] : (p[0] + p[1] + p[2]) / 3.0;
  }
  auto at = [&](int xA, int yA) { return grey[std::size_t(yA) * in.width + xA]; };
  const double eyeDistance = std::hypot(in.eye2X - in.eye1X, in.eye2Y - in.eye1Y);
  const double cx = (in.eye1X + in.eye2X) / 2.0, cy = (in.eye1Y + in.eye2Y) / 2.0 + eyeDistance / 2.0;
  // The square stays one pixel inside the image, because the Laplacian reads all four neighbours.
  // Eyes at (100, 100) and (160, 100) are 60 apart and give the centre (130, 130), so x and y run
  // from 70 to 189 in a large enough image.
  const int x0 = std::max(1, int(cx - eyeDistance)), x1 = std::min(in.width - 1, int(cx + eyeDistance));
  const int y0 = std::max(1, int(cy - eyeDistance)), y1 = std::min(in.height - 1, int(cy + eyeDistance));
  // Also catches eyes at the same point or a square outside the image. Past this line the square
  // holds pixels, so dividing by count is valid.
  if (x1 - x0 < 2 || y1 - y0 < 2) return 2;

  std::array<bool, 256> seen{};
  double sum = 0, laplacian = 0, left = 0, right = 0;
  long count = 0, leftCount = 0, rightCount = 0;
  const int middle = int(cx);
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const double v = at(x, y);
      // Colour averages can be fractions, so they are rounded to a whole grey first: (10, 10, 11)
      // counts as 10. The result stays within 0 to 255.
      seen[std::size_t(std::lround(v))] = true;
      sum += v;
      ++count;
      // Flat areas add 0; a pixel of 100 among neighbours of 90 adds |400 - 360| = 40.
      laplacian += std::fabs(4 * v - at(x - 1, y) - at(x + 1, y) - at(x, y - 1) - at(x, y + 1));
      (x < middle ? left : right) += v;
      ++(x < middle ? leftCount : rightCount);
    }
  const double mean = sum / double(count);
  double border = 0, borderSquares = 0;
  long borderCount = 0;
  // A tenth of a side shorter than 10 pixels would be 0, so at least one pixel is taken and
  // borderCount cannot be 0.
  const int bx = std::max(1, in.width / 10), by = std::max(1, in.height / 10);
  for (int y = 0; y < in.height; ++y)
    for (int x = 0; x < in.width; ++x)
      if (x < bx || x >= in.width - bx || y < by || y >= in.height - by) {
        border += at(x, y);
        borderSquares += at(x, y) * at(x, y);
        ++borderCount;
      }
  const double borderMean = border / double(borderCount);
  // Mean of the squares minus the square of the mean. On an even border rounding can push this
  // slightly below 0, and the square root would then be NaN.
  const double borderDeviation = std::sqrt(std::max(0.0, borderSquares / double(borderCount) - borderMean * borderMean));

  scoresM[resolutionC] = clampScore(eyeDistance / 12.0);
  scoresM[greyDensityC] = clampScore(double(std::count(seen.begin(), seen.end(), true)) / 25.6);
  // A mean of 64 is 64 away from the middle and loses 5 points, giving 5.
  scoresM[exposureC] = clampScore(10.0 - std::fabs(mean - 128.0) / 12.8);
  scoresM[focusC] = clampScore(laplacian / double(count) / 2.0);
  // Clipping at the image edge can leave one half without pixels. The difference is then taken as
  // 0, which gives the full lighting score.
  const double halves = (leftCount && rightCount) ? std::fabs(left / double(leftCount) - right / double(rightCount)) : 0.0;
  scoresM[lightingC] = clampScore(10.0 - halves / 5.0);
  scoresM[backgroundC] = clampScore(10.0 - borderDeviation / 5.0);
  return 0;
}

}  // namespace

}  // namespace kqnuvx

extern "C" kqnuvx::FaceQuality* NuvxCreateFaceQuality() { return new kqnuvx::FaceQualityImpl; }
// Objects from NuvxCreateFaceQuality must come back here, so that the library which allocated them
// also frees them.
extern "C" void NuvxDestroyFaceQuality(kqnuvx::FaceQuality* qualityA) { delete qualityA; }
