// The portrait measures on the 480 x 640 mannequin photo beside one JPEG
// decode of it: grey conversion, face square, sharpness and FMF deficiency
// (the chain), the same arithmetic on a prepared face, and a token record
// within a budget of 60 % of its quality-70 size.
#include <benchmark/benchmark.h>

#include "../common/MannequinPhoto.h"

#include "Command/CommandData.h"
#include "CvaImage/ByteImage.h"
#include "CvaImage/IOImage.h"
#include "EGM/BlurClassifier.h"
#include "EGM/FmfClassifier.h"
#include "TokenScriptCommand.h"
#include "Vultan/ISOImageGenerator.h"
#include "core/Exception.h"
#include "tevlib/CRTDex.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

using benchdata::photo;
using benchdata::ready;

// The photo's grey image and the 128 x 128 face square between its eyes.
struct FaceSquare {
  std::unique_ptr<wtimg::Image> grey;
  std::unique_ptr<wtimg::Image> square;
};

wtimg::Point2DT<int> leftEye() { return photo().eyes.point(wtimg::FacialFeaturePoints::leftEyeCenterC); }
wtimg::Point2DT<int> rightEye() { return photo().eyes.point(wtimg::FacialFeaturePoints::rightEyeCenterC); }

FaceSquare faceSquare() {
  const wtimg::Point2DT<int> left = leftEye();
  const int distance = rightEye().x - left.x;
  FaceSquare result;
  result.grey.reset(photo().image->convertToGray(0.212671f, 0.71516f, 0.072169f));
  std::unique_ptr<wtimg::Image> face(
      result.grey->crop(left.x - distance / 2, left.y - distance / 2, unsigned(2 * distance), unsigned(2 * distance)));
  result.square.reset(face->ippResize(128, 128));
  return result;
}

void BM_JpegDecode(benchmark::State& state) {
  if (!ready(state)) return;
  for (auto _ : state) {
    std::unique_ptr<wtimg::Image> image(kqioi::IOImageFactory::createFromBlob(
        reinterpret_cast<const std::uint8_t*>(photo().jpeg.data()), photo().jpeg.size()));
    benchmark::DoNotOptimize(image.get());
  }
}
BENCHMARK(BM_JpegDecode)->Unit(benchmark::kMillisecond);

// Grey image, 128 x 128 face square between the eyes, sharpness, FMF.
void BM_ImageRoiSharpnessFmfChain(benchmark::State& state) {
  if (!ready(state)) return;
  kqegm::BlurClassifier blur;
  kqegm::FmfClassifier fmf;
  const wtimg::Point2DT<int> left = leftEye(), right = rightEye();
  for (auto _ : state) {
    const FaceSquare prepared = faceSquare();
    benchmark::DoNotOptimize(blur.calculateSharpnessInternal(prepared.square.get()));
    benchmark::DoNotOptimize(fmf.spectrum7(*prepared.grey, right, left));
  }
}
BENCHMARK(BM_ImageRoiSharpnessFmfChain)->Unit(benchmark::kMillisecond);

// The image steps of the chain alone.
void BM_GreyRoiSteps(benchmark::State& state) {
  if (!ready(state)) return;
  for (auto _ : state) {
    const FaceSquare prepared = faceSquare();
    benchmark::DoNotOptimize(prepared.square.get());
  }
}
BENCHMARK(BM_GreyRoiSteps)->Unit(benchmark::kMillisecond);

// The arithmetic alone: sharpness and FMF on prepared images.
void BM_SharpnessFmfArithmetic(benchmark::State& state) {
  if (!ready(state)) return;
  kqegm::BlurClassifier blur;
  kqegm::FmfClassifier fmf;
  const wtimg::Point2DT<int> left = leftEye(), right = rightEye();
  const FaceSquare prepared = faceSquare();
  for (auto _ : state) {
    benchmark::DoNotOptimize(blur.calculateSharpnessInternal(prepared.square.get()));
    benchmark::DoNotOptimize(fmf.spectrum7(*prepared.grey, right, left));
  }
}
BENCHMARK(BM_SharpnessFmfArithmetic)->Unit(benchmark::kMillisecond);

// A token record (eye distance 60) within 60 % of its quality-70 size; when
// even quality 44 does not fit, the 80 % budget is measured instead.
void BM_CreateIsoImageWithinBudget(benchmark::State& state) {
  if (!ready(state)) return;
  const fs::path script = fs::temp_directory_path() / ("portrait-bench-" + std::to_string(getpid()) + ".xml");
  std::ofstream(script) << facetest::tokenScriptC;
  kqfrc::ISOImageGenerator generator(script.string(), kqiso::iso19794_5C, kqiso::tokenFrontalC);
  fs::remove(script);
  generator.registry()->addFacialFeaturePoints("ffpInputImage", new wtimg::FacialFeaturePoints);
  generator.registry()->addFacialFeaturePoints("ffpOutputImage", new wtimg::FacialFeaturePoints);
  generator.registry()->addRoi("cropRoi", new wtimg::Roi);
  wtimg::FacialFeaturePoints output;
  std::unique_ptr<wtimg::Image> token(generator.createImage(*photo().image, photo().eyes, output));
  std::ostringstream q70;
  kqioi::WriteParams params;
  params.setJpegQuality(70);
  kqioi::IOImage(*token).writeJpeg(q70, &params);
  double fraction = 0.6;
  generator.setMaxImageSize(unsigned(q70.str().size() * fraction));
  try {
    delete generator.createIsoImage(photo().image.get(), photo().eyes, 2);
  } catch (const kqxcp::Exception&) {
    fraction = 0.8;
    generator.setMaxImageSize(unsigned(q70.str().size() * fraction));
  }
  state.counters["budgetFraction"] = fraction;
  state.counters["q70Bytes"] = double(q70.str().size());
  for (auto _ : state) {
    std::unique_ptr<kqiso::IsoImageFacialData> record(generator.createIsoImage(photo().image.get(), photo().eyes, 2));
    benchmark::DoNotOptimize(record.get());
  }
}
BENCHMARK(BM_CreateIsoImageWithinBudget)->Unit(benchmark::kMillisecond);

}  // namespace
