#include "enrol/FacePresence.h"

#include "CvaImage/Image.h"
#include "tevlib/CRTDex.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace wtcva {
namespace {

// The detector's smallest working image side.
constexpr int smallestSideC = 24;
// The least share of the working image's shorter side a face box without
// located eyes spans to count: portraits' faces span 0.31 of it and more (the
// MEDS photos), the boxes the cascade finds between a slap's fingers 0.18 at
// most (the card's slaps).
constexpr float portraitFaceShareC = 0.25f;

}  // namespace

FacePresence::FacePresence() = default;
FacePresence::~FacePresence() = default;

int FacePresence::facesIn(const wtimg::Image& greyA) {
  const int width = int(greyA.width()) / 2, height = int(greyA.height()) / 2;
  if (width < smallestSideC || height < smallestSideC) return 0;
  std::unique_ptr<wtimg::Image> packed;
  const wtimg::Image* source = &greyA;
  if (greyA.padded()) {
    packed.reset(greyA.deepCopy());
    packed->removePadding();
    source = packed.get();
  }
  // Half size: each pixel the mean of a 2 x 2 block.
  std::vector<std::uint8_t> half(std::size_t(width) * std::size_t(height));
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* upper = source->bytePixelPtr() + std::size_t(2 * y) * source->width();
    const std::uint8_t* lower = upper + source->width();
    for (int x = 0; x < width; ++x) {
      const int sum = upper[2 * x] + upper[2 * x + 1] + lower[2 * x] + lower[2 * x + 1];
      half[std::size_t(y) * std::size_t(width) + std::size_t(x)] = std::uint8_t((sum + 2) / 4);
    }
  }
  if (!detectorM || width != widthM || height != heightM) {
    auto detector = std::make_unique<tevlib::CRTDex>();
    detector->Init(width, height, 0, false);
    detectorM = std::move(detector);
    widthM = width;
    heightM = height;
  }
  std::vector<tevlib::Detection> faces(std::size_t(detectorM->GetMaxFaces()));
  int count = 0;
  detectorM->Process(half.data(), faces.data(), count);
  // A small box without located eyes is the face cascade answering to other
  // texture, not the face of a portrait.
  const float shorterSide = float(std::min(width, height));
  int portraitFaces = 0;
  for (int i = 0; i < count && i < int(faces.size()); ++i) {
    const tevlib::Detection& face = faces[std::size_t(i)];
    if (face.eyesFromCascade >= 0.5f || face.boxWidth >= portraitFaceShareC * shorterSide) ++portraitFaces;
  }
  return portraitFaces;
}

}  // namespace wtcva
