// Plain geometric values of the image library: integer points, regions of
// interest, facial feature points and landmark lists. Values; not safe for
// concurrent modification.
#pragma once

#include <array>
#include <cstdint>
#include <string>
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
  bool operator==(const Roi& otherA) const {
    return leftM == otherA.leftM && topM == otherA.topM && widthM == otherA.widthM && heightM == otherA.heightM;
  }

private:
  int leftM = 0;
  int topM = 0;
  unsigned widthM = 0;
  unsigned heightM = 0;
};

// The named points of a face, by index 0 to 13; each is valid once set.
// Index 1 is the centre of the eye on the image's left, 5 the one on its right.
class FacialFeaturePoints {
public:
  static constexpr int pointCountC = 14;
  static constexpr int leftEyeCenterC = 1;
  static constexpr int rightEyeCenterC = 5;
  static constexpr int mouthCenterC = 9;

  // The script name of a point ("leftEyeCenter", "rightEyeCenter", "mouthCenter"; "point" + index otherwise).
  static std::string getPointName(int indexA);
  // (0, 0) for a point never set. An index outside 0..13 gives std::out_of_range.
  Point2DT<int> point(int indexA) const;
  bool isValid(int indexA) const;
  void setPoint(int indexA, const Point2DT<int>& pointA);
  // Every point invalid again.
  void reset();
  // Sets the mouth centre below the middle of the two eyes, one eye distance
  // away at right angles to the eye line; std::logic_error unless both eyes
  // are valid.
  void estimateMouthCenterFromEyes();

private:
  std::array<Point2DT<int>, pointCountC> pointsM{};
  std::array<bool, pointCountC> validM{};
};

class Landmark {
public:
  using Type = std::uint32_t;
  static constexpr Type rightEyeCenterC = 193;  // the eye on the image's right
  static constexpr Type leftEyeCenterC = 194;
  static constexpr Type irisC = 2049;

  // An invalid landmark.
  Landmark() = default;
  Landmark(Type typeA, Point2DT<int> positionA, int radiusA = 0)
      : typeM(typeA), positionM(positionA), radiusM(radiusA), validM(true) {}

  Type type() const { return typeM; }
  Point2DT<int> position() const { return positionM; }
  int radius() const { return radiusM; }
  bool isValid() const { return validM; }

private:
  Type typeM = 0;
  Point2DT<int> positionM;
  int radiusM = 0;
  bool validM = false;
};

class LandmarkList {
public:
  LandmarkList() = default;
  // The valid eye centres as landmarks of the eye types, left eye first.
  explicit LandmarkList(const FacialFeaturePoints& pointsA);
  // One landmark of type typeA per point, in order.
  explicit LandmarkList(const std::vector<Point2DT<int>>& pointsA, Landmark::Type typeA = 0);

  void push_back(const Landmark& landmarkA) { landmarksM.push_back(landmarkA); }
  void clear() { landmarksM.clear(); }
  std::size_t size() const { return landmarksM.size(); }
  // REQUIRES: indexA < size().
  const Landmark& operator[](std::size_t indexA) const { return landmarksM[indexA]; }
  Landmark& operator[](std::size_t indexA) { return landmarksM[indexA]; }
  // A copy of the first landmark of the type; an invalid one when none has it.
  Landmark landmark(Landmark::Type typeA) const;

private:
  std::vector<Landmark> landmarksM;
};

}  // namespace wtimg
