// Grey images read from the sample-data folder for the real-print tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "wizard77/ImageAnalysis.h"

namespace wizard77::stagetest {

struct GreyImage {
  std::string name;
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;
};

inline const std::filesystem::path& SampleDataFolder() {
  static const std::filesystem::path folder = std::filesystem::path(STATION_SHARED_DATA_DIR) / "fingerprint";
  return folder;
}

// A binary 8-bit PGM of at most 4000 x 4000, or an empty image.
inline GreyImage ReadPgm(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maximum = 0;
  GreyImage image;
  in >> magic >> image.width >> image.height >> maximum;
  in.get();
  if (magic != "P5" || maximum != 255 || image.width <= 0 || image.height <= 0 || image.width > 4000 ||
      image.height > 4000)
    return {};
  image.name = path.filename().string();
  image.pixels.resize(static_cast<std::size_t>(image.width) * image.height);
  in.read(reinterpret_cast<char*>(image.pixels.data()), static_cast<std::streamsize>(image.pixels.size()));
  return in ? image : GreyImage{};
}

// The PGM images of a folder under the sample data, in name order; empty
// when the folder is absent.
inline std::vector<GreyImage> SampleImages(const std::string& folder) {
  const std::filesystem::path path = SampleDataFolder() / folder;
  std::vector<GreyImage> images;
  if (!std::filesystem::is_directory(path)) return images;
  std::vector<std::filesystem::path> paths;
  for (const auto& entry : std::filesystem::directory_iterator(path))
    if (entry.path().extension() == ".pgm") paths.push_back(entry.path());
  std::sort(paths.begin(), paths.end());
  for (const auto& p : paths) {
    GreyImage image = ReadPgm(p);
    if (!image.pixels.empty()) images.push_back(std::move(image));
  }
  return images;
}

inline std::vector<GreyImage> NistOriginals() { return SampleImages("nist_wsq_reference_v2/original"); }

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
