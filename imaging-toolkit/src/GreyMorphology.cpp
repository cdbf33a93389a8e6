// Grey-level erosion and dilation kernels.
#include "imaging-toolkit/GreyMorphology.h"

#include <algorithm>
#include <cstdint>

#include "PixelScan.h"

namespace Nuvx {

namespace {

struct Rect {
  int x0, y0, x1, y1;
};

// Replicates the computed block's edge pixels over the rest of the region.
void replicateEdges(ImageT<float>& imageA, const Rect& regionA, const Rect& blockA) {
  for (int y = blockA.y0; y <= blockA.y1; ++y) {
    float* row = imageA.pixelAddress(0, y);
    for (int x = regionA.x0; x < blockA.x0; ++x) row[x] = row[blockA.x0];
    for (int x = blockA.x1 + 1; x <= regionA.x1; ++x) row[x] = row[blockA.x1];
  }
  const int length = regionA.x1 - regionA.x0 + 1;
  for (int y = regionA.y0; y < blockA.y0; ++y)
    std::copy_n(imageA.pixelAddress(regionA.x0, blockA.y0), length, imageA.pixelAddress(regionA.x0, y));
  for (int y = blockA.y1 + 1; y <= regionA.y1; ++y)
    std::copy_n(imageA.pixelAddress(regionA.x0, blockA.y1), length, imageA.pixelAddress(regionA.x0, y));
}

template <class T>
T backFromFloat(float valueA) {
  if constexpr (std::is_same_v<T, int>)
    return scan_detail::truncToInt(valueA);
  else
    return valueA;
}

template <class T>
int erodeDilate(const ImageT<T>& elementA, ImageT<float>& outA, ImageT<T>& inA, std::string_view methodA,
                int iterationsA) {
  const int width = inA.width(), height = inA.height();
  if (!outA.sameSize(inA)) {
    outA.freeBuffer();
    outA.create_woinit(1, width, height);
  }
  outA.fill(0.0f);
  inA.copyRoiSettings(outA);
  const Rect region{std::max(inA.roiX0(), 0), std::max(inA.roiY0(), 0), std::min(inA.roiX1(), width - 1),
                    std::min(inA.roiY1(), height - 1)};
  const bool haveRegion = !inA.isEmpty() && region.x0 <= region.x1 && region.y0 <= region.y1;
  auto copyIn = [&] {
    for (int y = region.y0; haveRegion && y <= region.y1; ++y)
      for (int x = region.x0; x <= region.x1; ++x) *outA.pixelAddress(x, y) = float(*inA.pixelAddress(x, y));
  };
  copyIn();
  if (iterationsA <= 0) return 0;
  const int kw = elementA.width(), kh = elementA.height(), hx = kw / 2, hy = kh / 2;
  const int x0 = std::max(0, inA.roiX0() - hx), x1 = std::min(inA.roiX1() - hx, width - kw);
  const int y0 = std::max(0, inA.roiY0() - hy), y1 = std::min(inA.roiY1() - hy, height - kh);
  const bool haveBlock = haveRegion && kw >= 1 && kh >= 1 && x0 <= x1 && y0 <= y1;
  const Rect block{x0 + hx, y0 + hy, x1 + hx, y1 + hy};
  for (int pass = 0; pass < iterationsA; ++pass) {
    if (pass > 0) copyIn();
    const int sign = methodA == "erode" ? -1 : methodA == "dilate" ? 1 : 0;
    if (!haveBlock) continue;
    for (int y = y0; sign != 0 && y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) {
        using Wide = std::conditional_t<std::is_same_v<T, int>, std::int64_t, float>;
        Wide e = Wide(*inA.pixelAddress(x, y));
        for (int j = 0; j < kh; ++j) {
          const T* row = inA.pixelAddress(x, y + j);
          const T* se = elementA.pixelAddress(0, j);
          for (int i = 0; i < kw; ++i)
            e = sign < 0 ? std::min(e, Wide(Wide(row[i]) - Wide(se[i]))) : std::max(e, Wide(Wide(row[i]) + Wide(se[i])));
        }
        *outA.pixelAddress(x + hx, y + hy) = float(e);
      }
    replicateEdges(outA, region, block);
    for (int y = region.y0; y <= region.y1; ++y)
      for (int x = region.x0; x <= region.x1; ++x) *inA.pixelAddress(x, y) = backFromFloat<T>(*outA.pixelAddress(x, y));
  }
  return iterationsA;
}

}  // namespace

int morphErodeDilate(const ImageT<float>& elementA, ImageT<float>& outA, ImageT<float>& inA, std::string_view methodA,
                     int iterationsA) {
  return erodeDilate(elementA, outA, inA, methodA, iterationsA);
}

int morphErodeDilateInt(const ImageT<int>& elementA, ImageT<float>& outA, ImageT<int>& inA, std::string_view methodA,
                        int iterationsA) {
  return erodeDilate(elementA, outA, inA, methodA, iterationsA);
}

}  // namespace Nuvx
