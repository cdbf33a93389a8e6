/*
 * Scores a face by cutting eight slightly varied 20 x 20 windows and adding 128 for each one the
 * supplied test accepts, so 1024 is the maximum. CheckFace places the windows by the two eye
 * points when the yaw is near frontal or disabled, and otherwise by shifted copies of the face
 * rectangle.
 */
#include "face/eyes/FaceCheck.h"

#include <algorithm>
#include <array>

#include "face/finding/WindowCut.h"

namespace Calder {
namespace {

constexpr int32_t kSide = 20;

struct PatchPoints {
  int32_t a1, b1, a2, b2;
};

// Where eyeB and eyeA go in each eye-form patch.
constexpr std::array<PatchPoints, 8> kEyePatches = {{
    {4, 3, 15, 3}, {4, 5, 15, 5}, {3, 4, 14, 4}, {5, 4, 16, 4},
    {5, 4, 14, 4}, {3, 4, 16, 4}, {4, 3, 15, 5}, {4, 5, 15, 3},
}};

// CutWindowRow handles target points on one row, which covers the first six eye patches and the
// whole rectangle form; the last two patches go to CutWindow. A test result above 0 counts as one
// pass, however large.
int32_t TestCut(WindowCut cut, const uint8_t* image, int32_t width, int32_t height, int32_t yaw90,
                const FaceWindowTest& test) {
  std::array<uint8_t, kSide * kSide> window{};
  cut.image = image;
  cut.stride = width;
  cut.height = height;
  cut.output = window.data();
  cut.outWidth = kSide;
  cut.outHeight = kSide;
  if (cut.b1 == cut.b2)
    CutWindowRow(cut);
  else
    CutWindow(cut);
  return test(window.data(), yaw90) > 0 ? 1 : 0;
}

}  // namespace

// Gives the two source points of each window. With left 40, top 40, right 160 and d = 6, the first
// entry is (40, 34) to (160, 34). CheckFace relies on entry 2 being the bottom edge.
std::array<std::array<int32_t, 4>, 8> ShiftedRectSources(const FinderRect& r, int32_t d, int32_t width,
                                                         int32_t height) {
  const int32_t above = std::max(r.top - d, 0);
  return {{
      {r.left, above, r.right, above},
      {std::max(r.left - d, 0), r.top, r.right - d, r.top},
      {r.left, std::min(r.bottom + d, height), r.right, std::min(r.bottom + d, height)},
      {r.left + d, r.top, std::min(r.right + d, width), r.top},
      {std::max(r.left - d, 0), r.top, std::min(r.right + d, width), r.top},
      {r.left + d, r.top, r.right - d, r.top},
      {r.left, r.top + d, r.right, above},
      {r.left, above, r.right, r.top + d},
  }};
}

int32_t CheckFace(const SPositionDorn2& record, const uint8_t* image, int32_t width, int32_t height,
                  bool yawDisabled, const FaceWindowTest& test) {
  if (image == nullptr || width < 2 || height < 2 || !test) return 0;
  int32_t accepted = 0;
  if (yawDisabled || (record.yaw90 > 60 && record.yaw90 < 120)) {
    if (record.eyeA.x <= record.eyeB.x || record.eyeA.y <= 0 || record.eyeB.y <= 0) return 0;
    for (const PatchPoints& p : kEyePatches) {
      WindowCut cut;
      cut.x1 = record.eyeB.x;
      cut.y1 = record.eyeB.y;
      cut.x2 = record.eyeA.x;
      cut.y2 = record.eyeA.y;
      cut.a1 = p.a1;
      cut.b1 = p.b1;
      cut.a2 = p.a2;
      cut.b2 = p.b2;
      accepted += TestCut(cut, image, width, height, record.yaw90, test);
    }
    return accepted * 128;
  }
  const auto sources = ShiftedRectSources(record.rect, (record.rect.right - record.rect.left) / 20, width, height);
  for (size_t i = 0; i < sources.size(); ++i) {
    WindowCut cut;
    cut.x1 = sources[i][0];
    cut.y1 = sources[i][1];
    cut.x2 = sources[i][2];
    cut.y2 = sources[i][3];
    // The bottom edge maps to row 20, just past the last window row; the other entries map to row
    // 0.
    const int32_t row = i == 2 ? kSide : 0;
    cut.a1 = 0;
    cut.b1 = row;
    cut.a2 = kSide;
    cut.b2 = row;
    accepted += TestCut(cut, image, width, height, record.yaw90, test);
  }
  return accepted * 128;
}

}  // namespace Calder
