// The sample card's ten fingers as mated pairs: each rolled print and its
// plain impression (the thumbs' own plain prints, the other fingertips cut
// from the slaps by engines/finger7/capi/tests/data/card-slap-boxes.csv),
// extracted by the engine's RqMprocess and converted by CRqFConverter.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FylRqF7.h"
#include "RqM.h"
#include "wsq/Wsq.h"
#include "platform/testsupport.h"

namespace rqfcard {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
constexpr int kFingers = 10;

// Pixels are stored row by row, one byte each and without padding, which Cut relies on when it
// steps by width. Empty pixels mean that there is no image.
struct Grey {
  int width = 0, height = 0;
  Bytes pixels;
};

// Both arrays are indexed by the 0-based finger, and the entries of fingers not in use stay empty.
// Read them only when missing is empty.
struct CardPairs {
  std::vector<int> fingers;                   // 0-based fingers in use
  std::array<Bytes, kFingers> rolled, plain;  // engine templates (envelopes)
  std::string missing;                        // why the card could not be read
};

// Fingers 1, 2 and 7 (a plain thumb and a fingertip of each slap) unless
// RQF_CARD_PRINTS=all.
inline std::vector<int> FingersInUse() {
  const char* all = std::getenv("RQF_CARD_PRINTS");
  if (all != nullptr && std::string(all) == "all") return {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  return {0, 1, 6};
}

inline fs::path Folder() { return platform::testsupport::sampleData("fingerprint/nist_an2k_samples/tpcard_extracted"); }

inline Grey Decode(int fgp, const std::string& suffix) {
  // Pads the number to two digits, so finger 1 looks for "fgp01_" and the right slap's 13 for
  // "fgp13_".
  const std::string prefix = (fgp < 10 ? "fgp0" : "fgp") + std::to_string(fgp) + "_";
  for (const auto& entry : fs::directory_iterator(Folder())) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(prefix) && name.ends_with(suffix)) {
      std::ifstream in(entry.path(), std::ios::binary);
      const Bytes bytes{std::istreambuf_iterator<char>(in), {}};
      const wsq::DecodedImage image = wsq::decode(bytes);
      return {image.width, image.height, image.pixels};
    }
  }
  // No matching file gives an empty image, which Extract passes on as an empty template.
  return {};
}

// The right and bottom edges are exclusive, and the box is clipped to the image: left -5 and right
// 900 on a width of 800 take columns 0 to 799.
inline Grey Cut(const Grey& from, int left, int top, int right, int bottom) {
  left = std::max(left, 0), top = std::max(top, 0);
  right = std::min(right, from.width), bottom = std::min(bottom, from.height);
  Grey out{right - left, bottom - top, {}};
  // A box wholly outside the image has a zero or negative size after clipping, and must be dropped
  // before the rows are copied.
  if (out.width <= 0 || out.height <= 0) return {};
  for (int y = top; y < bottom; ++y) {
    const auto row = from.pixels.begin() + std::ptrdiff_t(y) * from.width;
    out.pixels.insert(out.pixels.end(), row + left, row + right);
  }
  return out;
}

inline Bytes Extract(RqMContext* context, const Grey& g) {
  Bytes envelope(std::size_t(RqMallocateTemplateFmt(nullptr, nullptr, 0)));
  int length = 0;
  std::uint8_t quality = 0;
  if (g.pixels.empty() ||
      RqMprocess(context, g.pixels.data(), g.width, g.height, 500, 0, 0, 0, envelope.data(), &length, &quality) != 0)
    return {};
  // The envelope keeps its full allocated size; length is not used to shorten it.
  return envelope;
}

inline CardPairs Load(const std::vector<int>& fingers) {
  CardPairs c;
  c.fingers = fingers;
  const auto inUse = [&](int f) { return std::find(fingers.begin(), fingers.end(), f) != fingers.end(); };
  // The comma expression stores the reason first and then returns c.
  if (!fs::is_directory(Folder())) return c.missing = "card prints not found under " + Folder().string(), c;
  RqMContext* context = nullptr;
  if (RqMinitSDK(&context) != 0) return c.missing = "RqMinitSDK failed", c;
  for (int f : fingers) c.rolled[f] = Extract(context, Decode(f + 1, "_rolled.wsq"));
  // The thumbs' plain prints are separate images, 11 for finger 1 and 12 for finger 6; the
  // remaining plain prints come from the slaps.
  if (inUse(0)) c.plain[0] = Extract(context, Decode(11, "_plain.wsq"));
  if (inUse(5)) c.plain[5] = Extract(context, Decode(12, "_plain.wsq"));
  const std::array<Grey, 2> slaps{Decode(13, "_slap.wsq"), Decode(14, "_slap.wsq")};
  std::ifstream boxes(STATION_SOURCE_DIR "/engines/finger7/capi/tests/data/card-slap-boxes.csv");
  // If the box list cannot be opened, the loop ends at once and the check at the end reports the
  // fingers left without a plain template.
  for (std::string line; std::getline(boxes, line);) {
    int finger = 0, slap = 0, left = 0, top = 0, right = 0, bottom = 0;
    // Requiring six numbers skips a heading or an incomplete row. The finger and slap tests also
    // guard the indexing below: slap 13 becomes slaps[0], 14 becomes slaps[1].
    if (std::sscanf(line.c_str(), "%d,%d,%d,%d,%d,%d", &finger, &slap, &left, &top, &right, &bottom) == 6 &&
        inUse(finger - 1) && (slap == 13 || slap == 14))
      c.plain[finger - 1] = Extract(context, Cut(slaps[slap - 13], left, top, right, bottom));
  }
  // Closed once all extraction is done; the templates are plain byte vectors and no longer need
  // the context.
  RqMcloseSDK(&context);
  for (int f : fingers)
    if (c.rolled[f].empty() || c.plain[f].empty()) c.missing = "finger " + std::to_string(f + 1) + " gave no template";
  return c;
}

// Loaded on the first call and shared by later ones in the process, so RQF_CARD_PRINTS has no
// effect if changed after that.
inline const CardPairs& Card() {
  static const CardPairs card = Load(FingersInUse());
  return card;
}

// The envelope as an RqF template of the flavour; empty when it fails.
inline Bytes Convert(RqF_7::CRqFConverter& converter, const Bytes& envelope, int flavor, bool probe) {
  // The output buffer is sized for 250 minutiae, matching the limit given to the converter, and
  // then cut to the written size.
  Bytes out(std::size_t(probe ? RqF_7::GetProbeTemplateSize(flavor, 250) : RqF_7::GetGalleryTemplateSize(flavor, 250)));
  int size = 0;
  if (converter.TemplateFromFG7(envelope.data(), out.data(), &size, flavor, probe, 250, 0, 0) != 0) return {};
  out.resize(std::size_t(size));
  return out;
}

}  // namespace rqfcard
