// The sample card's 14 prints (sorted by file name) as engine-7 templates,
// extracted once by the engine's RqMprocess; empty when the shared data is
// missing. Needs Fylgor7 and wsq.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "RqM.h"
#include "wsq/Wsq.h"

namespace benchcard {

struct Print {
  std::string name;
  std::vector<std::uint8_t> envelope;  // the engine's buffer, full size
};

inline const std::vector<Print>& CardEnvelopes() {
  static const std::vector<Print> prints = [] {
    namespace fs = std::filesystem;
    std::vector<Print> out;
    const fs::path folder = fs::path(STATION_SHARED_DATA_DIR) / "fingerprint/nist_an2k_samples/tpcard_extracted";
    if (!fs::is_directory(folder)) return out;
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder))
      if (entry.path().extension() == ".wsq") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    RqMContext* context = nullptr;
    RqMinitSDK(&context);
    for (const fs::path& file : files) {
      std::ifstream in(file, std::ios::binary);
      const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
      const wsq::DecodedImage image = wsq::decode(bytes);
      std::vector<std::uint8_t> envelope(std::size_t(RqMallocateTemplateFmt(nullptr, nullptr, 0)));
      int length = 0;
      std::uint8_t quality = 0;
      if (RqMprocess(context, image.pixels.data(), image.width, image.height, 500, 0, 0, 0, envelope.data(), &length,
                     &quality) == 0)
        out.push_back({file.stem().string(), std::move(envelope)});
    }
    RqMcloseSDK(&context);
    return out;
  }();
  return prints;
}

}  // namespace benchcard
