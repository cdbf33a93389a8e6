// Seeded hostile input for every HGM reader: promat and eigen files, template
// blobs and score maps. Each must be refused with a text or read into
// something every later call handles. CVAFACE_FUZZ_CASES sets the count.
#include "FaceHGM/FaceHGM.h"
#include "HgmTestSupport.h"
#include "rd/BCmdLine.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace RD;
using namespace hgmtest;

namespace {

int fuzzCases() {
  const char* n = std::getenv("CVAFACE_FUZZ_CASES");
  return n ? std::max(1, std::atoi(n)) : 150;
}

// Flipped bytes, forged 32-bit counts, cuts and random tails.
std::vector<unsigned char> mutate(std::vector<unsigned char> bytes, std::mt19937& rng) {
  std::uniform_int_distribution<int> kind(0, 3);
  const auto at = [&](size_t limit) { return std::uniform_int_distribution<size_t>(0, limit ? limit - 1 : 0)(rng); };
  const int rounds = 1 + int(rng() % 4);
  for (int r = 0; r < rounds && !bytes.empty(); ++r) {
    switch (kind(rng)) {
      case 0: bytes[at(bytes.size())] = static_cast<unsigned char>(rng()); break;
      case 1: {
        const int32_t forged[] = {-1, 0, 1, 2, 7, 0x7FFFFFFF, int32_t(0x80000000), 100000, int32_t(rng())};
        const size_t pos = at(bytes.size()) & ~size_t(3);
        if (pos + 4 <= bytes.size()) std::memcpy(bytes.data() + pos, &forged[rng() % 9], 4);
        break;
      }
      case 2: bytes.resize(at(bytes.size())); break;
      default:
        for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<unsigned char>(rng()));
    }
  }
  return bytes;
}

}  // namespace

TEST(HgmReaderFuzzTest, PromatAndEigenFiles) {
  ScratchDir dir("fuzz-files");
  ASSERT_EQ(runTool("write-files " + dir.str()), 0);
  std::mt19937 rng(62);
  int refused = 0, read = 0;
  for (const char* name : {"promat.pmt", "eigen.dat", "eigen-bare.dat"}) {
    const std::vector<unsigned char> good = fileBytes(dir.path() / name);
    for (int c = 0; c < fuzzCases(); ++c) {
      writeBytes(dir.path() / "case.bin", mutate(good, rng));
      std::vector<const char*> options{"fuzz", "-cutoff-low-standard", "1", "-cutoff-high-standard", "1",
                                       "-nof-vectors-selection", "2"};
      BCmdLine cmd(int(options.size()), options.data());
      HgmPyrAdaptation a(cmd, 2, 4);
      const std::string text = thrownText([&] { a.read((dir.path() / "case.bin").string()); });
      if (!text.empty()) {
        EXPECT_EQ(a.setCount(), 0);
        ++refused;
        continue;
      }
      ++read;
      // Whatever was read: adaptation works or refuses with a text.
      BVector<float> v(8);
      for (int i = 0; i < 8; ++i) v.at(i) = float(i + 1);
      std::ignore = thrownText([&] { a.adapt(v); });
      std::ignore = thrownText([&] { a.select(v); });
    }
  }
  std::cout << "promat and eigen files: " << refused << " refused, " << read << " read\n";
  EXPECT_GT(refused, 0);
}

TEST(HgmReaderFuzzTest, TemplateBlobsAndScoreMaps) {
  ScratchDir dir("fuzz-blobs");
  writeIdentityMaps(dir.path());
  std::mt19937 rng(63);
  for (const char* type : {"float", "byte", "bit"}) {
    const FaceHGM engine(dir.str(), "none", "", "", false, type);
    const int size = FaceHGMTemplate().getSize(&engine);
    std::vector<unsigned char> good(static_cast<size_t>(size));
    for (auto& b : good) b = static_cast<unsigned char>(rng());
    const FaceHGMTemplate reference(good.data(), unsigned(size), &engine);
    for (int c = 0; c < fuzzCases(); ++c) {
      const std::vector<unsigned char> bytes = mutate(good, rng);
      FaceHGMTemplate t;
      const std::string text = thrownText([&] { t.setData(bytes.data(), unsigned(bytes.size()), &engine); });
      if (!text.empty()) continue;
      // Random floats may be NaN or infinite: scores may be too, but nothing
      // is read outside the parts.
      std::ignore = thrownText([&] { std::ignore = engine.match(t, reference); });
      std::ignore = thrownText([&] { std::ignore = engine.match(reference, t); });
      std::ignore = thrownText([&] { std::ignore = engine.matchXORBit(t, reference); });
      std::ignore = thrownText([&] { std::ignore = engine.matchXORFloat(t, reference); });
    }
  }
  // Score maps: random text either reads or fails construction with a text.
  const std::string alphabet = "0123456789 .-+eE\nx,";
  for (int c = 0; c < fuzzCases() / 10 + 1; ++c) {
    std::string text;
    const int length = int(rng() % 40);
    for (int i = 0; i < length; ++i) text += alphabet[rng() % alphabet.size()];
    {
      std::ofstream map(dir.path() / "mapLDA.dat");
      map << text;
    }
    testing::internal::CaptureStderr();
    std::ignore = thrownText([&] { FaceHGM(dir.str(), "none", "", "", false, "float"); });
    testing::internal::GetCapturedStderr();
  }
}
