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

bool CheckISO3D::readAttribute(const std::string& nameA, const char* valueA) {
  if (nameA == "depthImageId")
    depthImageIdM = valueA;
  else if (nameA == "imageId")
    imageIdM = valueA;
  else if (nameA == "roiId")
    roiIdM = valueA;
  else if (nameA == "graphId")
    graphIdM = valueA;
  else if (nameA == "compressRatio")
    compressRatioM = toFloat(valueA);
  else if (nameA == "xRegion")
    xRegionM = toInt(valueA);
  else if (nameA == "yRegion")
    yRegionM = toInt(valueA);
  else if (nameA == "x2Region")
    x2RegionM = toInt(valueA);
  else if (nameA == "y2Region")
    y2RegionM = toInt(valueA);
  else if (nameA == "zRegion")
    zRegionM = toInt(valueA);
  else
    return false;
  return true;
}

void CheckISO3D::checkAttributes() {
  if (depthImageIdM.empty()) errorM += "\tdepthImageId unspecified.\n";
  if (imageIdM.empty()) errorM += "\timageId unspecified.\n";
  if (roiIdM.empty()) errorM += "\troiId unspecified.\n";
  if (graphIdM.empty()) errorM += "\tgraphId unspecified.\n";
  if (compressRatioM == std::numeric_limits<float>::max()) errorM += "\tcompressRatio unspecified.\n";
  if (xRegionM == unsetC) errorM += "\txRegion unspecified.\n";
  if (yRegionM == unsetC) errorM += "\tyRegion unspecified.\n";
  if (x2RegionM == unsetC) errorM += "\tx2Region unspecified.\n";
  if (y2RegionM == unsetC) errorM += "\ty2Region unspecified.\n";
  if (zRegionM == unsetC) errorM += "\tzRegion unspecified.\n";
}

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
  const int m = std::abs(e0.y + e1.y) / 2;
  const auto point = [depth](int xA, int yA, float& xOutA, float& yOutA, float& zOutA) {
    return depth->get3DCoordsByPixelPosition({xA, yA}, xOutA, yOutA, zOutA);
  };

  float minZ = 1000000.0f;
  int tipX = 0, tipY = 0;
  unsigned count = 0;
  float px, py, pz;
  for (int y = m + 10; y <= m + d - 1; ++y)
    for (int x = e0.x + 10; x <= e0.x + d - 21; ++x)
      if (point(x, y, px, py, pz) && pz > 100.0f && pz < minZ) {
        minZ = pz;
        tipX = x;
        tipY = y;
        ++count;
      }
  std::cerr << "min(Z) : (px_x,px_y, z-val) : " << unsigned(tipX) << ", " << unsigned(tipY) << ", " << minZ
            << std::endl;
  std::cerr << "Count : " << count << std::endl;
  float x0 = 0, y0 = 0, z0 = 0;
  point(tipX, tipY, x0, y0, z0);

  const unsigned xLimit = unsigned(xRegionM), yLimit = unsigned(yRegionM), y2Limit = unsigned(y2RegionM);
  int halfWidth = 0, below = 0, above = 0;
  for (int x = tipX; x < w; ++x)
    if (point(x, tipY, px, py, pz)) {
      halfWidth = x - tipX + 1;
      if (px - x0 > float(xLimit)) break;
    }
  for (int y = tipY; y < h; ++y)
    if (point(tipX, y, px, py, pz)) {
      below = y - tipY + 1;
      if (std::fabs(py - y0) > float(yLimit)) break;
    }
  if (tipY > 0)
    for (int y = tipY, k = 1; y >= 1; --y, ++k)
      if (point(tipX, y, px, py, pz)) {
        above = k;
        if (std::fabs(py - y0) > float(y2Limit)) break;
      }
  *roi = wtimg::Roi(tipX - halfWidth, tipY - above, unsigned(2 * halfWidth), unsigned(above + below));

  unsigned valid = 0, invalid = 0;
  for (int y = tipY - above; y <= tipY + below - 1; ++y)
    for (int x = tipX - halfWidth; x <= tipX + halfWidth - 1; ++x) (point(x, y, px, py, pz) ? valid : invalid) += 1;
  std::cerr << "(inval/valid Points), " << invalid << ", " << valid << std::endl;
  kqntc::log << "(inval/valid Points), " << invalid << ", " << valid << "\n";
  *noseRoi = wtimg::Roi(tipX, tipY, 1, 1);

  // Points too far behind the tip go.
  const unsigned zLimit = unsigned(zRegionM);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (point(x, y, px, py, pz) && pz - minZ > float(zLimit)) {
        // The point was just read as valid, so the write cannot be refused.
        std::ignore = depth->set3DCoordsByPixelPosition({x, y}, px, py, 0.0f);
        depth->setInvalid(unsigned(x), unsigned(y));
      }

  // Holes from their upper and left border inward, away from a five-pixel frame.
  for (int y = 5; y <= h - 6; ++y)
    for (int x = 5; x <= w - 6; ++x) {
      if (point(x, y, px, py, pz)) continue;
      float sum = 0.0f;
      unsigned n = 0;
      for (const auto& [dx, dy] : {std::pair(-1, -1), std::pair(-1, 0), std::pair(0, -1), std::pair(1, -1), std::pair(1, 0)})
        if (point(x + dx, y + dy, px, py, pz)) {
          sum += pz;
          ++n;
        }
      if (n == 0) continue;
      const float mean = sum / float(n);
      if (mean > 100.0f) depth->setValidDepth(unsigned(x), unsigned(y), mean);
    }

  // Depth to 8 bits over [minZ, maxZ]; an empty range (no tip, or nothing behind it) gives 255.
  const std::size_t n = std::size_t(w) * std::size_t(h);
  float maxZ = -std::numeric_limits<float>::max();
  for (std::size_t i = 0; i < n; ++i) maxZ = std::max(maxZ, depth->z()[i]);
  std::vector<std::uint8_t> bytes(n, 255);
  if (maxZ > minZ)
    for (std::size_t i = 0; i < n; ++i) {
      if (depth->valid()[i] != 1) continue;
      const double scaled = double(depth->z()[i] - minZ) / double(maxZ - minZ) * 255.0;
      bytes[i] = std::uint8_t(std::clamp(kqutl::pixelRound(scaled), 0, 255));
    }
  auto* image = new wtimg::ByteImage(unsigned(w), unsigned(h), wtimg::channelSequenceGray, 0, bytes.data(),
                                     wtimg::unitNone, 0, 0);
  dataM->destroyImage(imageIdM);
  dataM->addImage(imageIdM, static_cast<wtimg::Image*>(image), nullptr, nullptr, 0, 0);

  kqntc::log << "min(Z) : (px_x,px_y, z-val) : " << unsigned(tipX) << ", " << unsigned(tipY) << ", " << minZ
             << kqntc::notify;
  return 1.0f;
}

}  // namespace kqcmd
