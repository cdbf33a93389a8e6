#include "CallFrame.h"
#include "CorvanaBridge.h"
#include "RoiStruct.h"

using cvb::RoiStruct;
using cvb::runFrame;

namespace {

// Setters store the value unchecked (widths and heights pass through the
// region's unsigned members unchanged).
template <class Set>
bool setRoi(CvbRoiHandle roiA, Set setA) {
  return runFrame<RoiStruct>(roiA, [&](RoiStruct& roi) {
    roi.modify();
    roi.resetErrorAndCheckConsistency();
    setA(*roi.roiM);
  });
}

template <class Get>
bool getRoi(CvbRoiHandle roiA, int* valueA, Get getA) {
  return runFrame<RoiStruct>(roiA, [&](RoiStruct& roi) {
    roi.resetErrorAndCheckConsistency();
    cvb::requireArgument(valueA, "value output");
    *valueA = int(getA(*roi.roiM));
  });
}

}  // namespace

extern "C" {

CvbRoiHandle cvbCreateRoi(void) { return cvb::toC<CvbRoi>(cvb::createInFrame<RoiStruct>([](RoiStruct&) {})); }

bool cvbRoiSetLeft(CvbRoiHandle roiA, int valueA) {
  return setRoi(roiA, [&](wtimg::Roi& roi) { roi.setLeft(valueA); });
}
bool cvbRoiSetTop(CvbRoiHandle roiA, int valueA) {
  return setRoi(roiA, [&](wtimg::Roi& roi) { roi.setTop(valueA); });
}
bool cvbRoiSetWidth(CvbRoiHandle roiA, int valueA) {
  return setRoi(roiA, [&](wtimg::Roi& roi) { roi.setWidth(unsigned(valueA)); });
}
bool cvbRoiSetHeight(CvbRoiHandle roiA, int valueA) {
  return setRoi(roiA, [&](wtimg::Roi& roi) { roi.setHeight(unsigned(valueA)); });
}
bool cvbRoiGetLeft(CvbRoiHandle roiA, int* valueA) {
  return getRoi(roiA, valueA, [](const wtimg::Roi& roi) { return roi.left(); });
}
bool cvbRoiGetTop(CvbRoiHandle roiA, int* valueA) {
  return getRoi(roiA, valueA, [](const wtimg::Roi& roi) { return roi.top(); });
}
bool cvbRoiGetWidth(CvbRoiHandle roiA, int* valueA) {
  return getRoi(roiA, valueA, [](const wtimg::Roi& roi) { return roi.width(); });
}
bool cvbRoiGetHeight(CvbRoiHandle roiA, int* valueA) {
  return getRoi(roiA, valueA, [](const wtimg::Roi& roi) { return roi.height(); });
}

}  // extern "C"
