#include "imaging-toolkit/FingerSegmentation.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

namespace {

constexpr double ridgeShareC = 0.25;   // of the clear-ridge contrast
constexpr double minContrastC = 4.0;   // grey levels
constexpr int blockAt500C = 16;

struct Box {
  int x0, y0, x1, y1;  // inclusive block coordinates
};

class BlockGrid {
public:
  BlockGrid(const std::uint8_t* pixelsA, int widthA, int heightA, int blockA)
      : columnsM((widthA + blockA - 1) / blockA), rowsM((heightA + blockA - 1) / blockA),
        deviationM(std::size_t(columnsM) * std::size_t(rowsM)) {
    for (int by = 0; by < rowsM; ++by) {
      for (int bx = 0; bx < columnsM; ++bx) {
        const int xEnd = std::min(widthA, (bx + 1) * blockA);
        const int yEnd = std::min(heightA, (by + 1) * blockA);
        double sum = 0.0, squares = 0.0;
        for (int y = by * blockA; y < yEnd; ++y) {
          const std::uint8_t* row = pixelsA + std::size_t(y) * std::size_t(widthA);
          for (int x = bx * blockA; x < xEnd; ++x) {
            sum += row[x];
            squares += double(row[x]) * row[x];
          }
        }
        const double count = double(xEnd - bx * blockA) * double(yEnd - by * blockA);
        const double mean = sum / count;
        deviationM[index(bx, by)] = std::sqrt(std::max(0.0, squares / count - mean * mean));
      }
    }
  }

  int columns() const { return columnsM; }
  int rows() const { return rowsM; }
  std::size_t index(int bxA, int byA) const { return std::size_t(byA) * std::size_t(columnsM) + std::size_t(bxA); }

  // Blocks whose deviation reaches the threshold derived from the percentile.
  std::vector<char> foreground(int percentileA) const {
    std::vector<double> sorted = deviationM;
    const std::size_t at = (sorted.size() - 1) * std::size_t(percentileA) / 100;
    std::nth_element(sorted.begin(), sorted.begin() + std::ptrdiff_t(at), sorted.end());
    const double threshold = std::max(minContrastC, ridgeShareC * sorted[at]);
    std::vector<char> mask(deviationM.size());
    for (std::size_t i = 0; i < mask.size(); ++i) mask[i] = deviationM[i] >= threshold;
    return mask;
  }

private:
  int columnsM;
  int rowsM;
  std::vector<double> deviationM;
};

// The mask widened by one block, so that one-block gaps join groups.
std::vector<char> dilated(const BlockGrid& gridA, const std::vector<char>& maskA) {
  std::vector<char> out(maskA.size());
  for (int by = 0; by < gridA.rows(); ++by)
    for (int bx = 0; bx < gridA.columns(); ++bx) {
      if (!maskA[gridA.index(bx, by)]) continue;
      for (int y = std::max(0, by - 1); y <= std::min(gridA.rows() - 1, by + 1); ++y)
        for (int x = std::max(0, bx - 1); x <= std::min(gridA.columns() - 1, bx + 1); ++x) out[gridA.index(x, y)] = 1;
    }
  return out;
}

// Bounding box and count of the foreground blocks of the largest 8-connected
// group of the bridged mask; count 0 when there is none.
int largestGroup(const BlockGrid& gridA, const std::vector<char>& maskA, Box& boxA) {
  const std::vector<char> bridged = dilated(gridA, maskA);
  std::vector<char> seen(bridged.size());
  std::vector<std::pair<int, int>> stack;
  int best = 0;
  for (int sy = 0; sy < gridA.rows(); ++sy)
    for (int sx = 0; sx < gridA.columns(); ++sx) {
      if (!bridged[gridA.index(sx, sy)] || seen[gridA.index(sx, sy)]) continue;
      Box box{gridA.columns(), gridA.rows(), -1, -1};
      int count = 0;
      stack.assign(1, {sx, sy});
      seen[gridA.index(sx, sy)] = 1;
      while (!stack.empty()) {
        const auto [bx, by] = stack.back();
        stack.pop_back();
        if (maskA[gridA.index(bx, by)]) {
          ++count;
          box = {std::min(box.x0, bx), std::min(box.y0, by), std::max(box.x1, bx), std::max(box.y1, by)};
        }
        for (int y = std::max(0, by - 1); y <= std::min(gridA.rows() - 1, by + 1); ++y)
          for (int x = std::max(0, bx - 1); x <= std::min(gridA.columns() - 1, bx + 1); ++x) {
            const std::size_t at = gridA.index(x, y);
            if (bridged[at] && !seen[at]) {
              seen[at] = 1;
              stack.emplace_back(x, y);
            }
          }
      }
      if (count > best) {
        best = count;
        boxA = box;
      }
    }
  return best;
}

}  // namespace

namespace imgtk {

int segmentFingerImage(const std::uint8_t* pixelsA, int widthA, int heightA, float resolutionA,
                       std::uint8_t** outPixelsA, int* outWidthA, int* outHeightA, int percentileA, int minAreaA,
                       int marginXA, int marginYA) {
  if (pixelsA == nullptr || outPixelsA == nullptr || outWidthA == nullptr || outHeightA == nullptr || widthA <= 0 ||
      heightA <= 0 || !(resolutionA > 0.0f) || !std::isfinite(resolutionA) || percentileA < 1 ||
      percentileA > 100 || minAreaA < 0 || marginXA < 0 || marginYA < 0)
    return fingerSegmentationInvalidArgument;
  try {
    const double scaled = std::round(double(blockAt500C) * double(resolutionA) / 500.0);
    const int block = int(std::clamp(scaled, 4.0, double(std::max(4, std::min(widthA, heightA)))));
    const BlockGrid grid(pixelsA, widthA, heightA, block);
    Box box{};
    const int blocks = largestGroup(grid, grid.foreground(percentileA), box);
    int x0 = 0, y0 = 0, x1 = widthA, y1 = heightA;  // half-open pixel box
    if (blocks > 0 && double(blocks) * block * block >= double(minAreaA)) {
      x0 = std::max(0, box.x0 * block - marginXA);
      y0 = std::max(0, box.y0 * block - marginYA);
      x1 = int(std::min<long long>(widthA, (long long)(box.x1 + 1) * block + marginXA));
      y1 = int(std::min<long long>(heightA, (long long)(box.y1 + 1) * block + marginYA));
    }
    const int outWidth = x1 - x0, outHeight = y1 - y0;
    auto* out = new std::uint8_t[std::size_t(outWidth) * std::size_t(outHeight)];
    for (int y = 0; y < outHeight; ++y)
      std::copy_n(pixelsA + std::size_t(y0 + y) * std::size_t(widthA) + std::size_t(x0), outWidth,
                  out + std::size_t(y) * std::size_t(outWidth));
    *outPixelsA = out;
    *outWidthA = outWidth;
    *outHeightA = outHeight;
    return fingerSegmentationOk;
  } catch (const std::bad_alloc&) {
    return fingerSegmentationOutOfMemory;
  }
}

}  // namespace imgtk
