/*
 * Checks the spectrum-based deficiency of a face image, computed from the image and two eye
 * positions. A generated face is scored by the classifier and by a numpy script reading the same
 * pixels, and the results must agree. Images that cannot be scored, with padded rows or a crop
 * that is too small or off the image, yield 1000 instead of an exception. Proper results here lie
 * between 0 and 1, so the two cannot be confused.
 */
#include "EGM/FmfClassifier.h"

#include "CvaImage/ByteImage.h"

#include "FaceTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

using namespace kqegm;
namespace fs = std::filesystem;

namespace {

// Pixels are stored row by row without padding, one byte each, width x height in total.
struct FaceFixture {
  unsigned width, height;
  std::vector<std::uint8_t> pixels;
};

// A bright disc with darker eye spots and mild noise on a plain background.
FaceFixture syntheticFace(unsigned widthA, unsigned heightA, unsigned seedA) {
  // A fixed seed repeats the image within one standard library. Another library may draw other
  // noise, which does no harm because the reference reads these same pixels.
  std::mt19937 random(seedA);
  std::normal_distribution<float> noise(0.0f, 6.0f);
  FaceFixture face{widthA, heightA, std::vector<std::uint8_t>(std::size_t(widthA) * heightA)};
  for (unsigned y = 0; y < heightA; ++y)
    for (unsigned x = 0; x < widthA; ++x) {
      float fx = float(x) - widthA / 2.0f, fy = float(y) - heightA / 2.0f;
      float value = fx * fx / 3600.0f + fy * fy / 6400.0f < 1.0f ? 170.0f : 90.0f;
      value += 20.0f * std::sin(float(x) / 3.0f) * std::cos(float(y) / 5.0f) + noise(random);
      // The clamp comes before the cast because converting a float outside 0 to 255 to a byte is
      // undefined.
      face.pixels[std::size_t(y) * widthA + x] = std::uint8_t(std::clamp(value, 0.0f, 255.0f));
    }
  return face;
}

// Returns the script's result, or -1 when it printed nothing; the caller takes a negative value as
// a reason to skip. The raw file is complete before the script starts, since the temporary stream
// closes with its statement.
float fmfReference(const FaceFixture& faceA, int x1A, int y1A, int x2A, int y2A) {
  const fs::path raw = fs::temp_directory_path() / ("fmf-" + std::to_string(getpid()) + ".raw");
  std::ofstream(raw, std::ios::binary).write(reinterpret_cast<const char*>(faceA.pixels.data()), std::streamsize(faceA.pixels.size()));
  const fs::path script = fs::path(__FILE__).parent_path() / "tools" / "fmf_reference.py";
  std::string out = facetest::commandOutput("/usr/bin/python3 " + script.string() + " " + raw.string() + " " +
                                            std::to_string(faceA.width) + " " + std::to_string(faceA.height) + " " +
                                            std::to_string(x1A) + " " + std::to_string(y1A) + " " + std::to_string(x2A) +
                                            " " + std::to_string(y2A) + " 2>/dev/null");
  fs::remove(raw);
  return out.empty() ? -1.0f : std::stof(out);
}

}  // namespace

TEST(FmfClassifierTest, DeficiencyEqualsNumpy) {
  FaceFixture face = syntheticFace(240, 260, 120);
  wtimg::ByteImage image(face.width, face.height, 0, 0, face.pixels.data(), wtimg::unitNone, 0, 0);
  FmfClassifier classifier;
  struct Row {
    const char* what;
    int x1, y1, x2, y2;
  };
  // Crop sides 120 (n 128), 81 (n 128), clipped at the left border, 512 (n 1024), and back to n 128:
  // the classifier keeps its masks between calls of one side.
  for (Row row : {Row{"eye distance 60", 150, 110, 90, 110}, Row{"tilted", 140, 100, 100, 130},
                  Row{"left border", 40, 100, -10, 100}, Row{"limited to 512", 300, 120, 0, 120},
                  Row{"back to side 120", 150, 112, 90, 108}}) {
    float deficiency = classifier.spectrum7(image, {row.x1, row.y1}, {row.x2, row.y2});
    float expected = fmfReference(face, row.x1, row.y1, row.x2, row.y2);
    if (expected < 0) GTEST_SKIP() << "/usr/bin/python3 with numpy not available: reference not computed";
    EXPECT_NEAR(deficiency, expected, 1e-4f * (1.0f + std::fabs(expected))) << row.what;
    EXPECT_GT(deficiency, 0.0f) << row.what;
    EXPECT_LT(deficiency, 1.0f) << row.what;
  }
}

TEST(FmfClassifierTest, PaddedRowsScore1000WithTheirLine) {
  FaceFixture face = syntheticFace(240, 260, 120);
  wtimg::ByteImage image(face.width, face.height, 0, 0, face.pixels.data(), wtimg::unitNone, 0, 0);
  // Gives the image three bytes of row padding. The pixels are then set through data(x, y, 0),
  // which finds each row whatever its length.
  image.reallocate(face.width, face.height, 1, wtimg::channelSequenceGray, wtimg::dataOrderPixel, 3);
  for (unsigned y = 0; y < face.height; ++y)
    for (unsigned x = 0; x < face.width; ++x) *image.data(x, y, 0) = face.pixels[std::size_t(y) * face.width + x];
  FmfClassifier classifier;
  // Capturing starts right before the call and the whole text is compared, so the warning must
  // appear exactly once and alone.
  testing::internal::CaptureStderr();
  const float deficiency = classifier.spectrum7(image, {150, 110}, {90, 110});
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "unsupported rowpadding: 3.\n");
  EXPECT_EQ(deficiency, 1000.0f);
  // The same classifier scores the image normally once the padding is gone: the refusal leaves no
  // state behind.
  image.removePadding();
  EXPECT_LT(classifier.spectrum7(image, {150, 110}, {90, 110}), 1.0f);
}

TEST(FmfClassifierTest, TooSmallCropsScore1000) {
  FaceFixture face = syntheticFace(100, 100, 1);
  wtimg::ByteImage image(face.width, face.height, 0, 0, face.pixels.data(), wtimg::unitNone, 0, 0);
  FmfClassifier classifier;
  // The crop side is twice the eye distance: 2 x 3 = 6. In the next call the side is 20, but the
  // eyes lie around column 190 of a 100 pixel wide image.
  EXPECT_EQ(classifier.spectrum7(image, {50, 50}, {47, 50}), 1000.0f);    // side 6
  EXPECT_EQ(classifier.spectrum7(image, {195, 50}, {185, 50}), 1000.0f);  // beyond the right border
}
