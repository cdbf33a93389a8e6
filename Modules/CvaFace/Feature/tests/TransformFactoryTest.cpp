#include "Feature/TransformFactory.h"

#include "CvaImage/ByteImage.h"
#include "CvaImage/IOImage.h"
#include "Feature/SharedBuffer.h"
#include "Feature/GaborTransform.h"
#include "Feature/PyramidalTransform.h"
#include "Feature/SpaceGaborTrafo.h"
#include "FeatureTestSupport.h"
#include "platform/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

namespace kqfea {
namespace {

// WRITE_KERNELS for one scope; the factory keeps what it has seen.
class KernelFolderScope {
public:
  explicit KernelFolderScope(const std::string& folderA) { ::setenv("WRITE_KERNELS", folderA.c_str(), 1); }
  ~KernelFolderScope() { ::unsetenv("WRITE_KERNELS"); }
  KernelFolderScope(const KernelFolderScope&) = delete;
  KernelFolderScope& operator=(const KernelFolderScope&) = delete;
};

std::unique_ptr<Transform> gabor(unsigned nFA, unsigned nOA, kqegm::SharedBuffer& bufferA) {
  return TransformFactory::create(gaborC, 32, 16, nFA, nOA, 1.5707963f, 0.70710678f, 6.2831853f, 0.0f, nullptr,
                                  nullptr, nullptr, &bufferA);
}

TEST(TransformFactoryTest, TypeNamesAndUnknownTypes) {
  EXPECT_EQ(getTransformTypeId("gabor"), 0);
  EXPECT_EQ(getTransformTypeId("spaceGabor"), 1);
  EXPECT_EQ(getTransformTypeId("pyramidalGabor"), 2);
  EXPECT_EQ(getTransformTypeId("Gabor"), 3);
  EXPECT_EQ(getTransformTypeId(""), 3);
  kqegm::SharedBuffer buffer;
  for (int type : {getTransformTypeId("Gabor"), 7, -1}) {
    try {
      TransformFactory::create(type, 32, 32, 1, 1, 1, 1, 1, 0, nullptr, nullptr, nullptr, &buffer);
      ADD_FAILURE() << type;
    } catch (const kqxcp::Exception& e) {
      EXPECT_STREQ(e.getMessage(), feature_testing::exceptionText("TransformFactory::create(...):\n unknown Transformtype",
                                                                  "kqfea::TransformFactory::create", "",
                                                                  "Feature/src/TransformFactory", 210)
                                       .c_str());
      EXPECT_EQ(e.errorCode(), 0xFFFFFFFFu);
    }
  }
  const auto made = gabor(2, 3, buffer);
  ASSERT_NE(dynamic_cast<GaborTransform*>(made.get()), nullptr);
  EXPECT_EQ(made->nFrequencies(), 2u);
  EXPECT_EQ(made->nOrientations(), 3u);
  // Constructor errors pass through.
  EXPECT_THROW(TransformFactory::create(gaborC, 48, 32, 1, 1, 1, 1, 1, 0, nullptr, nullptr, nullptr, &buffer), int);
}

TEST(TransformFactoryTest, SpaceAndPyramidalTypes) {
  kqegm::SharedBuffer buffer;
  const auto space =
      TransformFactory::create(spaceGaborC, 32, 32, 2, 4, 1.0f, 0.5f, 2.0f, 2.0f, nullptr, nullptr, nullptr, &buffer);
  auto* spaceTransform = dynamic_cast<SpaceGaborTrafo*>(space.get());
  ASSERT_NE(spaceTransform, nullptr);
  EXPECT_EQ(space->nFrequencies(), 0u);
  EXPECT_EQ(spaceTransform->resolution(1), 17u);  // sigma / k x accuracy = 8 from the spaceAccuracy argument
  const std::vector<float> sigmas{6.28f, 6.28f}, ks{1.5f, 1.0f};
  const std::vector<int> shifts{1, 2};
  const auto pyramidal = TransformFactory::create(pyramidalGaborC, 32, 32, 2, 4, 1.0f, 0.5f, 2.0f, 2.0f, &sigmas, &ks,
                                                  &shifts, &buffer);
  auto* pyramidalTransform = dynamic_cast<PyramidalTransform*>(pyramidal.get());
  ASSERT_NE(pyramidalTransform, nullptr);
  EXPECT_EQ(pyramidal->nFrequencies(), 2u);
  EXPECT_EQ(pyramidal->nOrientations(), 4u);
  EXPECT_EQ(pyramidalTransform->patchSize(1), 8u);
  // The shift list is required: constructor errors pass through.
  EXPECT_THROW(TransformFactory::create(pyramidalGaborC, 32, 32, 2, 4, 1, 1, 1, 0, &sigmas, &ks, nullptr, &buffer),
               kqxcp::Exception);
}

TEST(TransformFactoryTest, BaseTransformAnswersZeroAndWritesNothing) {
  Transform base;
  EXPECT_EQ(base.nFrequencies(), 0u);
  EXPECT_EQ(base.nOrientations(), 0u);
  float out[4] = {7, 7, 7, 7};
  const wtimg::ByteImage image(2, 2, 0, 0, nullptr, wtimg::unitNone, 0, 0);
  base.transform(image, {{0, 0}, {1, 1}}, out);
  base.transform({0, 0}, out, true);
  EXPECT_EQ(out[0], 7.0f);
  EXPECT_EQ(out[3], 7.0f);
}

// The environment is read on every call and the folder kept afterwards, so
// the cases run in this order in one test.
TEST(TransformFactoryTest, KernelExportFollowsWriteKernels) {
  // The factory keeps the folder it saw last for the life of the process:
  // the folders live as long, so later tests can still write into them.
  static platform::testsupport::TempDir first, second;
  kqegm::SharedBuffer buffer;
  ::unsetenv("WRITE_KERNELS");
  // Nothing written before the variable was ever seen (unless an earlier
  // test in this process set it: then this part has nothing to show).
  gabor(2, 3, buffer);
  EXPECT_TRUE(std::filesystem::is_empty(first.path()));
  {
    KernelFolderScope scope(first.path().string());
    gabor(2, 3, buffer);
  }
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(first.path())) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"kernel_f0_o0.png", "kernel_f0_o1.png", "kernel_f0_o2.png",
                                             "kernel_f1_o0.png", "kernel_f1_o1.png", "kernel_f1_o2.png"}));
  // Unset again: the folder seen last is still used.
  {
    KernelFolderScope scope(second.path().string());
    gabor(1, 1, buffer);
  }
  gabor(3, 1, buffer);
  EXPECT_TRUE(std::filesystem::exists(second.path() / "kernel_f2_o0.png"));
  EXPECT_FALSE(std::filesystem::exists(first.path() / "kernel_f2_o0.png"));

  // The files are clean PNGs holding the kernel images: zero frequency at
  // (w/2, h/2), a kernel's peak where its wave vector points (y up).
  const auto made = gabor(2, 3, buffer);
  const auto& transform = dynamic_cast<const GaborTransform&>(*made);
  if (std::system("command -v pngcheck >/dev/null 2>&1") == 0) {
    for (const std::string& name : names)
      EXPECT_EQ(std::system(("pngcheck -q '" + (first.path() / name).string() + "' >/dev/null").c_str()), 0) << name;
  } else {
    ADD_FAILURE() << "pngcheck is not installed (scripts/setup installs it)";
  }
  for (unsigned o = 0; o < 3; ++o) {
    std::unique_ptr<wtimg::Image> read(
        kqioi::IOImageFactory::createFromFile((first.path() / ("kernel_f0_o" + std::to_string(o) + ".png")).string()));
    ASSERT_TRUE(read);
    wtimg::ByteImage rendered(1, 1, 0, 0, nullptr, wtimg::unitNone, 0, 0);
    transform.kernelImage(0, o, rendered);
    ASSERT_EQ(read->width(), 32u);
    ASSERT_EQ(read->height(), 16u);
    EXPECT_EQ(std::memcmp(read->bytePixelPtr(), rendered.bytePixelPtr(), 32 * 16), 0) << o;
    const auto& kernel = transform.kernels()[o];
    float low = kernel[0].re, high = low;
    for (const auto& value : kernel) low = std::min(low, value.re), high = std::max(high, value.re);
    EXPECT_EQ(read->bytePixelPtr()[8 * 32 + 16], std::uint8_t(255.0f / (high - low) * (kernel[0].re - low))) << o;
    const std::uint8_t* bytes = read->bytePixelPtr();
    const long peak = std::max_element(bytes, bytes + 32 * 16) - bytes;
    const long row = peak / 32, column = peak % 32;
    // Orientations 0, 60 and 120 degrees.
    const bool where[] = {row == 8 && column > 16, row < 8 && column > 16, row < 8 && column < 16};
    EXPECT_TRUE(where[o]) << o << ": " << row << "," << column;
  }
}

}  // namespace
}  // namespace kqfea
