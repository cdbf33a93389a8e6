/*
 * Keeps a list of face landmarks behind a C handle and answers questions about it: single entries
 * by index, their count, and the roll angle and distance of the eyes. Entries are added through
 * cvbLandmarkListAddFaceLandmark, which is the only function here that changes a list. The getters
 * share two helpers, one that checks an index and one that fetches both eye centres and refuses if
 * either is invalid. Output pointers are checked for null before the list is read.
 */
#include "CallFrame.h"
#include "CorvanaBridge.h"
#include "LandmarkListStruct.h"

#include <cmath>

namespace cvb {

namespace {

// Valid indexes run from 0 to size - 1, so an empty list refuses each index. The negative test
// comes before the cast, which would make -1 a huge number. The result refers to an entry inside
// the list, not to a copy.
const wtimg::Landmark& landmarkAt(const wtimg::LandmarkList& listA, int indexA) {
  if (indexA < 0 || std::size_t(indexA) >= listA.size()) refuse(3, "Index is out of range");
  return listA[std::size_t(indexA)];
}

// The eye centres as floats, right eye first; refuses when either is missing.
struct Eyes {
  float xRight, yRight, xLeft, yLeft;
};

Eyes eyesOf(const wtimg::LandmarkList& listA) {
  const wtimg::Landmark right = listA.landmark(wtimg::Landmark::rightEyeCenterC);
  const wtimg::Landmark left = listA.landmark(wtimg::Landmark::leftEyeCenterC);
  if (!right.isValid() || !left.isValid()) refuse(1, "Lefteye and/or Righteye landmark invalid.");
  // Float holds whole numbers exactly up to 16777216, so pixel coordinates in that range lose
  // nothing here.
  return {float(right.position().x), float(right.position().y), float(left.position().x), float(left.position().y)};
}

}  // namespace
}  // namespace cvb

using cvb::LandmarkListStruct;
using cvb::requireArgument;
using cvb::runFrame;

extern "C" {

CvbLandmarkListHandle cvbCreateLandmarkListHandle(void) {
  return cvb::toC<CvbLandmarkList>(cvb::createInFrame<LandmarkListStruct>([](LandmarkListStruct&) {}));
}

bool cvbLandmarkListAddFaceLandmark(CvbLandmarkListHandle listA, int xA, int yA, int typeA) {
  return runFrame<LandmarkListStruct>(listA, [&](LandmarkListStruct& list) {
    // The reference-copy check comes first, so a refused handle gains no landmark.
    list.modify();
    list.resetErrorAndCheckConsistency();
    list.landmarkListPtrM->push_back(wtimg::Landmark(wtimg::Landmark::Type(typeA), wtimg::Point2DT<int>(xA, yA)));
  });
}

bool cvbLandmarkListGetFaceLandmark(CvbLandmarkListHandle listA, int indexA, int* xA, int* yA, int* typeA) {
  return runFrame<LandmarkListStruct>(listA, [&](LandmarkListStruct& list) {
    list.resetErrorAndCheckConsistency();
    // All three pointers are checked before the first write. The outputs are then zeroed, so a bad
    // index leaves 0, 0, 0 rather than old values.
    requireArgument(xA, "x output");
    requireArgument(yA, "y output");
    requireArgument(typeA, "type output");
    *xA = *yA = *typeA = 0;
    const wtimg::Landmark& landmark = cvb::landmarkAt(*list.landmarkListPtrM, indexA);
    *xA = landmark.position().x;
    *yA = landmark.position().y;
    *typeA = int(landmark.type());
  });
}

bool cvbLandmarkListGetPosition(CvbLandmarkListHandle listA, int indexA, int* xA, int* yA, int* typeA) {
  return cvbLandmarkListGetFaceLandmark(listA, indexA, xA, yA, typeA);
}

bool cvbLandmarkListGetRadius(CvbLandmarkListHandle listA, int indexA, int* radiusA, int* typeA) {
  return runFrame<LandmarkListStruct>(listA, [&](LandmarkListStruct& list) {
    list.resetErrorAndCheckConsistency();
    requireArgument(radiusA, "radius output");
    requireArgument(typeA, "type output");
    // Unlike in cvbLandmarkListGetFaceLandmark, nothing is zeroed: a bad index leaves both outputs
    // unchanged.
    const wtimg::Landmark& landmark = cvb::landmarkAt(*list.landmarkListPtrM, indexA);
    *typeA = int(landmark.type());
    // The type has been written by now, so a caller who is refused the radius still learns which
    // type the entry has.
    if (landmark.type() != wtimg::Landmark::irisC) {
      cvb::refuse(1, "The radius parameter is only available for iris landmarks.");
    }
    *radiusA = landmark.radius();
  });
}

bool cvbLandmarkListGetNumberOfLandmarks(CvbLandmarkListHandle listA, int* countA) {
  return runFrame<LandmarkListStruct>(listA, [&](LandmarkListStruct& list) {
    list.resetErrorAndCheckConsistency();
    requireArgument(countA, "count output");
    *countA = int(list.landmarkListPtrM->size());
  });
}

bool cvbLandmarkListGetRollAngle(CvbLandmarkListHandle listA, float* angleA) {
  return runFrame<LandmarkListStruct>(listA, [&](LandmarkListStruct& list) {
    list.resetErrorAndCheckConsistency();
    requireArgument(angleA, "angle output");
    const cvb::Eyes eyes = cvb::eyesOf(*list.landmarkListPtrM);
    // The y difference is negated, the x difference is not. Right eye (200, 100) and left eye
    // (100, 100) give 0 degrees; swapping the two gives about -180. Right eye (100, 120) and left
    // eye (200, 100) give dy = -20, dx = -100 and about -168.7.
    const float dy = -(eyes.yRight - eyes.yLeft);
    const float dx = eyes.xRight - eyes.xLeft;
    // atan2 uses both signs to cover the full circle and accepts dx = 0, where a plain quotient
    // would divide by zero.
    const float angle = std::atan2(dy, dx);
    *angleA = float(double(angle) * 180.0 / double(3.141593f));
  });
}

bool cvbLandmarkListGetEyeDistance(CvbLandmarkListHandle listA, float* distanceA) {
  return runFrame<LandmarkListStruct>(listA, [&](LandmarkListStruct& list) {
    list.resetErrorAndCheckConsistency();
    requireArgument(distanceA, "distance output");
    const cvb::Eyes eyes = cvb::eyesOf(*list.landmarkListPtrM);
    const float dx = eyes.xRight - eyes.xLeft;
    const float dy = eyes.yRight - eyes.yLeft;
    // The signs vanish in the squares, so the order of the eyes does not matter: dx = -30 and dy =
    // 40 give 2500 and a distance of 50.
    const float squares = dx * dx + dy * dy;
    *distanceA = std::sqrt(squares);
  });
}

}  // extern "C"
