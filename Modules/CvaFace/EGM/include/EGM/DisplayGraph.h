// Where a graph sits in its source image: the region the working image
// covers, the working image's size, the removed rotation, the graph's centre
// and size and the landmarks. imgCoor maps working-image points back into the
// source image. A value; not safe for concurrent modification.
#pragma once

#include "CvaImage/Geometry.h"
#include "core/KQtypes.h"

#include <iosfwd>

namespace kqegm {

class DisplayGraph {
public:
  using Point = wtimg::Point2DT<int>;

  DisplayGraph();
  DisplayGraph(const wtimg::Roi& roiA, const Point& centerA, KQuint32 graphWidthA, KQuint32 graphHeightA,
               KQuint32 imageWidthA, KQuint32 imageHeightA, const Point& rotationCenterA, double rotationAngleA,
               const Point& leftEyeA, const Point& rightEyeA, const Point& mouthA);
  DisplayGraph(const DisplayGraph&) = default;
  DisplayGraph& operator=(const DisplayGraph&) = default;
  virtual ~DisplayGraph();

  virtual const wtimg::Roi& roi() const { return roiM; }
  virtual const Point& center() const { return centerM; }
  virtual KQuint32 graphWidth() const { return graphWidthM; }
  virtual KQuint32 graphHeight() const { return graphHeightM; }
  virtual KQuint32 imageWidth() const { return imageWidthM; }
  virtual KQuint32 imageHeight() const { return imageHeightM; }
  virtual void setRotationAngle(double angleA) { rotationAngleM = angleA; }
  virtual double rotationAngle() const { return rotationAngleM; }
  virtual void setRotationCenter(const Point& centerA) { rotationCenterM = centerA; }
  virtual const Point& rotationCenter() const { return rotationCenterM; }
  virtual const Point& leftEye() const { return leftEyeM; }
  virtual const Point& rightEye() const { return rightEyeM; }
  virtual const Point& mouth() const { return mouthM; }
  virtual Point leftEyeImgCoor() const { return imgCoor(leftEye()); }
  virtual Point rightEyeImgCoor() const { return imgCoor(rightEye()); }
  virtual Point mouthImgCoor() const { return imgCoor(mouth()); }
  virtual void setRoi(const wtimg::Roi& roiA) { roiM = roiA; }
  virtual void setCenter(const Point& centerA) { centerM = centerA; }
  virtual void setGraphWidth(KQuint32 valueA) { graphWidthM = valueA; }
  virtual void setGraphHeight(KQuint32 valueA) { graphHeightM = valueA; }
  virtual void setImageWidth(KQuint32 valueA) { imageWidthM = valueA; }
  virtual void setImageHeight(KQuint32 valueA) { imageHeightM = valueA; }
  virtual void setLeftEye(const Point& pointA) { leftEyeM = pointA; }
  virtual void setRightEye(const Point& pointA) { rightEyeM = pointA; }
  virtual void setMouth(const Point& pointA) { mouthM = pointA; }
  // The section of a graph stream of versionA (64 bytes for 1000, else 80);
  // unchanged on a kqxcp::IOException.
  virtual std::istream& read(std::istream& inA, KQuint32 versionA);
  // Always the 80-byte form.
  virtual std::ostream& write(std::ostream& outA) const;

  // pointA mapped into the source image; kqxcp::Exception for an image size of 0.
  Point imgCoor(const Point& pointA) const;

private:
  wtimg::Roi roiM{1, 1, 1, 1};
  Point centerM{1, 1};
  KQuint32 graphWidthM = 1;
  KQuint32 graphHeightM = 1;
  KQuint32 imageWidthM = 1;
  KQuint32 imageHeightM = 1;
  double rotationAngleM = 0;
  Point rotationCenterM{1, 1};
  Point leftEyeM{1, 1};
  Point rightEyeM{1, 1};
  Point mouthM{1, 1};
};

}  // namespace kqegm
