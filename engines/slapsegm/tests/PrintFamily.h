// The single prints and the slaps of the shared data, and the copies a
// turned finger or hand on a live scanner gives of them: turned 0 to 35
// degrees either way on a white canvas grown to hold it, then Gaussian
// noise of sigma 0 to 15 over the whole image.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "NoisyCopies.h"
#include "Type14Images.h"
#include "platform/testsupport.h"
#include "wsq/Wsq.h"

namespace slap_testing {

struct FamilyPrint {
  std::string name;
  GreyImage image;
  int fingers;  // 1 for a single print, else the fingers of the slap
};

inline GreyImage wsqImage(const std::filesystem::path& fileA) {
  std::ifstream in(fileA, std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  wsq::DecodedImage d = wsq::decode(bytes);
  return {d.width, d.height, std::move(d.pixels)};
}

inline GreyImage pgmImage(const std::filesystem::path& fileA) {
  platform::testsupport::PgmImage p = platform::testsupport::readPgm(fileA);
  return {p.width, p.height, std::move(p.pixels)};
}

// Every single print and every slap of the shared data (empty without it).
// The blank and the dark WSQ reference images hold no print and are left out.
inline std::vector<FamilyPrint> familyPrints() {
  namespace fs = std::filesystem;
  const fs::path fingerprint = platform::testsupport::sampleData("fingerprint");
  std::vector<FamilyPrint> prints;
  if (!fs::exists(fingerprint)) return prints;
  const fs::path card = fingerprint / "nist_an2k_samples/tpcard_extracted";
  const char* rolled[] = {"fgp01_R_thumb", "fgp02_R_index", "fgp03_R_middle", "fgp04_R_ring", "fgp05_R_little",
                          "fgp06_L_thumb", "fgp07_L_index", "fgp08_L_middle", "fgp09_L_ring", "fgp10_L_little"};
  for (const char* finger : rolled)
    prints.push_back({finger, wsqImage(card / (std::string(finger) + "_rolled.wsq")), 1});
  prints.push_back({"fgp11 plain thumb", wsqImage(card / "fgp11_R_thumb_plain.wsq"), 1});
  prints.push_back({"fgp12 plain thumb", wsqImage(card / "fgp12_L_thumb_plain.wsq"), 1});
  prints.push_back(
      {"latent's exemplar", pgmImage(fingerprint / "nist_an2k_samples/latent_pair_extracted/exemplar_rolled_L_middle_800x768.pgm"), 1});
  for (int k = 1; k <= 5; ++k) {
    const std::string name = "SFinGe_Test0" + std::to_string(k);
    prints.push_back({name, pgmImage(fingerprint / "nfiq2_sfinge" / (name + ".pgm")), 1});
  }
  const fs::path reference = fingerprint / "nist_wsq_reference_v2/original";
  for (const char* name : {"cmp00001", "cmp00007", "cmp00010", "cmp00015", "a039"})
    prints.push_back({name, pgmImage(reference / (std::string(name) + ".pgm")), 1});
  prints.push_back({"fgp13 right slap", wsqImage(card / "fgp13_R_four_finger_slap.wsq"), 4});
  prints.push_back({"fgp14 left slap", wsqImage(card / "fgp14_L_four_finger_slap.wsq"), 4});
  prints.push_back({"a001 slap", pgmImage(reference / "a001.pgm"), 4});
  prints.push_back({"b157 slap", pgmImage(reference / "b157.pgm"), 4});
  prints.push_back({"sample_01 two thumbs", pgmImage(reference / "sample_01.pgm"), 2});
  for (const Type14Image& record : type14Images(fingerprint / "nist_an2k_samples/type-14-amp-nqm-utf8.an2")) {
    wsq::DecodedImage d = wsq::decode(record.wsq);
    // The right slap, the left slap without its ring finger, both thumbs.
    const int fingers = record.position == 15 ? 2 : record.position == 14 ? 3 : 4;
    prints.push_back({"amputee's " + std::to_string(record.position), {d.width, d.height, std::move(d.pixels)}, fingers});
  }
  return prints;
}

struct Copy {
  int degrees;  // clockwise on screen
  int sigma;    // of the noise, in grey levels
};

// Every copy of the sweep: 0 to 35 degrees in steps of 5 either way, sigma
// 0, 5, 10 and 15.
inline std::vector<Copy> everyCopy() {
  std::vector<Copy> copies;
  for (int degrees = -35; degrees <= 35; degrees += 5)
    for (int sigma : {0, 5, 10, 15}) copies.push_back({degrees, sigma});
  return copies;
}

// The copies a test makes of print number indexA: every copy with
// PRINT_FAMILY_FULL=1, else one, in turn over the prints, so that the prints
// together cover turns of 15 to 35 degrees both ways with sigma 10 and 15
// (the copies that the slap test used to take for several fingers).
inline std::vector<Copy> copiesOf(std::size_t indexA) {
  const char* full = std::getenv("PRINT_FAMILY_FULL");
  if (full != nullptr && std::string(full) == "1") return everyCopy();
  static const Copy hard[] = {{15, 10}, {-25, 15}, {35, 15}, {-15, 15}, {25, 10}, {-35, 10},
                              {35, 10}, {-25, 10}, {15, 15}, {-35, 15}, {25, 15}, {-15, 10}};
  return {hard[indexA % (sizeof hard / sizeof hard[0])]};
}

// The copy of the print, noise seeded by the copy and the print's place.
inline GreyImage copyOf(const GreyImage& printA, const Copy& copyA, std::size_t indexA, int marginA = 60) {
  GreyImage copy = turnedOnWhite(printA, copyA.degrees, marginA);
  addNoise(copy, copyA.sigma, 1000u * indexA + std::uint64_t(copyA.degrees + 100) * 16u + std::uint64_t(copyA.sigma));
  return copy;
}

}  // namespace slap_testing
