/*
 * Runs two library filters on a caller's one-byte-per-pixel image, one correcting illumination in
 * a fixed region and one suppressing the background by a fixed outline. Both paths reject an
 * unusable buffer or an image too small for their fixed coordinates, wrap the pixels in a library
 * image, run the filter and copy the result back into the same buffer. An exception from a filter
 * becomes a return of false, so callers learn of failure only through the return value.
 */
#include "framework/ImagePreprocessing.h"

#include "FaceCommands/ModifyImage.h"
#include "CvaImage/ByteImage.h"
#include "CvaImage/Geometry.h"
#include "CvaImage/IppImage.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace wtcva {

namespace {

constexpr std::uint64_t allBitsIdC = ~std::uint64_t(0);
constexpr int backgroundValueC = 158;

const wtimg::Roi illuminationRegionC(83, 94, 89, 96);

using Outline = std::vector<wtimg::Point2DT<int>>;

// Points are absolute pixels and do not scale with the image. A mode other than 0 or 1 yields an
// empty outline.
Outline outline(int modeA) {
  if (modeA == 0)
    return {{169, 50}, {187, 80}, {189, 122}, {184, 166}, {167, 201}, {128, 220},
            {89, 201}, {72, 166}, {67, 122},  {69, 80},   {87, 50},   {128, 36}};
  if (modeA == 1)
    return {{152, 30},  {184, 67},  {195, 103}, {167, 126}, {184, 185}, {149, 222},
            {107, 222}, {72, 185},  {89, 126},  {61, 103},  {72, 67},   {104, 30}};
  return {};
}

bool usableBuffer(const unsigned char* pixelsA, int widthA, int heightA) {
  return pixelsA != nullptr && widthA > 0 && heightA > 0;
}

wtimg::ByteImage wrap(const unsigned char* pixelsA, int widthA, int heightA) {
  return wtimg::ByteImage(unsigned(widthA), unsigned(heightA), 0, allBitsIdC, pixelsA, wtimg::UnitResolution(0), 0,
                          0);
}

void copyBack(const wtimg::ByteImage& imageA, unsigned char* pixelsA, int widthA, int heightA) {
  // Rows are taken as packed, one byte per pixel. Widening before the product matters: 50000 by
  // 50000 would overflow a 32-bit int.
  std::memcpy(pixelsA, imageA.bytePixelPtr(), std::size_t(widthA) * std::size_t(heightA));
}

}  // namespace

bool applyIlluminationCorrection(unsigned char* pixelsA, int widthA, int heightA) {
  if (!usableBuffer(pixelsA, widthA, heightA)) return false;
  const int right = illuminationRegionC.left() + int(illuminationRegionC.width());
  const int bottom = illuminationRegionC.top() + int(illuminationRegionC.height());
  // Right and bottom are exclusive edges, so an image that ends exactly there still passes.
  if (widthA < right || heightA < bottom) return false;
  try {
    kqcmd::ModifyImage command;
    // Names and values alternate, and the closing null marks the end because init receives no
    // count.
    const char* attributes[] = {"sigma",          "46.0276",           "mu",       "105.366",
                                "faceRoiId",      "illuCorrRoi",       "smoothingRange",
                                "0.831619,0.193941", "function",       "illuCorrENT",
                                "imageId",        "input",             nullptr};
    command.init(attributes);
    wtimg::ByteImage image = wrap(pixelsA, widthA, heightA);
    command.functionIlluCorrENT(&image, &illuminationRegionC);
    copyBack(image, pixelsA, widthA, heightA);
    return true;
  } catch (...) {
    return false;
  }
}

bool applyBackgroundSupression(unsigned char* pixelsA, int widthA, int heightA) {
  return applyBackgroundSupression(pixelsA, widthA, heightA, 0, 17, 15);
}

bool applyBackgroundSupression(unsigned char* pixelsA, int widthA, int heightA, int modeA, int firstParameterA,
                               int secondParameterA) {
  if (!usableBuffer(pixelsA, widthA, heightA)) return false;
  const Outline points = outline(modeA);
  // Indices start at 0, hence the strict comparison: mode 0 reaches x 189 and y 220, so it needs
  // at least 190 by 221 pixels. An empty outline passes.
  const bool inside = std::all_of(points.begin(), points.end(), [&](const wtimg::Point2DT<int>& pointA) {
    return pointA.x < widthA && pointA.y < heightA;
  });
  if (!inside) return false;
  try {
    wtimg::ByteImage image = wrap(pixelsA, widthA, heightA);
    // The background value goes between the two caller parameters, so the order here differs from
    // this function's own.
    kqipp::IppImage(image).backgroundSuppression(points, firstParameterA, backgroundValueC, secondParameterA);
    copyBack(image, pixelsA, widthA, heightA);
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace wtcva
