/*
 * Checks WSQ compression through the general image classes: a fingerprint is written to a stream,
 * and the factory recognises it from the bytes alone. Because the compression is lossy, size,
 * channel count and resolution are compared, not pixels. The failure test turns exceptions into
 * codes with codeOf and checks that refused writes leave the stream empty.
 */
#include "CvaImage/ByteImage.h"
#include "CvaImage/IOImage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include "platform/testsupport.h"

using namespace wtimg;
using kqioi::ImageIOException;
using kqioi::IOImage;
using kqioi::IOImageFactory;
using kqioi::WriteParams;

namespace {

std::filesystem::path originals() {
  return platform::testsupport::sampleData("fingerprint/nist_wsq_reference_v2/original");
}

// An original (an 8-bit binary PGM) as a 500 pixels-per-inch image.
std::unique_ptr<ByteImage> readOriginal(const std::string& nameA) {
  const platform::testsupport::PgmImage pgm = platform::testsupport::readPgm(originals() / (nameA + ".pgm"));
  return std::make_unique<ByteImage>(unsigned(pgm.width), unsigned(pgm.height), 0, ~0ull, pgm.pixels.data(),
                                     unitPerInch, 500, 500);
}

// Returns -1 when nothing is thrown, so a call that wrongly succeeds shows up as a code mismatch.
// Other exception types are not caught.
int codeOf(const std::function<void()>& callA) {
  try {
    callA();
  } catch (const ImageIOException& e) {
    return e.code();
  }
  return -1;
}

TEST(WsqImage, WrittenOriginalReadsBackByContentWithSizeAndResolution) {
  SKIP_WITHOUT_SAMPLE_DATA(originals());
  auto original = readOriginal("cmp00001");
  ASSERT_TRUE(original);
  std::stringstream stream;
  IOImage(*original).writeWsq(stream, nullptr);
  std::string bytes = stream.str();
  // Must stop the test when it fails, because the next lines index the first two bytes.
  ASSERT_GE(bytes.size(), 2u);
  // FF A0 is the marker that opens a WSQ stream.
  EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0xFF);
  EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 0xA0);
  // Default rate 0.75 bpp: well below an uncompressed image.
  EXPECT_LT(bytes.size(), original->byteCount() / 8);
  std::unique_ptr<Image> back(IOImageFactory::createFromFile(stream));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->width(), original->width());
  EXPECT_EQ(back->height(), original->height());
  EXPECT_EQ(back->channels(), 1u);
  EXPECT_EQ(back->unitResolution(), unitPerInch);
  EXPECT_EQ(back->xResolution(), 500u);
  EXPECT_EQ(back->yResolution(), 500u);
}

TEST(WsqImage, FailuresCarryTheirCodesAndWriteNothing) {
  std::vector<std::uint8_t> grey(64 * 48, 120);
  ByteImage image(64, 48, 0, ~0ull, grey.data(), unitNone, 0, 0);
  std::stringstream good;
  IOImage(image).writeWsq(good, nullptr);
  std::string broken = good.str().substr(0, good.str().size() / 2);
  std::istringstream brokenIn(broken);
  // The factory hands over ownership, so delete frees the image if the half stream should decode
  // after all.
  EXPECT_EQ(codeOf([&] { delete IOImageFactory::createFromFile(brokenIn); }), 6500);

  ByteImage colour(8, 8, channelSequenceRgb, 0, nullptr, unitNone, 0, 0);
  std::ostringstream out;
  EXPECT_EQ(codeOf([&] { IOImage(colour).writeWsq(out, nullptr); }), 602);
  // NaN compares false with everything, so a plain "rate <= 0" test would let it through; infinity
  // is positive and needs its own check.
  for (float rate : {0.0f, -1.0f, std::nanf(""), INFINITY}) {
    WriteParams params;
    params.setWsqBitRate(rate);
    EXPECT_EQ(codeOf([&] { IOImage(image).writeWsq(out, &params); }), 602) << rate;
  }
  // All five refused writes share this stream, so one header byte from any of them would show.
  EXPECT_TRUE(out.str().empty());
}

}  // namespace
