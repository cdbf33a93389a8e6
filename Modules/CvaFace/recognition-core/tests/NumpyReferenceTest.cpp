// The image steps, area resampling and block SADs against numpy computations
// written from their formulas (tests/tools/transform_reference.py).
#include "RecognitionTestSupport.h"
#include "recognition/ByteImageResize.h"
#include "recognition/CoreMatcher.h"
#include "recognition/Feature.h"
#include "recognition/TransformSteps.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

using namespace RD;
namespace fs = std::filesystem;

namespace {

// The file the Python script reads: width and height as two 32-bit integers in host byte order (8
// bytes), then the pixels without padding, sizeof(T) bytes each. A 24 x 20 float image gives 8 +
// 480 * 4 = 1928 bytes.
template <class T>
void writeImage(const fs::path& file, const BImage<T>& img) {
  std::ofstream out(file, std::ios::binary);
  const int32_t dims[2] = {img.width(), img.height()};
  out.write(reinterpret_cast<const char*>(dims), 8);
  out.write(reinterpret_cast<const char*>(img.data()), static_cast<std::streamsize>(img.count() * sizeof(T)));
}

// Counts the pixels outside the tolerance and checks the count once, so a wrong image gives one
// failure, not one per pixel. A size mismatch returns from this helper before theirs is indexed,
// but the calling test goes on.
void expectNear(const BImage<float>& ours, const std::vector<float>& theirs, float tolerance, const char* what) {
  ASSERT_EQ(static_cast<size_t>(ours.count()), theirs.size()) << what;
  int off = 0;
  for (int i = 0; i < ours.count(); ++i) off += std::fabs(ours.data()[i] - theirs[i]) > tolerance;
  EXPECT_EQ(off, 0) << what;
}

}  // namespace

TEST(NumpyReferenceTest, StepsResamplingAndSads) {
  // The process id in the name keeps test processes running at the same time out of each other's
  // files.
  const fs::path dir = fs::temp_directory_path() / ("lfa_numpy_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const BImage<float> image = rctest::randomImage(24, 20, 31);
  const auto bytes = rctest::randomBytes(61 * 53, 32);
  const BImage<uchar> source(bytes.data(), 61, 53);
  writeImage(dir / "image.bin", image);
  writeImage(dir / "bytes.bin", source);
  // Must stay equal to the 1.37 written as text in the command below, or the two resized images
  // differ in size and content.
  const float factor = 1.37f;
  const char* python = std::getenv("CVAFACE_PYTHON");
  const std::string command = std::string(python ? python : "/usr/bin/python3") + " " + RECOGNITION_TESTS_DIR +
                              "/tools/transform_reference.py " + (dir / "image.bin").string() + " " +
                              (dir / "bytes.bin").string() + " 1.37 > " + (dir / "out.json").string();
  // The command needs a shell for its output redirection. A failing script ends the test here,
  // before its output is parsed.
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const auto ref = nlohmann::json::parse(std::ifstream(dir / "out.json"));
  fs::remove_all(dir);

  for (int mode : {1, 2}) {
    BImage<float> q = image;
    q.data();
    removeRamp(q, mode, nullptr);
    stretchTo(q, 255.0f);
    expectNear(q, ref[mode == 1 ? "ramp1" : "ramp2"].get<std::vector<float>>(), 1.0f, "ramp and stretch");
  }
  BImage<float> e = image;
  e.data();
  equalizeHistogram(e, nullptr);
  expectNear(e, ref["equalised"].get<std::vector<float>>(), 1.0f, "equalisation");
  std::vector<int> textures;
  // Starts y = 0, 3, 6, 9 and x = 0, 5, 10, 15 give 16 windows. The last one ends at (23, 17),
  // inside the 24 x 20 image. The script has to list them in the same row order.
  for (int y = 0; y < 12; y += 3)
    for (int x = 0; x < 16; x += 5) textures.push_back(windowTexture(image, x, y, 8, 8));
  const auto theirTextures = ref["textures"].get<std::vector<int>>();
  ASSERT_EQ(textures.size(), theirTextures.size());
  for (size_t i = 0; i < textures.size(); ++i) EXPECT_NEAR(textures[i], theirTextures[i], 1) << i;

  const BImage<uchar> resized = resizeByteImage(source, factor);
  const auto theirs = ref["resized"].get<std::vector<double>>();
  ASSERT_EQ(static_cast<size_t>(resized.count()), theirs.size());
  for (int i = 0; i < resized.count(); ++i) EXPECT_NEAR(resized.data()[i], theirs[i], 1.0 + 1e-3) << i;

  const CoreMatcher_16 m;
  std::vector<int> sads;
  // Slides the first block over 81 starts, x and y from 0 to 8, against one block fixed at (30,
  // 30); both step 61 bytes per row. The sums are integers, so they are compared exactly and in
  // this order.
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 9; ++x)
      sads.push_back(m.sumAbsDiff(source.data() + y * 61 + x, source.data() + 30 * 61 + 30, 61, 61, 16));
  EXPECT_EQ(sads, ref["sads"].get<std::vector<int>>());
}
