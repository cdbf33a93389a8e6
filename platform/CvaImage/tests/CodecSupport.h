// Helpers of the codec tests: seeded test images, raw pixel files as the
// reference script writes them, outside tools and pixel comparisons.
#pragma once

#include "CvaImage/ByteImage.h"
#include "CvaImage/IOImage.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace codectest {

// Smooth shading with a few edges and seeded grain, grey or RGB, as photos
// look to an encoder.
inline wtimg::ByteImage testImage(unsigned widthA, unsigned heightA, unsigned channelsA) {
  std::mt19937 random(25);
  std::vector<std::uint8_t> pixels(std::size_t(widthA) * heightA * channelsA);
  for (unsigned y = 0; y < heightA; ++y)
    for (unsigned x = 0; x < widthA; ++x)
      for (unsigned c = 0; c < channelsA; ++c) {
        const double shade = 40 + 120.0 * x / widthA + 60.0 * y / heightA + 25 * c;
        const bool patch = x > widthA / 3 && x < widthA / 2 && y > heightA / 4 && y < heightA / 2;
        pixels[(std::size_t(y) * widthA + x) * channelsA + c] =
            static_cast<std::uint8_t>(std::min(shade + (patch ? -30 : 0) + random() % 4, 255.0));
      }
  return wtimg::ByteImage(widthA, heightA, channelsA, channelsA == 1 ? wtimg::channelSequenceGray : wtimg::channelSequenceRgb,
                          0, pixels.data(), wtimg::unitNone, 0, 0);
}

// The pixels as RGB (grey repeated), so grey and colour decodes compare.
inline std::vector<std::uint8_t> rgbOf(const std::vector<std::uint8_t>& bytesA, unsigned channelsA) {
  if (channelsA == 3) return bytesA;
  std::vector<std::uint8_t> rgb;
  for (std::uint8_t value : bytesA) rgb.insert(rgb.end(), 3, value);
  return rgb;
}

struct Pixels {
  unsigned width = 0, height = 0, channels = 0;
  std::vector<std::uint8_t> bytes;
  static Pixels of(const wtimg::Image& imageA) {
    return {imageA.width(), imageA.height(), imageA.channelsPerPixel(),
            {imageA.pixelPtr(), imageA.pixelPtr() + imageA.byteCount()}};
  }
  std::vector<std::uint8_t> rgb() const { return rgbOf(bytes, channels); }
};

// "width height channels\n" and the rows, as pillow_reference.py writes them.
inline Pixels readRaw(const std::filesystem::path& pathA) {
  std::ifstream in(pathA, std::ios::binary);
  Pixels pixels;
  in >> pixels.width >> pixels.height >> pixels.channels;
  in.get();
  pixels.bytes.resize(std::size_t(pixels.width) * pixels.height * pixels.channels);
  in.read(reinterpret_cast<char*>(pixels.bytes.data()), static_cast<std::streamsize>(pixels.bytes.size()));
  if (!in) pixels = {};
  return pixels;
}

// Peak signal-to-noise ratio in dB of two equally sized byte sequences.
inline double psnr(const std::vector<std::uint8_t>& aA, const std::vector<std::uint8_t>& bA) {
  if (aA.size() != bA.size() || aA.empty()) return 0;
  double sum = 0;
  for (std::size_t i = 0; i < aA.size(); ++i) sum += (double(aA[i]) - bA[i]) * (double(aA[i]) - bA[i]);
  if (sum == 0) return INFINITY;
  return 10 * std::log10(255.0 * 255.0 / (sum / double(aA.size())));
}

inline std::unique_ptr<wtimg::Image> decode(const std::string& bytesA) {
  return std::unique_ptr<wtimg::Image>(kqioi::IOImageFactory::createFromBlob(
      reinterpret_cast<const std::uint8_t*>(bytesA.data()), bytesA.size()));
}

inline std::string encode(wtimg::Image& imageA,
                          void (kqioi::IOImage::*writerA)(std::ostream&, const kqioi::WriteParams*) const,
                          const kqioi::WriteParams* paramsA = nullptr) {
  std::ostringstream out(std::ios::binary);
  (kqioi::IOImage(imageA).*writerA)(out, paramsA);
  return out.str();
}

// The code of the ImageIOException the call throws; -1 when it throws none.
inline int codeOf(const std::function<void()>& callA) {
  try {
    callA();
  } catch (const kqioi::ImageIOException& e) {
    return e.code();
  }
  return -1;
}

inline int run(const std::string& commandA) { return std::system((commandA + " >/dev/null 2>&1").c_str()); }
inline bool hasTool(const std::string& nameA) { return run("command -v " + nameA) == 0; }
inline const char* pythonC = "/usr/bin/python3";
inline std::string pillowScript() {
  return std::string(STATION_SOURCE_DIR) + "/platform/CvaImage/tests/tools/pillow_reference.py";
}
inline bool hasPillow() { return run(std::string(pythonC) + " -c 'import PIL, numpy'") == 0; }

}  // namespace codectest
