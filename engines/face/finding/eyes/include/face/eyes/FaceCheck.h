#pragma once
// The face check of a work record: eight slightly displaced 20 x 20 windows
// cut around the eyes (eye form) or from the rectangle (rectangle form), each
// judged by a window test; 128 per accepted window. Reentrant.
#include <array>
#include <cstdint>
#include <functional>

#include "face/finding/PositionRecords.h"

namespace Calder {

// Judges a 20 x 20 byte window at a yaw90; a result above 0 accepts it.
using FaceWindowTest = std::function<int32_t(const uint8_t* window, int32_t yaw90)>;

// The two source points of each of the eight shifted windows of a rectangle
// (shift d): up, left, down (its points go to the window's bottom row),
// right, wider, narrower and tilted both ways; clamped to the image.
std::array<std::array<int32_t, 4>, 8> ShiftedRectSources(const FinderRect& r, int32_t d, int32_t width,
                                                         int32_t height);

// 0..1024. The eye form (when `yawDisabled` or 60 < yaw90 < 120) needs
// eyeA.x > eyeB.x and both eye rows above 0, else 0.
int32_t CheckFace(const SPositionDorn2& record, const uint8_t* image, int32_t width, int32_t height,
                  bool yawDisabled, const FaceWindowTest& test);

}  // namespace Calder
