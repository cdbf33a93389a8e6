/*
 * Checks PNG reading and writing, the limits that protect memory while reading, and the storage
 * rules of ByteImage. Images go out through pngOf and come back through readPng. Files that the
 * writer would not produce are put together from bigEndian32, chunk and deflated with correct
 * CRCs, so that a refusal comes from the rule under test and not from a checksum. The reader
 * reports bad input with ImageIOException, and thrownText turns that into text so that tests can
 * tell which limit answered. Peak memory is measured in a forked child, because the peak of the
 * test process would include earlier tests.
 */
#include "CvaImage/ByteImage.h"
#include "CvaImage/Geometry.h"
#include "CvaImage/IOImage.h"
#include "CvaImage/IppImage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>

#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>
#include "platform/testsupport.h"

using namespace wtimg;
using kqioi::ImageIOException;
using kqioi::IOImage;
using kqioi::IOImageFactory;

namespace {

std::string pngOf(Image& imageA) {
  std::ostringstream out(std::ios::binary);
  IOImage(imageA).writePng(out, nullptr);
  return out.str();
}

// The factory hands over a raw pointer that the caller owns, so it goes straight into a
// unique_ptr.
std::unique_ptr<Image> readPng(const std::string& bytesA) {
  std::istringstream in(bytesA, std::ios::binary);
  return std::unique_ptr<Image>(IOImageFactory::createFromFile(in));
}

ByteImage gradient(unsigned widthA, unsigned heightA) {
  std::vector<std::uint8_t> pixels(widthA * heightA);
  // The row number is added so that rows still differ where 31 times the width is a multiple of
  // 256, as with a width of 256.
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 31 + i / widthA);
  return ByteImage(widthA, heightA, 0, ~0ull, pixels.data(), unitNone, 0, 0);
}

// Asks the external pngcheck program for a second opinion on the written file. Returns -1 when no
// temporary file can be made, otherwise the status from the shell, which is 0 only on success. A
// machine without pngcheck therefore fails the tests that expect 0.
int pngcheck(const std::string& bytesA) {
  // mkstemp replaces the X characters in place, so the path must be a writable array.
  char path[] = "/tmp/pngcheckXXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return -1;
  // The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
  // before pngcheck opens it.
  std::ofstream(path, std::ios::binary) << bytesA;
  int status = std::system(("pngcheck -q " + std::string(path) + " >/dev/null").c_str());
  std::remove(path);
  close(fd);
  return status;
}

std::string bigEndian32(std::uint32_t valueA) {
  return {static_cast<char>(valueA >> 24), static_cast<char>(valueA >> 16), static_cast<char>(valueA >> 8),
          static_cast<char>(valueA)};
}

// Builds a PNG chunk: length, type, data, CRC. The length counts the data alone, while the CRC
// covers type and data. An empty IEND is thus 4 + 4 + 0 + 4 = 12 bytes with length 0.
std::string chunk(const std::string& typeA, const std::string& dataA) {
  std::string typeAndData = typeA + dataA;
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(typeAndData.data()), static_cast<uInt>(typeAndData.size()));
  return bigEndian32(static_cast<std::uint32_t>(dataA.size())) + typeAndData + bigEndian32(static_cast<std::uint32_t>(crc));
}

std::string deflated(const std::string& bytesA) {
  // compressBound gives the worst case. compress2 then stores the real length in size, and the
  // string is cut to it.
  uLongf size = compressBound(bytesA.size());
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(bytesA.data()), bytesA.size(), 9);
  out.resize(size);
  return out;
}

// A well-formed 8-bit grey PNG with the given header and one IDAT holding
// the deflated rowsA (filter bytes included).
std::string greyPng(std::uint32_t widthA, std::uint32_t heightA, const std::string& rowsA) {
  // Strings with zero bytes are built with an explicit length, since a literal would otherwise end
  // at its first zero. The five bytes after the sides are bit depth 8, colour type 0, and zeros
  // for compression, filter and interlace.
  return std::string("\x89PNG\r\n\x1a\n", 8) +
         chunk("IHDR", bigEndian32(widthA) + bigEndian32(heightA) + std::string("\x08\0\0\0\0", 5)) +
         chunk("IDAT", deflated(rowsA)) + chunk("IEND", "");
}

// Returns the message of the ImageIOException, or an empty string when the read succeeds, in which
// a search for a message finds nothing. Exceptions of other types pass through and fail the test.
std::string thrownText(const std::string& bytesA) {
  try {
    readPng(bytesA);
  } catch (const ImageIOException& e) {
    return e.what();
  }
  return "";
}

}  // namespace

TEST(ImageTest, GreyAndColourRoundTripThroughPng) {
  ByteImage grey = gradient(37, 11);
  // PNG stores resolution as whole pixels per metre, so a value in that unit comes back unchanged.
  // 19685 per metre is 500 per inch.
  grey.setResolution(unitPerMeter, 19685, 19685);
  std::string bytes = pngOf(grey);
  EXPECT_EQ(pngcheck(bytes), 0);
  auto reread = readPng(bytes);
  ASSERT_EQ(reread->type(), byteImage);
  EXPECT_EQ(reread->width(), 37u);
  EXPECT_EQ(reread->height(), 11u);
  EXPECT_TRUE(std::equal(grey.pixelPtr(), grey.pixelPtr() + grey.byteCount(), reread->pixelPtr()));
  EXPECT_EQ(reread->unitResolution(), unitPerMeter);
  EXPECT_EQ(reread->xResolution(), 19685u);

  std::vector<std::uint8_t> rgb(5 * 4 * 3);
  for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<std::uint8_t>(i * 13);
  ByteImage colour(5, 4, channelSequenceRgb, 0, rgb.data(), unitNone, 0, 0);
  std::string colourBytes = pngOf(colour);
  EXPECT_EQ(pngcheck(colourBytes), 0);
  auto colourRead = readPng(colourBytes);
  ASSERT_EQ(colourRead->channelsPerPixel(), 3u);
  EXPECT_EQ(colourRead->channelSequence(), channelSequenceRgb);
  EXPECT_TRUE(std::equal(rgb.begin(), rgb.end(), colourRead->pixelPtr()));
  // An image without a resolution must come back without one, not with a default.
  EXPECT_EQ(colourRead->unitResolution(), unitNone);
}

TEST(ImageTest, ReadingStopsBehindTheImage) {
  ByteImage first = gradient(8, 8);
  ByteImage second = gradient(3, 2);
  // Two images stand back to back with text behind them. A reader that takes more from the stream
  // than its own image would spoil the second read or swallow part of the tail.
  std::string bytes = pngOf(first) + pngOf(second) + "tail";
  std::istringstream in(bytes, std::ios::binary);
  std::unique_ptr<Image> a(IOImageFactory::createFromFile(in));
  std::unique_ptr<Image> b(IOImageFactory::createFromFile(in));
  EXPECT_EQ(a->width(), 8u);
  EXPECT_EQ(b->width(), 3u);
  std::string rest;
  in >> rest;
  EXPECT_EQ(rest, "tail");
}

TEST(ImageTest, DamagedPngsFailCleanly) {
  ByteImage image = gradient(16, 16);
  const std::string good = pngOf(image);
  std::string badCrc = good;
  // The signature takes 8 bytes, then IHDR has 4 of length, 4 of type and 13 of data, so its CRC
  // occupies bytes 29 to 32.
  badCrc[30] ^= 1;  // inside IHDR's CRC
  std::string badSignature = good;
  badSignature[1] = 'X';
  std::string hugeChunk = good;  // IHDR length 0xFFFFFFFF
  hugeChunk.replace(8, 4, "\xff\xff\xff\xff");
  std::string longChunk = good;  // IHDR length 0x7FFFFFFF, far beyond the stream
  longChunk.replace(8, 4, "\x7f\xff\xff\xff");
  // The cuts leave nothing, the signature alone, a piece of the chunk after IHDR (which ends at
  // byte 33), and an IEND without its last 6 of 12 bytes.
  for (const std::string& bytes : {std::string(), good.substr(0, 8), good.substr(0, 40),
                                   good.substr(0, good.size() - 6), badCrc, badSignature, hugeChunk, longChunk}) {
    EXPECT_THROW(readPng(bytes), ImageIOException) << bytes.size();
  }
}

TEST(ImageTest, RandomMutationsFailCleanly) {
  ByteImage image = gradient(16, 16);
  const std::string good = pngOf(image);
  // A fixed seed makes each run try the same 5000 files, so a failure can be repeated.
  std::mt19937 random(14);
  for (int done = 0; done < 5000; ++done) {
    std::string bytes = good;
    for (unsigned n = 1 + random() % 4; n > 0; --n) bytes[random() % bytes.size()] = static_cast<char>(random());
    // Cutting comes after the replacements, because it may leave an empty string and the modulo
    // above needs a size above 0.
    if (random() % 4 == 0) bytes.resize(random() % bytes.size());
    // Both outcomes are accepted, a decoded image or ImageIOException. Another exception type
    // escapes the handler and fails the test.
    try {
      readPng(bytes);
    } catch (const ImageIOException&) {
    }
  }
}

TEST(ImageTest, PixelsAreBoundByTheCompressedDataPresent) {
  // Headers claiming far more pixels than their IDAT bytes can inflate to,
  // with valid CRCs, and with zeros behind the image that are no part of it.
  const std::string fewRows(1024, '\0');
  // The first file claims 16384 * 16384, about 268 million bytes. Deflate expands by at most about
  // 1032 to 1, so the 800 KiB behind IEND, if counted as image data, could stand for about 845
  // million and make the claim look possible.
  const std::string claims[] = {
      greyPng(16384, 16384, fewRows) + std::string(800 * 1024, '\0'),
      greyPng(16000, 16000, fewRows),
  };
  for (const std::string& bytes : claims) {
    EXPECT_NE(thrownText(bytes).find("cannot hold"), std::string::npos) << thrownText(bytes);
  }
  // Zeros deflate close to the largest ratio; such an image is still read.
  const std::uint32_t side = 2048;
  // Each row has one filter byte before its pixels, hence side + 1 bytes a row.
  std::unique_ptr<Image> flat = readPng(greyPng(side, side, std::string((side + 1) * side, '\0')));
  EXPECT_EQ(flat->width(), side);
  EXPECT_EQ(flat->pixelPtr()[side * side - 1], 0);
}

// Sides above 16384 are refused by the header; within them, a decoded image
// above 64 MiB is refused before its pixels are allocated, whatever its data.
TEST(ImageTest, SidesAndDecodedSizeAreBounded) {
  const std::string fewRows(1024, '\0');
  // The first two have few pixels but one side a single step over the limit, so it must be the
  // side that is refused and not the area.
  for (const auto& [width, height] : {std::pair(16385u, 1u), std::pair(1u, 16385u), std::pair(20000u, 20000u)}) {
    const std::string text = thrownText(greyPng(width, height, fewRows));
    EXPECT_NE(text.find("the image is too large: " + std::to_string(width) + "x" + std::to_string(height) +
                        " pixels, and at most 16384 pixels a side are read"),
              std::string::npos)
        << text;
  }
  const std::uint32_t side = 8192;
  // One row over the limit: 8192 * 8193 = 67117056 bytes against 67108864. The rows are all
  // present, so missing data cannot be the reason for the refusal.
  const std::string tooLarge = greyPng(side, side + 1, std::string(std::size_t(side + 1) * (side + 1), '\0'));
  EXPECT_NE(thrownText(tooLarge).find("more than the 67108864 bytes"), std::string::npos) << thrownText(tooLarge);
  // 8192 * 8192 is exactly 67108864, which shows that the limit itself is still allowed.
  std::unique_ptr<Image> largest = readPng(greyPng(side, side, std::string(std::size_t(side + 1) * side, '\0')));
  EXPECT_EQ(largest->height(), side);
}

// A PNG of the given depth and colour type (0 grey, 3 palette, with a grey
// ramp as palette) holding rawA (filter bytes included) deflated at levelA.
std::string lowDepthPng(std::uint32_t widthA, std::uint32_t heightA, int depthA, int colourTypeA,
                        const std::string& rawA, int levelA = 9) {
  uLongf size = compressBound(rawA.size());
  std::string idat(size, '\0');
  compress2(reinterpret_cast<Bytef*>(idat.data()), &size, reinterpret_cast<const Bytef*>(rawA.data()), rawA.size(),
            levelA);
  idat.resize(size);
  std::string palette;
  // Spreads the palette evenly from 0 to 255, three equal bytes an entry. At depth 2 the greys are
  // 0, 85, 170 and 255, so the highest index is white at every depth.
  for (int i = 0; i < (1 << depthA); ++i) palette += std::string(3, static_cast<char>(i * 255 / ((1 << depthA) - 1)));
  return std::string("\x89PNG\r\n\x1a\n", 8) +
         chunk("IHDR", bigEndian32(widthA) + bigEndian32(heightA) + static_cast<char>(depthA) +
                           static_cast<char>(colourTypeA) + std::string(3, '\0')) +
         (colourTypeA == 3 ? chunk("PLTE", palette) : "") + chunk("IDAT", idat) + chunk("IEND", "");
}

// The peak resident memory of a child process that reads bytesA, in bytes
// above what the child held when it started, and whether the read threw.
struct ChildRead {
  // A value of -1 means that the figure could not be measured, which the caller must check before
  // comparing it with a limit.
  long peakAbove = -1;
  long peak = -1;
  bool threw = false;
};

// Returns the number after a field name such as "VmRSS:" in the status of the calling process, or
// -1 when no line starts with it. atol skips the blanks before the number and stops at the unit
// behind it.
long statusKilobytes(const char* fieldA) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(fieldA, 0) == 0) return std::atol(line.c_str() + std::strlen(fieldA));
  }
  return -1;
}

// Reads the image in a forked child and sends three numbers back through a pipe. The peak belongs
// to a process, so the child can reset its own and measure this one read.
ChildRead readInChild(const std::string& bytesA) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipeFds[0]);
    // On Linux, writing 5 to clear_refs resets the peak resident size. Without that the child
    // could report a peak left from before the read.
    std::ofstream reset("/proc/self/clear_refs");
    reset << "5" << std::flush;  // the peak starts again from the resident size now
    // If the write was refused the stream is in a failed state, and -1 marks the measurement as
    // unavailable.
    const long start = reset ? statusKilobytes("VmRSS:") : -1;
    bool threw = false;
    try {
      readPng(bytesA);
    } catch (const ImageIOException&) {
      threw = true;
    }
    const long peak = statusKilobytes("VmHWM:");
    // The kernel reports kilobytes, so the figures are multiplied by 1024. The child then leaves
    // through _exit, which skips exit handlers and buffered output inherited from the parent.
    const long values[3] = {start < 0 ? -1 : (peak - start) * 1024, peak * 1024, threw ? 1 : 0};
    [[maybe_unused]] ssize_t n = ::write(pipeFds[1], values, sizeof values);
    ::_exit(0);
  }
  ::close(pipeFds[1]);
  // These values stay when the child sends nothing. The parent has closed its own writing end by
  // now, as otherwise the read could wait forever for a child that ended early.
  long values[3] = {-1, -1, 0};
  [[maybe_unused]] ssize_t n = ::read(pipeFds[0], values, sizeof values);
  ::close(pipeFds[0]);
  ::waitpid(child, nullptr, 0);
  return {values[0], values[1], values[2] == 1};
}

// At 1, 2 and 4 bits the pixels take 8 (grey) or 24 (palette) times the
// stored rows: a 16384x16384 header over 17 real rows passes the check of
// the stored rows, and is refused before the pixels are allocated.
TEST(ImageTest, LowDepthBombsAreRefusedWithinSmallMemory) {
  const std::uint32_t side = 16384;
  for (int depth : {1, 2, 4}) {
    for (int colourType : {0, 3}) {
      // Rounds the bits of a row up to whole bytes and adds the filter byte: at depth 1, 16384 / 8
      // + 1 = 2049.
      const std::size_t rowBytes = (std::size_t(side) * depth + 7) / 8 + 1;
      // Level 0 stores the rows uncompressed. At about 1032 to 1, the bytes of 17 rows could stand
      // for some 17500 rows, more than the 16384 claimed. Compressed zeros would shrink to so few
      // bytes that the earlier check would answer instead.
      const std::string bomb = lowDepthPng(side, side, depth, colourType, std::string(17 * rowBytes, '\0'), 0);
      const ChildRead read = readInChild(bomb);
      // Comes before the checks on threw and memory, which mean nothing without a measurement.
      if (read.peakAbove < 0) GTEST_SKIP() << "peak memory cannot be reset here";
      SCOPED_TRACE("depth " + std::to_string(depth) + " colour type " + std::to_string(colourType) + ", " +
                   std::to_string(bomb.size()) + " bytes, peak " + std::to_string(read.peak >> 20) + " MB, " +
                   std::to_string(read.peakAbove >> 20) + " MB above the start");
      EXPECT_TRUE(read.threw);
      // Refused by the rows missing, not by the check of the stored rows.
      EXPECT_EQ(thrownText(bomb).find("cannot hold"), std::string::npos) << thrownText(bomb);
      RecordProperty("peak-depth" + std::to_string(depth) + "-type" + std::to_string(colourType),
                     std::to_string(read.peak));
      // The pixels would need 256 MiB in grey and 768 MiB from a palette, so a peak below 64 MiB
      // shows that they were not allocated and filled.
      EXPECT_LT(read.peakAbove, 64l << 20);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
      EXPECT_LT(read.peak, 64l << 20);  // a sanitizer's own memory is no part of the figure
#endif
    }
  }
}

// Low-depth images that deflate far beyond the stored-row check are read
// through a first pass over their rows: a real photograph at 1 bit and flat
// 2048x2048 images in every depth, grey and palette, interlaced too.
TEST(ImageTest, LowDepthImagesStillRead) {
  const std::uint32_t side = 2048;
  for (int depth : {1, 2, 4}) {
    for (int colourType : {0, 3}) {
      const std::size_t rowBytes = (std::size_t(side) * depth + 7) / 8 + 1;
      std::string raw(side * rowBytes, '\0');
      // The byte holds the last 8, 4 or 2 pixels at depths 1, 2 and 4. With the other samples 0,
      // it shows that the read reached the very end of the data.
      raw[raw.size() - 1] = static_cast<char>(0xFF);  // the last pixel (or last few) at the top value
      std::unique_ptr<Image> image = readPng(lowDepthPng(side, side, depth, colourType, raw));
      ASSERT_EQ(image->width(), side);
      // A palette image is expanded to three channels although its palette holds only greys.
      const unsigned channels = colourType == 3 ? 3 : 1;
      ASSERT_EQ(image->channelsPerPixel(), channels);
      const std::uint8_t* pixels = image->pixelPtr();
      const std::size_t last = std::size_t(side) * side * channels - 1;
      EXPECT_EQ(pixels[last], 255) << depth << " " << colourType;
      EXPECT_EQ(pixels[0], 0);
      // One row short of the header's claim fails as before.
      EXPECT_THROW(readPng(lowDepthPng(side, side, depth, colourType, raw.substr(rowBytes))), ImageIOException);
    }
  }

  const std::filesystem::path photo =
      platform::testsupport::sampleData("face/misc/solvay_conference_1927_1280px.png");
  SKIP_WITHOUT_SAMPLE_DATA(photo);
  std::ifstream in(photo, std::ios::binary);
  std::unique_ptr<Image> grey(IOImageFactory::createFromFile(in));
  const unsigned width = grey->width(), height = grey->height();
  const std::size_t rowBytes = (width + 7) / 8 + 1;
  std::string raw(height * rowBytes, '\0');
  for (unsigned y = 0; y < height; ++y) {
    for (unsigned x = 0; x < width; ++x) {
      // The first byte of a row is its filter type, left at 0, so pixels start at byte 1, with the
      // leftmost in the highest bit. Pixel 10 sets 0x80 >> 2 = 0x20 in byte 1 + 10 / 8 = 2.
      if (grey->pixelPtr()[std::size_t(y) * width + x] >= 128) raw[y * rowBytes + 1 + x / 8] |= char(0x80 >> (x % 8));
    }
  }
  std::unique_ptr<Image> oneBit = readPng(lowDepthPng(width, height, 1, 0, raw));
  ASSERT_EQ(oneBit->width(), width);
  ASSERT_EQ(oneBit->height(), height);
  std::size_t differing = 0;
  for (std::size_t i = 0; i < std::size_t(width) * height; ++i) {
    // One bit reads back as 0 or 255, so the photo is compared after the same threshold at 128.
    // Differences are counted, which gives one failure and not one for each pixel.
    differing += oneBit->pixelPtr()[i] != (grey->pixelPtr()[i] >= 128 ? 255 : 0);
  }
  EXPECT_EQ(differing, 0u);
}

TEST(ImageTest, ReadsSampleImages) {
  const std::filesystem::path data = platform::testsupport::sampleData();
  struct Case {
    const char* file;
    unsigned width, height, channels;
  };
  for (const Case& c : {Case{"iris/nist_an2k_samples/type-17-iris_extracted_449x312.png", 449, 312, 1},
                        Case{"face/misc/astronaut.png", 512, 512, 3}}) {
    SKIP_WITHOUT_SAMPLE_DATA(data / c.file);
    std::ifstream in(data / c.file, std::ios::binary);
    std::unique_ptr<Image> image(IOImageFactory::createFromFile(in));
    EXPECT_EQ(image->width(), c.width) << c.file;
    EXPECT_EQ(image->height(), c.height) << c.file;
    EXPECT_EQ(image->channelsPerPixel(), c.channels) << c.file;
    // Writes the decoded sample again, so that the writer is also tried on real content.
    EXPECT_EQ(pngcheck(pngOf(*image)), 0);
  }
}

TEST(ImageTest, CopiesAndConstruction) {
  ByteImage image = gradient(4, 4);
  image.setResolution(unitPerInch, 500, 500);
  std::unique_ptr<Image> copy(image.copy());
  // The copy must own its pixels: a write to it may not show in the source, whose first pixel is
  // 0.
  copy->pixelPtr()[0] = 99;
  EXPECT_NE(image.pixelPtr()[0], 99);
  EXPECT_EQ(copy->xResolution(), 500u);
  // With eight arguments the third is a channel sequence, and 3 is not a known one. With nine, the
  // channel count comes first and must fit the sequence, so three channels declared as grey are
  // refused.
  EXPECT_THROW(ByteImage(1, 1, 3, 0, nullptr, unitNone, 0, 0), std::invalid_argument);
  EXPECT_THROW(ByteImage(1, 1, 3u, channelSequenceGray, 0, nullptr, unitNone, 0, 0), std::invalid_argument);
  EXPECT_NEAR(ByteImage::inchPerMeterS, 39.37f, 0.01f);
}

// Paddings from reallocate: every sample reached through data() keeps its
// value through removePadding, order conversion, grey conversion and cropping.
TEST(ImageLayout, PaddedImagesReadLikeTheirPackedCopies) {
  for (DataOrder order : {dataOrderPixel, dataOrderPlanar}) {
    ByteImage image(1, 1, channelSequenceGray, 7, nullptr, unitNone, 0, 0);
    // Asks for 4 bytes of padding behind each row and 2 rows below. The old content is replaced,
    // but the id stays.
    image.reallocate(9, 5, 3, channelSequenceRgb, order, 4, 2);
    EXPECT_EQ(image.id(), 7u);
    EXPECT_TRUE(image.padded());
    // Planar storage pads every plane, 3 * 13 * 7 = 273 bytes. Pixel order pads the joined row
    // once, (27 + 4) * 7 = 217.
    EXPECT_EQ(image.byteCount(), order == dataOrderPlanar ? 3u * (9 + 4) * (5 + 2) : (27u + 4) * (5 + 2));
    for (unsigned c = 0; c < 3; ++c)
      for (unsigned y = 0; y < 5; ++y)
        for (unsigned x = 0; x < 9; ++x) *image.data(x, y, c) = std::uint8_t(x * 20 + y * 3 + c * 60);
    std::unique_ptr<Image> grey(image.convertToGray(0.25f, 0.5f, 0.25f));
    std::unique_ptr<Image> cropped(image.crop(2, 1, 4, 3));
    // Pixel (3, 2) holds 66, 126 and 186, so the sum is 16.5 + 63 + 46.5 + 0.5 = 126.5, cut to
    // 126. The added half does the rounding.
    EXPECT_EQ(*grey->data(3, 2, 0), std::uint8_t(0.25f * 66 + 0.5f * 126 + 0.25f * 186 + 0.5f));
    EXPECT_EQ(*cropped->data(0, 0, 2), 2 * 20 + 1 * 3 + 2 * 60);
    // Works on a copy, so the padded image remains as the reference for the comparison below.
    ByteImage packed = image;
    packed.removePadding();
    EXPECT_FALSE(packed.padded());
    EXPECT_EQ(packed.byteCount(), 9u * 5 * 3);
    packed.convertDataOrder(order == dataOrderPixel ? dataOrderPlanar : dataOrderPixel);
    for (unsigned c = 0; c < 3; ++c)
      for (unsigned y = 0; y < 5; ++y)
        for (unsigned x = 0; x < 9; ++x) ASSERT_EQ(*packed.data(x, y, c), *image.data(x, y, c)) << x << "," << y;
  }
  ByteImage image(1, 1, channelSequenceGray, 0, nullptr, unitNone, 0, 0);
  // RGB needs three channels, so both 2 and 1 are refused.
  EXPECT_THROW(image.reallocate(4, 4, 2, channelSequenceRgb, dataOrderPixel), std::invalid_argument);
  EXPECT_THROW(image.reallocate(4, 4, 1, channelSequenceRgb, dataOrderPixel), std::invalid_argument);
  // The sides multiply to 2 to the power 62, which is 0 in 32 bits. The size must be found too
  // large before memory is requested.
  EXPECT_THROW(image.reallocate(1u << 31, 1u << 31, 3, channelSequenceRgb, dataOrderPixel), std::length_error);
  EXPECT_EQ(image.width(), 1u);  // a refused layout leaves the image as it was
}

TEST(ImageTest, FillRegionAndCopyRoi) {
  // The plain 0 in third place gives a grey image, and the 1 used below gives RGB, which is why 12
  // bytes fill a 2x2 source.
  ByteImage canvas(5, 4, 0, 0, nullptr, unitNone, 0, 0);
  const std::uint8_t grey[1] = {9};
  kqipp::IppImage(canvas).fillRegion(wtimg::Roi(1, 1, 3, 2), grey);
  // The region starts at (1, 1) and is 3 wide and 2 high, so it ends at column 3 and row 2
  // inclusive. Everything around it must stay 0.
  for (unsigned y = 0; y < 4; ++y)
    for (unsigned x = 0; x < 5; ++x) EXPECT_EQ(*canvas.data(x, y, 0), (x >= 1 && x <= 3 && y >= 1 && y <= 2) ? 9 : 0);

  std::uint8_t pixels[2 * 2 * 3];
  for (int i = 0; i < 12; ++i) pixels[i] = std::uint8_t(10 + i);
  ByteImage source(2, 2, 1, 0, pixels, unitNone, 0, 0);
  ByteImage target(3, 3, 1, 0, nullptr, unitNone, 0, 0);
  kqipp::IppImage(target).copyRoi(source, wtimg::Roi(0, 0, 2, 2), wtimg::Roi(1, 1, 2, 2));
  EXPECT_EQ(*target.data(0, 0, 0), 0);
  // Target (1, 1) is source (0, 0), whose third channel is 10 + 2 = 12. Target (2, 2) is source
  // (1, 1), which starts at byte 9, so it holds 19.
  EXPECT_EQ(*target.data(1, 1, 2), 12);
  EXPECT_EQ(*target.data(2, 2, 0), 19);

  kqipp::IppImage view(target);
  // fillRegion does not clip: a region reaching one column past the 3x3 image, or starting at -1,
  // throws. createCroppedImage, in contrast, fills what lies outside.
  EXPECT_THROW(view.fillRegion(wtimg::Roi(2, 0, 2, 1), pixels), std::out_of_range);
  EXPECT_THROW(view.fillRegion(wtimg::Roi(-1, 0, 1, 1), pixels), std::out_of_range);
  // copyRoi checks the region in the source and then the one in the target, each against its own
  // image. Regions of different size are refused because it does not scale, and so is a grey
  // source for an RGB target because it does not convert.
  EXPECT_THROW(view.copyRoi(source, wtimg::Roi(1, 1, 2, 2), wtimg::Roi(0, 0, 2, 2)), std::out_of_range);
  EXPECT_THROW(view.copyRoi(source, wtimg::Roi(0, 0, 2, 2), wtimg::Roi(2, 2, 2, 2)), std::out_of_range);
  EXPECT_THROW(view.copyRoi(source, wtimg::Roi(0, 0, 2, 2), wtimg::Roi(0, 0, 1, 2)), std::invalid_argument);
  EXPECT_THROW(view.copyRoi(canvas, wtimg::Roi(0, 0, 2, 2), wtimg::Roi(0, 0, 2, 2)), std::invalid_argument);
}
