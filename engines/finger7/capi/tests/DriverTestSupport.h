// Grey images through the finger entry chain: crop to the frame, the
// packed DIB of RqMformatDIB and the extraction driver.
#pragma once

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

#include "RqM.h"
#include "finger7/ExtractionDriver.h"
#include "finger7/ImagePreparation.h"
#include "wsq/Wsq.h"
#include "platform/testsupport.h"

namespace finger7::drivertest {

struct Grey {
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;
};

// A print-like image: a grating of period 9 turning around two centres,
// with a phase dislocation, inside an oval on a light background.
inline std::vector<std::uint8_t> SyntheticPrint(int width, int height, double oval = 0.42) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height);
  const double cx = width / 2.0, cy = height / 2.0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const double ox = (x - cx) / (oval * width), oy = (y - cy) / ((oval + 0.03) * height);
      std::uint8_t v = 225;
      if (ox * ox + oy * oy < 1.0) {
        const double r = std::hypot(x - cx, y - cy + 0.2 * height);
        const double phase = 2.0 * std::numbers::pi * r / 9.0 + std::atan2(y - cy, x - cx - 30.0);
        v = static_cast<std::uint8_t>(std::lround(120.0 + 90.0 * std::cos(phase)));
      }
      pixels[static_cast<std::size_t>(y) * width + x] = v;
    }
  return pixels;
}

// Empty when the file is missing.
inline std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// An 8-bit binary PGM of at most 4000 x 4000; empty when unreadable.
inline Grey ReadGreyPgm(const std::filesystem::path& path) {
  try {
    platform::testsupport::PgmImage pgm = platform::testsupport::readPgm(path);
    if (pgm.width > 4000 || pgm.height > 4000) return {};
    return {pgm.width, pgm.height, std::move(pgm.pixels)};
  } catch (const std::runtime_error&) {
    return {};
  }
}

inline Grey DecodeWsqFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  if (bytes.empty()) return {};
  const wsq::DecodedImage image = wsq::decode(bytes);
  return {image.width, image.height, image.pixels};
}

struct Extraction {
  std::int32_t result = 0;
  std::vector<std::uint8_t> templ;  // 21-byte header + finger part
  std::int32_t xOffset = 0, yOffset = 0;
  std::int32_t MinutiaCount() const { return templ.size() > 12 ? templ[11] | templ[12] << 8 : 0; }
};

// The output buffer the entry points allocate for a Vunta template.
inline constexpr std::size_t kVuntaBufferBytes = 122920;

inline Extraction ExtractGrey(ExtractionDriver& driver, const std::uint8_t* pixels, int width, int height,
                              int resolution = 500) {
  Extraction out;
  CropResult crop = PrepareCrop(true, pixels, width, height, resolution);
  if (crop.result < 0) return out.result = -1, out;
  if (crop.result == 0) {
    pixels = crop.pixels.data();
    out.xOffset = crop.xOffset, out.yOffset = crop.yOffset;
  }
  int size = 40 + 1024 + (crop.width + 3) / 4 * 4 * crop.height;
  std::vector<std::uint8_t> dib(static_cast<std::size_t>(size));
  out.result = RqMformatDIB(pixels, crop.width, crop.height, resolution, &size, dib.data());
  if (out.result != 0) return out;
  std::vector<std::uint8_t> buffer(kVuntaBufferBytes);
  DriverInput input{1, std::span<const std::uint8_t>(dib.data(), static_cast<std::size_t>(size))};
  DriverOutput output{0, buffer};
  out.result = driver.RunFinger(&input, &output);
  if (out.result == 0) {
    const std::uint32_t length = buffer[0] | buffer[1] << 8 | buffer[2] << 16 | std::uint32_t{buffer[3]} << 24;
    out.templ.assign(buffer.begin(), buffer.begin() + length);
  }
  return out;
}

}  // namespace finger7::drivertest
