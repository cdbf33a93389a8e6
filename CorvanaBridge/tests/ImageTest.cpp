// Image handles: raw loads, decoding with checksums, every format in and out,
// pixel blobs, geometry and token images.
#include "BridgeTestSupport.h"
#include "CorvanaBridge.h"

#include "core/Checksum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <vector>

namespace {

using bridgetest::blobBytes;
using bridgetest::lastError;

// A w x h RGB test pattern in pixel order.
std::string rgbPattern(int wA, int hA) {
  // The product is formed in int before it is widened, which is ample for the largest pattern
  // asked for here, 640 x 480 x 3 = 921600 bytes.
  std::string bytes(std::size_t(wA * hA * 3), '\0');
  for (int y = 0; y < hA; ++y)
    for (int x = 0; x < wA; ++x) {
      // Pixels lie row by row with three bytes each, so in a 4 wide pattern pixel (1, 2) starts at
      // byte (2 * 4 + 1) * 3 = 27.
      char* p = &bytes[std::size_t((y * wA + x) * 3)];
      p[0] = char(x * 255 / wA);
      p[1] = char(y * 255 / hA);
      // Blue wraps once x + y reaches 128, where 256 is stored as 0, so large patterns carry sharp
      // edges beside the smooth red and green ramps.
      p[2] = char((x + y) * 2);
    }
  return bytes;
}

// One byte per pixel, row by row. A step right adds 3 and a step down adds 1, modulo 256, so a
// shifted or mirrored image does not compare equal to its source.
std::string greyPattern(int wA, int hA) {
  std::string bytes(std::size_t(wA * hA), '\0');
  for (int i = 0; i < wA * hA; ++i) bytes[std::size_t(i)] = char((i % wA) * 3 + (i / wA));
  return bytes;
}

// Peak signal-to-noise ratio in decibels over all bytes: a mean squared error of 65.025 gives 10 *
// log10(65025 / 65.025) = 30. Inputs of different size, or empty ones, give 0 and so miss every
// minimum used below.
double psnr(const std::string& aA, const std::string& bA) {
  if (aA.size() != bA.size() || aA.empty()) return 0.0;
  double sum = 0;
  for (std::size_t i = 0; i < aA.size(); ++i) {
    // The cast to unsigned matters where char is signed: a stored 200 would otherwise read as -56
    // and distort the difference.
    const double d = double(std::uint8_t(aA[i])) - double(std::uint8_t(bA[i]));
    sum += d * d;
  }
  // Identical inputs would divide by zero below, so they get the fixed value 99, which the format
  // table uses as its mark for exact.
  if (sum == 0) return 99.0;
  return 10.0 * std::log10(255.0 * 255.0 / (sum / double(aA.size())));
}

// Every test gets its own fixture object, hence a new empty imageM. otherM and blobM are the
// shared out variables that the bridge calls fill, and the helpers below overwrite blobM each time
// they run.
class ImageTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { bridgetest::useImageConfiguration(); }
  // Runs even when a failed ASSERT leaves the test early, so the three handles need no cleanup in
  // the test bodies. Handles a test creates in local variables are not covered and are destroyed
  // by that test.
  void TearDown() override {
    cvbDestroyImage(&imageM);
    cvbDestroyImage(&otherM);
    cvbDestroyBlob(&blobM);
  }
  // The bytes are returned as a separate string, so a result stays usable after the next call
  // refills blobM. EXPECT is used because ASSERT cannot return from a function with a result.
  std::string rgbBlobOf(CvbImageHandle imageA) {
    EXPECT_TRUE(cvbImageGetRgbBlob(imageA, &blobM));
    return blobBytes(blobM);
  }
  // Colour images are accepted as well; their bytes are then weighted to grey, as
  // PixelBlobsAndGreyConversion checks.
  std::string greyBlobOf(CvbImageHandle imageA) {
    EXPECT_TRUE(cvbImageGetGrayscaleBlob(imageA, &blobM));
    return blobBytes(blobM);
  }
  // The call's result is ignored on purpose: when it fails, width keeps its -1, and tests compare
  // with -1 to show that a handle has no image.
  int widthOf(CvbImageHandle imageA) {
    int width = -1;
    cvbImageGetWidth(imageA, &width);
    return width;
  }

  CvbImageHandle imageM = cvbCreateImage();
  // Stays null until a test creates a handle here or passes the address to a call that produces an
  // image.
  CvbImageHandle otherM = nullptr;
  CvbBlobHandle blobM = nullptr;
  platform::testsupport::TempDir dirM;
};

TEST_F(ImageTest, RawLoadsInBothDataOrders) {
  const std::string rgb = rgbPattern(4, 3);
  // The last two arguments are the channel sequence (0 grey, 1 RGB) and the data order (0 pixel by
  // pixel, 1 plane by plane).
  ASSERT_TRUE(cvbImageLoadRaw(imageM, rgb.data(), 4, 3, 1, 0));
  EXPECT_EQ(rgbBlobOf(imageM), rgb) << "pixel order comes back unchanged";

  std::string planar(rgb.size(), '\0');
  // Each plane holds 12 bytes, one per pixel of the 4 x 3 image. The green of pixel 5 moves from
  // byte 5 * 3 + 1 = 16 to byte 12 + 5 = 17.
  for (std::size_t i = 0; i < 12; ++i)
    for (std::size_t c = 0; c < 3; ++c) planar[c * 12 + i] = rgb[i * 3 + c];
  ASSERT_TRUE(cvbImageLoadRaw(imageM, planar.data(), 4, 3, 1, 1));
  // The starting values differ from the expected ones, so a getter that reports success without
  // writing would be noticed.
  int order = -1, sequence = -1, bits = 0;
  ASSERT_TRUE(cvbImageGetDataOrder(imageM, &order));
  ASSERT_TRUE(cvbImageGetChannelSequence(imageM, &sequence));
  ASSERT_TRUE(cvbImageGetBitCount(imageM, &bits));
  // The order reads 0 although the load was given order 1: the image reports the order it holds,
  // not the order of its input.
  EXPECT_EQ(std::make_tuple(order, sequence, bits), std::make_tuple(0, 1, 8));
  EXPECT_EQ(rgbBlobOf(imageM), rgb) << "planar input reads back as R, G, B per pixel";

  const std::string grey = greyPattern(5, 2);
  // With one channel both orders describe the same bytes, so order 1 is accepted for grey and also
  // reads back as 0.
  ASSERT_TRUE(cvbImageLoadRaw(imageM, grey.data(), 5, 2, 0, 1));
  ASSERT_TRUE(cvbImageGetDataOrder(imageM, &order));
  EXPECT_EQ(order, 0);
  EXPECT_EQ(greyBlobOf(imageM), grey);
}

TEST_F(ImageTest, RawLoadRefusals) {
  const std::string rgb = rgbPattern(100, 100);
  // One refused load: the arguments that differ from a valid call, and the exact code and text
  // expected for them.
  struct Case {
    const char* name;
    int width, height, sequence, order;
    std::pair<int, std::string> error;
  };
  const Case cases[] = {
      {"BGR sequence", 100, 100, 2, 0, {1, "Unsupported channelsequence."}},
      {"data order 2", 100, 100, 1, 2, {1, "Unsupported dataorder."}},
      {"zero width", 0, 100, 1, 0, {1, "Width and height must be positive (0 x 100)."}},
      {"negative height", 100, -3, 1, 0, {1, "Width and height must be positive (100 x -3)."}},
  };
  for (const Case& c : cases) {
    // A valid 10 x 10 image goes in before each case, so the width check further down proves that
    // a refused load also drops the image held before.
    ASSERT_TRUE(cvbImageLoadRaw(imageM, rgb.data(), 10, 10, 1, 0));
    EXPECT_FALSE(cvbImageLoadRaw(imageM, rgb.data(), c.width, c.height, c.sequence, c.order)) << c.name;
    // This has to be read before the next call on the handle, whose own failure replaces code and
    // text.
    EXPECT_EQ(lastError(imageM), c.error) << c.name;
    int width = 0;
    EXPECT_FALSE(cvbImageGetWidth(imageM, &width)) << c.name << ": no image is left";
    EXPECT_EQ(lastError(imageM).first, 2);
    // Searching backwards from position 0 makes this a test of the beginning only; the name that
    // follows the prefix is left open.
    EXPECT_EQ(lastError(imageM).second.rfind("Internal image pointer is null.\nin ImageStruct::", 0), 0u);
  }
}

TEST_F(ImageTest, RawBlobMustHoldTheWholeImage) {
  blobM = cvbCreateBlob();
  std::string bytes = rgbPattern(100, 100);
  // A 100 x 100 RGB image needs 30000 bytes; one byte less must be refused, and exactly 30000
  // accepted below.
  ASSERT_TRUE(cvbBlobLoadFromMemory(blobM, bytes.data(), 29999));
  EXPECT_FALSE(cvbImageLoadRawBlob(imageM, blobM, 100, 100, 1, 0));
  EXPECT_EQ(lastError(imageM), std::make_pair(1, std::string("Size of data blob too small.")));
  ASSERT_TRUE(cvbBlobLoadFromMemory(blobM, bytes.data(), 30000));
  EXPECT_TRUE(cvbImageLoadRawBlob(imageM, blobM, 100, 100, 1, 0));
  EXPECT_FALSE(cvbImageLoadRawBlob(imageM, blobM, 0, 100, 1, 0));
  // A zero side has its own text here, unlike the one cvbImageLoadRaw gives for the same mistake.
  EXPECT_EQ(lastError(imageM), std::make_pair(1, std::string("Width or height argument is 0.")));
  // Sides whose product overflows 32 bits are measured in 64.
  EXPECT_FALSE(cvbImageLoadRawBlob(imageM, blobM, 65536, 65536, 0, 0));
  // 65536 * 65536 is 4294967296, which 32 bits would hold as 0, and a need of 0 bytes would fit
  // the blob.
  EXPECT_EQ(lastError(imageM).second, "Size of data blob too small.");
}

TEST_F(ImageTest, ChecksumGuardsEncodedBytes) {
  const std::string grey = greyPattern(16, 8);
  ASSERT_TRUE(cvbImageLoadRaw(imageM, grey.data(), 16, 8, 0, 0));
  // Code 4 is PNG, and a null descriptor asks for the default settings.
  ASSERT_TRUE(cvbImageWriteBlob(imageM, 4, nullptr, &blobM)) << lastError(imageM).second;
  std::string png = blobBytes(blobM);
  // The sum covers the encoded bytes, not the pixels, so the same picture written with other
  // settings needs another sum.
  const std::uint64_t sum = kqutl::calculate64bitChecksum(png.data(), unsigned(png.size()));
  // The reader takes the 64-bit sum as two 32-bit halves, the low one first.
  const auto low = std::uint32_t(sum), high = std::uint32_t(sum >> 32);

  otherM = cvbCreateImage();
  ASSERT_TRUE(cvbImageReadMem(otherM, png.data(), int(png.size()), low, high)) << lastError(otherM).second;
  EXPECT_EQ(greyBlobOf(otherM), grey);
  // Flips the lowest bit of one byte in the middle; the same operation further down restores the
  // original bytes.
  png[png.size() / 2] ^= 1;
  EXPECT_FALSE(cvbImageReadMem(otherM, png.data(), int(png.size()), low, high));
  EXPECT_EQ(lastError(otherM), std::make_pair(400, std::string("Checksum check failed.")));
  // The handle held a good image from the first read, so this shows that a failed read clears it.
  EXPECT_EQ(widthOf(otherM), -1) << "no image after a failed read";
  // A local handle, so it is destroyed at the end of the test and not by TearDown.
  CvbBlobHandle encoded = cvbCreateBlob();
  png[png.size() / 2] ^= 1;
  ASSERT_TRUE(cvbBlobLoadFromMemory(encoded, png.data(), int(png.size())));
  EXPECT_TRUE(cvbImageReadBlob(otherM, encoded, low, high)) << lastError(otherM).second;
  // Two zero halves switch the check off; the format round trip below reads each of its files that
  // way.
  EXPECT_TRUE(cvbImageReadBlob(otherM, encoded, 0, 0));
  cvbDestroyBlob(&encoded);
}

TEST_F(ImageTest, EveryFormatOutAndBackIn) {
  // One format code with the kind of picture it is tested on and the lowest quality accepted after
  // the round trip.
  struct Format {
    int code;
    bool colour;
    double minimumPsnr;  // 99: exact
  };
  // Codes 2 and 6 are tried with the grey pattern, the others with RGB. Codes 0, 1 and 6 may lose
  // detail down to 30 decibels, while the rest must return the exact bytes.
  const Format formats[] = {{0, true, 30}, {1, true, 30}, {2, false, 99}, {3, true, 99},
                            {4, true, 99}, {5, true, 99}, {6, false, 30}};
  const std::string rgb = rgbPattern(256, 192);
  const std::string grey = greyPattern(256, 192);
  for (const Format& f : formats) {
    ASSERT_TRUE(cvbImageLoadRaw(imageM, (f.colour ? rgb : grey).data(), 256, 192, f.colour ? 1 : 0, 0));
    ASSERT_TRUE(cvbImageWriteBlob(imageM, f.code, nullptr, &blobM)) << f.code << ": " << lastError(imageM).second;
    const std::string encoded = blobBytes(blobM);
    // A new handle for each format, destroyed at the end of the pass, because TearDown would free
    // only the last one.
    otherM = cvbCreateImage();
    ASSERT_TRUE(cvbImageReadMem(otherM, encoded.data(), int(encoded.size()), 0, 0))
        << f.code << ": " << lastError(otherM).second;
    EXPECT_EQ(widthOf(otherM), 256);
    const std::string back = f.colour ? rgbBlobOf(otherM) : greyBlobOf(otherM);
    EXPECT_GE(psnr(f.colour ? rgb : grey, back), f.minimumPsnr) << "format " << f.code;
    // The ratio alone does not prove equality: one byte off by 1 among the 147456 of the RGB
    // pattern still gives about 99.8, so exact formats are also compared byte for byte.
    if (f.minimumPsnr == 99) {
      EXPECT_EQ(back, f.colour ? rgb : grey) << "format " << f.code;
    }

    // The name has no suffix, so the read below cannot learn the format from a file extension.
    const auto file = dirM.path() / ("image" + std::to_string(f.code));
    ASSERT_TRUE(cvbImageWrite(imageM, f.code, nullptr, file.c_str()));
    EXPECT_EQ(platform::testsupport::readFile(file), encoded) << "file and blob writers agree";
    CvbImageHandle fromFile = cvbCreateImage();
    EXPECT_TRUE(cvbImageRead(fromFile, file.c_str()));
    cvbDestroyImage(&fromFile);
    cvbDestroyImage(&otherM);
  }
}

TEST_F(ImageTest, WriterRefusals) {
  const std::string grey = greyPattern(8, 8);
  ASSERT_TRUE(cvbImageLoadRaw(imageM, grey.data(), 8, 8, 0, 0));
  const auto file = dirM.path() / "unknown";
  // 7 is one above the highest code in the round trip table.
  EXPECT_FALSE(cvbImageWrite(imageM, 7, nullptr, file.c_str()));
  EXPECT_EQ(lastError(imageM), std::make_pair(400, std::string("unknown file image format.")));
  // The file is opened before the format is refused, so an empty one stays behind.
  EXPECT_TRUE(std::filesystem::exists(file));
  EXPECT_EQ(std::filesystem::file_size(file), 0u);
  // The folder "no" is never created, so opening fails although format 4 itself is valid.
  EXPECT_FALSE(cvbImageWrite(imageM, 4, nullptr, (dirM.path() / "no" / "x.png").c_str()));
  EXPECT_EQ(lastError(imageM), std::make_pair(400, std::string("failed to open fstream for file")));
  EXPECT_FALSE(cvbImageWriteBlob(imageM, -1, nullptr, &blobM));
  // A refused write leaves the out variable as it was, here still null.
  EXPECT_EQ(blobM, nullptr);

  const std::string rgb = rgbPattern(8, 8);
  ASSERT_TRUE(cvbImageLoadRaw(imageM, rgb.data(), 8, 8, 1, 0));
  EXPECT_FALSE(cvbImageWriteBlob(imageM, 6, nullptr, &blobM)) << "WSQ takes grey images only";
  EXPECT_EQ(lastError(imageM).first, 602);
}

TEST_F(ImageTest, WriteDescriptorSettings) {
  CvbWriteImageDescriptorHandle descriptor = cvbCreateWriteImageDescriptor();
  // The second argument is a format code, and each setting accepts only the formats it applies to;
  // a mismatch gives code 400, as the next check with PNG shows.
  EXPECT_TRUE(cvbWriteImageDescriptorSetCompressionQuality(descriptor, 0, 75));
  EXPECT_TRUE(cvbWriteImageDescriptorSetCompressionQuality(descriptor, 1, 75));
  EXPECT_FALSE(cvbWriteImageDescriptorSetCompressionQuality(descriptor, 4, 75));
  EXPECT_EQ(lastError(descriptor), std::make_pair(400, std::string("file image format incompatible with this parameter.")));
  // The values just outside the permitted levels 0 to 9. They fail with code 1, for a bad value,
  // not with the 400 of a format mismatch.
  for (int level : {-1, 10}) {
    EXPECT_FALSE(cvbWriteImageDescriptorSetPngCompressionLevel(descriptor, level));
    EXPECT_EQ(lastError(descriptor).first, 1);
  }
  EXPECT_TRUE(cvbWriteImageDescriptorSetPngCompressionLevel(descriptor, 9));
  // The order of these two calls matters: 0 is the last level set and the one used for the PNG
  // written below.
  EXPECT_TRUE(cvbWriteImageDescriptorSetPngCompressionLevel(descriptor, 0));
  EXPECT_TRUE(cvbWriteImageDescriptorSetCompressionRatio(descriptor, 6, 15.0f));
  EXPECT_FALSE(cvbWriteImageDescriptorSetCompressionRatio(descriptor, 1, 15.0f));
  EXPECT_TRUE(cvbWriteImageDescriptorSetCompressionFraction(descriptor, 1, 0.5f));
  EXPECT_FALSE(cvbWriteImageDescriptorSetCompressionFraction(descriptor, 0, 0.5f));
  EXPECT_TRUE(cvbWriteImageDescriptorSetNumberOfRegions(descriptor, 0, 2));
  EXPECT_TRUE(cvbWriteImageDescriptorSetMaximumDataSize(descriptor, 0, 4000));
  EXPECT_FALSE(cvbWriteImageDescriptorSetMaximumDataSize(descriptor, 1, 4000));

  // Quality 75 against the default 80 gives a different JPEG; level 0 a larger PNG.
  const std::string rgb = rgbPattern(64, 64);
  ASSERT_TRUE(cvbImageLoadRaw(imageM, rgb.data(), 64, 64, 1, 0));
  ASSERT_TRUE(cvbImageWriteBlob(imageM, 4, descriptor, &blobM));
  // The size is taken now because the next write puts its result in the same blobM.
  const std::size_t stored = blobBytes(blobM).size();
  ASSERT_TRUE(cvbImageWriteBlob(imageM, 4, nullptr, &blobM));
  EXPECT_GT(stored, blobBytes(blobM).size());
  EXPECT_TRUE(cvbDestroyWriteImageDescriptor(&descriptor));
  EXPECT_EQ(descriptor, nullptr);
}

TEST_F(ImageTest, PixelBlobsAndGreyConversion) {
  const std::string rgb = rgbPattern(640, 480);
  ASSERT_TRUE(cvbImageLoadRaw(imageM, rgb.data(), 640, 480, 1, 0));
  const std::string grey = greyBlobOf(imageM);
  ASSERT_EQ(grey.size(), 307200u);
  // Pixel 1000 lies in row 1, column 360, and its red byte is number 3000. The pattern gives (143,
  // 0, 210) there, so the weighted grey is about 45.57.
  const auto* p = reinterpret_cast<const std::uint8_t*>(rgb.data()) + 3 * 1000;
  // A tolerance of 1 admits both 45 and 46, so the test does not depend on whether the result is
  // rounded or cut off.
  EXPECT_NEAR(std::uint8_t(grey[1000]), 0.212671 * p[0] + 0.71516 * p[1] + 0.072169 * p[2], 1.0);

  ASSERT_TRUE(cvbImageConvertToGray(imageM));
  int sequence = -1;
  ASSERT_TRUE(cvbImageGetChannelSequence(imageM, &sequence));
  EXPECT_EQ(sequence, 0);
  EXPECT_EQ(widthOf(imageM), 640);
  // Converting the image itself must give the same bytes as asking the colour image for a grey
  // blob.
  EXPECT_EQ(greyBlobOf(imageM), grey);
  ASSERT_TRUE(cvbImageConvertToGray(imageM)) << "a grey image stays as it is";

  const std::string rgbOfGrey = rgbBlobOf(imageM);
  ASSERT_EQ(rgbOfGrey.size(), 921600u);
  // Steps of 997 check 309 pixels spread over many rows and columns without a test per byte.
  for (std::size_t i = 0; i < grey.size(); i += 997) {
    EXPECT_EQ(rgbOfGrey[3 * i], grey[i]);
    EXPECT_EQ(rgbOfGrey[3 * i + 2], grey[i]);
  }
}

TEST_F(ImageTest, RotateAndResizeRanges) {
  const std::string grey = greyPattern(30, 20);
  ASSERT_TRUE(cvbImageLoadRaw(imageM, grey.data(), 30, 20, 0, 0));
  // Valid centres run from 0 to width - 1, so 30 is the first refused column of a 30 wide image.
  EXPECT_FALSE(cvbImageRotate(imageM, 30, 5, 10.0f, &otherM));
  EXPECT_EQ(lastError(imageM),
            std::make_pair(1, std::string("Rotate: X coordinate of rotation center is out of range 0 .. image width (30).")));
  EXPECT_EQ(widthOf(otherM), -1) << "the out variable holds a new handle without image";
  EXPECT_EQ(lastError(otherM).first, 2);
  EXPECT_FALSE(cvbImageRotate(imageM, 3, -1, 10.0f, &otherM));
  // The number in brackets is the coordinate that was passed, not the image's height.
  EXPECT_EQ(lastError(imageM).second,
            "Rotate: Y coordinate of rotation center is out of range 0 .. image height (-1).");
  // The last pixel, (29, 19), is still a valid centre, and the result keeps the width of its
  // source.
  EXPECT_TRUE(cvbImageRotate(imageM, 29, 19, 10.0f, &otherM));
  EXPECT_EQ(widthOf(otherM), 30);

  EXPECT_FALSE(cvbImageResize(imageM, 100001, 5, &otherM));
  EXPECT_EQ(lastError(imageM).second, "Resize width is out of range 1 .. 100000 (100001).");
  EXPECT_FALSE(cvbImageResize(imageM, 0, 5, &otherM));
  EXPECT_EQ(lastError(imageM).second, "Resize width is out of range 1 .. 100000 (0).");
  EXPECT_FALSE(cvbImageResize(imageM, 5, 0, &otherM));
  EXPECT_EQ(lastError(imageM).second, "Resize height is out of range 1 .. 100000 (0).");
  EXPECT_TRUE(cvbImageResize(imageM, 60, 40, &otherM));
  EXPECT_EQ(widthOf(otherM), 60);
}

TEST_F(ImageTest, CropsAndMirror) {
  const std::string grey = greyPattern(30, 20);
  ASSERT_TRUE(cvbImageLoadRaw(imageM, grey.data(), 30, 20, 0, 0));
  CvbRoiHandle roi = cvbCreateRoi();
  cvbRoiSetLeft(roi, 2);
  cvbRoiSetTop(roi, 3);
  cvbRoiSetWidth(roi, 4);
  cvbRoiSetHeight(roi, 5);
  ASSERT_TRUE(cvbImageRoiCrop(imageM, roi, &otherM));
  const std::string cut = greyBlobOf(otherM);
  ASSERT_EQ(cut.size(), 20u);
  // Left 2 and top 3 make the first pixel number 3 * 30 + 2 = 92, whose pattern value is 2 * 3 + 3
  // = 9.
  EXPECT_EQ(cut[0], grey[3 * 30 + 2]);
  cvbDestroyRoi(&roi);

  ASSERT_TRUE(cvbImageMirror(imageM, &otherM));
  // Mirroring swaps left and right, so the first pixel is the last of the top row, value 29 * 3 =
  // 87.
  EXPECT_EQ(greyBlobOf(otherM)[0], grey[29]);

  // The output size comes first, then the four corners as x, y pairs: (0, 0), (9, 0), (9, 9) and
  // (0, 9).
  ASSERT_TRUE(cvbImageCrop(imageM, 10, 10, 0, 0, 9, 0, 9, 9, 0, 9, &otherM));
  EXPECT_EQ(widthOf(otherM), 10);
}

// A side below 1 (a negative one would read as a huge unsigned) or above
// 100000 is refused before any pixel is made.
TEST_F(ImageTest, CropSidesOutOfRangeAreRefused) {
  const std::string grey = greyPattern(30, 20);
  ASSERT_TRUE(cvbImageLoadRaw(imageM, grey.data(), 30, 20, 0, 0));
  const struct {
    int width, height;
    const char* text;
  } cases[] = {
      {-1, 10, "Crop width is out of range 1 .. 100000 (-1)."},
      {0, 10, "Crop width is out of range 1 .. 100000 (0)."},
      {100001, 10, "Crop width is out of range 1 .. 100000 (100001)."},
      {10, -5, "Crop height is out of range 1 .. 100000 (-5)."},
      {10, std::numeric_limits<int>::min(), "Crop height is out of range 1 .. 100000 (-2147483648)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_FALSE(cvbImageCrop(imageM, c.width, c.height, 0, 0, 9, 0, 9, 9, 0, 9, &otherM));
    // Crop reports a side out of range with code 3, while Rotate reports a bad centre with 1.
    EXPECT_EQ(lastError(imageM), std::make_pair(3, std::string(c.text)));
    EXPECT_EQ(widthOf(otherM), -1) << "the out variable holds a new handle without image";
  }
  // 100000 is the largest side accepted; a width of 2 keeps the result at 200000 pixels. The
  // corners still span 10 x 10, as the output size is independent of them.
  EXPECT_TRUE(cvbImageCrop(imageM, 2, 100000, 0, 0, 9, 0, 9, 9, 0, 9, &otherM)) << lastError(imageM).second;
}

TEST_F(ImageTest, TokenPutsTheEyesAtTheTokenPositions) {
  std::string grey(400 * 500, char(200));
  // Two black pixels on an even ground mark the eyes in row 200, 60 columns apart. That equals
  // their distance in a 240 wide token, so they are moved but not scaled.
  for (int x : {100, 160}) grey[std::size_t(200 * 400 + x)] = 0;
  ASSERT_TRUE(cvbImageLoadRaw(imageM, grey.data(), 400, 500, 0, 0));
  CvbLandmarkListHandle eyes = cvbCreateLandmarkListHandle();
  // 193 is the right eye and 194 the left; the right eye has the larger x here.
  cvbLandmarkListAddFaceLandmark(eyes, 160, 200, 193);
  cvbLandmarkListAddFaceLandmark(eyes, 100, 200, 194);
  ASSERT_TRUE(cvbImageGenerateToken(imageM, eyes, 240, &otherM)) << lastError(imageM).second;
  ASSERT_TRUE(cvbImageWriteJpegTokenBlob(otherM, nullptr, &blobM)) << lastError(otherM).second;
  // The limit for the written token is 50 * 1024 bytes.
  EXPECT_LE(blobBytes(blobM).size(), 51200u);
  int height = 0;
  cvbImageGetHeight(otherM, &height);
  // The token is 3 to 4 in shape, so a width of 240 gives a height of 320.
  EXPECT_EQ(std::make_pair(widthOf(otherM), height), std::make_pair(240, 320));
  const std::string token = greyBlobOf(otherM);
  // The eyes must land in row 144 at columns 89 and 149. Anything below 100 passes, which leaves
  // room for interpolation with the bright ground.
  EXPECT_LT(std::uint8_t(token[144 * 240 + 89]), 100);
  EXPECT_LT(std::uint8_t(token[144 * 240 + 149]), 100);
  // A point between the eyes keeps the ground value, so the dark pixels above are not just a
  // darkened row.
  EXPECT_EQ(std::uint8_t(token[144 * 240 + 120]), 200);

  // Refusals: a missing eye, width 0, equal eyes.
  EXPECT_FALSE(cvbImageGenerateToken(imageM, eyes, 0, &otherM));
  EXPECT_EQ(lastError(imageM), std::make_pair(1, std::string("Token width is 0.")));
  CvbLandmarkListHandle one = cvbCreateLandmarkListHandle();
  cvbLandmarkListAddFaceLandmark(one, 160, 200, 193);
  EXPECT_FALSE(cvbImageGenerateToken(imageM, one, 240, &otherM));
  EXPECT_EQ(lastError(imageM).second, "Lefteye and/or Righteye landmark invalid.");
  // Adds the missing left eye on the same spot as the right one, so the list passes the first
  // check and fails the next.
  cvbLandmarkListAddFaceLandmark(one, 160, 200, 194);
  EXPECT_FALSE(cvbImageGenerateToken(imageM, one, 240, &otherM));
  EXPECT_EQ(lastError(imageM).second, "Left and right eye are at the same position.");
  cvbDestroyLandmarkListHandle(&one);
  cvbDestroyLandmarkListHandle(&eyes);
}

TEST_F(ImageTest, ReferenceCopyRefusesLoadsButServesReads) {
  const std::string grey = greyPattern(8, 8);
  ASSERT_TRUE(cvbImageLoadRaw(imageM, grey.data(), 8, 8, 0, 0));
  CvbImageCollectionHandle collection = cvbCreateImageCollection();
  CvbImageDescriptorHandle descriptor = cvbCreateImageDescriptor();
  ASSERT_TRUE(cvbImageCollectionAddImage(collection, 5, &imageM, &descriptor));
  ASSERT_TRUE(cvbImageCollectionGetImage(collection, 0, 0, 5, &otherM));
  // The same arguments succeeded on imageM, so code 5 comes from the handle being a reference
  // copy.
  EXPECT_FALSE(cvbImageLoadRaw(otherM, grey.data(), 8, 8, 0, 0));
  EXPECT_EQ(lastError(otherM).first, 5);
  // These 64 bytes are raw pixels and no encoded image, yet the code is again 5: the refusal comes
  // before the data is judged.
  EXPECT_FALSE(cvbImageReadMem(otherM, grey.data(), 64, 0, 0));
  EXPECT_EQ(lastError(otherM).first, 5);
  EXPECT_EQ(widthOf(otherM), 8) << "its image is untouched and readable";
  EXPECT_TRUE(cvbImageWriteBlob(otherM, 4, nullptr, &blobM));
  // Destroyed before otherM on purpose, to show that the copy does not depend on the collection's
  // lifetime.
  cvbDestroyImageCollection(&collection);
  EXPECT_EQ(widthOf(otherM), 8) << "the reference copy outlives the collection";
}

}  // namespace
