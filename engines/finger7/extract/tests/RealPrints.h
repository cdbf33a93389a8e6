// Grey images read from the sample-data folder for the real-print tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/testsupport.h"
#include "wizard77/ImageAnalysis.h"

namespace wizard77::stagetest {

struct GreyImage {
  std::string name;
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;
};

// The fingerprint folder of the shared sample data, or a path inside it.
inline std::filesystem::path SampleDataFolder(const std::filesystem::path& relative = {}) {
  return platform::testsupport::sampleData(std::filesystem::path("fingerprint") / relative);
}

// An 8-bit binary PGM; throws naming the file when it cannot be read.
inline GreyImage ReadPgm(const std::filesystem::path& path) {
  platform::testsupport::PgmImage pgm = platform::testsupport::readPgm(path);
  return {path.filename().string(), pgm.width, pgm.height, std::move(pgm.pixels)};
}

// The PGM images of a folder under SampleDataFolder(), in name order.
inline std::vector<GreyImage> SampleImages(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> paths;
  for (const auto& entry : std::filesystem::directory_iterator(SampleDataFolder(folder)))
    if (entry.path().extension() == ".pgm") paths.push_back(entry.path());
  std::sort(paths.begin(), paths.end());
  std::vector<GreyImage> images;
  for (const auto& p : paths) images.push_back(ReadPgm(p));
  return images;
}

inline const char* const kNistOriginals = "nist_wsq_reference_v2/original";
inline std::vector<GreyImage> NistOriginals() { return SampleImages(kNistOriginals); }

// Settings of one image: kind F up to 800 pixels a side, kind P above.
inline ExtractionSettings SettingsOf(const GreyImage& image) {
  ExtractionSettings settings;
  settings.kind = image.width <= 800 && image.height <= 800 ? 'F' : 'P';
  settings.width = static_cast<std::uint16_t>(image.width);
  settings.height = static_cast<std::uint16_t>(image.height);
  settings.pixels = image.pixels.data();
  settings.walkSum = ImageWalkSum(image.pixels.data(), static_cast<std::int64_t>(image.pixels.size()));
  return settings;
}

}  // namespace wizard77::stagetest
