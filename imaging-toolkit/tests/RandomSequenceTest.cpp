// Random create/resize/reshape/setRoi/copy/convert/hand-over sequences,
// checked against an invariant: every image stays consistent (count = width
// x height, a buffer exactly when the count is positive, a ROI inside the
// image). Run the sanitizer build with IMGTK_RANDOM_SEQUENCES=100000 for the
// long form.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "ToolkitTestSupport.h"
#include "imaging-toolkit/Allocation.h"
#include "imaging-toolkit/Histogram.h"
#include "imaging-toolkit/ImageT.h"
#include "imaging-toolkit/PixelUtilities.h"

namespace {

using namespace Nuvx;

template <class T>
::testing::AssertionResult consistent(const ImageT<T>& imageA) {
  if (std::int64_t(imageA.width()) * imageA.height() != imageA.count())
    return ::testing::AssertionFailure() << "count " << imageA.count() << " for " << imageA.width() << " x "
                                         << imageA.height();
  if ((imageA.count() > 0) != (imageA.data() != nullptr))
    return ::testing::AssertionFailure() << "count " << imageA.count() << " with buffer " << imageA.data();
  if (imageA.roiWidth() > 0 && imageA.roiHeight() > 0 &&
      (imageA.roiX0() < 0 || imageA.roiY0() < 0 || imageA.roiX1() >= imageA.width() ||
       imageA.roiY1() >= imageA.height()))
    return ::testing::AssertionFailure() << "ROI " << imageA.roiX0() << "," << imageA.roiY0() << " - "
                                         << imageA.roiX1() << "," << imageA.roiY1() << " outside " << imageA.width()
                                         << " x " << imageA.height();
  return ::testing::AssertionSuccess();
}

int sequencesToRun() {
  const char* text = std::getenv("IMGTK_RANDOM_SEQUENCES");
  return text != nullptr ? std::atoi(text) : 2000;
}

// Runs the sequences; returns the first inconsistency, or "".
std::string runSequences(int sequencesA, std::vector<uchar>& callerBufferA) {
  std::mt19937 random(45);
  auto side = [&] { return int(random() % 40) - 3; };  // some invalid sizes
  ImageT<uchar> bytes[2];
  ImageT<float> floats[2];
  ImagePadT<uchar> pad;
  ImageT<TPixBands<float, 2>> bands, bandCopy;
  for (int s = 0; s < sequencesA; ++s) {
    for (int step = 0; step < 8; ++step) {
      ImageT<uchar>& b = bytes[random() % 2];
      ImageT<float>& f = floats[random() % 2];
      try {
        switch (random() % 22) {
          case 0: b.create(side(), side()); break;
          case 1: f.create(side(), side(), 1.5f); break;
          case 2: b.resize(side(), side()); break;
          case 3: f.reshape(side(), side()); break;
          case 4: b.setRoi(side(), side(), side(), side()); break;
          case 5: f.setRoiClamped(side(), side(), side(), side()); break;
          case 6: bytes[0].copyTo(bytes[1]); break;
          case 7: floats[1].copyTo(floats[0]); break;
          case 8: f.convertTo(b); break;
          case 9: b.convertTo(f); break;
          case 10: f.inflateRoi(int(random() % 5), int(random() % 5)); break;
          case 11: b.fillOutsideRoi(3); break;
          case 12:
            if (random() % 2 != 0)
              pad.borrow(callerBufferA.data(), 8, 8, 0.0f);
            else
              pad.destroy();
            pad.resize(side(), side(), 0.0f);
            break;
          case 13:
            failAllocationAfter(1);
            b.create_woinit(1, 1 + int(random() % 9), 1 + int(random() % 9));
            break;
          case 14: b.reshape(side(), side()); break;
          case 15: bytes[0].swap(bytes[1]); break;
          case 16: bytes[random() % 2].takeOver(b); break;
          case 17: bytes[0].cropRoiTo(bytes[1]); break;
          case 18: bytes[1].copyRoiInto(bytes[0]); break;
          case 19: b.extendRoiToImage(); break;
          case 20: bands.resize(side(), side()); break;
          case 21:
            bands.setRoi(side(), side(), side(), side());
            bands.copyTo(bandCopy);
            break;
        }
      } catch (int code) {
        if (code != -1) return "thrown " + std::to_string(code);
      }
      failAllocationAfter(0);
      for (const ::testing::AssertionResult& check :
           {consistent(b), consistent(f), consistent(pad), consistent(bands), consistent(bandCopy)})
        if (!check) return "sequence " + std::to_string(s) + " step " + std::to_string(step) + ": " + check.message();
      float mean = 0.0f;
      std::ignore = f.meanInRoi();
      std::ignore = b.stdDevInRoi(mean);
    }
  }
  return "";
}

TEST(RandomSequences, ImagesStayConsistent) {
  std::vector<uchar> callerBuffer(64, 17);
  testing::internal::CaptureStderr();  // the size warnings of invalid sizes
  testing::internal::CaptureStdout();
  const std::string failure = runSequences(sequencesToRun(), callerBuffer);
  testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(failure, "");
  for (uchar v : callerBuffer) ASSERT_EQ(v, 17);
}

}  // namespace

namespace {

// Random, inverted, empty and outside ROIs (the last through the unclamped
// setter that ROI copies use) into every statistic, conversion and copy;
// float pixels include NaN and infinities. The sanitizer build checks the
// accesses and casts; here the images must stay consistent. Long form:
// IMGTK_RANDOM_CALLS=100000.
template <class T>
bool holdsItsCount(const ImageT<T>& imageA) {
  return std::int64_t(imageA.width()) * imageA.height() == imageA.count() &&
         (imageA.count() > 0) == (imageA.data() != nullptr);
}

int callsToRun() {
  const char* text = std::getenv("IMGTK_RANDOM_CALLS");
  return text != nullptr ? std::atoi(text) : 3000;
}

std::string runStatisticCalls(int callsA) {
  std::mt19937 random(46);
  auto pick = [&](int nA) { return int(random() % unsigned(nA)); };
  ImageT<float> f, f2, fOut;
  ImageT<uchar> b, b2, mask;
  ImageT<int> g;
  ImageT<GREY8> grey;
  ImagePadT<int> pad;
  HistogramT<int> counts;
  uchar* outBuffer = nullptr;
  int outWidth = 0, outHeight = 0;
  auto randomRoi = [&](auto& imageA) {
    switch (pick(5)) {
      case 0: imageA.setRoi(pick(20) - 5, pick(20) - 5, pick(20) - 5, pick(20) - 5); break;
      case 1: imageA.setRoiCornersUnclamped(pick(50) - 20, pick(50) - 20, pick(50) - 20, pick(50) - 20); break;
      case 2: imageA.clearRoiFlag(); break;
      case 3: imageA.resetRoi(); break;
      default: imageA.setRoi(3, 3, 1, 1); break;  // inverted
    }
  };
  auto refill = [&] {
    const int w = pick(13), h = pick(13);  // 0 gives an empty image
    for (auto* image : {&f, &f2}) {
      image->resize(w == 0 ? -1 : w, h == 0 ? -1 : h);
      for (int i = 0; i < image->count(); ++i) {
        const int kind = pick(20);
        image->data()[i] = kind == 0 ? NAN : kind == 1 ? INFINITY : kind == 2 ? -1e12f : float(pick(600)) * 0.5f - 50.0f;
      }
    }
    f.convertTo(b);
    f.convertTo(g);
    b.copyTo(mask);
    if (pick(3) == 0) mask.resize(1 + pick(12), 1 + pick(12));
    randomRoi(f), randomRoi(b), randomRoi(g), randomRoi(f2);
  };
  for (int call = 0; call < callsA; ++call) {
    if (call % 4 == 0) refill();
    float m = 0.0f, x = 0.0f, y = 0.0f;
    Coord2D<int> at;
    try {
      switch (pick(48)) {
        case 0: std::ignore = f.sumScannedRegion() + f.sum() + f.sumInRoi() + f.mean(); break;
        case 1: std::ignore = f.contrastMeasure(pick(6) - 1, float(pick(300))); break;
        case 2: std::ignore = g.contrastMeasure(pick(6) - 1) + b.contrastMeasure(pick(6) - 1); break;
        case 3: std::ignore = f.deviationAsymmetry() + b.deviationAsymmetry(); break;
        case 4: std::ignore = f.varianceAndMean(m) + g.varianceAndMean(m) + b.stdDevInRoi(m) + f.stdDevInRoi(m); break;
        case 5: std::ignore = f.meanAbsDeviationInRoi(m) + b.meanInRoi() + b.sumInRoi(); break;
        case 6: std::ignore = f.maxInRoi() + f.minInRoi() + float(b.maxInRoi()) + float(b.minInRoi()); break;
        case 7: f.argMaxInRoi(at); break;
        case 8: std::ignore = f.meanInMask(mask) + b.meanInMask(mask); break;
        case 9: std::ignore = b.maskedMeanVariance(mask, m) + b.maskedStdDevInRoi(mask, m); break;
        case 10: std::ignore = f.maskedCountInRoi(mask); break;
        case 11: b.nonZeroCentroid(x, y); break;
        case 12: f.boundingBoxAbove(float(pick(100))); break;
        case 13: f.normaliseRange(255.0f, 0.0f); break;
        case 14: f.normaliseLogRange(1.0f, 0.0f); break;
        case 15: f.stretchToRange(0.0f, 255.0f); break;
        case 16: f.stretchExpToRange(0.0f, 1.0f); break;
        case 17: f.divideBy(float(pick(3))); break;
        case 18: f.clampRange(0.0f, 100.0f, -1.0f, 101.0f); break;
        case 19: f.suppressBelowPercentile(float(pick(11)) * 0.1f); break;
        case 20: f.equalize(); break;
        case 21: f.subtract(pick(2) ? f : f2); break;
        case 22: f.addScalar(1.5f), f.multiplyScalar(0.5f), f.applyCos(), f.applySin(); break;
        case 23: f.convertTo(grey); break;
        case 24: f.convertTo(g); break;
        case 25: f.convertTo(f2); break;
        case 26: fOut.atan2Map(f, f2); break;
        case 27: f.fillWhereMaskZero(mask, 2.0f); break;
        case 28: g.stretchTo255(); break;
        case 29: g.divideByScalar(float(pick(3))); break;
        case 30: g.accumulateHistogram(&counts), b.accumulateHistogram(&counts); break;
        case 31: g.convertTo(b); break;
        case 32: g.addImage(g); break;
        case 33: b.equalizeGlobal(); break;
        case 34: b.equalizeTiles(pick(8) - 2); break;
        case 35: b.equalizeLocal(pick(5)); break;
        case 36: b.invertImage(); break;
        case 37: std::ignore = b.stretchContrastLog(float(pick(8)) - 3.0f); break;
        case 38: b.copyOutsideRoi(b2); break;
        case 39: b2.copyRoiFrom(b); break;
        case 40: b.convertTo(fOut); break;
        case 41: b.copyRoiToFloat(fOut); break;
        case 42: b2.assignCopy(b.width(), b.height(), b.data()); break;
        case 43: copyImageOut(b, outBuffer, outWidth, outHeight); break;
        case 44: pad.assignFrom(b); break;
        case 45: f.equalizeHistogram(); break;
        case 46: randomRoi(pick(2) ? b2 : mask); break;
        default: std::ignore = intHistogram(f); break;
      }
    } catch (int code) {
      delete[] outBuffer;
      return "call " + std::to_string(call) + " threw " + std::to_string(code);
    }
    // ROIs may lie outside on purpose here: only the buffers are checked.
    for (const bool sound : {holdsItsCount(f), holdsItsCount(b), holdsItsCount(g), holdsItsCount(fOut), holdsItsCount(pad)})
      if (!sound) {
        delete[] outBuffer;
        return "call " + std::to_string(call) + ": count and buffer disagree";
      }
  }
  delete[] outBuffer;
  return "";
}

TEST(RandomSequences, StatisticsAndCopiesOnAnyRoi) {
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();  // out-of-bin messages
  const std::string failure = runStatisticCalls(callsToRun());
  testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(failure, "");
}

}  // namespace
