// Seeded mutations of valid files of every format: each decode either gives
// an image or fails with the format's code (or 600/601), and never crashes
// (run under -DSANITIZE=ON). CVAIMAGE_FUZZ_ITERATIONS raises the count.
#include "CodecSupport.h"

#include "platform/testsupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string_view>

using namespace codectest;
using kqioi::IOImage;
using kqioi::WriteParams;

namespace {

struct Seed {
  std::string name;
  std::string bytes;
  int code;
};

int iterations() {
  const char* text = std::getenv("CVAIMAGE_FUZZ_ITERATIONS");
  return text != nullptr ? std::max(1, std::atoi(text)) : 400;
}

std::vector<Seed> ourSeeds() {
  wtimg::ByteImage grey = testImage(24, 20, 1);
  wtimg::ByteImage colour = testImage(24, 20, 3);
  WriteParams lossless;
  lossless.setJp2Ratio(1.0f);
  const std::string jp2 = encode(colour, &IOImage::writeJp2);
  return {
      {"jpeg grey", encode(grey, &IOImage::writeJpeg), 6100},
      {"jpeg colour", encode(colour, &IOImage::writeJpeg), 6100},
      {"jp2", jp2, 6900},
      {"jp2 lossless grey", encode(grey, &IOImage::writeJp2, &lossless), 6900},
      {"j2k", jp2.substr(jp2.find("\xFF\x4F\xFF\x51")), 6900},
      {"png grey", encode(grey, &IOImage::writePng), 6400},
      {"png colour", encode(colour, &IOImage::writePng), 6400},
      {"bmp grey", encode(grey, &IOImage::writeBmp), 6600},
      {"bmp colour", encode(colour, &IOImage::writeBmp), 6600},
      {"pgm", encode(grey, &IOImage::writePgm), 6800},
      {"ppm", encode(colour, &IOImage::writePpm), 6700},
      {"pgm text", "P2\n# comment\n3 2\n65535\n0 1000 65535\n7 8 9\n", 6800},
      {"wsq", encode(grey, &IOImage::writeWsq), 6500},
  };
}

// TIFF and GIF, which we do not write, as Pillow writes them.
std::vector<Seed> pillowSeeds(const platform::testsupport::TempDir& dirA) {
  if (!hasPillow() || run(std::string(pythonC) + " " + pillowScript() + " write " + dirA.path().string()) != 0) return {};
  std::vector<Seed> seeds;
  for (const char* name : {"grey.tif", "rgb.lzw.tif", "grey.deflate.tif", "palette.gif", "interlaced.gif",
                           "palette.bmp"}) {
    const std::string extension = std::filesystem::path(name).extension().string();
    seeds.push_back({name, platform::testsupport::readFile(dirA.path(name)),
                     extension == ".tif" ? 6200 : extension == ".gif" ? 6300 : 6600});
  }
  return seeds;
}

// The code of the format the bytes now claim to be: a mutation may turn one
// signature into another (P6 into P5, FF D8 into FF A0).
int claimedCode(const std::string& bytesA) {
  const auto starts = [&](std::string_view prefixA) { return bytesA.compare(0, prefixA.size(), prefixA) == 0; };
  using namespace std::string_view_literals;
  if (starts("\xFF\xD8\xFF"sv)) return 6100;
  if (starts("\0\0\0\x0CjP  \r\n\x87\n"sv) || starts("\xFF\x4F\xFF\x51"sv)) return 6900;
  if (starts("\x89PNG"sv)) return 6400;
  if (starts("II*\0"sv) || starts("MM\0*"sv)) return 6200;
  if (starts("GIF87a"sv) || starts("GIF89a"sv)) return 6300;
  if (starts("BM"sv)) return 6600;
  if (starts("P3"sv) || starts("P6"sv)) return 6700;
  if (starts("P2"sv) || starts("P5"sv)) return 6800;
  if (starts("\xFF\xA0"sv)) return 6500;
  return 600;
}

std::string mutated(const std::string& bytesA, std::mt19937& randomA) {
  std::string bytes = bytesA;
  switch (randomA() % 5) {
    case 0:  // a few bytes replaced
      for (unsigned n = 1 + randomA() % 4; n > 0; --n) bytes[randomA() % bytes.size()] = static_cast<char>(randomA());
      break;
    case 1:  // single bits flipped
      for (unsigned n = 1 + randomA() % 3; n > 0; --n) bytes[randomA() % bytes.size()] ^= static_cast<char>(1 << randomA() % 8);
      break;
    case 2:  // cut short
      bytes.resize(randomA() % bytes.size());
      break;
    case 3:  // a run of bytes repeated in place
    {
      const std::size_t at = randomA() % bytes.size(), length = std::min<std::size_t>(1 + randomA() % 32, bytes.size() - at);
      bytes.insert(at, bytes.substr(at, length));
      break;
    }
    default:  // an extreme value written over a header field
    {
      const std::size_t at = randomA() % std::min<std::size_t>(bytes.size(), 64);
      const char extremes[] = {'\x00', '\x7F', '\x80', '\xFF'};
      for (std::size_t i = at; i < std::min(bytes.size(), at + 1 + randomA() % 4); ++i) bytes[i] = extremes[randomA() % 4];
    }
  }
  return bytes;
}

}  // namespace

TEST(CodecFuzz, MutatedFilesDecodeOrFailWithTheirCodes) {
  platform::testsupport::TempDir dir;
  std::vector<Seed> seeds = ourSeeds();
  const std::vector<Seed> theirs = pillowSeeds(dir);
  seeds.insert(seeds.end(), theirs.begin(), theirs.end());
  const int count = iterations();
  for (const Seed& seed : seeds) {
    ASSERT_NO_THROW(decode(seed.bytes)) << seed.name;  // the seed itself is valid
    std::mt19937 random(static_cast<unsigned>(std::hash<std::string>()(seed.name)));
    int failures = 0;
    for (int i = 0; i < count; ++i) {
      const std::string bytes = mutated(seed.bytes, random);
      try {
        decode(bytes);
      } catch (const kqioi::ImageIOException& e) {
        ++failures;
        const std::set<int> allowed = {601, claimedCode(bytes)};
        ASSERT_TRUE(allowed.count(e.code())) << seed.name << " mutation " << i << ": " << e.code() << " " << e.what();
      }
    }
    EXPECT_GT(failures, 0) << seed.name;
  }
  if (theirs.empty()) GTEST_SKIP() << "Pillow (python3-pil) not installed: TIFF and GIF were not fuzzed";
}
