// The 480 x 640 mannequin of the shared face data, decoded once, with its eye
// centres from the face detector; the face benchmarks skip without it.
#pragma once

#include "CvaImage/Geometry.h"
#include "CvaImage/IOImage.h"
#include "CvaImage/Image.h"
#include "tevlib/CRTDex.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace benchdata {

struct Photo {
  std::string jpeg;
  std::unique_ptr<wtimg::Image> image;
  wtimg::FacialFeaturePoints eyes;
};

inline const Photo& photo() {
  static Photo loaded = [] {
    Photo p;
    const std::filesystem::path file =
        std::filesystem::path(STATION_SHARED_DATA_DIR) / "face" / "nist_an2k_samples" / "piv_mannequin_480x640.jpg";
    std::ifstream in(file, std::ios::binary);
    p.jpeg.assign(std::istreambuf_iterator<char>(in), {});
    if (p.jpeg.empty()) return p;
    p.image.reset(
        kqioi::IOImageFactory::createFromBlob(reinterpret_cast<const std::uint8_t*>(p.jpeg.data()), p.jpeg.size()));
    std::unique_ptr<wtimg::Image> grey(p.image->convertToGray(0.212671f, 0.71516f, 0.072169f));
    tevlib::CRTDex detector;
    detector.Init(int(grey->width()), int(grey->height()), 0, true);
    tevlib::Detection detections[tevlib::CRTDex::maxFacesC];
    int count = 0;
    detector.Process(grey->bytePixelPtr(), detections, count);
    if (count > 0) {
      p.eyes.setPoint(wtimg::FacialFeaturePoints::leftEyeCenterC,
                      {int(std::lround(detections[0].leftEyeX)), int(std::lround(detections[0].leftEyeY))});
      p.eyes.setPoint(wtimg::FacialFeaturePoints::rightEyeCenterC,
                      {int(std::lround(detections[0].rightEyeX)), int(std::lround(detections[0].rightEyeY))});
    }
    return p;
  }();
  return loaded;
}

inline bool ready(benchmark::State& stateA) {
  if (photo().image && photo().eyes.isValid(wtimg::FacialFeaturePoints::leftEyeCenterC)) return true;
  stateA.SkipWithError("no mannequin photo (or no face found) under the shared data");
  return false;
}

}  // namespace benchdata
