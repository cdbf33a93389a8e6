/*
 * Exercises the toolkit helpers for pasting, reshaping and widening images and for reading and
 * writing them through a codec number. Expected pixels are mostly written out by hand; the 16-bit
 * cases come from a Python script and are skipped without it. The tests share one global state,
 * the toolkit's log file name, which a test environment points at a temporary file before the
 * first test runs. The log test empties that file first, so it does not depend on which tests ran
 * before it.
 */
#include "finger7/ToolkitInstances.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "DriverTestSupport.h"
#include "finger7/PngCodec.h"
#include "finger7/WsqImage.h"
#include "imaging-toolkit/ToolkitLog.h"
#include "platform/testsupport.h"

namespace finger7::toolkittest {
namespace {

namespace fs = std::filesystem;

// Failed PNG reads of this test program log into a temporary file.
class TemporaryToolkitLog : public ::testing::Environment {
 public:
  void SetUp() override {
    // The name is copied into a fixed array, and the size argument keeps a long path from running
    // past its end.
    std::snprintf(Nuvx::toolkitLog().logFileName, sizeof Nuvx::toolkitLog().logFileName, "%s",
                  Path().string().c_str());
  }
  void TearDown() override { fs::remove(Path()); }
  // The process id keeps test programs running at the same time apart, and every call within one
  // process gives the same path.
  static fs::path Path() { return fs::temp_directory_path() / ("f7-toolkit-log-" + std::to_string(::getpid()) + ".txt"); }
};
// Initialising this variable registers the environment before main starts the tests. GoogleTest
// owns and deletes the object.
[[maybe_unused]] ::testing::Environment* const kLog = ::testing::AddGlobalTestEnvironment(new TemporaryToolkitLog);

// Gives an empty string when no log file exists.
std::string LogText() {
  std::ifstream in(TemporaryToolkitLog::Path());
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(Finger7ToolkitInstances, PasteImageCutsToTheCanvas) {
  // A 4 x 3 image with values 1..12 on a 6 x 5 canvas of zeros.
  std::vector<std::uint8_t> image(12);
  // Counting from 1 makes each pixel name its source position, and a 0 in the result always means
  // untouched canvas.
  std::iota(image.begin(), image.end(), 1);
  struct Case {
    const char* what;
    // Row before column, the order in which PasteImage takes them.
    int y0, x0;
    std::vector<std::uint8_t> canvas;
  };
  const std::vector<Case> cases = {
      {"inside", 1, 1, {0, 0, 0, 0, 0, 0,  //
                        0, 1, 2, 3, 4, 0,  //
                        0, 5, 6, 7, 8, 0,  //
                        0, 9, 10, 11, 12, 0, 0, 0, 0, 0, 0, 0}},
      {"over the right and bottom edges", 3, 4, {0, 0, 0, 0, 0, 0,  //
                                                 0, 0, 0, 0, 0, 0,  //
                                                 0, 0, 0, 0, 0, 0,  //
                                                 0, 0, 0, 0, 1, 2,  //
                                                 0, 0, 0, 0, 5, 6}},
      // Left of the canvas: the image's first columns are not skipped.
      {"x0 = -2", 0, -2, {1, 2, 0, 0, 0, 0,  //
                          5, 6, 0, 0, 0, 0,  //
                          9, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"y0 = -1", -1, 0, {1, 2, 3, 4, 0, 0,  //
                          5, 6, 7, 8, 0, 0,  //
                          0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"beyond the canvas", 5, 0, std::vector<std::uint8_t>(30, 0)},
      {"left of the canvas", 0, -4, std::vector<std::uint8_t>(30, 0)},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> canvas(30, 0);
    // The return value is 0 even when nothing of the image falls on the canvas.
    EXPECT_EQ(PasteImage(c.y0, c.x0, canvas.data(), 6, 5, image.data(), 4, 3), 0);
    EXPECT_EQ(canvas, c.canvas) << c.what;
  }
  // x0 = -5 for an image wider than the offset: column 0 on.
  std::vector<std::uint8_t> wide(8 * 2), canvas(6 * 2, 0);
  std::iota(wide.begin(), wide.end(), 1);
  // Of the 8 columns, 8 - 5 = 3 remain, and they are filled from the image's first column: 1, 2,
  // 3, then 9, 10, 11 in the second row.
  PasteImage(0, -5, canvas.data(), 6, 2, wide.data(), 8, 2);
  EXPECT_EQ(canvas, (std::vector<std::uint8_t>{1, 2, 3, 0, 0, 0, 9, 10, 11, 0, 0, 0}));
}

TEST(Finger7ToolkitInstances, PlainImagesReshapeAssignAndWiden) {
  PlainImage<std::uint8_t> a;
  a.Reshape(4, 3, 1);
  std::iota(a.data.begin(), a.data.end(), 1);
  // Kept to show that an equal element count, 4 x 3 and 2 x 6, reuses the same memory.
  const std::uint8_t* buffer = a.data.data();
  a.Reshape(2, 6, 1);  // the same count: relabelled, bytes kept
  EXPECT_EQ(a.data.data(), buffer);
  EXPECT_EQ(a.width, 2);
  EXPECT_EQ(a.height, 6);
  EXPECT_EQ(a.data[11], 12);
  a.Reshape(0, 6, 1);  // no elements: unchanged
  // The product of -2 and -6 is again 12, so a check of the count alone would accept it; the width
  // must still be 2.
  a.Reshape(-2, -6, 1);
  EXPECT_EQ(a.width, 2);
  EXPECT_EQ(a.data.size(), 12u);
  a.Reshape(3, 3, 3);  // another count: a new zeroed block
  EXPECT_EQ(a.data, std::vector<std::uint8_t>(27, 0));
  EXPECT_EQ(a.planes, 3);

  PlainImage<std::uint16_t> from, to;
  from.Reshape(2, 2, 2);
  std::iota(from.data.begin(), from.data.end(), 1000);
  to.Assign(from);
  EXPECT_EQ(to.data, from.data);
  EXPECT_EQ(to.width, 2);
  EXPECT_EQ(to.planes, 2);

  WideSamples wide;
  GreyImage grey{3, 1, {0, 128, 255}};
  const std::vector<std::uint16_t>& first = wide.Widen(grey);
  EXPECT_EQ(first, (std::vector<std::uint16_t>{0, 128, 255}));
  // A second call for an image of the same size writes into the same buffer, so results returned
  // earlier change with it. Copy them if they are needed later.
  const std::uint16_t* kept = first.data();
  grey.pixels = {7, 8, 9};
  EXPECT_EQ(wide.Widen(grey).data(), kept);
  EXPECT_EQ(wide.Widen(grey), (std::vector<std::uint16_t>{7, 8, 9}));
}

TEST(Finger7ToolkitInstances, CodecDispatch) {
  GreyImage grey{5, 3, {}};
  for (int i = 0; i < 15; ++i) grey.pixels.push_back(std::uint8_t(i * 17));
  std::vector<std::uint8_t> png;
  ASSERT_EQ(EncodeGreyPng(grey.pixels.data(), png, 5, 3), 1);
  GreyImage read;
  ASSERT_TRUE(ReadImageWithCodec(read, kCodecPng, png));
  EXPECT_EQ(read.pixels, grey.pixels);
  EXPECT_EQ(read.width, 5);
  // Codec number 800 is refused, and PNG bytes do not pass as WSQ. Both calls must leave the
  // earlier image in place.
  EXPECT_FALSE(ReadImageWithCodec(read, 800, png));
  EXPECT_FALSE(ReadImageWithCodec(read, kCodecWsq, png));
  EXPECT_EQ(read.pixels, grey.pixels);  // untouched by the failures

  const std::vector<std::uint8_t> wsq =
      drivertest::ReadBytes(platform::testsupport::sampleData("fingerprint/libbiomeval_records/img.wsq"));
  // The sample file is optional: without it only this part is left out and the rest of the test
  // still runs.
  if (!wsq.empty()) {
    ASSERT_TRUE(ReadImageWithCodec(read, kCodecWsq, wsq));
    EXPECT_EQ(read.width, 256);
    EXPECT_EQ(read.height, 256);
  }

  std::vector<std::uint8_t> mask;
  EXPECT_EQ(WriteImageWithCodec(mask, grey), 1);
  ASSERT_TRUE(ReadImageWithCodec(read, kCodecPng, mask));
  EXPECT_EQ(read.pixels[0], 0);    // the 1-bit image: 0 stays 0,
  EXPECT_EQ(read.pixels[1], 255);  // anything else is the top grey
  // An image without pixels gives -2, whereas success is 1.
  EXPECT_EQ(WriteImageWithCodec(mask, GreyImage{}), -2);
}

// The 16-bit form of the PNG codec: 16-bit grey and colour at full depth,
// 8-bit grey with its values (files and reference of png16_cases.py).
TEST(Finger7ToolkitInstances, SixteenBitImagesReadAtFullDepth) {
  if (std::system("/usr/bin/python3 -c 'import PIL, numpy' >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "/usr/bin/python3 with PIL and numpy not found";
  const fs::path folder = fs::temp_directory_path() / ("f7-png16-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  // The script writes the images, their expected samples and cases.txt into the folder, so a
  // failure here ends the test.
  ASSERT_EQ(std::system(("/usr/bin/python3 " STATION_SOURCE_DIR "/engines/finger7/capi/tests/png16_cases.py " +
                         folder.string())
                            .c_str()),
            0);
  std::ifstream listing(folder / "cases.txt");
  int cases = 0;
  // Each entry of the listing is a name followed by width and height.
  for (std::string name; listing >> name;) {
    int width = 0, height = 0;
    listing >> width >> height;
    ++cases;
    PlainImage<std::uint16_t> image;
    ASSERT_TRUE(ReadImageWithCodec(image, kCodecPng, drivertest::ReadBytes(folder / (name + ".png")))) << name;
    EXPECT_EQ(image.width, width) << name;
    EXPECT_EQ(image.height, height) << name;
    EXPECT_EQ(image.planes, 1) << name;
    const std::vector<std::uint8_t> bytes = drivertest::ReadBytes(folder / (name + ".u16"));
    std::vector<std::uint16_t> expected(bytes.size() / 2);
    // The reference samples are stored low byte first: 0x34, 0x12 gives 0x1234.
    for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = std::uint16_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
    EXPECT_EQ(image.data, expected) << name;
  }
  // Without a fixed count an empty listing would pass, because the loop would check nothing.
  EXPECT_EQ(cases, 3);
  PlainImage<std::uint16_t> untouched;
  EXPECT_FALSE(ReadImageWithCodec(untouched, kCodecWsq, drivertest::ReadBytes(folder / "grey16.png")));
  EXPECT_TRUE(untouched.data.empty());
  fs::remove_all(folder);
}

TEST(Finger7ToolkitInstances, FailedPngReadsLeaveTheirLineInTheToolkitLog) {
  // Earlier tests may have logged failed reads, and the comparison below covers the whole file.
  fs::remove(TemporaryToolkitLog::Path());
  std::vector<std::uint8_t> pixels, png;
  int width = 0, height = 0;
  // Used twice: first as a PNG cut off after two bytes, then as the pixels of a 2 x 1 image.
  const std::uint8_t two[] = {0x89, 'P'};
  EXPECT_FALSE(ReadPngImage(two, pixels, width, height));
  ASSERT_EQ(EncodeGreyPng(two, png, 2, 1), 1);
  // Byte 20 belongs to the height in the header chunk. Flipping the same bit again restores the
  // file.
  png[20] ^= 0x40;  // the header's CRC no longer fits
  EXPECT_FALSE(ReadPngImage(png, pixels, width, height));
  png[20] ^= 0x40;
  EXPECT_TRUE(ReadPngImage(png, pixels, width, height));
  const std::string line = kPngReadFailedLine;
  // Two failed reads leave two lines, and the successful one adds nothing.
  EXPECT_EQ(LogText(), line + line);
  EXPECT_FALSE(Nuvx::toolkitLog().logOpen);  // closed after each line
}

}  // namespace
}  // namespace finger7::toolkittest
