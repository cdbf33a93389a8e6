#include "FaceCommands/DepthImageCommands.h"

#include "Command/CommandData.h"
#include "Command/CommandError.h"

#include "CvaImage/ByteImage.h"
#include "CvaImage/Geometry.h"
#include "EGM/DepthImage.h"
#include "EGM/Graph.h"
#include "core/Notification.h"
#include "core/StringUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <vector>
#include <tuple>

namespace kqcmd {

std::string CheckISO3D::initHeader() const { return "CheckISO3D::init(...)\n"; }

std::span<const Attribute<CheckISO3D>> CheckISO3D::attributes() {
  static constexpr Attribute<CheckISO3D> rowsC[] = {
      {"depthImageId", &CheckISO3D::depthImageIdM, requiredC},
      {"imageId", &CheckISO3D::imageIdM, requiredC},
      {"roiId", &CheckISO3D::roiIdM, requiredC},
      {"graphId", &CheckISO3D::graphIdM, requiredC},
      {"compressRatio", &CheckISO3D::compressRatioM, optionalC, nullptr},
      {"xRegion", &CheckISO3D::xRegionM, optionalC, nullptr},
      {"yRegion", &CheckISO3D::yRegionM, optionalC, nullptr},
      {"x2Region", &CheckISO3D::x2RegionM, optionalC, nullptr},
      {"y2Region", &CheckISO3D::y2RegionM, optionalC, nullptr},
      {"zRegion", &CheckISO3D::zRegionM, optionalC, nullptr},
  };
  return rowsC;
}

void CheckISO3D::checkAttributes() {
  TableCommand::checkAttributes();
  if (compressRatioM == std::numeric_limits<float>::max()) errorM += "\tcompressRatio unspecified.\n";
  if (xRegionM == unsetC) errorM += "\txRegion unspecified.\n";
  if (yRegionM == unsetC) errorM += "\tyRegion unspecified.\n";
  if (x2RegionM == unsetC) errorM += "\tx2Region unspecified.\n";
  if (y2RegionM == unsetC) errorM += "\ty2Region unspecified.\n";
  if (zRegionM == unsetC) errorM += "\tzRegion unspecified.\n";
}

namespace {

// The 3D coordinates of a valid pixel; false for an invalid or outside one.
bool pointAt(const kqegm::DepthImage& depthA, int xA, int yA, float& xOutA, float& yOutA, float& zOutA) {
  return depthA.get3DCoordsByPixelPosition({xA, yA}, xOutA, yOutA, zOutA);
}

struct NoseTip {
  int x = 0, y = 0;
  float z = 1000000.0f;  // the smallest depth above 100 in the search box
};

// The nose tip: the nearest point in the box below the eye line, d wide.
NoseTip findNoseTip(const kqegm::DepthImage& depthA, const wtimg::Point2DT<int>& leftEyeA, int dA, int eyeLineA) {
  NoseTip tip;
  unsigned count = 0;
  float px, py, pz;
  for (int y = eyeLineA + 10; y <= eyeLineA + dA - 1; ++y)
    for (int x = leftEyeA.x + 10; x <= leftEyeA.x + dA - 21; ++x)
      if (pointAt(depthA, x, y, px, py, pz) && pz > 100.0f && pz < tip.z) {
        tip.z = pz;
        tip.x = x;
        tip.y = y;
        ++count;
      }
  std::cerr << "min(Z) : (px_x,px_y, z-val) : " << unsigned(tip.x) << ", " << unsigned(tip.y) << ", " << tip.z
            << std::endl;
  std::cerr << "Count : " << count << std::endl;
  return tip;
}

// The nose region around the tip: half its width to the right and its
// extent below and above, each up to the first point beyond its limit.
struct NoseExtent {
  int halfWidth = 0, below = 0, above = 0;
};

NoseExtent noseExtent(const kqegm::DepthImage& depthA, const NoseTip& tipA, unsigned xLimitA, unsigned yLimitA,
                      unsigned y2LimitA) {
  const int w = int(depthA.width()), h = int(depthA.height());
  float x0 = 0, y0 = 0, z0 = 0;
  pointAt(depthA, tipA.x, tipA.y, x0, y0, z0);
  float px, py, pz;
  int halfWidth = 0, below = 0, above = 0;
  for (int x = tipA.x; x < w; ++x)
    if (pointAt(depthA, x, tipA.y, px, py, pz)) {
      halfWidth = x - tipA.x + 1;
      if (px - x0 > float(xLimitA)) break;
    }
  for (int y = tipA.y; y < h; ++y)
    if (pointAt(depthA, tipA.x, y, px, py, pz)) {
      below = y - tipA.y + 1;
      if (std::fabs(py - y0) > float(yLimitA)) break;
    }
  if (tipA.y > 0)
    for (int y = tipA.y, k = 1; y >= 1; --y, ++k)
      if (pointAt(depthA, tipA.x, y, px, py, pz)) {
        above = k;
        if (std::fabs(py - y0) > float(y2LimitA)) break;
      }
  return {halfWidth, below, above};
}

// Points too far behind the tip go.
void dropPointsBehind(kqegm::DepthImage& depthA, float minZA, unsigned zLimitA) {
  const int w = int(depthA.width()), h = int(depthA.height());
  float px, py, pz;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (pointAt(depthA, x, y, px, py, pz) && pz - minZA > float(zLimitA)) {
        // The point was just read as valid, so the write cannot be refused.
        std::ignore = depthA.set3DCoordsByPixelPosition({x, y}, px, py, 0.0f);
        depthA.setInvalid(unsigned(x), unsigned(y));
      }
}

// Holes from their upper and left border inward, away from a five-pixel frame.
void fillHoles(kqegm::DepthImage& depthA) {
  const int w = int(depthA.width()), h = int(depthA.height());
  float px, py, pz;
  for (int y = 5; y <= h - 6; ++y)
    for (int x = 5; x <= w - 6; ++x) {
      if (pointAt(depthA, x, y, px, py, pz)) continue;
      float sum = 0.0f;
      unsigned n = 0;
      for (const auto& [dx, dy] : {std::pair(-1, -1), std::pair(-1, 0), std::pair(0, -1), std::pair(1, -1), std::pair(1, 0)})
        if (pointAt(depthA, x + dx, y + dy, px, py, pz)) {
          sum += pz;
          ++n;
        }
      if (n == 0) continue;
      const float mean = sum / float(n);
      if (mean > 100.0f) depthA.setValidDepth(unsigned(x), unsigned(y), mean);
    }
}

// Depth to 8 bits over [minZ, maxZ]; an empty range (no tip, or nothing behind it) gives 255.
std::vector<std::uint8_t> eightBitDepth(const kqegm::DepthImage& depthA, float minZA) {
  const std::size_t n = std::size_t(depthA.width()) * std::size_t(depthA.height());
  float maxZ = -std::numeric_limits<float>::max();
  for (std::size_t i = 0; i < n; ++i) maxZ = std::max(maxZ, depthA.z()[i]);
  std::vector<std::uint8_t> bytes(n, 255);
  if (maxZ > minZA)
    for (std::size_t i = 0; i < n; ++i) {
      if (depthA.valid()[i] != 1) continue;
      const double scaled = double(depthA.z()[i] - minZA) / double(maxZ - minZA) * 255.0;
      bytes[i] = std::uint8_t(std::clamp(kqutl::pixelRound(scaled), 0, 255));
    }
  return bytes;
}

}  // namespace

float CheckISO3D::execute() {
  kqegm::DepthImage* depth = dataM->getDepthImageById(depthImageIdM);
  dataM->getImageById(imageIdM);
  wtimg::Roi* roi = dataM->getRoiById(roiIdM);
  wtimg::Roi* noseRoi = dataM->getRoiById("nose3dRoi");
  const kqegm::Graph* graph = dataM->getGraphById(graphIdM);
  // The first two nodes are the eyes.
  if (graph->nodePosVec().size() < 2)
    throwError("CheckISO3D::execute(): graph " + graphIdM + " has " + std::to_string(graph->nodePosVec().size()) +
                   " nodes, the two eyes needed",
               nullptr);
  const int w = int(depth->width()), h = int(depth->height());
  std::cerr << "w/h" << unsigned(w) << ", " << unsigned(h) << std::endl;

  const kqegm::DisplayGraph display = graph->displayGraph();
  const wtimg::Point2DT<int> e0 = display.imgCoor(graph->nodePosVec()[0]);
  const wtimg::Point2DT<int> e1 = display.imgCoor(graph->nodePosVec()[1]);
  const int d = e1.x - e0.x + 1;
  const NoseTip tip = findNoseTip(*depth, e0, d, std::abs(e0.y + e1.y) / 2);
  const NoseExtent nose = noseExtent(*depth, tip, unsigned(xRegionM), unsigned(yRegionM), unsigned(y2RegionM));
  *roi = wtimg::Roi(tip.x - nose.halfWidth, tip.y - nose.above, unsigned(2 * nose.halfWidth),
                    unsigned(nose.above + nose.below));

  unsigned valid = 0, invalid = 0;
  float px, py, pz;
  for (int y = tip.y - nose.above; y <= tip.y + nose.below - 1; ++y)
    for (int x = tip.x - nose.halfWidth; x <= tip.x + nose.halfWidth - 1; ++x)
      (pointAt(*depth, x, y, px, py, pz) ? valid : invalid) += 1;
  std::cerr << "(inval/valid Points), " << invalid << ", " << valid << std::endl;
  kqntc::log << "(inval/valid Points), " << invalid << ", " << valid << "\n";
  *noseRoi = wtimg::Roi(tip.x, tip.y, 1, 1);

  dropPointsBehind(*depth, tip.z, unsigned(zRegionM));
  fillHoles(*depth);
  std::vector<std::uint8_t> bytes = eightBitDepth(*depth, tip.z);
  auto* image = new wtimg::ByteImage(unsigned(w), unsigned(h), wtimg::channelSequenceGray, 0, bytes.data(),
                                     wtimg::unitNone, 0, 0);
  dataM->destroyImage(imageIdM);
  dataM->addImage(imageIdM, static_cast<wtimg::Image*>(image), nullptr, nullptr, 0, 0);

  kqntc::log << "min(Z) : (px_x,px_y, z-val) : " << unsigned(tip.x) << ", " << unsigned(tip.y) << ", " << tip.z
             << kqntc::notify;
  return 1.0f;
}

}  // namespace kqcmd
