#include "rd/BGrid.h"

#include "rd/BError.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace RD {

namespace {

constexpr float gridPiC = 3.1415927f;

// A loop variable v stepped by `step` moves on (guards against steps that
// are 0, negative or too small to change v, which would never end a row).
bool advances(float v, float step) { return v + step > v; }

constexpr int fixedFaceGridC[169][2] = {
    {100, 125}, {156, 125}, {94, 107},  {112, 111}, {144, 111}, {176, 112}, {128, 122}, {116, 148}, {140, 148},
    {128, 155}, {128, 173}, {128, 203}, {106, 185}, {150, 185}, {67, 122},  {72, 166},  {89, 201},  {128, 220},
    {167, 201}, {184, 166}, {189, 122}, {187, 80},  {169, 50},  {128, 36},  {87, 50},   {128, 83},  {95, 156},
    {161, 156}, {100, 89},  {156, 89},  {69, 80},   {110, 64},  {146, 64},  {76, 97},   {180, 97},  {136, 101},
    {120, 101}, {116, 203}, {140, 203}, {167, 174}, {89, 174},  {86, 144},  {170, 144}, {147, 166}, {109, 166},
    {128, 185}, {148, 139}, {108, 139}, {87, 126},  {112, 126}, {80, 112},  {100, 119}, {100, 130}, {144, 126},
    {169, 126}, {162, 107}, {156, 130}, {156, 119}, {128, 137}, {119, 162}, {137, 162}, {85, 73},   {82, 89},
    {71, 100},  {74, 110},  {78, 120},  {80, 131},  {75, 144},  {84, 155},  {85, 165},  {83, 180},  {90, 98},
    {83, 105},  {91, 113},  {89, 119},  {96, 123},  {96, 127},  {91, 133},  {98, 138},  {96, 146},  {108, 50},
    {99, 68},   {95, 187},  {104, 196}, {111, 208}, {98, 165},  {101, 175}, {105, 99},  {109, 106}, {102, 112},
    {106, 148}, {107, 157}, {108, 119}, {104, 123}, {104, 127}, {107, 132}, {113, 79},  {116, 91},  {114, 179},
    {117, 191}, {112, 138}, {115, 159}, {119, 167}, {122, 175}, {122, 61},  {117, 120}, {123, 128}, {119, 137},
    {124, 197}, {124, 209}, {124, 147}, {121, 155}, {120, 111}, {125, 102}, {125, 163}, {171, 73},  {174, 89},
    {185, 100}, {182, 110}, {178, 120}, {176, 131}, {181, 144}, {172, 155}, {171, 165}, {173, 180}, {166, 98},
    {173, 105}, {165, 113}, {167, 119}, {160, 123}, {160, 127}, {165, 133}, {158, 138}, {160, 146}, {148, 50},
    {157, 68},  {161, 187}, {152, 196}, {145, 208}, {158, 165}, {155, 175}, {151, 99},  {147, 106}, {154, 112},
    {150, 148}, {149, 157}, {148, 119}, {152, 123}, {152, 127}, {149, 132}, {143, 79},  {140, 91},  {142, 179},
    {139, 191}, {144, 138}, {141, 159}, {137, 167}, {134, 175}, {134, 61},  {139, 120}, {133, 128}, {137, 137},
    {132, 197}, {132, 209}, {132, 147}, {135, 155}, {136, 111}, {131, 102}, {131, 163}};

}  // namespace

BPoint BGrid::get(int i) const {
  if (i < 0 || i >= size()) throw "Wrong index in BGrid::get(int)\n";
  return positionsM[static_cast<size_t>(i)];
}

void BGrid::resize(int n) { positionsM.resize(n > 0 ? static_cast<size_t>(n) : 0); }

void BGrid::print() const {
  if (widthM == 0 || heightM <= 0) return;
  for (int y = 0; y < heightM; ++y) {
    for (int x = 0; x < widthM; ++x) {
      bool taken = false;
      for (const BPoint& p : positionsM) taken = taken || (p.x == x && p.y == y);
      std::fputs(taken ? "X" : ".", stderr);
    }
    std::fputs("\n", stderr);
  }
}

void BGrid::restart(int width, int height) {
  positionsM.clear();
  widthM = width;
  heightM = height;
}

void BGrid::setPolarGrid(int width, int height, int nRadii, int nAngles, int rMin, int rMax, BPoint offset) {
  restart(width, height);
  if (nRadii == 0 || nAngles == 0 || rMin == 0 || rMax == 0) throw "wrong parameters in BGrid::setPolarGrid\n";
  const BPoint centre(width / 2, height / 2);
  for (int i = 0; i < nAngles; ++i) {
    const float angle = static_cast<float>(static_cast<double>(i) / nAngles * 2 * static_cast<double>(gridPiC));
    const float s = static_cast<float>(std::sin(static_cast<double>(angle)));
    const float c = static_cast<float>(std::cos(static_cast<double>(angle)));
    float r = static_cast<float>(rMin);
    for (int j = 0; j < nRadii; ++j) {
      positionsM.push_back(centre + BPoint(static_cast<int>(r * s), static_cast<int>(r * c)) + offset);
      const float grow = static_cast<float>(rMax - rMin) * (static_cast<float>(j) / static_cast<float>(nRadii));
      r = r + static_cast<float>(rMin);
      r = r + grow;
    }
  }
}

void BGrid::setRectGrid(int width, int height, const BPoint& step, const BPoint& offset, const BPoint& count) {
  restart(width, height);
  const int y0 = (height - ((count.y - 1) * step.y + 1)) / 2;
  const int x0 = (width - ((count.x - 1) * step.x + 1)) / 2;
  for (int r = 0; r < count.y; ++r)
    for (int k = 0; k < count.x; ++k) {
      const int x = x0 + k * step.x + offset.x, y = y0 + r * step.y + offset.y;
      if (x < width && y < height) positionsM.emplace_back(x, y);
    }
}

void BGrid::addMirroredPair(int dx, int dy, int cx, int cy) {
  if (cx + dx < widthM && cy + dy < heightM) {
    positionsM.emplace_back(cx + dx, cy + dy);
    positionsM.emplace_back(cx - dx, cy + dy);
  }
}

void BGrid::setFixedFaceGrid() {
  restart(256, 256);
  for (const auto& p : fixedFaceGridC) positionsM.emplace_back(p[0], p[1]);
}

void BGrid::setFixedFaceGrid61() {
  setFixedFaceGrid();
  resize(61);
}

void BGrid::setEllipticGrid(int width, int height, int ellipseWidth, int ellipseHeight, int nodeCount,
                            int extraDivisor, int yOffset) {
  restart(width, height);
  const float a = static_cast<float>(ellipseWidth) * 0.5f;
  const float b = static_cast<float>(ellipseHeight) * 0.5f;
  const float area = static_cast<float>(ellipseHeight * ellipseWidth) * gridPiC * 0.25f;
  const int m = extraDivisor > 1 ? nodeCount / extraDivisor : 0;
  const float s = std::sqrt(area / static_cast<float>(nodeCount - m));
  const int cx = width / 2, cy = height / 2 + yOffset;

  float t = 0.0f;
  float y = -b;
  for (; y <= b && advances(y, s); y = y + s) {
    if (static_cast<float>(cy) + y < 125.0f) t = y;
    const int iy = static_cast<int>(y);
    positionsM.emplace_back(cx, cy + iy);
    for (float x = s; x <= a && advances(x, s); x = x + s) {
      const float qx = (x / a) * (x / a), qy = (y / b) * (y / b);
      if (std::sqrt(qx + qy) <= 1.0f) addMirroredPair(static_cast<int>(x), iy, cx, cy);
    }
  }
  if (m == 0) return;

  const int m1 = (3 * m) / 4;
  const int r1 = nodeCount >= 100 ? 3 : 2;
  const float d1 = (static_cast<float>(ellipseWidth) - 2.0f * s) * static_cast<float>(r1) / static_cast<float>(m1);
  y = t - 0.5f * s;
  for (int row = 0; row < r1; ++row, y = y + s)
    for (float x = 0.5f * d1; x <= a - s && advances(x, d1); x = x + d1) addMirroredPair(static_cast<int>(x), static_cast<int>(y), cx, cy);

  const int r2 = nodeCount >= 100 ? 5 : 4;
  const int m2 = m - m1;
  const float d2 = 3.0f * s * static_cast<float>(r2) / static_cast<float>(m2);
  for (int row = 0; row < r2; ++row, y = y + s)
    for (float x = 0.5f * s; x <= 1.5f * s && advances(x, d2); x = x + d2) addMirroredPair(static_cast<int>(x), static_cast<int>(y), cx, cy);
}

void BGrid::setEllipticGridOfSize(int width, int height, int ellipseWidth, int ellipseHeight, int nodeCount,
                                  int extraDivisor, int yOffset) {
  setEllipticGrid(width, height, ellipseWidth, ellipseHeight, nodeCount, extraDivisor, yOffset);
  for (int k = std::max(nodeCount - 20, 10); k < nodeCount + 30; ++k) {
    setEllipticGrid(width, height, ellipseWidth, ellipseHeight, k, extraDivisor, yOffset);
    if (size() >= nodeCount) {
      resize(nodeCount);
      return;
    }
  }
}

}  // namespace RD
