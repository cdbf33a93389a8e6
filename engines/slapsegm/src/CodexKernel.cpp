// Construction, plane pools, the pixel and block scan engine and the
// whole-image operations of the extraction chain.
#include <algorithm>
#include <cstring>
#include <utility>

#include "slapsegm/Codex.h"

namespace Nuvx::Slap {

// Both resets run here so that a scan or a plane request made before any setup finds no handlers,
// null cursors and levels of size 0.
Codex::Codex() {
  ClearPools();
  ClearHandlers();
}

Codex::~Codex() {
  FreePools();
  hist.Free();
}

// A count outside 0 to kPoolCapacity - 1 becomes 0, not the nearest valid count, so that level
// ends up with no planes.
void Codex::SetPoolSizes(const int countsA[5]) {
  for (int k = 0; k < kLevels; ++k)
    planePools.level(k).setCount(countsA[k] >= 0 && countsA[k] < kPoolCapacity ? countsA[k] : 0);
}

void Codex::ClearPools() {
  planePools.clear();
  for (int k = 0; k < kLevels; ++k) {
    planePools.level(k).setCount(0);
    levelScale[k] = levelWidth[k] = levelHeight[k] = 0;
    levelSize[k] = 0;
  }
  stage = StageId::Load;
}

// Every level halves the one before and rounds up, so an odd last column or row keeps its own
// cell: a width of 501 gives 501, 251 and 126 at scales 1, 2 and 4.
void Codex::SetupLevels(int widthA, int heightA) {
  int w = widthA, h = heightA;
  for (int k = 0; k < kLevels; ++k) {
    levelScale[k] = 1 << k;
    levelWidth[k] = w;
    levelHeight[k] = h;
    levelSize[k] = std::int64_t(w) * h;
    w = (w + 1) / 2;
    h = (h + 1) / 2;
  }
}

// Depends on both the pool counts and the level sizes, so SetPoolSizes and SetupLevels have to run
// first. AssignPlanes lays out planes of these same sizes.
std::int64_t Codex::PoolBytes() const {
  std::int64_t bytes = 0;
  for (int k = 0; k < kLevels; ++k) bytes += poolCount(k) * levelSize[k];
  return bytes;
}

void Codex::AssignPlanes(std::uint8_t* blockA) {
  std::uint8_t* p = blockA;
  // The pointer that carve returns is where the next level begins, so the levels lie one after
  // another in the block.
  for (int k = 0; k < kLevels; ++k) p = planePools.level(k).carve(p, std::size_t(levelSize[k]));
}

bool Codex::poolReady(int levelA) const {
  return levelA >= 0 && levelA < kLevels && planePools.level(levelA).slot(0).buffer != nullptr;
}

// Returns null when the level has no buffers or no slot can be acquired. Asking for a key may
// claim a slot, so code that only wants to know whether a plane exists calls HasPlane first.
std::uint8_t* Codex::GetPlane(int levelA, int keyA) {
  if (!poolReady(levelA)) return nullptr;
  const int s = planePools.acquire(levelA, keyA, stage);
  return s < 0 ? nullptr : planePools.level(levelA).slot(s).buffer;
}

bool Codex::HasPlane(int levelA, int keyA) const { return poolReady(levelA) && planePools.slotOf(levelA, keyA) >= 0; }

void Codex::ReleaseStagePlanes(int stageA) { planePools.releaseFromStamp(stageA); }

int Codex::ReleasePlane(int levelA, int keyA) {
  const int s = planePools.release(levelA, keyA);
  // With nothing to release, the result is the level's plane count, one past its last slot index.
  return s < 0 ? poolCount(levelA) : s;
}

void Codex::FreePools() {
  blockM.reset();
  planePools.clear();
}

// Both scans end with this call, so handlers, cursors and sums last for one scan only. A handler
// must store its sums before the scan returns, and the next scan must be bound anew.
void Codex::ClearHandlers() {
  for (auto& h : bindHandlers) h = nullptr;
  blockTest = nullptr;
  outsideHandler = insideHandler = blockEndHandler = nullptr;
  std::fill(std::begin(A), std::end(A), nullptr);
  std::fill(std::begin(B), std::end(B), nullptr);
  colA = rowA = colB = rowB = 0;
  cosSumM = sinSumM = magSumM = 0;
  magMaxM = blockMaxM = 0;
}

void Codex::SetRoi(int x0A, int y0A, int x1A, int y1A) {
  roi[0] = x0A;
  roi[1] = y0A;
  roi[2] = x1A;
  roi[3] = y1A;
}

// The corners are inclusive, hence the extra 1: width 100 with margin 4 gives columns 4 to 95.
void Codex::SetRoiMargin(int marginA, int levelA) {
  SetRoi(marginA, marginA, levelWidth[levelA] - marginA - 1, levelHeight[levelA] - marginA - 1);
}

// Side A is the level whose pixels are walked, side B the level of the cells. The bind handlers
// take B's level first, and they run after the sizes are set but while blockSize is still 0.
void Codex::BindLevels(int levelAA, int levelBA) {
  levelA = levelAA;
  levelB = levelBA;
  widthA = levelWidth[levelAA];
  heightA = levelHeight[levelAA];
  widthB = levelWidth[levelBA];
  heightB = levelHeight[levelBA];
  blockSize = blockCentre = 0;
  for (int i = 0; i < 2; ++i)
    if (bindHandlers[i]) (this->*bindHandlers[i])(levelBA, levelAA);
  if (bindHandlers[2]) (this->*bindHandlers[2])(levelBA, levelAA);
}

namespace {
void advance(std::uint8_t** cursorsA, int countA, std::ptrdiff_t stepA) {
  // Null cursors are skipped, so a bind handler sets only the planes its pixel handler uses.
  for (int i = 0; i < countA; ++i)
    if (cursorsA[i]) cursorsA[i] += stepA;
}
}  // namespace

// Rows are stored without padding, so a step of 1 per pixel also carries the cursors from one
// row's end to the next row's start. Only the first ten cursors of each side move here.
void Codex::ScanPixels(int levelA) {
  BindLevels(levelA, levelA);
  const int w = levelWidth[levelA], h = levelHeight[levelA];
  for (rowA = rowB = 0; rowA < h; ++rowA, ++rowB)
    for (colA = colB = 0; colA < w; ++colA, ++colB) {
      const bool inside = colA >= roi[0] && colA <= roi[2] && rowA >= roi[1] && rowA <= roi[3];
      if (PixelHandler handler = inside ? insideHandler : outsideHandler) (this->*handler)();
      advance(A, 10, 1);
      advance(B, 10, 1);
    }
  ClearHandlers();
}

void Codex::ScanBlocks(int levelA) {
  BindLevels(0, levelA);
  const int s = 1 << levelA;
  blockSize = s;
  // The offset from a block's first pixel to the one s / 2 rows down and s / 2 columns right: 1002
  // for width 500 and s = 4.
  blockCentre = (widthA + 1) * (s / 2);
  colA = rowA = 0;
  for (rowB = 0; rowB < heightB; ++rowB) {
    for (colB = 0; colB < widthB; ++colB) {
      // A block hanging over the right or bottom edge is moved back inside and overlaps its
      // neighbour. With width 501 and s = 4 the last block starts at column 500, so clipX is 3 and
      // it covers 497 to 500. Level 0 must be at least s wide and high for this.
      const int clipX = std::max(0, colA + s - widthA);
      const int clipY = std::max(0, rowA + s - heightA);
      const std::ptrdiff_t clip = clipX + std::ptrdiff_t(clipY) * widthA;
      colA -= clipX;
      rowA -= clipY;
      advance(A, 19, -clip);
      if (!blockTest || (this->*blockTest)()) {
        const int c0 = colA, r0 = rowA;
        for (int r = 0; r < s; ++r) {
          for (int c = 0; c < s; ++c) {
            colA = c0 + c;
            rowA = r0 + r;
            if (insideHandler) (this->*insideHandler)();
            advance(A, 19, 1);
          }
          advance(A, 19, widthA - s);
        }
        // Cursors and coordinates return to the block's first pixel, which the block-end handler
        // and the undoing of the clip below both rely on.
        advance(A, 19, -std::ptrdiff_t(widthA) * s);
        colA = c0;
        rowA = r0;
        if (blockEndHandler) (this->*blockEndHandler)();
      }
      colA += clipX;
      rowA += clipY;
      advance(A, 19, clip + s);
      colA += s;
      advance(B, 19, 1);
    }
    // Moves on to the next row of blocks. With width 501 and s = 4, colA has reached 504 and the
    // next row starts at 2004, a step of 1500. For s = 1 the step would be 0.
    if (s > 1) advance(A, 19, std::ptrdiff_t(widthA) * s - colA);
    colA = 0;
    rowA += s;
  }
  ClearHandlers();
}

// The parameters hide the scan's members of the same names. The neighbours run from the right one
// through the lower ones and round to the upper right, with the centre last.
void Codex::Neighbourhood(const std::uint8_t* cursorA, int columnA, int rowA, int widthA, int heightA,
                          std::uint8_t outA[9]) const {
  static constexpr int kSteps[8][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
  auto inX = [&](int dA) { return columnA + dA >= 0 && columnA + dA < widthA; };
  auto inY = [&](int dA) { return rowA + dA >= 0 && rowA + dA < heightA; };
  auto at = [&](int dxA, int dyA) { return cursorA[std::ptrdiff_t(dyA) * widthA + dxA]; };
  const std::uint8_t centre = cursorA[0];
  for (int n = 0; n < 8; ++n) {
    const int dx = kSteps[n][0], dy = kSteps[n][1];
    const bool xi = inX(dx), yi = inY(dy);
    std::uint8_t v = centre;
    // Outside the image a straight neighbour takes the centre's value. A diagonal one takes the
    // straight neighbour still inside, or at an image corner the opposite diagonal: at pixel (0,
    // 0) the upper left takes the value of (1, 1).
    if (xi && yi) v = at(dx, dy);
    else if (dx != 0 && dy != 0) {
      if (!xi && yi) v = at(0, dy);
      else if (xi && !yi) v = at(dx, 0);
      else if (inX(-dx) && inY(-dy)) v = at(-dx, -dy);
    }
    outA[n] = v;
  }
  outA[8] = centre;
}

void Codex::BindImage(int, int levelAA) { A[0] = GetPlane(levelAA, PlaneKey::WorkImage); }

void Codex::BindSmoothed(int, int levelAA) {
  A[0] = GetPlane(levelAA, PlaneKey::Smoothed);
  A[2] = GetPlane(levelAA, PlaneKey::RidgeTemporary + 1);
  A[3] = GetPlane(levelAA, PlaneKey::RidgeTemporary + 2);
}

void Codex::BindRidgePlanes(int levelBA, int) {
  B[0] = GetPlane(levelBA, PlaneKey::RegionMap);
  B[1] = GetPlane(levelBA, PlaneKey::RidgeTemporary + 0);
  B[2] = GetPlane(levelBA, PlaneKey::RidgeTemporary + 1);
  B[3] = GetPlane(levelBA, PlaneKey::RidgeTemporary + 2);
  B[5] = GetPlane(levelBA, PlaneKey::RidgeTemporary + 3);
  B[6] = GetPlane(levelBA, PlaneKey::RidgeTemporary + 4);
}

void Codex::InvertPixel() { *A[0] = std::uint8_t(255 - *A[0]); }
void Codex::MirrorPixel() {
  // Only the left half swaps, or each pair would be swapped back. The cursor already stands at
  // colA, so the partner is widthA - 1 - 2 * colA further: column 3 of 10 swaps with column 6.
  if (colA < widthA / 2) std::swap(A[0][0], A[0][widthA - 1 - 2 * colA]);
}
void Codex::FlipPixel() {
  if (rowA < heightA / 2) std::swap(A[0][0], A[0][std::ptrdiff_t(heightA - 1 - 2 * rowA) * widthA]);
}

void Codex::wholeImageOperation(PixelHandler handlerA) {
  // Tested with HasPlane, since GetPlane could claim a slot for an image that was never loaded.
  if (!HasPlane(0, PlaneKey::WorkImage)) return;
  stage = StageId::WholeImage;
  ReleaseStagePlanes(StageId::WholeImage);
  level = 0;
  SetRoi(0, 0, levelWidth[0] - 1, levelHeight[0] - 1);
  bindHandlers[0] = &Codex::BindImage;
  insideHandler = handlerA;
  ScanPixels(0);
}

void Codex::InvertImage() { wholeImageOperation(&Codex::InvertPixel); }
void Codex::MirrorImage() { wholeImageOperation(&Codex::MirrorPixel); }
void Codex::FlipImage() { wholeImageOperation(&Codex::FlipPixel); }

// Reverses the rows directly, so unlike MirrorImage it leaves stage, level, region of interest and
// handlers as they were.
void Codex::MirrorWorkImage() {
  if (!HasPlane(0, PlaneKey::WorkImage)) return;
  // The smoothed image and the ridge and region maps belong to the unmirrored
  // image: drop them so the next analysis builds them from the mirrored one.
  ReleaseStagePlanes(StageId::WholeImage);
  std::uint8_t* image = GetPlane(0, PlaneKey::WorkImage);
  for (int y = 0; y < levelHeight[0]; ++y) {
    std::uint8_t* row = image + std::ptrdiff_t(y) * levelWidth[0];
    std::reverse(row, row + levelWidth[0]);
  }
}

}  // namespace Nuvx::Slap
