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
#include "imaging-toolkit/ImageT.h"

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
