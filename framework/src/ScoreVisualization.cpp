#include "framework/ScoreVisualization.h"

#include "FrameworkError.h"
#include "framework/BioRecordImp.h"
#include "framework/IdRecordImp.h"
#include "framework/TemplateBlockImp.h"
#include "framework/TemplateImp.h"

#include "CvaImage/ByteImage.h"
#include "CvaImage/Geometry.h"
#include "rd/BImage.h"
#include "rd/BSeparableFilter.h"

#include <cmath>
#include <limits>
#include <string>

namespace ScoreVis {
namespace {

[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";

// Products far outside the canvas are clamped before the integer cast.
int truncated(double valueA) {
  if (std::isnan(valueA)) return std::numeric_limits<int>::min() / 4;
  constexpr double limitC = 1.0e9;
  if (valueA > limitC) return int(limitC);
  if (valueA < -limitC) return -int(limitC);
  return int(valueA);
}

}  // namespace

std::uint8_t toByte(float vA) {
  const float r = std::nearbyint(2.0f * vA);
  return r >= 255.0f ? 255 : r > 0.0f ? std::uint8_t(r) : 0;
}

ScoreVisualization::ScoreVisualization(int scaleA) {
  if (scaleA < 1 || scaleA > 10000)
    kqxcp::throwCodedError("Visualisation scale " + std::to_string(scaleA) + " is outside 1 .. 10000", revisionC, -1);
  widthM = 4 * scaleA;
  heightM = int(double(widthM) / 0.75);
  scaleM = scaleA;
  eyeColumnM = int(double(widthM) * 0.375);
  eyeRowM = int(double(widthM) * 0.6);
}

wtimg::ByteImage* ScoreVisualization::RenderScoreImage(const std::vector<kqegm::ApiBlock>& blocksA,
                                                       const ScoreMapping& mappingA) const {
  const int w = widthM, h = heightM;
  const float s = float(scaleM);
  RD::BImage<float> image(w, h);
  float* v = image.data();
  std::fill(v, v + std::size_t(w) * std::size_t(h), 0.0f);
  std::vector<int> counts(std::size_t(w) * std::size_t(h), 0);
  for (const kqegm::ApiBlock& block : blocksA) {
    const int x0 = w / 2 + truncated(s * block.x);
    const int x1 = x0 + truncated(s * block.width);
    const int y0 = eyeRowM + truncated(s * block.y);
    const int y1 = y0 + truncated(s * block.height);
    for (int y = std::max(y0, 0); y < std::min(y1, h); ++y)
      for (int x = std::max(x0, 0); x < std::min(x1, w); ++x) {
        const std::size_t i = std::size_t(y) * std::size_t(w) + std::size_t(x);
        v[i] += block.score;
        ++counts[i];
      }
  }
  const std::size_t n = counts.size();
  for (std::size_t i = 0; i < n; ++i)
    if (counts[i] > 0) v[i] = v[i] / float(counts[i]);

  float minimum = 1000.0f, maximum = -1000.0f;
  for (std::size_t i = 0; i < n; ++i) {
    if (!(v[i] > 0.0f)) continue;
    const float m = mappingA.map(v[i]);
    v[i] = m;
    minimum = std::min(minimum, m);
    maximum = std::max(maximum, m);
  }
  if (maximum == minimum) {
    std::fill(v, v + n, 0.0f);
  } else {
    const float k = 255.0f / (mappingA.a - minimum);
    for (std::size_t i = 0; i < n; ++i)
      if (v[i] > 0.0f) v[i] = (v[i] - minimum) * k;
  }

  const float sigma = s * 0.25f;
  const RD::BSeparableFilter filter(0, 0, sigma, sigma, int(1.08 * double(sigma)), 0.01f, 0);
  const RD::BImage<float> smooth = filter.apply(image);

  std::vector<std::uint8_t> bytes(n);
  const float* sv = smooth.data();
  for (std::size_t i = 0; i < n; ++i) bytes[i] = toByte(sv[i]);
  return new wtimg::ByteImage(unsigned(w), unsigned(h), 0, 0, bytes.data(), wtimg::unitNone, 0, 0);
}

std::vector<CanvasPoint> ScoreVisualization::NormalizeLandmarks(const wtimg::LandmarkList& landmarksA) const {
  constexpr std::size_t countC = 169;
  if (landmarksA.size() < countC)
    kqxcp::throwCodedError("Landmark list of " + std::to_string(landmarksA.size()) + " landmarks, 169 needed",
                           revisionC, -1);
  const auto p = landmarksA[76].position();
  const auto q = landmarksA[130].position();
  const double dx = double(q.x) - p.x, dy = double(q.y) - p.y;
  const double distance = std::sqrt(dx * dx + dy * dy);
  if (!(distance > 0.0))
    kqxcp::throwCodedError(
        "Landmarks 76 and 130 lie on one point (" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")", revisionC,
        -1);
  const double alpha = std::asin(dy / distance);
  const double m = distance / scaleM;
  const double ca = std::cos(alpha), sa = std::sin(alpha);
  const double ex = m * eyeColumnM, ey = m * eyeRowM;
  const double ox = p.x - (ca * ex - sa * ey), oy = p.y - (sa * ex + ca * ey);
  const double inverse = 1.0 / m;
  std::vector<CanvasPoint> points(countC);
  for (std::size_t i = 0; i < countC; ++i) {
    const auto z = landmarksA[i].position();
    const double zx = z.x - ox, zy = z.y - oy;
    const double u = ca * zx + sa * zy, v = -sa * zx + ca * zy;
    points[i] = {truncated(u * inverse), truncated(v * inverse)};
  }
  return points;
}

const wtidy::TemplateBlockImp* ScoreVisualization::FindTemplateBlock(const wtidy::IdRecordImp* recordA,
                                                                     wtidy::Algorithm algorithmA) {
  const wtidy::BioRecordImp* bio = recordA->getBioRecord(wtidy::face, wtidy::faceFrontal, true);
  for (unsigned i = 0; i < bio->nTemplates(); ++i) {
    const wtidy::TemplateImp* t = bio->getTemplateByIndex(i, true);
    if (t->checkExistence(algorithmA)) return t->getTemplateBlock(algorithmA);
  }
  return nullptr;
}

}  // namespace ScoreVis
