// The ten-print card of one person as the matcher tests and benches use it:
// rolled prints 1..10 and their plain impressions (the thumbs' own plain
// prints, the other fingertips cut from the slaps by data/card-slap-boxes.csv),
// extracted by the engine's driver into templates and minutia set records.
#pragma once

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "DriverTestSupport.h"
#include "finger7/Envelope.h"
#include "finger7/MinutiaSet.h"
#include "RqM.h"
#include "platform/testsupport.h"

namespace finger7::cardtest {

using drivertest::DecodeWsqFile;
using drivertest::Grey;
namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
constexpr int kFingers = 10;

inline Grey Cut(const Grey& from, int left, int top, int right, int bottom) {
  left = std::max(left, 0), top = std::max(top, 0);
  right = std::min(right, from.width), bottom = std::min(bottom, from.height);
  Grey out{right - left, bottom - top, {}};
  if (out.width <= 0 || out.height <= 0) return {};
  for (int y = top; y < bottom; ++y) {
    const auto row = from.pixels.begin() + std::ptrdiff_t(y) * from.width;
    out.pixels.insert(out.pixels.end(), row + left, row + right);
  }
  return out;
}

// An extracted print: the engine template (header and finger part) and its
// minutiae as a set record.
struct Print {
  Bytes templ, set;
  int minutiae = 0;
};

inline Print Extract(ExtractionDriver& driver, const Grey& grey) {
  const auto e = drivertest::ExtractGrey(driver, grey.pixels.data(), grey.width, grey.height);
  if (e.result != 0) return {};
  Bytes envelope = e.templ;
  PrependFG6Envelope(envelope);
  MinutiaSet set;
  if (TemplateToMinutiaSetInBox(envelope, Box{-32768, 32767, -32768, 32767}, set) != 0) return {};
  return {e.templ, WriteMinutiaSet(set), e.MinutiaCount()};
}

// RqMprocess of a grey print into a template of `type`; empty on failure.
inline Bytes Processed(RqMContext* ctx, const Grey& grey, unsigned type, int finger) {
  Bytes out(std::size_t(RqMallocateTemplateFmt(nullptr, nullptr, type)), 0);
  int length = 0;
  std::uint8_t quality = 0;
  const int rc = RqMprocess(ctx, grey.pixels.data(), grey.width, grey.height, 500, finger, 0, type, out.data(),
                            &length, &quality);
  return rc == 0 ? out : Bytes{};
}

// RqMprocess of a grey print into a type-0 template as the station stores
// it, cut to the length the engine reports; empty on failure.
inline Bytes Stored(RqMContext* ctx, const Grey& grey, int finger) {
  Bytes out(std::size_t(RqMallocateTemplateFmt(nullptr, nullptr, 0)), 0);
  int length = 0;
  std::uint8_t quality = 0;
  if (RqMprocess(ctx, grey.pixels.data(), grey.width, grey.height, 500, finger, 0, 0, out.data(), &length,
                 &quality) != 0)
    return {};
  out.resize(std::size_t(length));
  return out;
}

struct Card {
  std::vector<int> fingers;  // the rows in use, 0-based
  std::array<Print, kFingers> rolled, plain;
  std::array<Grey, kFingers> rolledImage, plainImage;
  std::string missing;  // why the card could not be read
};

inline fs::path CardFolder() {
  return platform::testsupport::sampleData("fingerprint/nist_an2k_samples/tpcard_extracted");
}

inline fs::path FindPrint(int fgp, const std::string& suffix) {
  const std::string prefix = (fgp < 10 ? "fgp0" : "fgp") + std::to_string(fgp) + "_";
  if (fs::is_directory(CardFolder()))
    for (const auto& entry : fs::directory_iterator(CardFolder())) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with(prefix) && name.ends_with(suffix)) return entry.path();
    }
  return {};
}

// Extracts the card's fingers (0-based rows); `missing` says why it could not.
inline Card LoadCard(const std::vector<int>& fingersA) {
  Card c;
  if (!fs::is_directory(CardFolder())) return c.missing = "card prints not found under " + CardFolder().string(), c;
  c.fingers = fingersA;
  const auto inUse = [&c](int finger) { return std::ranges::count(c.fingers, finger - 1) > 0; };
  ExtractionDriver driver;
  for (int f : c.fingers) {
    c.rolledImage[f] = DecodeWsqFile(FindPrint(f + 1, "_rolled.wsq"));
    c.rolled[f] = Extract(driver, c.rolledImage[f]);
    if (c.rolled[f].templ.empty()) return c.missing = "rolled print " + std::to_string(f + 1) + " gave no template", c;
  }
  for (auto [thumb, plain] : {std::pair(1, 11), std::pair(6, 12)})
    if (inUse(thumb)) {
      c.plainImage[thumb - 1] = DecodeWsqFile(FindPrint(plain, "_plain.wsq"));
      c.plain[thumb - 1] = Extract(driver, c.plainImage[thumb - 1]);
    }
  std::ifstream boxes(STATION_SOURCE_DIR "/engines/finger7/capi/tests/data/card-slap-boxes.csv");
  std::array<Grey, 2> slaps{DecodeWsqFile(FindPrint(13, "_slap.wsq")), DecodeWsqFile(FindPrint(14, "_slap.wsq"))};
  for (std::string line; std::getline(boxes, line);) {
    if (line.empty() || line[0] == '#' || line.starts_with("finger")) continue;
    int finger = 0, slap = 0, left = 0, top = 0, right = 0, bottom = 0;
    if (std::sscanf(line.c_str(), "%d,%d,%d,%d,%d,%d", &finger, &slap, &left, &top, &right, &bottom) != 6 ||
        finger < 1 || finger > kFingers || (slap != 13 && slap != 14))
      return c.missing = "bad box line: " + line, c;
    if (inUse(finger)) {
      c.plainImage[finger - 1] = Cut(slaps[slap - 13], left, top, right, bottom);
      c.plain[finger - 1] = Extract(driver, c.plainImage[finger - 1]);
    }
  }
  for (int f : c.fingers)
    if (c.plain[f].templ.empty()) return c.missing = "no plain template of finger " + std::to_string(f + 1), c;
  return c;
}

}  // namespace finger7::cardtest
