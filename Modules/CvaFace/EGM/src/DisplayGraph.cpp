/*
 * Maps positions in the scaled image of a graph back to the picture its region was cut from, and
 * stores that geometry as a flat binary record. imgCoor scales, rotates about a centre and adds
 * the region's offset. read and write take the same fields in the same order, so they must change
 * together.
 */
#include "EGM/DisplayGraph.h"

#include "GraphStreamIo.h"

#include <cmath>
#include <istream>
#include <ostream>

namespace kqegm {

using namespace graphio;

namespace {
DisplayGraph::Point getPoint(std::istream& inA) {
  KQint32 x = getI32(inA);
  return {x, getI32(inA)};
}

void putPoint(std::ostream& outA, const DisplayGraph::Point& pointA) {
  putI32(outA, pointA.x);
  putI32(outA, pointA.y);
}
}  // namespace

DisplayGraph::DisplayGraph() = default;

DisplayGraph::DisplayGraph(const wtimg::Roi& roiA, const Point& centerA, KQuint32 graphWidthA, KQuint32 graphHeightA,
                           KQuint32 imageWidthA, KQuint32 imageHeightA, const Point& rotationCenterA,
                           double rotationAngleA, const Point& leftEyeA, const Point& rightEyeA, const Point& mouthA)
    : roiM(roiA), centerM(centerA), graphWidthM(graphWidthA), graphHeightM(graphHeightA), imageWidthM(imageWidthA),
      imageHeightM(imageHeightA), rotationAngleM(rotationAngleA), rotationCenterM(rotationCenterA),
      leftEyeM(leftEyeA), rightEyeM(rightEyeA), mouthM(mouthA) {}

DisplayGraph::~DisplayGraph() = default;

DisplayGraph::Point DisplayGraph::imgCoor(const Point& pointA) const {
  if (imageWidth() == 0 || imageHeight() == 0) {
    fail("DisplayGraph::imgCoor(): image width and height must not be 0");
  }
  const wtimg::Roi& r = roi();
  double sx = double(r.width()) / double(imageWidth());
  double sy = double(r.height()) / double(imageHeight());
  double rx;
  double ry;
  // The point (1, 1) marks that no separate centre is given, so the graph centre is scaled to the
  // region and cut to whole pixels. Other centres are in picture coordinates and lose the region's
  // offset.
  if (rotationCenter() == Point(1, 1)) {
    rx = std::trunc(center().x * sx);
    ry = std::trunc(center().y * sy);
  } else {
    rx = double(rotationCenter().x) - r.left();
    ry = double(rotationCenter().y) - r.top();
  }
  // dx and dy are offsets from the centre. At angle 0 the centre cancels out, so its choice
  // matters only with a rotation.
  double dx = (pointA.x + 0.5) * sx - rx + 0.5;
  double dy = (pointA.y + 0.5) * sy - ry + 0.5;
  double theta = rotationAngle() * 0.017453292519943295;
  double x = r.left() + rx + 0.5 + std::cos(theta) * dx - std::sin(theta) * dy;
  double y = r.top() + ry + 0.5 + std::sin(theta) * dx + std::cos(theta) * dy;
  return {static_cast<int>(x), static_cast<int>(y)};
}

std::istream& DisplayGraph::read(std::istream& inA, KQuint32 versionA) {
  if (versionA != 1000 && versionA != 1001 && versionA != 2000 && versionA != 2004 && versionA != 2006 &&
      versionA != 2007) {
    failIo("Graph version cannot be handled in DisplayGraph", corruptStreamCodeC);
  }
  // Filled as a local and assigned at the end, so an exception part way leaves this object
  // unchanged.
  DisplayGraph d;
  KQint32 x = getI32(inA);
  KQint32 y = getI32(inA);
  // Read ahead of the call because C++ does not fix the order in which arguments are evaluated.
  KQuint32 w = getU32(inA);
  d.setRoi(wtimg::Roi(x, y, w, getU32(inA)));
  d.setCenter(getPoint(inA));
  d.setGraphWidth(getU32(inA));
  d.setGraphHeight(getU32(inA));
  d.setImageWidth(getU32(inA));
  d.setImageHeight(getU32(inA));
  d.setLeftEye(getPoint(inA));
  d.setRightEye(getPoint(inA));
  d.setMouth(getPoint(inA));
  if (versionA == 1000) {
    d.setRotationAngle(0);
    d.setRotationCenter(d.center());
  } else {
    d.setRotationCenter(getPoint(inA));
    d.setRotationAngle(getF64(inA));
  }
  *this = d;
  return inA;
}

// Writes the rotation fields every time but no version, so the result can't be read back as
// version 1000, which has none.
std::ostream& DisplayGraph::write(std::ostream& outA) const {
  putI32(outA, roi().left());
  putI32(outA, roi().top());
  putU32(outA, roi().width());
  putU32(outA, roi().height());
  putPoint(outA, center());
  putU32(outA, graphWidth());
  putU32(outA, graphHeight());
  putU32(outA, imageWidth());
  putU32(outA, imageHeight());
  putPoint(outA, leftEye());
  putPoint(outA, rightEye());
  putPoint(outA, mouth());
  putPoint(outA, rotationCenter());
  putF64(outA, rotationAngle());
  return outA;
}

}  // namespace kqegm
