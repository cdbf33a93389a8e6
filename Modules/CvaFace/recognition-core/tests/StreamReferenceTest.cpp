// Gallery-set and probe streams against a Python reader written from the
// stream layouts (tests/tools/lfa_stream_reference.py): it parses our bytes
// field by field and writes them again from the unpacked pixels; we read
// what it writes.
#include "RecognitionTestSupport.h"
#include "recognition/FeatureDescription.h"
#include "recognition/FeatureSet.h"
#include "recognition/ProbeImage.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>

using namespace RD;
using rctest::bytesOf;
namespace fs = std::filesystem;

namespace {

// Checks the bytes of gallery sets and probes against a Python reader. runReference hands the
// script the patch settings and a stream, and returns its JSON report together with the stream the
// script wrote anew. The test compares the report with pixels that pixelRow unpacks from the
// objects in memory, requires the new stream to equal the old one, and reads it back to see that
// the comparison score stays the same. Runs must follow one another, since they use the same
// directory and each deletes it at its end.
std::string runReference(const std::string& mode, const CFeatureDescription& d, const std::string& bytes,
                         std::string& rewritten) {
  const fs::path dir = fs::temp_directory_path() / ("lfa_stream_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  nlohmann::json patches = nlohmann::json::array();
  for (const CPatchDescription& p : d.patches)
    patches.push_back({{"width", p.width}, {"height", p.height}, {"marginX", p.marginX}, {"marginY", p.marginY},
                       {"bits", p.bits}, {"twoBit", p.twoBit}, {"textureWeight", p.textureWeight}});
  // Both files are written through temporaries that close at the end of their statement, so the
  // script finds them complete.
  std::ofstream(dir / "patches.json") << patches.dump();
  std::ofstream(dir / "in.bin", std::ios::binary) << bytes;
  const char* python = std::getenv("CVAFACE_PYTHON");
  const std::string command = std::string(python ? python : "/usr/bin/python3") + " " + RECOGNITION_TESTS_DIR +
                              "/tools/lfa_stream_reference.py " + mode + " " + (dir / "patches.json").string() + " " +
                              (dir / "in.bin").string() + " " + (dir / "out.bin").string() + " > " +
                              (dir / "report.json").string();
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream report(dir / "report.json");
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::string text((std::istreambuf_iterator<char>(report)), std::istreambuf_iterator<char>());
  std::ifstream out(dir / "out.bin", std::ios::binary);
  // Both results are read into strings before the directory is removed.
  rewritten.assign((std::istreambuf_iterator<char>(out)), std::istreambuf_iterator<char>());
  fs::remove_all(dir);
  return text;
}

// Pixel values of a first feature block as the stream layouts define them.
std::vector<int> pixelRow(const CFeature& f, int row) {
  const CPatchDescription& p = *f.patch;
  const CBlockImage& block = f.blocks[0];
  const int b = p.storedBits();
  std::vector<int> values;
  if (!f.probe && b != 8) {
    const int per = 8 / b;
    for (int x = 0; x < p.width; ++x)
      values.push_back((block.at(x / per, row) >> (8 - b * (x % per + 1))) & ((1 << b) - 1));
  } else {
    // Otherwise a pixel takes a whole byte. Two-bit patches hold the value in the top two bits, so
    // 0xC0 gives 3, except in the last three columns, which are taken as they are.
    for (int x = 0; x < block.width(); ++x)
      values.push_back(p.twoBit && x < block.width() - 3 ? block.at(x, row) >> 6 : block.at(x, row));
  }
  return values;
}

}  // namespace

TEST(StreamReferenceTest, PythonReaderParsesAndRewritesOurStreams) {
  BImage<uchar> face(200, 240);
  const auto noise = rctest::randomBytes(200 * 240, 3);
  std::copy(noise.begin(), noise.end(), face.data());
  BFaceLocation eyes;
  eyes.left = BPoint(70, 100);
  eyes.right = BPoint(130, 100);
  struct Case {
    int bits;
    bool twoBit;
    float blur;
  };
  // The cases cover packed two-bit, packed four-bit and whole-byte pixels, with and without a
  // blur.
  for (const Case& c : {Case{2, true, 5.0f}, Case{4, false, 0.0f}, Case{8, false, 3.0f}}) {
    CFeatureDescription d;
    d.initLfa(c.bits, c.twoBit, c.blur);
    d.numScales = 3;
    const CFeatureSet gallery(face, eyes, &d, false, false);
    CProbeImage probe(face, eyes, &d, false);
    // The score of the original objects is the reference for the ones read back below.
    const float score = probe.compare(gallery);
    for (const std::string mode : {"gallery", "probe"}) {
      const bool isProbe = mode == "probe";
      const std::string bytes = isProbe ? bytesOf(probe) : bytesOf(gallery);
      std::string rewritten;
      const auto report = nlohmann::json::parse(runReference(mode, d, bytes, rewritten));
      const CFeatureSet& first = isProbe ? probe.featureSets[0] : gallery;
      // The probe has one set for each of the three scales, the gallery a single one.
      EXPECT_EQ(report["sets"], isProbe ? 3 : 1);
      for (size_t i = 0; i < first.features.size(); ++i) EXPECT_EQ(report["blockCounts"][i], first.features[i].blocks.size());
      EXPECT_EQ(report["firstRow"].get<std::vector<int>>(), pixelRow(first.features[0], 0)) << mode << " " << c.bits;
      // The report gives only the first row in full; the sum over all rows covers the rest of the
      // block.
      int sum = 0;
      for (int y = 0; y < first.features[0].blocks[0].height(); ++y)
        for (int v : pixelRow(first.features[0], y)) sum += v;
      EXPECT_EQ(report["firstBlockSum"], sum);
      // Only cases with a blur have their last block compared as a texture map.
      if (c.blur > 0.0f) {
        const CFeatureSet& last = isProbe ? probe.featureSets.back() : gallery;
        const CBlockImage& map = last.features.back().blocks.back();
        std::vector<std::vector<int>> rows(map.height());
        for (int y = 0; y < map.height(); ++y)
          for (int x = 0; x < map.width(); ++x) rows[y].push_back(map.at(x, y));
        EXPECT_EQ(report["lastTexture"].get<std::vector<std::vector<int>>>(), rows);
      }
      EXPECT_EQ(rewritten, bytes) << mode << " " << c.bits;
      std::istringstream in(rewritten);
      int64_t left = static_cast<int64_t>(rewritten.size());
      if (isProbe) {
        CProbeImage back;
        // The stream is read with the same description d it was made with. The probe read back is
        // compared with the original gallery, and in the other branch the original probe with the
        // gallery read back, so a wrong score points to one side.
        back.read(in, left, &d);
        EXPECT_FLOAT_EQ(back.compare(gallery), score);
      } else {
        const CFeatureSet back(in, left, &d, false);
        EXPECT_FLOAT_EQ(probe.compare(back), score);
      }
    }
  }
}
