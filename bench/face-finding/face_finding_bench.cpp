// FindFaces beside OpenCV's frontal cascade on the same 640 x 480 grey crop
// of the group photo (scaled to 480 rows, centre 640 columns), one thread.
// FACE_BENCH_TABLES=reject-all writes the reject-all table set to a
// temporary folder and loads it; otherwise the installed set is used.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include "Calder/FaceFinder.h"
#include "CvaImage/IOImage.h"
#include "CvaImage/Image.h"
#include "SyntheticTables.h"

namespace {

namespace fs = std::filesystem;

// 480 rows, the centre 640 columns; empty when the photo is absent.
cv::Mat BenchPhoto() {
  const fs::path photo = fs::path(STATION_SHARED_DATA_DIR) / "face" / "misc" / "solvay_conference_1927_1280px.png";
  if (!fs::exists(photo)) return {};
  std::unique_ptr<wtimg::Image> image(kqioi::IOImageFactory::createFromFile(photo.string()));
  if (image->channels() != 1) image.reset(image->convertToGray(0.299f, 0.587f, 0.114f));
  // Wraps the pixels without copying and takes the rows as tightly packed, so image must outlive
  // full. The const_cast is harmless here because resize only reads from it.
  const cv::Mat full(int(image->height()), int(image->width()), CV_8UC1, const_cast<uint8_t*>(image->bytePixelPtr()));
  cv::Mat scaled;
  // Adding 0.5 rounds the width to the nearest column. A 1280 x 800 picture would become 768 x
  // 480, and the crop would start at column (768 - 640) / 2 = 64. The scaled picture must be at
  // least 640 wide, or the rectangle falls outside it.
  cv::resize(full, scaled, cv::Size(int(full.cols * 480.0 / full.rows + 0.5), 480), 0, 0, cv::INTER_AREA);
  // clone() makes the rows contiguous, 640 bytes each. BM_FindFacesGeneralFace depends on this, as
  // it passes width and height but no row stride.
  return scaled(cv::Rect((scaled.cols - 640) / 2, 0, 640, 480)).clone();
}

// Loaded once and shared, so both detectors see identical pixels; an empty result is kept too, and
// both benchmarks then skip.
const cv::Mat& Photo() {
  static const cv::Mat photo = BenchPhoto();
  return photo;
}

void BM_OpenCvFrontalAlt2(benchmark::State& state) {
  if (Photo().empty()) return state.SkipWithError("group photo not found");
  // Holds OpenCV to one thread so that the two times are comparable.
  cv::setNumThreads(1);
  cv::CascadeClassifier cascade(std::string(OPENCV_CASCADE_DIR) + "/haarcascade_frontalface_alt2.xml");
  std::vector<cv::Rect> faces;
  for (auto _ : state) {
    // The 24 pixel minimum matches the smallest windows set for the other finder.
    cascade.detectMultiScale(Photo(), faces, 1.1, 3, 0, cv::Size(24, 24));
    benchmark::DoNotOptimize(faces.data());
  }
  state.counters["faces"] = double(faces.size());
}
BENCHMARK(BM_OpenCvFrontalAlt2)->Unit(benchmark::kMillisecond);

void BM_FindFacesGeneralFace(benchmark::State& state) {
  if (Photo().empty()) return state.SkipWithError("group photo not found");
  Calder::CldVoltraCode code = -1;
  std::unique_ptr<Calder::FaceFinder> finder(Calder::FaceFinder::New(code));
  if (finder == nullptr) return state.SkipWithError(("no finder: code " + std::to_string(code)).c_str());
  finder->SetMode(Calder::CldFaceFinderMode::GeneralFace);
  finder->SetSetting(Calder::CldFaceFinderSetting::voltraMaxFacesToFind, 100);
  // Eye spacing 28/1024 of 480 rows = 13 px: windows from about 24 px.
  finder->SetSetting(Calder::CldFaceFinderSetting::voltraMinEyeSpacingRatio, 28);
  Calder::VoltraImage image;
  image.SetImageBuffer(const_cast<uint8_t*>(Photo().data), 640, 480, 1);
  // Must hold at least voltraMaxFacesToFind entries: FindFaces gets a bare pointer without a
  // capacity, so raise both numbers together.
  std::vector<Calder::Face2D> faces(100);
  int count = 0;
  for (auto _ : state) {
    finder->FindFaces(image, count, faces.data(), nullptr);
    benchmark::DoNotOptimize(count);
  }
  state.counters["faces"] = count;
}
BENCHMARK(BM_FindFacesGeneralFace)->Unit(benchmark::kMillisecond);

}  // namespace

// A custom main is needed because the table folder has to be in the environment before a benchmark
// creates its finder.
int main(int argc, char** argv) {
  const char* tables = std::getenv("FACE_BENCH_TABLES");
  if (tables != nullptr && std::string(tables) == "reject-all") {
    const fs::path dir = fs::temp_directory_path() / ("face-bench-reject-all-" + std::to_string(getpid()));
    fs::create_directories(dir);
    Calder::synthetic::WriteSet(dir.string(), Calder::synthetic::RejectAllSet());
    setenv("CLDVOLTRA_TABLES", dir.c_str(), 1);
  }
  benchmark::Initialize(&argc, argv);
  // Added before the run so that the report header shows which tables the figures belong to.
  benchmark::AddCustomContext("tables", tables != nullptr ? tables : "installed");
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
