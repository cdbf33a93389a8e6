#include "WsqTestData.h"

#include "wsq/Wsq.h"

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <map>
#include <sstream>

namespace {

using wsqtest::Bytes;
namespace fs = std::filesystem;

// Conforming decoders differ only where float rounding meets a .5 tie:
// every pixel within 1 and at least 99.9 % equal.
void expectMatchesReference(const wsq::DecodedImage& imageA, const wsqtest::GreyImage& refA,
                            const std::string& nameA) {
  ASSERT_EQ(imageA.width, refA.width) << nameA;
  ASSERT_EQ(imageA.height, refA.height) << nameA;
  std::map<int, long> histogram;
  for (std::size_t i = 0; i < refA.pixels.size(); ++i)
    ++histogram[int(imageA.pixels[i]) - int(refA.pixels[i])];
  std::ostringstream text;
  for (auto [difference, count] : histogram) text << difference << ":" << count << " ";
  double equal = 100.0 * histogram[0] / static_cast<double>(refA.pixels.size());
  EXPECT_GE(histogram.begin()->first, -1) << nameA << " differences " << text.str();
  EXPECT_LE(histogram.rbegin()->first, 1) << nameA << " differences " << text.str();
  EXPECT_GE(equal, 99.9) << nameA << " differences " << text.str();
}

struct ReferenceCase {
  std::string stream;
  std::string decoded;
};

std::vector<ReferenceCase> referenceCases() {
  std::vector<ReferenceCase> cases;
  for (const char* rate : {"0.75", "2.25"})
    for (const auto& entry : fs::directory_iterator(wsqtest::referenceSet() / (std::string("wsq_") + rate))) {
      std::string name = entry.path().stem().string();
      cases.push_back({entry.path().string(),
                       (wsqtest::referenceSet() / (std::string("decoded_") + rate) / (name + ".pgm")).string()});
    }
  // Filters of even length (6/10) and odd non-standard ones (9/11).
  for (const char* name : {"cmp00010", "cmp00015"})
    cases.push_back({(wsqtest::referenceSet() / "nonstandard_taps" / (std::string(name) + ".wsq")).string(),
                     (wsqtest::referenceSet() / "nonstandard_taps" / (std::string(name) + ".decoded.pgm")).string()});
  return cases;
}

TEST(WsqDecode, ReferenceStreamsMatchTheirReferenceDecodes) {
  WSQ_REQUIRE_DATA();
  auto cases = referenceCases();
  ASSERT_EQ(cases.size(), 22u);
  for (const auto& c : cases) {
    auto image = wsq::decode(wsqtest::readBytes(c.stream));
    EXPECT_EQ(image.depth, 8);
    EXPECT_TRUE(image.lossy);
    EXPECT_EQ(image.ppi, -1) << c.stream << " has no comment";
    expectMatchesReference(image, wsqtest::readPgm(c.decoded), c.stream);
  }
}

// The ten-print card's streams: two Huffman tables, a NIST comment each.
TEST(WsqDecode, TenPrintStreamsHaveTheirListedSizeAndCommentResolution) {
  WSQ_REQUIRE_DATA();
  fs::path dir = *wsqtest::fingerprintData() / "nist_an2k_samples" / "tpcard_extracted";
  std::ifstream list(dir / "images.csv");
  std::string line;
  std::getline(list, line);
  int count = 0;
  while (std::getline(list, line)) {
    std::istringstream fields(line);
    std::string file, fgp, width, height;
    std::getline(fields, file, ',');
    std::getline(fields, fgp, ',');
    std::getline(fields, width, ',');
    std::getline(fields, height, ',');
    Bytes data = wsqtest::readBytes(dir / file);
    auto image = wsq::decode(data);
    EXPECT_EQ(image.width, std::stoi(width)) << file;
    EXPECT_EQ(image.height, std::stoi(height)) << file;
    std::string text(data.begin(), data.end());
    auto at = text.find("\nPPI ");
    ASSERT_NE(at, std::string::npos) << file;
    EXPECT_EQ(image.ppi, std::stoi(text.substr(at + 5))) << file;
    EXPECT_TRUE(image.ppi == 500 || image.ppi == 255) << file;
    ++count;
  }
  EXPECT_EQ(count, 14);
}

TEST(WsqDecode, ConcurrentDecodesMatchOneThread) {
  WSQ_REQUIRE_DATA();
  auto cases = referenceCases();
  std::vector<Bytes> streams;
  std::vector<std::vector<std::uint8_t>> single;
  for (const auto& c : cases) {
    streams.push_back(wsqtest::readBytes(c.stream));
    single.push_back(wsq::decode(streams.back()).pixels);
  }
  std::vector<std::future<bool>> workers;
  for (int t = 0; t < 8; ++t)
    workers.push_back(std::async(std::launch::async, [&, t] {
      bool same = true;
      for (std::size_t k = 0; k < streams.size(); ++k) {
        std::size_t i = (k + t * 3) % streams.size();
        same = same && wsq::decode(streams[i]).pixels == single[i];
      }
      return same;
    }));
  for (auto& w : workers) EXPECT_TRUE(w.get());
}

}  // namespace
