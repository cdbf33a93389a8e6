// Plain geometric values of the image library: integer points, regions of
// interest, facial feature points and landmark lists. Values; not safe for
// concurrent modification.
#pragma once

#include <map>
#include <vector>

namespace wtimg {

template <class T>
struct Point2DT {
  T x{};
  T y{};
  Point2DT() = default;
  Point2DT(T xA, T yA) : x(xA), y(yA) {}
  bool operator==(const Point2DT& otherA) const { return x == otherA.x && y == otherA.y; }
};

class Roi {
public:
  Roi() = default;
  Roi(int leftA, int topA, unsigned widthA, unsigned heightA)
      : leftM(leftA), topM(topA), widthM(widthA), heightM(heightA) {}

  int left() const { return leftM; }
  int top() const { return topM; }
  unsigned width() const { return widthM; }
  unsigned height() const { return heightM; }
  void setLeft(int leftA) { leftM = leftA; }
  void setTop(int topA) { topM = topA; }
  void setWidth(unsigned widthA) { widthM = widthA; }
  void setHeight(unsigned heightA) { heightM = heightA; }

private:
  int leftM = 0;
  int topM = 0;
  unsigned widthM = 0;
  unsigned heightM = 0;
};

// Named points of a face, by index; unset points stay unset.
class FacialFeaturePoints {
public:
  static constexpr int rightEyeCenterC = 1;
  static constexpr int leftEyeCenterC = 5;
  static constexpr int mouthCenterC = 9;

  // (0, 0) for an unset point.
  Point2DT<int> point(int indexA) const;
  bool isSet(int indexA) const { return pointsM.count(indexA) != 0; }
  void setPoint(int indexA, const Point2DT<int>& pointA) { pointsM[indexA] = pointA; }
  std::size_t count() const { return pointsM.size(); }

private:
  std::map<int, Point2DT<int>> pointsM;
};

class Landmark {
public:
  Landmark() = default;
  explicit Landmark(Point2DT<int> positionA) : positionM(positionA) {}
  Point2DT<int> position() const { return positionM; }

private:
  Point2DT<int> positionM;
};

class LandmarkList {
public:
  void push_back(const Landmark& landmarkA) { landmarksM.push_back(landmarkA); }
  std::size_t size() const { return landmarksM.size(); }
  // REQUIRES: indexA < size().
  const Landmark& operator[](std::size_t indexA) const { return landmarksM[indexA]; }

private:
  std::vector<Landmark> landmarksM;
};

}  // namespace wtimg
