// The full-frontal check section (geometry, grey values, background) run
// through the portrait facade on the 480 x 640 mannequin photo, beside one
// JPEG decode of the same photo; and the face quality checker's image and
// face-region checks alone; the illumination correction of enrolment.
#include <benchmark/benchmark.h>

#include "../common/MannequinPhoto.h"

#include "Command/CmdUtilities.h"
#include "Command/CommandData.h"
#include "FaceCommands/ModifyImage.h"
#include "CvaImage/ByteImage.h"
#include "CvaImage/IOImage.h"
#include "EGM/ImageQualityCheckBitString.h"
#include "EGM/ImageQualityCheckLogData.h"
#include "Feature/SharedBuffer.h"
#include "EGM/VultanQcheck.h"
#include "EGM/VultanQcheckResult.h"
#include "Vultan/ImageQuality.h"
#include "statistics/Rbfn.h"
#include "statistics/RbfnParameterFile.h"
#include "tevlib/CRTDex.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The checks name their inputs by id: ffpInputImage and faceRoi must match the names
// BM_FullFrontalSection adds to the registry. The limits are ranges or single bounds; for example,
// a photo 480 wide and 640 high has a ratio of 0.75, which lies inside the 0.74 to 0.8 of the
// first check.
constexpr const char* scriptC = R"(<?xml version="1.0"?>
<script>
<qCheckWithGivenEyePositions/>
<isFullFrontalImage>
  <checkFfbpImgWidthToHeightRatio imageId="inputImage" minWidthToHeightRatio="0.74" maxWidthToHeightRatio="0.8"/>
  <checkFfnCenteredHead imageId="inputImage" facialFeaturePointsId="ffpInputImage" tolerance="5%"
      minVerticalEyePosition="0.5" minVerticalEyePositionChild="0.5" maxVerticalEyePosition="0.7" isChild="false"/>
  <checkFfnWidthAndLengthOfHead imageId="inputImage" faceRoiId="faceRoi" maxRelativeHeadWidthIso="0.75"
      maxRelativeHeadWidthAnsi="0.6" maxRelativeHeadHeight="0.9" minRelativeHeadWidth="0.5"
      minRelativeHeadHeight="0.6" standard="StandardISO_19794_5_FDIS"/>
  <checkFfnEyeDistance imageId="inputImage" facialFeaturePointsId="ffpInputImage" minEyeDistance="90"/>
  <checkFnIllumination imageId="inputImage" faceRoiId="faceRoi" nBitsOfIntensityVariation="7"/>
  <checkFnBackground imageId="inputImage" facialFeaturePointsId="ffpInputImage" xPosFactor="1.4" yPosFactor="-1.2"
      xSizeFactor="0.6" ySizeFactor="0.8" maxScore="20"/>
</isFullFrontalImage>
</script>
)";

using benchdata::photo;
using benchdata::ready;

// Decodes from the JPEG bytes already in memory, so no file access is timed. The image is released
// at the end of each iteration, which makes that release part of the figure.
void BM_JpegDecode(benchmark::State& state) {
  if (!ready(state)) return;
  for (auto _ : state) {
    std::unique_ptr<wtimg::Image> image(kqioi::IOImageFactory::createFromBlob(
        reinterpret_cast<const std::uint8_t*>(photo().jpeg.data()), photo().jpeg.size()));
    benchmark::DoNotOptimize(image.get());
  }
}
BENCHMARK(BM_JpegDecode)->Unit(benchmark::kMillisecond);

// One isFullFrontalImage call with the detector's eye centres.
void BM_FullFrontalSection(benchmark::State& state) {
  if (!ready(state)) return;
  // The process id in the name keeps two runs at the same time from overwriting each other's
  // script.
  const fs::path script = fs::temp_directory_path() / ("face-commands-bench-" + std::to_string(getpid()) + ".xml");
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before init reads it.
  std::ofstream(script) << scriptC;
  kqfrc::ImageQuality facade(std::uint64_t(77));
  facade.init(script.string());
  // The script is needed only during init, so it is removed before the timed loop.
  fs::remove(script);
  // Both entries must be registered before the first isFullFrontalImage call, because the script
  // looks them up by these ids. The region is derived once from the stored eye positions, so its
  // calculation isn't timed.
  facade.registry()->addFacialFeaturePoints("ffpInputImage", new wtimg::FacialFeaturePoints);
  facade.registry()->addRoi("faceRoi", new wtimg::Roi(kqcmd::calculateRoiFromFfp(photo().eyes, 0.75f, 1.3f, 3.2f)));
  for (auto _ : state) {
    // Fresh result objects in each iteration keep the findings of one call out of the next;
    // building them is included in the time.
    kqegm::ImageQualityCheckBitString applied(kqegm::fullFrontalC), failed(kqegm::fullFrontalC);
    kqegm::ImageQualityCheckLogData log(kqegm::fullFrontalC);
    kqegm::VultanQcheckResult result;
    facade.isFullFrontalImage(photo().image.get(), photo().eyes, applied, failed, log, result);
    benchmark::DoNotOptimize(failed.getBitStringPtr());
  }
}
BENCHMARK(BM_FullFrontalSection)->Unit(benchmark::kMillisecond);

// The face quality checker's image and face-region checks on the decoded photo.
void BM_QualityCheckArithmetic(benchmark::State& state) {
  if (!ready(state)) return;
  RBFN network(10, 1, 1);
  Array<double> parameters;
  // Called to give the array its size; the loop then overwrites each value. With all parameters 1
  // except the second, which is 0, the network is the same in each run and needs no trained file.
  network.getParameters(parameters);
  for (unsigned i = 0; i < network.numParameters(); ++i) parameters[i] = 1.0;
  parameters[1] = 0.0;
  network.setParameters(parameters);
  const fs::path file = fs::temp_directory_path() / ("face-commands-net-" + std::to_string(getpid()) + ".txt");
  {
    // The inner block closes the stream, so the parameters are completely on disk before the
    // checker is given the file name.
    std::ofstream out(file);
    writeRbfnParameters(out, network);
  }
  // The checker holds a pointer to this buffer, so it is declared first and thus destroyed last.
  kqegm::SharedBuffer buffer;
  kqegm::VultanQcheck checker(100, 100, 20, 10, 100, 60, 190, 5, 100, 60, 200, 0.9f, 2500, 0.5f, 0.2f, 200, 500, 30,
                              0.2f, 50, 480, 640, 128, 40, 40000, 0.8f, 10, file.string(), &buffer, false);
  fs::remove(file);
  const wtimg::Roi face = kqcmd::calculateRoiFromFfp(photo().eyes, 0.75f, 1.3f, 3.2f);
  for (auto _ : state) {
    // Clears the findings of the previous iteration. checkFaceRoi is given a region but no image,
    // so keep it after checkImage.
    checker.reset();
    checker.checkImage(*photo().image, 0, false);
    checker.checkFaceRoi(face, false);
    benchmark::DoNotOptimize(checker.result()->errorCode());
  }
}
BENCHMARK(BM_QualityCheckArithmetic)->Unit(benchmark::kMillisecond);

// The framework's illumination correction: a ModifyImage without a registry,
// three smoothing coefficients, on the grey mannequin (work arrays reused).
void BM_IlluCorrENT(benchmark::State& state) {
  if (!ready(state)) return;
  // Names and values alternate and a null pointer ends the list; an entry added without its
  // partner would shift all the pairs after it. The three smoothingRange numbers are the
  // coefficients.
  const char* attributes[] = {"imageId", "input", "function", "illuCorrENT", "sigma", "45", "mu", "127",
                              "smoothingRange", "0.5,0.8,0.95", nullptr};
  kqcmd::ModifyImage correction;
  correction.init(attributes);
  // The weights add up to 1, so a white pixel of 255 stays at 255 and the grey range is kept.
  const std::unique_ptr<wtimg::Image> grey(photo().image->convertToGray(0.212671f, 0.71516f, 0.072169f));
  const wtimg::Roi face = kqcmd::calculateRoiFromFfp(photo().eyes, 0.75f, 1.3f, 3.2f);
  for (auto _ : state) {
    // The correction works in place, so each iteration needs an untouched copy; otherwise it would
    // correct its own output. The pause keeps the copying out of the time, though the copy's
    // release at the end of the iteration is still counted.
    state.PauseTiming();
    std::unique_ptr<wtimg::Image> image(grey->deepCopy());
    state.ResumeTiming();
    correction.functionIlluCorrENT(image.get(), &face);
    benchmark::DoNotOptimize(image->bytePixelPtr());
  }
}
BENCHMARK(BM_IlluCorrENT)->Unit(benchmark::kMillisecond);

}  // namespace
