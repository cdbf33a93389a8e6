// Prints one line per print of the card, the reference originals and the
// synthetic set: its name, result and the template bytes in hex. Two runs
// compared with diff show whether a change to the extraction moved any byte.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "DriverTestSupport.h"
#include "wsq/Wsq.h"

namespace {

namespace fs = std::filesystem;

using finger7::drivertest::Grey;
using finger7::drivertest::ReadBytes;
using finger7::drivertest::ReadGreyPgm;

}  // namespace

int main() {
  const fs::path root = fs::path(STATION_SHARED_DATA_DIR) / "fingerprint";
  int count = 0;
  finger7::ExtractionDriver driver;
  for (const char* sub : {"nist_an2k_samples/tpcard_extracted", "nist_wsq_reference_v2/original", "nfiq2_sfinge"}) {
    if (!fs::is_directory(root / sub)) continue;
    std::vector<fs::path> paths;
    for (const auto& entry : fs::directory_iterator(root / sub)) paths.push_back(entry.path());
    std::sort(paths.begin(), paths.end());
    for (const fs::path& path : paths) {
      Grey g;
      if (path.extension() == ".wsq") {
        const wsq::DecodedImage image = wsq::decode(ReadBytes(path));
        g = {image.width, image.height, image.pixels};
      } else if (path.extension() == ".pgm") {
        g = ReadGreyPgm(path);
      } else {
        continue;
      }
      if (g.pixels.empty()) continue;
      const auto e = finger7::drivertest::ExtractGrey(driver, g.pixels.data(), g.width, g.height);
      std::printf("%s %d ", path.filename().c_str(), e.result);
      for (std::uint8_t b : e.templ) std::printf("%02x", b);
      std::printf("\n");
      ++count;
    }
  }
  if (count == 0) {
    std::fprintf(stderr, "prints not found under %s\n", root.c_str());
    return 1;
  }
  return 0;
}
