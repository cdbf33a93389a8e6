// The ten-print card of the shared data as templates: the rolled prints,
// the plain thumbs and the other plain fingers cut from the two four-finger
// slaps, each with its image and its extracted payload. The thumbs only in
// the normal suite; the whole card with FINGER6_ALL_REAL_PRINTS=1.
#pragma once

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Extraction.h"
#include "RealPrints.h"

namespace finger6::test {

inline const std::filesystem::path kTenPrintCard = kPrints / "nist_an2k_samples/tpcard_extracted";

struct CardPrint {
  std::string name;
  int finger = 0;  // card finger position 1..10
  bool plain = false;
  std::vector<std::uint8_t> payload;
  Grey image;
};

// Boxes (x, y, width, height) of the plain fingers in the slaps, by finger position.
struct SlapBox {
  const char* slap;
  int finger, x, y, width, height;
};
inline constexpr SlapBox kSlapBoxes[] = {
    {"fgp13_R_four_finger_slap", 2, 20, 520, 380, 480},  {"fgp13_R_four_finger_slap", 3, 380, 80, 360, 480},
    {"fgp13_R_four_finger_slap", 4, 760, 40, 360, 480},  {"fgp13_R_four_finger_slap", 5, 1200, 340, 340, 440},
    {"fgp14_L_four_finger_slap", 7, 1100, 160, 360, 460}, {"fgp14_L_four_finger_slap", 8, 740, 0, 360, 420},
    {"fgp14_L_four_finger_slap", 9, 400, 60, 380, 500},  {"fgp14_L_four_finger_slap", 10, 140, 580, 320, 420},
};

inline Grey Cut(const Grey& g, const SlapBox& b) {
  Grey out{b.width, b.height, std::vector<std::uint8_t>(std::size_t(b.width) * std::size_t(b.height), 255)};
  for (int y = 0; y < b.height && b.y + y < g.height; ++y)
    for (int x = 0; x < b.width && b.x + x < g.width; ++x)
      out.pixels[std::size_t(y) * std::size_t(b.width) + std::size_t(x)] =
          g.pixels[std::size_t(b.y + y) * std::size_t(g.width) + std::size_t(b.x + x)];
  return out;
}

inline std::vector<std::uint8_t> Extracted(const Grey& g) {
  const ExtractionResult r = ExtractBody(GreyDib(g.width, g.height, g.pixels));
  return r.code == 0 ? r.payload : std::vector<std::uint8_t>{};
}

// With `extract`, each print also gets its template payload.
inline std::vector<CardPrint> LoadCard(bool extract) {
  std::vector<CardPrint> prints;
  if (!std::filesystem::exists(kTenPrintCard)) return prints;
  const bool all = AllRealPrints();
  for (const auto& e : std::filesystem::directory_iterator(kTenPrintCard)) {
    const std::string name = e.path().stem().string();
    if (e.path().extension() != ".wsq" || name.find("slap") != std::string::npos) continue;
    CardPrint p{name, std::stoi(name.substr(3, 2)), name.find("plain") != std::string::npos, {}, {}};
    if (p.plain) p.finger = p.finger == 11 ? 1 : 6;
    if (!all && p.finger != 1 && p.finger != 6) continue;
    p.image = ReadWsq(e.path());
    if (extract) p.payload = Extracted(p.image);
    if (!extract || !p.payload.empty()) prints.push_back(std::move(p));
  }
  if (all) {
    std::map<std::string, Grey> slaps;
    for (const SlapBox& b : kSlapBoxes) {
      if (!slaps.contains(b.slap)) slaps[b.slap] = ReadWsq(kTenPrintCard / (std::string(b.slap) + ".wsq"));
      CardPrint p{std::string(b.slap).substr(0, 5) + "_finger" + std::to_string(b.finger) + "_plain", b.finger, true,
                  {}, Cut(slaps[b.slap], b)};
      if (extract) p.payload = Extracted(p.image);
      if (!extract || !p.payload.empty()) prints.push_back(std::move(p));
    }
  }
  std::sort(prints.begin(), prints.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  return prints;
}

inline const std::vector<CardPrint>& Card() {
  static const std::vector<CardPrint> card = LoadCard(true);
  return card;
}

// The same prints without payloads.
inline const std::vector<CardPrint>& CardImages() {
  static const std::vector<CardPrint> card = LoadCard(false);
  return card;
}

}  // namespace finger6::test
