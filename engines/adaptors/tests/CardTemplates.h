// The sample ten-print card's 14 prints (10 rolled, 2 plain thumbs, 2 slaps)
// as engine-7 templates made by the engine's own RqMprocess, and their
// unpacked minutiae as the converter reads them. The normal suite takes
// three (rolled thumb 1, plain thumb 11, slap 13, which the engine crops);
// RQF_CARD_PRINTS=all takes all 14.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Fylgor7.h"
#include "RqM.h"
#include "VuntaFixture.h"
#include "rqf/Fg7Conversion.h"
#include "wsq/Wsq.h"
#include "platform/testsupport.h"

namespace rqftest {

namespace fs = std::filesystem;

struct CardTemplate {
  std::string name;
  std::vector<std::uint8_t> envelope;  // zero-padded to the type's full size
};

// A non-empty missing can come with some prints already loaded, so test it before using them.
struct CardSet {
  std::vector<CardTemplate> prints;
  std::string missing;  // why the card could not be read
};

inline fs::path CardFolder() {
  return platform::testsupport::sampleData("fingerprint/nist_an2k_samples/tpcard_extracted");
}

inline CardSet LoadCardTemplates() {
  CardSet card;
  if (!fs::is_directory(CardFolder()))
    return card.missing = "card prints not found under " + CardFolder().string(), card;
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(CardFolder()))
    if (entry.path().extension() == ".wsq") files.push_back(entry.path());
  // Directory iteration has no defined order; sorting makes the prints come out in the same order
  // on each run.
  std::sort(files.begin(), files.end());
  // Counted before the selection below, so an incomplete card is reported even when the three
  // prints in normal use are there.
  if (files.size() != 14) return card.missing = "expected the card's 14 WSQ prints", card;
  const char* all = std::getenv("RQF_CARD_PRINTS");
  if (all == nullptr || std::string(all) != "all")
    std::erase_if(files, [](const fs::path& f) {
      const std::string name = f.filename().string();
      // The underscore completes the number, and the remaining prints are erased before any
      // decoding, which keeps the normal run short.
      return !name.starts_with("fgp01_") && !name.starts_with("fgp11_") && !name.starts_with("fgp13_");
    });
  RqMContext* context = nullptr;
  if (RqMinitSDK(&context) != 0) return card.missing = "RqMinitSDK failed", card;
  for (const fs::path& file : files) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    const wsq::DecodedImage image = wsq::decode(bytes);
    // A vector starts zeroed and is stored at full size, so the bytes that the engine does not
    // write stay 0.
    std::vector<std::uint8_t> out(std::size_t(RqMallocateTemplateFmt(nullptr, nullptr, 0)));
    int length = 0;
    std::uint8_t quality = 0;
    const int rc = RqMprocess(context, image.pixels.data(), image.width, image.height, 500, 0, 0, 0, out.data(),
                              &length, &quality);
    if (rc != 0) {
      card.missing = file.filename().string() + ": RqMprocess gave " + std::to_string(rc);
      // Leaves the loop instead of returning, so that the context below is still closed.
      break;
    }
    card.prints.push_back({file.stem().string(), std::move(out)});
  }
  RqMcloseSDK(&context);
  return card;
}

// One extraction serves all tests of the process.
inline const CardSet& Card() {
  static const CardSet card = LoadCardTemplates();
  return card;
}

// An engine template unpacked by the engine, with what its envelope records.
struct Unpacked {
  // The view's pointers are obtained from this buffer. Moving an Unpacked keeps the heap block in
  // place, but a copy gets a new block while its view still holds the first one's pointers, so the
  // first must outlive it.
  std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(151057);
  rqf::VuntaView view;
  rqf::EnvelopeFacts facts;
  int result = 0;
};

inline Unpacked UnpackEnvelope(const std::vector<std::uint8_t>& envelope) {
  Unpacked u;
  // Passed as the capacity of the output buffer.
  int size = int(u.bytes.size());
  u.result = DecompressFG6Template(envelope.data(), u.bytes.data(), &size);
  // After a failure the view and facts keep their defaults; callers check result before reading
  // them.
  if (u.result != 0) return u;
  // The engine reports counts as short, so they are received in locals and then widened into the
  // view.
  short integrals = 0, minutiae = 0, across = 0, down = 0;
  u.view.integrals = FindVuntaIntegrals(u.bytes.data(), &integrals);
  u.view.minutiae = FindVuntaMinutiae(u.bytes.data(), &minutiae);
  FindVuntaQualityMap(u.bytes.data(), &across, &down);
  u.view.integralCount = integrals, u.view.minutiaCount = minutiae;
  u.view.mapColumns = across, u.view.mapRows = down;
  rqf::EnvelopeFacts& f = u.facts;
  RqMReadAngleOfstAndTol(nullptr, envelope.data(), &f.angleUsed, &f.angleOffset, &f.angleTolerance, &f.angleConfidence);
  const int flag = 1;
  int present = 0;
  RqMgetCropOffset(&flag, 0, envelope.data(), &present, &f.cropX, &f.cropY);
  f.hasCrop = present != 0;
  char letters[8] = {};
  // Only the first class letter is kept. When the call fails or reports no class, the count is
  // forced to 0, which marks the letter and confidence as not to be used.
  if (RqMgetRpBClass(1, envelope.data(), &f.classCount, letters, &f.classConfidence) == 0 && f.classCount > 0)
    f.classLetter = letters[0];
  else
    f.classCount = 0;
  return u;
}

}  // namespace rqftest

// Declares card in the calling scope, so it can appear once per scope. The assertion returns from
// the enclosing function, which must therefore be a test body or return void.
#define REQUIRE_CARD_TEMPLATES()                    \
  SKIP_WITHOUT_SAMPLE_DATA(rqftest::CardFolder());  \
  const rqftest::CardSet& card = rqftest::Card();   \
  ASSERT_TRUE(card.missing.empty()) << card.missing;
