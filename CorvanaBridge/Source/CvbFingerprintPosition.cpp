#include "CallFrame.h"
#include "CorvanaBridge.h"
#include "FingerprintPositionStruct.h"

using cvb::FingerprintPositionStruct;
using cvb::runFrame;

extern "C" {

CvbFingerprintPositionHandle cvbCreateFingerprintPosition(void) {
  return cvb::toC<CvbFingerprintPosition>(cvb::createInFrame<FingerprintPositionStruct>([](FingerprintPositionStruct&) {}));
}

bool cvbFingerprintPositionSetPosition(CvbFingerprintPositionHandle positionA, int x1A, int y1A, int x2A, int y2A,
                                       int x3A, int y3A, int x4A, int y4A, int instanceA) {
  return runFrame<FingerprintPositionStruct>(positionA, [&](FingerprintPositionStruct& position) {
    position.resetErrorAndCheckConsistency();
    position.firstCornerM = {x1A, y1A};
    position.secondCornerM = {x2A, y2A};
    position.thirdCornerM = {x3A, y3A};
    position.fourthCornerM = {x4A, y4A};
    position.instanceM = instanceA;
  });
}

bool cvbFingerprintPositionGetPosition(CvbFingerprintPositionHandle positionA, int* x1A, int* y1A, int* x2A, int* y2A,
                                       int* x3A, int* y3A, int* x4A, int* y4A, int* instanceA) {
  return runFrame<FingerprintPositionStruct>(positionA, [&](FingerprintPositionStruct& position) {
    position.resetErrorAndCheckConsistency();
    int* const outputs[] = {x1A, y1A, x2A, y2A, x3A, y3A, x4A, y4A, instanceA};
    for (const int* output : outputs) cvb::requireArgument(output, "position output");
    *x1A = position.firstCornerM.x;
    *y1A = position.firstCornerM.y;
    *x2A = position.secondCornerM.x;
    *y2A = position.secondCornerM.y;
    *x3A = position.thirdCornerM.x;
    *y3A = position.thirdCornerM.y;
    *x4A = position.fourthCornerM.x;
    *y4A = position.fourthCornerM.y;
    *instanceA = position.instanceM;
  });
}

}  // extern "C"
