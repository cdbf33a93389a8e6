// Prints one line per print: the card's rolled and plain prints through
// RqMprocess (types 0 and 2), then every print of the card folder, the
// reference originals and the synthetic set through the extraction driver:
// its name, result and the template bytes in hex. Two runs compared with diff
// show whether a change to the extraction moved any byte.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>
#include <string>
#include <vector>

#include "CardPrints.h"
#include "DriverTestSupport.h"
#include "wsq/Wsq.h"

namespace {

namespace fs = std::filesystem;

using finger7::drivertest::Grey;
using finger7::drivertest::ReadBytes;
using finger7::drivertest::ReadGreyPgm;

void PrintLine(const std::string& name, int result, const std::vector<std::uint8_t>& bytes) {
  std::printf("%s %d ", name.c_str(), result);
  for (std::uint8_t b : bytes) std::printf("%02x", b);
  std::printf("\n");
}

// The card's twenty prints through the C interface; false when it is missing.
bool DumpCard() {
  using namespace finger7::cardtest;
  std::vector<int> all(kFingers);
  std::iota(all.begin(), all.end(), 0);
  const Card card = LoadCard(all);
  if (!card.missing.empty()) return std::fprintf(stderr, "%s\n", card.missing.c_str()), false;
  RqMContext* ctx = nullptr;
  if (RqMinitSDK(&ctx) != 0) return std::fprintf(stderr, "no engine context\n"), false;
  for (unsigned type : {0u, 2u})
    for (int f = 0; f < kFingers; ++f)
      for (const auto& [kind, image] : {std::pair("rolled", &card.rolledImage[std::size_t(f)]),
                                        std::pair("plain", &card.plainImage[std::size_t(f)])}) {
        const Bytes out = Processed(ctx, *image, type, f + 1);
        PrintLine("card-" + std::to_string(f + 1) + "-" + kind + "-type" + std::to_string(type), out.empty(), out);
      }
  RqMcloseSDK(&ctx);
  return true;
}

}  // namespace

int main() {
  if (!DumpCard()) return 1;
  const fs::path root = fs::path(STATION_SHARED_DATA_DIR) / "fingerprint";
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
      PrintLine(path.filename().string(), e.result, e.templ);
    }
  }
  return 0;
}
