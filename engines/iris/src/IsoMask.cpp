#include "IsoMask.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "IsoImage.h"

namespace orlec {

namespace {

constexpr int kRings = 6;  // the contour and five rings outside it
constexpr int kAngles = 256;
constexpr uint8_t kSurroundGrey = 200;
constexpr uint8_t kLidGrey = 128;
constexpr float kBandWeights[kRings] = {0.0f, 0.2f, 0.4f, 0.6f, 0.8f, 0.9f};

struct Point {
  int x;
  int y;
};

struct Box {
  int left;
  int right;
  int top;
  int bottom;
};

class IsoMaskPainter {
public:
  IsoMaskPainter(uint8_t* imageA, HalvekEye& eyeA) : imageM(imageA), eyeM(eyeA) {}

  void paint() {
    buildRings();
    buildBox();
    buildBands();
    paintBands();
    paintSurround();
    smoothRing(4);
    smoothRing(1);
    fillLid(eyeM.upperLid, true);
    fillLid(eyeM.lowerLid, false);
    blurLid(eyeM.upperLid, true);
    blurLid(eyeM.lowerLid, false);
  }

private:
  uint8_t& at(int xA, int yA) { return imageM[yA * kImageWidth + xA]; }

  void buildRings() {
    for (int k = 0; k < kAngles; ++k) {
      const float theta = 2.0f * 3.14159265f * float(k) / float(kAngles);
      const float s = std::sin(theta);
      const float c = std::cos(theta);
      const float bx = eyeM.irisBoundaryX[k];
      const float by = eyeM.irisBoundaryY[k];
      for (int d = 0; d < kRings; ++d) {
        int x = eyeM.irisBoundaryX[k];
        int y = eyeM.irisBoundaryY[k];
        if (d > 0) {
          x = static_cast<int16_t>(int(bx + float(d) * s + 0.5f));
          y = static_cast<int16_t>(int(by + float(d) * c + 0.5f));
        }
        ringsM[d][k] = {std::clamp(x, 4, kImageWidth - 5), std::clamp(y, 4, kImageHeight - 5)};
      }
      eyeM.irisBoundaryX[k] = static_cast<int16_t>(ringsM[0][k].x);
      eyeM.irisBoundaryY[k] = static_cast<int16_t>(ringsM[0][k].y);
    }
  }

  void buildBox() {
    const CropSize size = IsoCropSize(eyeM.irisRadius);
    const int64_t left = int64_t(eyeM.irisX) - size.width / 2;
    const int64_t top = int64_t(eyeM.irisY) - size.height / 2;
    boxM.left = int(std::clamp<int64_t>(left, 2, 637));
    boxM.right = int(std::clamp<int64_t>(left + size.width, 2, 637));
    boxM.top = int(std::clamp<int64_t>(top, 3, 477));
    boxM.bottom = int(std::clamp<int64_t>(top + size.height, 3, 477));
  }

  void buildBands() {
    for (int k = 0; k < kAngles; ++k) {
      const Point p = ringsM[0][k];
      int sum = 0;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) sum += at(p.x + dx, p.y + dy);
      const int g = int(float(sum) / 9.0f + 0.5f);
      for (int d = 1; d < kRings; ++d)
        bandsM[d][k] = uint8_t(int(float(g) + float(kSurroundGrey - g) * kBandWeights[d] + 0.5f));
    }
  }

  void fillRectangle(Point aA, Point bA, uint8_t valueA) {
    for (int y = std::min(aA.y, bA.y); y <= std::max(aA.y, bA.y); ++y)
      for (int x = std::min(aA.x, bA.x); x <= std::max(aA.x, bA.x); ++x) at(x, y) = valueA;
  }

  // Sector k range with the directions its contour runs: rows fall (-1) or rise (+1), columns likewise.
  void paintSector(int firstA, int lastA, int rowDirectionA, int columnDirectionA) {
    for (int k = firstA; k <= lastA; ++k) {
      for (int d = 1; d < kRings; ++d) {
        const Point p = ringsM[d][k];
        const Point q = ringsM[d][k + 1];
        if ((q.y - p.y) * rowDirectionA < 0 || (q.x - p.x) * columnDirectionA < 0) continue;
        fillRectangle(p, q, bandsM[d][k]);
      }
    }
  }

  void paintBands() {
    paintSector(0, 65, -1, +1);
    paintSector(62, 129, -1, -1);
    paintSector(126, 193, +1, -1);
    paintSector(190, 254, +1, +1);
    for (int d = 1; d < kRings; ++d) {
      const Point last = ringsM[d][kAngles - 1];
      const Point first = ringsM[d][0];
      if (last.y <= first.y) fillRectangle(last, first, bandsM[d][kAngles - 1]);
    }
  }

  void fillRow(int yA, int fromXA, int toXA, uint8_t valueA) {
    for (int x = fromXA; x <= toXA; ++x) at(x, yA) = valueA;
  }

  void paintSurround() {
    const int left = boxM.left - 2;
    const int right = boxM.right + 2;
    const auto& ring = ringsM[kRings - 1];
    for (int k = 0; k <= 127; ++k) {
      fillRow(ring[k].y, ring[k].x + 1, right, kSurroundGrey);
      for (int y = ring[k + 1].y + 1; y < ring[k].y; ++y) fillRow(y, ring[k].x + 1, right, kSurroundGrey);
    }
    for (int k = 128; k <= 254; ++k) {
      fillRow(ring[k].y, left, ring[k].x - 1, kSurroundGrey);
      for (int y = ring[k].y + 1; y < ring[k + 1].y; ++y) fillRow(y, left, ring[k].x - 1, kSurroundGrey);
    }
    for (int y = boxM.top; y <= ring[127].y; ++y) fillRow(y, left, right, kSurroundGrey);
    for (int y = ring[255].y; y <= boxM.bottom; ++y) fillRow(y, left, right, kSurroundGrey);
  }

  void smoothRing(int ringA) {
    for (const Point& p : ringsM[ringA]) {
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          const int x = p.x + dx;
          const int y = p.y + dy;
          int sum = 0;
          for (int ny = -1; ny <= 1; ++ny)
            for (int nx = -1; nx <= 1; ++nx)
              if (nx != 0 || ny != 0) sum += at(x + nx, y + ny);
          at(x, y) = uint8_t(sum >> 3);
        }
      }
    }
  }

  static bool HasCurve(const float* lidA) { return lidA[0] != 0.0f || lidA[1] != 0.0f || lidA[2] != 0.0f; }

  // The lid curve's row at column x: trunc(c0 + c1 dx + c2 dx^2 + roundingA) + irisY,
  // limited to lowA..highA (wild curves and a missing value take the nearer limit
  // of a row inside the image).
  int curveRow(const float* lidA, int xA, float roundingA, int lowA, int highA) const {
    const float dx = float(xA) - float(eyeM.irisX);
    const float value = std::trunc(lidA[0] + lidA[1] * dx + lidA[2] * dx * dx + roundingA);
    const double row = double(value) + double(eyeM.irisY);
    if (std::isnan(row)) return lowA;
    return int(std::max(std::min(row, double(highA)), double(lowA)));
  }

  void fillLid(const float* lidA, bool upperA) {
    if (!HasCurve(lidA)) return;
    for (int x = boxM.left - 2; x <= boxM.right + 2; ++x) {
      if (upperA) {
        const int y = curveRow(lidA, x, -0.5f, boxM.top + 4, 478);
        for (int row = boxM.top - 2; row <= y - 2; ++row) at(x, row) = kLidGrey;
      } else {
        // The curve has no lower limit of its own: rows stay inside the image.
        const int y = curveRow(lidA, x, 0.5f, -2, boxM.bottom - 4);
        for (int row = y + 2; row <= boxM.bottom + 2; ++row) at(x, row) = kLidGrey;
      }
    }
  }

  // Weighted 5 x 7 mean around (x, y), the central 3 x 3 counted twice.
  int blurred(int xA, int yA) {
    int sum = 0;
    for (int dy = -3; dy <= 3; ++dy)
      for (int dx = -2; dx <= 2; ++dx)
        sum += at(xA + dx, yA + dy) * ((dx >= -1 && dx <= 1 && dy >= -1 && dy <= 1) ? 2 : 1);
    return int(float(sum) / 44.0f + 0.5f);
  }

  void blurLid(const float* lidA, bool upperA) {
    if (!HasCurve(lidA)) return;
    // The eight rows and the three rows around them stay inside the image.
    const int firstOffset = upperA ? -4 : -3;
    const int lastY = kImageHeight - 4 - (firstOffset + 7);
    int rows[kImageWidth];
    uint8_t lines[8][kImageWidth];
    for (int x = boxM.left; x <= boxM.right; ++x) {
      const int y = upperA ? curveRow(lidA, x, -1.5f, boxM.top + 4, INT32_MAX)
                           : curveRow(lidA, x, 1.5f, boxM.top + 4, boxM.bottom - 4);
      rows[x] = std::min(y, lastY) + firstOffset;
      for (int j = 0; j < 8; ++j) lines[j][x] = uint8_t(blurred(x, rows[x] + j));
    }
    for (int x = boxM.left; x <= boxM.right; ++x)
      for (int j = 0; j < 8; ++j) at(x, rows[x] + j) = lines[j][x];
  }

  uint8_t* imageM;
  HalvekEye& eyeM;
  Point ringsM[kRings][kAngles];
  uint8_t bandsM[kRings][kAngles];
  Box boxM;
};

}  // namespace

void MaskIsoImage(uint8_t* imageA, HalvekEye& eyeA) { IsoMaskPainter(imageA, eyeA).paint(); }

}  // namespace orlec
