// The sample ten-print card for finger module tests: rolled prints 1..10
// and plain impressions of the same fingers (the thumbs' own, the others cut
// from the slaps by the boxes of the engine's card test), as grey images.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "CvaImage/ByteImage.h"
#include "wsq/Wsq.h"
#include "platform/testsupport.h"

namespace fingercard {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Pixels are stored row by row, one byte each with no padding, which cut relies on. Empty pixels
// mean the print could not be loaded.
struct Grey {
  unsigned width = 0, height = 0;
  Bytes pixels;
};

inline fs::path cardFolder() {
  return platform::testsupport::sampleData("fingerprint/nist_an2k_samples/tpcard_extracted");
}

// A file that cannot be opened reads as no bytes, so it gives an empty Grey without reaching the
// decoder.
inline Grey decodeFile(const fs::path& pathA) {
  std::ifstream in(pathA, std::ios::binary);
  const Bytes bytes{std::istreambuf_iterator<char>(in), {}};
  if (bytes.empty()) return {};
  const wsq::DecodedImage image = wsq::decode(bytes);
  return {unsigned(image.width), unsigned(image.height), image.pixels};
}

// The number is padded to two digits and closed by an underscore, so finger 1 looks for "fgp01_"
// and cannot match finger 10 or 11.
inline Grey cardPrint(int fgpA, const std::string& suffixA) {
  const std::string prefix = (fgpA < 10 ? "fgp0" : "fgp") + std::to_string(fgpA) + "_";
  if (fs::is_directory(cardFolder()))
    for (const auto& entry : fs::directory_iterator(cardFolder())) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with(prefix) && name.ends_with(suffixA)) return decodeFile(entry.path());
    }
  return {};
}

// Right and bottom are exclusive and clipped to the image: left 10, right 30 on a 25 pixel wide
// image gives width 15. Left and top must not lie beyond the clipped edges, because the
// subtraction is unsigned.
inline Grey cut(const Grey& fromA, unsigned leftA, unsigned topA, unsigned rightA, unsigned bottomA) {
  Grey out{std::min(rightA, fromA.width) - leftA, std::min(bottomA, fromA.height) - topA, {}};
  for (unsigned y = topA; y < topA + out.height; ++y) {
    const auto row = fromA.pixels.begin() + std::ptrdiff_t(y) * fromA.width;
    out.pixels.insert(out.pixels.end(), row + leftA, row + leftA + out.width);
  }
  return out;
}

inline wtimg::ByteImage imageOf(const Grey& greyA) {
  return wtimg::ByteImage(greyA.width, greyA.height, 0, 0, greyA.pixels.data(), wtimg::UnitResolution(1), 500, 500);
}

// Both print vectors have ten slots indexed by 0-based finger, whichever fingers are listed. An
// empty missing string means every listed finger has both prints.
struct Card {
  std::vector<int> fingers;  // 0-based
  std::vector<Grey> rolled = std::vector<Grey>(10), plain = std::vector<Grey>(10);
  std::string missing;
};

// The listed fingers (0-based) of the card.
inline Card loadCard(std::vector<int> fingersA) {
  Card card;
  if (!fs::is_directory(cardFolder())) return card.missing = "card prints not found under " + cardFolder().string(), card;
  card.fingers = std::move(fingersA);
  for (int f : card.fingers) card.rolled[f] = cardPrint(f + 1, "_rolled.wsq");
  // Prints 11 and 12 are the plain thumbs, stored at 0 and 5 for fingers 1 and 6.
  card.plain[0] = cardPrint(11, "_plain.wsq");
  card.plain[5] = cardPrint(12, "_plain.wsq");
  const Grey slaps[2] = {cardPrint(13, "_slap.wsq"), cardPrint(14, "_slap.wsq")};
  std::ifstream boxes(STATION_SOURCE_DIR "/engines/finger7/capi/tests/data/card-slap-boxes.csv");
  for (std::string line; std::getline(boxes, line);) {
    unsigned finger = 0, slap = 0, left = 0, top = 0, right = 0, bottom = 0;
    // Lines that do not start with six numbers, such as a heading, are skipped. A row for finger 7
    // on slap 14 cuts from slaps[1] into plain[6].
    if (std::sscanf(line.c_str(), "%u,%u,%u,%u,%u,%u", &finger, &slap, &left, &top, &right, &bottom) == 6 &&
        finger >= 1 && finger <= 10 && (slap == 13 || slap == 14))
      card.plain[finger - 1] = cut(slaps[slap - 13], left, top, right, bottom);
  }
  // Only listed fingers are checked, and the first gap is the one reported.
  for (int f : card.fingers)
    if (card.rolled[f].pixels.empty() || card.plain[f].pixels.empty())
      return card.missing = "card print of finger " + std::to_string(f + 1) + " missing", card;
  return card;
}

// Fingers 1, 2 and 7 in the normal suite; FINGER7_CARD_FINGERS=10 takes all.
inline Card loadCard() {
  const char* all = std::getenv("FINGER7_CARD_FINGERS");
  return loadCard(all != nullptr && std::atoi(all) >= 10 ? std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}
                                                         : std::vector<int>{0, 1, 6});
}

// Loaded on first use and then shared, so later changes to the environment variable have no
// effect.
inline const Card& theCard() {
  static const Card card = loadCard();
  return card;
}

}  // namespace fingercard

// Use it directly in a void test body: ASSERT_TRUE returns from the enclosing function, and card
// stays declared for the rest of the scope.
#define REQUIRE_CARD()                                  \
  SKIP_WITHOUT_SAMPLE_DATA(fingercard::cardFolder());     \
  const fingercard::Card& card = fingercard::theCard();   \
  ASSERT_TRUE(card.missing.empty()) << card.missing;

