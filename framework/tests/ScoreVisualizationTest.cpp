#include "framework/ScoreVisualization.h"

#include "framework/IdRecordImp.h"
#include "framework/TemplateBlockImp.h"

#include "CvaImage/ByteImage.h"
#include "CvaImage/Geometry.h"
#include "FaceHGM/FaceHGM.h"
#include "core/Exception.h"
#include "platform/testsupport.h"
#include "recognition/LFAEngine.h"
#include "sta/STAEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace score_vis_test {

using Bytes = std::vector<unsigned char>;
using ScoreVis::ScoreMapping;
using ScoreVis::ScoreVisualization;

std::string failureOf(const std::function<void()>& callA) {
  try {
    callA();
  } catch (const kqxcp::Exception& e) {
    const std::string text = e.getMessage() != nullptr ? e.getMessage() : "";
    return text.substr(0, text.find("\nin "));
  } catch (const char* text) {
    return text;
  } catch (const std::exception& e) {
    return std::string("std: ") + e.what();
  }
  return "<no exception>";
}

Bytes pixels(const wtimg::ByteImage& imageA) {
  return Bytes(imageA.bytePixelPtr(), imageA.bytePixelPtr() + std::size_t(imageA.width()) * imageA.height());
}

Bytes render(int scaleA, const std::vector<kqegm::ApiBlock>& blocksA, const ScoreMapping& mappingA) {
  const std::unique_ptr<wtimg::ByteImage> image(ScoreVisualization(scaleA).RenderScoreImage(blocksA, mappingA));
  return pixels(*image);
}

constexpr ScoreMapping lfaMappingC{38.5f, 0.1781f, 47.0f, 8.5f, 0.35f, 0.0f};
constexpr ScoreMapping plainMappingC{2.0f, 1000.0f, 1.0f, 0.0f, 1.0f, 0.0f};

TEST(ScoreVisualization, CanvasFollowsTheScale) {
  struct Case {
    int scale, width, height, eyeColumn, eyeRow;
  };
  for (const Case& c : {Case{30, 120, 160, 45, 72}, Case{100, 400, 533, 150, 240}, Case{4, 16, 21, 6, 9}}) {
    const ScoreVisualization canvas(c.scale);
    EXPECT_EQ(canvas.width(), c.width) << c.scale;
    EXPECT_EQ(canvas.height(), c.height) << c.scale;
    EXPECT_EQ(canvas.eyeColumn(), c.eyeColumn) << c.scale;
    EXPECT_EQ(canvas.eyeRow(), c.eyeRow) << c.scale;
    EXPECT_EQ(render(c.scale, {{-1, -1, 1, 1, 1.0f}}, lfaMappingC).size(), std::size_t(c.width) * c.height);
  }
  EXPECT_EQ(failureOf([] { ScoreVisualization(0); }), "Visualisation scale 0 is outside 1 .. 10000");
}

TEST(ScoreVisualization, MappingAndConversionGoldenValues) {
  EXPECT_FLOAT_EQ(lfaMappingC.map(1.0f), 38.5f);
  EXPECT_FLOAT_EQ(lfaMappingC.map(0.1f), 0.035f);
  struct Case {
    float value;
    int byte;
  };
  for (const Case& c : {Case{100.0f, 200}, Case{127.5f, 255}, Case{1000.0f, 255}, Case{2.25f, 4}, Case{2.75f, 6},
                        Case{0.2f, 0}, Case{-3.0f, 0}})
    EXPECT_EQ(int(ScoreVis::toByte(c.value)), c.byte) << c.value;
}

TEST(ScoreVisualization, RendererSmoothingNeedsScaleFour) {
  EXPECT_EQ(failureOf([] { render(3, {{-1, -1, 1, 1, 1.0f}}, lfaMappingC); }), "Wrong arguments in enlargeImage\n");
  // Scale 4: one tap of 1 / (1 + 0.00001), so the mapped values come through.
  const Bytes bytes = render(4, {{-2, -2.25f, 2, 2, 1.0f}, {-2, -2.25f, 1, 2, 0.5f}}, plainMappingC);
  EXPECT_EQ(bytes[0], 0);    // mean 0.75 of both: the minimum
  EXPECT_EQ(bytes[5], 102);  // (1 - 0.75) * 255 / (2 - 0.75) doubled
  EXPECT_EQ(bytes[9], 0);    // no block
}

TEST(ScoreVisualization, UniformCanvasRendersBlack) {
  const Bytes bytes = render(30, {{-2, -2.4f, 4, 16.0f / 3, 0.9f}}, lfaMappingC);
  EXPECT_EQ(bytes, Bytes(bytes.size(), 0));
}

TEST(ScoreVisualization, OverlapHoldsTheMeanAndOutsideBlocksAddNothing) {
  // Scale 4, single tap: pixels keep their stretched values. Block A (1.0)
  // and B (0.0) overlap in the middle column pair; C (0.25) sets the minimum.
  const std::vector<kqegm::ApiBlock> blocks = {
      {-2, -2.25f, 1, 1, 1.0f}, {-1.5f, -2.25f, 1, 1, 0.0f}, {0.5f, 1, 1, 1, 0.25f}};
  const Bytes base = render(4, blocks, plainMappingC);
  const auto at = [&](int x, int y) { return int(base[std::size_t(y) * 16 + std::size_t(x)]); };
  EXPECT_EQ(at(0, 0), 219);   // 1.0: (0.75 * 255 / 1.75) doubled
  EXPECT_EQ(at(2, 0), 73);    // mean 0.5: (0.25 * 255 / 1.75) doubled
  EXPECT_EQ(at(4, 0), 0);     // 0.0 alone stays unmapped
  EXPECT_EQ(at(10, 13), 0);   // the minimum
  std::vector<kqegm::ApiBlock> more = blocks;
  more.push_back({-5, -2, 2, 3, 7.0f});       // left of the canvas
  more.push_back({-1, -1, -1, -1, 7.0f});     // negative size
  more.push_back({1e30f, -1e30f, 1e30f, 2, 7.0f});
  EXPECT_EQ(render(4, more, plainMappingC), base);
}

std::string python() {
  if (std::system("/usr/bin/python3 -c 'import numpy' 2>/dev/null") != 0) return {};
  return "/usr/bin/python3 " SCORE_VIS_TESTS "/score_vis_reference.py ";
}

template <class T>
void put(Bytes& outA, T valueA) {
  unsigned char raw[sizeof(T)];
  std::memcpy(raw, &valueA, sizeof(T));
  outA.insert(outA.end(), raw, raw + sizeof(T));
}

Bytes runReference(const std::string& modeA, const Bytes& inputA) {
  const platform::testsupport::TempDir dir;
  std::ofstream(dir.path("in.bin"), std::ios::binary).write(reinterpret_cast<const char*>(inputA.data()),
                                                            std::streamsize(inputA.size()));
  const std::string command = python() + modeA + " " + dir.path("in.bin") + " " + dir.path("out.bin");
  if (std::system(command.c_str()) != 0) ADD_FAILURE() << command;
  std::ifstream in(dir.path("out.bin"), std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

TEST(ScoreVisualization, RendererEqualsNumpyReference) {
  if (python().empty()) GTEST_SKIP() << "/usr/bin/python3 with numpy missing";
  std::mt19937 random(87);
  const std::vector<ScoreMapping> mappings = {lfaMappingC,
                                              {15.0f, 6.0f, 0.24f, 0.75f, 0.14f, 0.1f},
                                              {58.3f, 0.5f, 96.8f, 48.5f, 0.1f, 0.0f},
                                              {37.0f, 1000.0f, 1.0f, 0.0f, 1.0f, 0.0f}};
  int compared = 0;
  std::size_t round = 0;
  for (int scale : {3, 4, 5, 7, 12, 30, 57, 100}) {
    {
      const ScoreMapping& mapping = mappings[round++ % mappings.size()];
      std::uniform_real_distribution<float> position(-2.5f, 2.5f), size(0.05f, 1.2f), score(-0.5f, 12.0f);
      std::vector<kqegm::ApiBlock> blocks(std::size_t(5 + random() % 60));
      for (kqegm::ApiBlock& b : blocks) b = {position(random), position(random), size(random), size(random), score(random)};
      Bytes input;
      put(input, std::int32_t(scale));
      for (float v : {mapping.a, mapping.b, mapping.c, mapping.d, mapping.e, mapping.f}) put(input, v);
      put(input, std::int32_t(blocks.size()));
      for (const kqegm::ApiBlock& b : blocks)
        for (float v : {b.x, b.y, b.width, b.height, b.score}) put(input, v);
      const Bytes expected = runReference("render", input);
      if (scale < 4) {
        EXPECT_EQ(std::string(expected.begin(), expected.end()), "smoothing fails");
        EXPECT_EQ(failureOf([&] { render(scale, blocks, mapping); }), "Wrong arguments in enlargeImage\n");
        continue;
      }
      EXPECT_EQ(render(scale, blocks, mapping), expected) << "scale " << scale;
      ++compared;
    }
  }
  EXPECT_EQ(compared, 7);
}

wtimg::LandmarkList landmarks(std::size_t countA, wtimg::Point2DT<int> eyeA, wtimg::Point2DT<int> otherEyeA) {
  std::vector<wtimg::Point2DT<int>> points(countA, {100, 100});
  for (std::size_t i = 0; i < countA; ++i) points[i] = {int(50 + i), int(300 - i)};
  if (countA > 130) {
    points[76] = eyeA;
    points[130] = otherEyeA;
  }
  return wtimg::LandmarkList(points);
}

TEST(ScoreVisualization, NormalizeLandmarksPutsTheEyesOnTheCanvasEyes) {
  const ScoreVisualization canvas(30);
  auto points = canvas.NormalizeLandmarks(landmarks(169, {200, 300}, {260, 300}));
  ASSERT_EQ(points.size(), 169u);
  EXPECT_EQ(points[76].x, 45);
  EXPECT_EQ(points[76].y, 72);
  EXPECT_EQ(points[130].x, 75);
  EXPECT_EQ(points[130].y, 72);
  // A rolled face: 130 at 2s along 30 degrees; the roll is removed.
  points = canvas.NormalizeLandmarks(landmarks(200, {200, 300}, {200 + 52, 300 + 30}));
  EXPECT_EQ(points.size(), 169u);
  EXPECT_NEAR(points[76].x, 45, 1);
  EXPECT_NEAR(points[76].y, 72, 1);
  EXPECT_NEAR(points[130].x, 75, 1);
  EXPECT_NEAR(points[130].y, 72, 1);
  EXPECT_EQ(failureOf([&] { canvas.NormalizeLandmarks(landmarks(168, {0, 0}, {0, 0})); }),
            "Landmark list of 168 landmarks, 169 needed");
  EXPECT_EQ(failureOf([&] { canvas.NormalizeLandmarks(landmarks(169, {7, 9}, {7, 9})); }),
            "Landmarks 76 and 130 lie on one point (7, 9)");
}

using ScoreVis::NodeDataPair;
using ScoreVis::ScoreVisualizationHGM;

NodeDataPair pairOf(const Bytes& galleryA, const Bytes& probeA) {
  return {galleryA.data(), unsigned(galleryA.size()), probeA.data(), unsigned(probeA.size())};
}

Bytes randomBytes(std::mt19937& randomA, std::size_t sizeA) {
  Bytes b(sizeA);
  for (auto& v : b) v = static_cast<unsigned char>(randomA());
  return b;
}

TEST(ScoreVisualization, HgmNodeSimilarityOfIdenticalBits) {
  std::mt19937 random(3);
  const Bytes bits = randomBytes(random, 169 * 6);
  const std::vector<float> values = ScoreVisualizationHGM::ComputeNodeSimilarity(pairOf(bits, bits), {}, {});
  int zeros = 0;
  for (float v : values) {
    EXPECT_TRUE(v == 1.0f || v == 0.0f);
    zeros += v == 0.0f;
  }
  EXPECT_EQ(zeros, 15);
  EXPECT_EQ(values[21], 0.0f);
  EXPECT_EQ(values[158], 0.0f);
}

TEST(ScoreVisualization, HgmNodeSimilarityEqualsNumpy) {
  if (python().empty()) GTEST_SKIP() << "/usr/bin/python3 with numpy missing";
  std::mt19937 random(5);
  struct Form {
    int code;
    std::size_t nodeBytes;
  };
  for (const Form form : {Form{1, 6}, Form{2, 48}, Form{3, 192}}) {
    Bytes gallery = randomBytes(random, 169 * form.nodeBytes), probe = randomBytes(random, 169 * form.nodeBytes);
    if (form.code == 3) {
      std::normal_distribution<float> jet(0.0f, 0.15f);
      for (std::size_t i = 0; i < gallery.size(); i += 4) {
        const float g = jet(random), p = jet(random);
        std::memcpy(&gallery[i], &g, 4);
        std::memcpy(&probe[i], &p, 4);
      }
    }
    Bytes input;
    put(input, std::int32_t(form.code));
    put(input, std::int32_t(gallery.size()));
    input.insert(input.end(), gallery.begin(), gallery.end());
    input.insert(input.end(), probe.begin(), probe.end());
    const Bytes expected = runReference("hgm", input);
    ASSERT_EQ(expected.size(), 169u * 4);
    const NodeDataPair pair = pairOf(gallery, probe);
    const std::vector<float> values = ScoreVisualizationHGM::ComputeNodeSimilarity(
        form.code == 1 ? pair : NodeDataPair{}, form.code == 2 ? pair : NodeDataPair{},
        form.code == 3 ? pair : NodeDataPair{});
    for (std::size_t i = 0; i < 169; ++i) {
      float e = 0;
      std::memcpy(&e, &expected[4 * i], 4);
      EXPECT_EQ(values[i], e) << "form " << form.code << " node " << i;
    }
  }
  // A later pair overwrites an earlier one: byte data after the bits.
  const Bytes bits(169 * 6, 0), bytes(169 * 48, 128);
  EXPECT_EQ(ScoreVisualizationHGM::ComputeNodeSimilarity(pairOf(bits, bits), pairOf(bytes, bytes), {})[0], 0.5f);
}

TEST(ScoreVisualization, HgmNodeSimilarityRefusesShortBlocks) {
  const Bytes shortBits(169 * 6 - 1), bits(169 * 6), floats(169 * 192 - 4);
  EXPECT_EQ(failureOf([&] { ScoreVisualizationHGM::ComputeNodeSimilarity(pairOf(bits, shortBits), {}, {}); }),
            "HGM bit data of 1014 gallery and 1013 probe bytes, 1014 needed");
  EXPECT_EQ(failureOf([&] { ScoreVisualizationHGM::ComputeNodeSimilarity({}, {}, pairOf(floats, floats)); }),
            "HGM float data of 32444 gallery and 32444 probe bytes, 32448 needed");
}

using ScoreVis::ScoreVisualizationHGMPyr;

// Three nodes; entries of kind 1 are ignored; entry order gives the values.
std::vector<RD::FaceHGHNodeInformation> smallLayout() {
  return {{{10, 20}, 0, 0, 0, 0}, {{11, 21}, 1, 0, 0, 0}, {{12, 22}, 0, 1, 0, 0},
          {{13, 23}, 2, 0, 0, 0}, {{99, 99}, 1, 0, 0, 1}};
}

TEST(ScoreVisualization, PyramidNodeSimilarityTypesOneAndEight) {
  const ScoreVisualizationHGMPyr pyr(30, smallLayout(), 3);
  ASSERT_EQ(pyr.nodePositions().size(), 3u);
  EXPECT_EQ(pyr.nodePositions()[0].x, 10);
  EXPECT_EQ(pyr.nodePositions()[1].y, 21);
  const std::vector<std::uint8_t> p = {1, 0, 1, 1, 1}, g = {0, 0, 0, 1, 0};
  EXPECT_EQ(pyr.ComputeNodeSimilarity(p, g, 1), (std::vector<float>{1.0f - 2.0f / 100, 1.0f, 1.0f}));
  const std::vector<std::uint8_t> pb = {255, 0, 128, 200, 9}, gb = {255, 0, 127, 100, 9};
  const float node0 = (127.5f * 127.5f + 0.5f * -0.5f) / 127.5f / 127.0f * 0.5f + 0.5f;
  const float node1 = (-127.5f * -127.5f) / 127.5f / 127.0f * 0.5f + 0.5f;
  const float node2 = (-27.5f * 72.5f) / 127.5f / 127.0f * 0.5f + 0.5f;
  EXPECT_EQ(pyr.ComputeNodeSimilarity(pb, gb, 8), (std::vector<float>{node0, node1, node2}));
  EXPECT_EQ(pyr.ComputeNodeSimilarity(pb, gb, 4), (std::vector<float>{0, 0, 0}));
}

TEST(ScoreVisualization, PyramidNodeSimilarityRefusals) {
  const ScoreVisualizationHGMPyr pyr(30, smallLayout(), 3);
  const std::vector<std::uint8_t> full(5, 1), three(3, 1);
  const std::string function = "\nin ScoreVis::ScoreVisualizationHGMPyr::ComputeNodeSimilarity";
  EXPECT_EQ(failureOf([&] { pyr.ComputeNodeSimilarity({}, full, 1); }), "Probe or Gallery pointer is NULL");
  EXPECT_EQ(failureOf([&] { pyr.ComputeNodeSimilarity(full, {1, 1}, 8); }), "Wrong Feature Vector length");
  EXPECT_EQ(failureOf([&] { pyr.ComputeNodeSimilarity(full, three, 1); }),
            "Entry 3 beyond feature vectors of 5 and 3 values");
  const ScoreVisualizationHGMPyr outside(30, {{{1, 1}, 0, 0, 0, 0}, {{2, 2}, 7, 0, 0, 0}}, 1);
  EXPECT_EQ(failureOf([&] { outside.ComputeNodeSimilarity(full, full, 1); }), "Node index 7 of entry 1 outside 1 nodes");
}

TEST(ScoreVisualization, PyramidTakesTheFaceModuleLayout) {
  const ScoreVisualizationHGMPyr pyr(30);
  const RD::FaceHGM engine("", "none", "", "", false, "bit");
  ASSERT_EQ(pyr.nodePositions().size(), std::size_t(engine.getNofJets()));
  for (const RD::FaceHGHNodeInformation& e : engine.getNodeInformation())
    if (e.part == 0 && e.direction == 0 && e.level == 0) {
      EXPECT_EQ(pyr.nodePositions()[std::size_t(e.node)].x, e.x);
      EXPECT_EQ(pyr.nodePositions()[std::size_t(e.node)].y, e.y);
    }
}

// A record with one frontal-face template holding the given blocks.
std::unique_ptr<wtidy::IdRecordImp> faceRecord(
    const std::vector<std::tuple<wtidy::Algorithm, Bytes, Bytes>>& blocksA) {
  auto record = std::make_unique<wtidy::IdRecordImp>();
  for (const auto& [algorithm, gallery, probe] : blocksA) {
    wtidy::TemplateBlockImp* block = wtidy::TemplateBlockImp::createTemplateBlock(algorithm);
    block->setData(probe.data(), unsigned(probe.size()), gallery.data(), unsigned(gallery.size()), false);
    record->addTemplateBlock(block, wtidy::face, wtidy::faceFrontal, KQuint128{0, 5});
  }
  return record;
}

TEST(ScoreVisualization, KindsReportMissingTemplateDataInOrder) {
  const auto empty = faceRecord({{wtidy::hgm, Bytes(6), Bytes(6)}});
  const auto pyrFloat = faceRecord({{wtidy::hgmPyrFloat, Bytes(8), Bytes(8)}});
  ScoreVis::ScoreVisualizationSTA sta(30);
  EXPECT_EQ(failureOf([&] { sta.VisualizeScores(empty.get(), empty.get()); }), "STA gallery template data not found.");
  EXPECT_EQ(failureOf([&] { sta.VisualizeScores(empty.get(), nullptr); }), "Probe or Gallery pointer is NULL");
  ScoreVis::ScoreVisualizationHGMPyr pyr(30, smallLayout(), 3);
  const auto pyrBits = faceRecord({{wtidy::hgmPyrBit, Bytes(1, 0xA0), Bytes(1, 0xA0)}});
  EXPECT_EQ(failureOf([&] { pyr.VisualizeScores(pyrBits.get(), empty.get(), nullptr); }),
            "Probe or Gallery pointer is NULL");
  EXPECT_EQ(failureOf([&] { pyr.VisualizeScores(pyrFloat.get(), pyrBits.get(), nullptr); }),
            "HGMPyr Float Visualization not implemented");
  const std::unique_ptr<wtimg::ByteImage> image(pyr.VisualizeScores(pyrBits.get(), pyrBits.get(), nullptr));
  EXPECT_EQ(image->width(), 120u);
  const auto noFace = std::make_unique<wtidy::IdRecordImp>();
  EXPECT_NE(failureOf([&] { ScoreVisualization::FindTemplateBlock(noFace.get(), wtidy::sta); }).find("BioRecord not found"),
            std::string::npos);
}

}  // namespace score_vis_test

namespace score_vis_test {

// Random records, blocks, landmark lists and scales: only refusals with a
// text, never a crash (run under the sanitizers in the sanitizer build).
TEST(ScoreVisualization, BoundedFuzzGivesOnlyRefusals) {
  std::mt19937 random(8787);
  const wtidy::Algorithm codes[] = {wtidy::hgm,        wtidy::hgmFloat,  wtidy::hgmByte, wtidy::sta,
                                    wtidy::lfa,        wtidy::hgmPyrBit, wtidy::hgmPyrByte,
                                    wtidy::hgmPyrFloat, wtidy::Algorithm(3)};
  const std::size_t sizes[] = {0, 1, 6, 169 * 6 - 1, 169 * 6, 169 * 48, 169 * 192, 700};
  int images = 0, refusals = 0;
  for (int round = 0; round < 60; ++round) {
    std::vector<std::unique_ptr<wtidy::IdRecordImp>> records;
    for (int r = 0; r < 2; ++r) {
      std::vector<std::tuple<wtidy::Algorithm, Bytes, Bytes>> blocks;
      std::set<wtidy::Algorithm> used;
      for (int b = int(random() % 4); b > 0; --b) {
        const wtidy::Algorithm code = codes[random() % std::size(codes)];
        if (!used.insert(code).second) continue;
        blocks.emplace_back(code, randomBytes(random, sizes[random() % std::size(sizes)]),
                            randomBytes(random, sizes[random() % std::size(sizes)]));
      }
      records.push_back(random() % 8 == 0 ? std::make_unique<wtidy::IdRecordImp>() : faceRecord(blocks));
    }
    std::vector<wtimg::Point2DT<int>> points(std::size_t(150 + random() % 50));
    for (auto& p : points) p = {int(random() % 400), int(random() % 400)};
    const wtimg::LandmarkList list(points);
    std::vector<wtidy::Algorithm> algorithms(1 + random() % 3);
    for (auto& a : algorithms) a = codes[random() % std::size(codes)];
    const int scale = round % 10 == 0 ? int(random() % 8) - 2 : 4 + int(random() % 40);
    std::vector<wtimg::Image*> out;
    const std::string failure = failureOf([&] {
      wtcva::createScoreVisualizationData(records[0].get(), records[1].get(), algorithms.data(), int(algorithms.size()),
                                          &list, scale, out);
    });
    for (wtimg::Image* image : out) delete image;
    images += int(out.size());
    if (failure != "<no exception>") {
      ++refusals;
      EXPECT_FALSE(failure.empty());
      EXPECT_EQ(failure.rfind("std: ", 0), std::string::npos) << failure;
      if (std::getenv("SCORE_VIS_FUZZ_PRINT")) std::printf("%s\n", failure.substr(0, 90).c_str());
    }
  }
  EXPECT_GT(refusals, 0);
  std::printf("fuzz: %d images, %d refusals in 60 rounds\n", images, refusals);
  // The renderer alone with extreme values: NaN, infinities, huge and tiny sizes.
  const float extremes[] = {std::nanf(""), INFINITY, -INFINITY, 3e38f, -3e38f, 1e-30f, 0.0f, -1.0f, 0.5f};
  for (int round = 0; round < 40; ++round) {
    std::vector<kqegm::ApiBlock> blocks(std::size_t(random() % 20));
    std::uniform_real_distribution<float> any(-3.0f, 3.0f);
    const auto pick = [&] { return random() % 3 == 0 ? extremes[random() % std::size(extremes)] : any(random); };
    for (auto& b : blocks) b = {pick(), pick(), pick(), pick(), pick()};
    const int scale = 4 + int(random() % 30);
    EXPECT_EQ(render(scale, blocks, lfaMappingC).size(), std::size_t(4 * scale) * std::size_t(4 * scale / 0.75));
  }
}

}  // namespace score_vis_test
