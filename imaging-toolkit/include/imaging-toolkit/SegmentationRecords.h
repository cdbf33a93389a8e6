// Work records the segmentation dispatcher builds on its stack and hands
// to the image operations that fill them. They carry no logic: members in
// the order the filling operations expect, constructed empty. Every image
// starts empty with kind 1. Not copyable; one thread per record.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "imaging-toolkit/Containers.h"
#include "imaging-toolkit/Coord.h"
#include "imaging-toolkit/ImageT.h"

namespace Nuvx {

// One filter pass's work area.
struct FilterWorkRecord {
  float* workBuffer = nullptr;  // filled and freed by the filter operation
  ImageT<float> floats[4];
  ImageT<GREY8> bytes[2];
};

// The derivative-filter feature operation's record.
struct RidgeFilterRecord {
  RidgeFilterRecord() = default;
  RidgeFilterRecord(const RidgeFilterRecord&) = delete;
  RidgeFilterRecord& operator=(const RidgeFilterRecord&) = delete;

  // The image stays the caller's.
  void setSource(ImageT<float>* sourceA, float scaleA) {
    sourceImage = sourceA;
    filterScale = scaleA;
  }
  void resetRange() {
    filterVariant = 0;
    outputHigh = 255;
    outputLow = 0;
  }

  FilterWorkRecord filters[2];
  ImageT<float>* sourceImage = nullptr;
  float filterScale = 0.0f;
  float responseScale = 6.0f;
  float inverseScaleSquared = 0.0f;  // 1 / responseScale^2, set by the operation
  float inverseScale = 0.0f;         // 1 / responseScale, set by the operation
  std::int32_t filterVariant = 0;
  std::int32_t outputHigh = 255;
  std::int32_t outputLow = 0;
  ImageT<float> derivatives[9];
  ImageT<int> labels;
  ImageT<ColorRGB<GREY8>> colourA;
  ImageT<float> responses[3];
  ImageT<ColorRGB<GREY8>> colourB;
  ImageT<float> outputs[2];
};

// The block-feature operation's record; the list's images go before the
// five images.
struct BlockFeatureRecord {
  BlockFeatureRecord() = default;
  BlockFeatureRecord(const BlockFeatureRecord&) = delete;
  BlockFeatureRecord& operator=(const BlockFeatureRecord&) = delete;

  std::int32_t leading[5] = {};
  ImageT<float> maps[5];
  std::vector<std::unique_ptr<ImagePadT<int>>> padded;
};

// Options of one dispatcher method; the dispatcher sets the kind.
struct DispatcherOptions {
  float high = 255.0f;
  float fraction = 0.5f;
  float offset = 0.0f;
  float quarter = 0.25f;
  std::int32_t kind = -1;
};

// The dispatcher's context.
struct DispatcherContext {
  DispatcherContext() = default;
  DispatcherContext(const DispatcherContext&) = delete;
  DispatcherContext& operator=(const DispatcherContext&) = delete;

  std::int32_t header[2] = {};
  ImageT<float> stageMaps[7];
  ImageT<float> triple[3];
  ImageT<float> quadruple[4];
  std::int32_t settingsA[15] = {};
  CCTable<CComp> components;
  std::int32_t settingsB[8] = {};
  Coord2D<float> centreA;
  std::int32_t settingsC[19] = {};
  Coord2D<float> centreB;
  std::int32_t settingsD[11] = {};
  ImageT<uchar> input;
  ImageT<float> floatMaps[7];
  ImageT<uchar> byteMaps[5];
  ImageT<short> shortMap;
  ImageT<GREY8> greyMap;
  ImageT<uchar> output;
  TImagePyramid<uchar, uchar> pyramid;
  ImagePlainT<float> tile;
};

}  // namespace Nuvx
