// The feature extraction commands: grey-value features at graph nodes
// against numpy on a real photo, the Walsh-Hadamard maps against scipy's
// Hadamard matrix in sequency order, and grid-file feature vectors against
// the transform's own normalised jets.
#include "CommandFixture.h"

#include "FaceCommands/FeatureExtraction.h"
#include "CvaImage/IOImage.h"
#include "EGM/FloatGraph.h"
#include "Feature/SharedBuffer.h"
#include "Feature/GaborTransform.h"
#include "Feature/Transform.h"
#include "core/Exception.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include "platform/testsupport.h"

namespace kqcmd::testing::features {
namespace {

namespace fs = std::filesystem;
using P = wtimg::Point2DT<int>;

#ifndef SKIP_WITHOUT_PYTHON
#define SKIP_WITHOUT_PYTHON(modules)                                            \
  if (!pythonHas(modules)) GTEST_SKIP() << "python3 with " << modules << " is not installed"
#endif

const fs::path photoC = platform::testsupport::sampleData("face/meds_ii/S001-01-t10_01.jpg");

// The photo in grey, registered as "image"; null when it does not load.
wtimg::Image* addPhoto(CommandFixture& fixtureA) {
  std::unique_ptr<wtimg::Image> colour(kqioi::IOImageFactory::createFromFile(photoC.string()));
  if (colour == nullptr) return nullptr;
  wtimg::Image* gray = colour->convertToGray(0.212671f, 0.71516f, 0.072169f);
  fixtureA.data().addImage("image", gray, nullptr, nullptr, 0, 0);
  return gray;
}

kqegm::FloatGraph* addGraph(CommandFixture& fixtureA, const std::vector<P>& nodesA,
                            kqegm::FeatureType typeA = kqegm::absC) {
  const unsigned orientations = 2, values = unsigned(nodesA.size()) * orientations * (typeA == kqegm::absC ? 1 : 2);
  std::vector<float> features(values, 1.0f);
  auto* graph = new kqegm::FloatGraph(kqegm::notTransformedC, unsigned(nodesA.size()), 1, orientations, typeA, 1, 7,
                                      11, 13, features.data(), 3, nodesA, {{0, 1}}, kqegm::DisplayGraph());
  fixtureA.data().addGraph("graph", Owned<kqegm::MinimalGraph>(static_cast<kqegm::MinimalGraph*>(graph)));
  return graph;
}

const kqegm::FloatGraph& graphOf(CommandFixture& fixtureA) {
  return dynamic_cast<const kqegm::FloatGraph&>(*fixtureA.data().getGraphById("graph"));
}

std::vector<double> numbers(const std::string& textA) {
  std::istringstream in(textA);
  std::vector<double> values;
  for (double v; in >> v;) values.push_back(v);
  return values;
}

// Largest difference relative to max(1, |reference|).
double worstRelative(const std::vector<float>& oursA, const std::vector<double>& referenceA) {
  EXPECT_EQ(oursA.size(), referenceA.size());
  double worst = 0.0;
  for (std::size_t i = 0; i < std::min(oursA.size(), referenceA.size()); ++i)
    worst = std::max(worst, std::fabs(oursA[i] - referenceA[i]) / std::max(1.0, std::fabs(referenceA[i])));
  return worst;
}

std::string nodeText(const std::vector<P>& nodesA) {
  std::string text = "[";
  for (const P& p : nodesA) text += "(" + std::to_string(p.x) + "," + std::to_string(p.y) + "),";
  return text + "]";
}

std::string imageBytes(const wtimg::Image& imageA) {
  return std::string(reinterpret_cast<const char*>(imageA.bytePixelPtr()), imageA.byteCount());
}

TEST(ExtractFeatures, InitReports) {
  struct Case {
    std::initializer_list<std::pair<std::string, std::string>> attributes;
    const char* report;
  };
  const Case cases[] = {
      {{}, "ExtractFeatures::init(...)\n\timageId unspecified.\n\tgraphId unspecified.\n\tmethod unspecified.\n"},
      {{{"imageId", "i"}, {"graphId", "g"}, {"method", "wHT"}}, "ExtractFeatures::init(...)\n\tmethod name 'wHT' unknown.\n"},
      {{{"imageId", "i"}, {"graphId", "g"}, {"method", "grayValues"}},
       "ExtractFeatures::init(...)\n\tgrayDimension unspecified.\n\tpixelDimension unspecified.\n"},
      // The header holds at most 31 orientations: g <= 5 and L <= 1.
      {{{"imageId", "i"}, {"graphId", "g"}, {"method", "grayValues"}, {"grayDimension", "6"}, {"pixelDimension", "3"}},
       "ExtractFeatures::init(...)\n\tgrayDimension 6 too large (at most 5).\n"},
      {{{"imageId", "i"}, {"graphId", "g"}, {"method", "grayValueStructure"}, {"nLevels", "2"}},
       "ExtractFeatures::init(...)\n\tnLevels 2 too large (at most 1).\n"},
      {{{"imageId", "i"}, {"graphId", "g"}, {"method", "grayValueStructure"}}, "ExtractFeatures::init(...)\n\tnLevels unspecified.\n"},
      {{{"imageId", "i"}, {"graphId", "g"}, {"method", "grayValues"}, {"grayDimension", "5"}, {"pixelDimension", "3"}}, ""},
      {{{"imageId", "i"}, {"graphId", "g"}, {"method", "wht"}, {"debug", "true"}}, ""},
  };
  for (const Case& c : cases) {
    CommandFixture fixture;
    fixture.command("extractFeatures", c.attributes);
    EXPECT_EQ(fixture.report(), c.report);
  }
}

// Nine values around a node, column by column, with the image read periodically.
TEST(ExtractFeatures, GrayValuesAreColumnsOfWindowMeans) {
  CommandFixture fixture;
  fixture.image("image", 10, 8, 1, [](unsigned x, unsigned y, unsigned) { return 10 * y + x; });
  addGraph(fixture, {{4, 3}, {0, 0}, {-13, 19}});
  fixture.command("extractFeatures", {{"imageId", "image"}, {"graphId", "graph"}, {"method", "grayValues"},
                                      {"grayDimension", "3"}, {"pixelDimension", "1"}})
      ->execute();
  const kqegm::FloatGraph& graph = graphOf(fixture);
  EXPECT_EQ(graph.nNodes(), 3u);
  EXPECT_EQ(graph.nFrequencies(), 1u);
  EXPECT_EQ(graph.nOrientations(), 9u);
  EXPECT_EQ(graph.paramId(), 7u);
  EXPECT_EQ(graph.stationId(), 3u);
  EXPECT_EQ(graph.edgeVec().size(), 1u);
  const auto value = [](int xA, int yA) { return float(10 * (((yA % 8) + 8) % 8) + (((xA % 10) + 10) % 10)); };
  const P nodes[] = {{4, 3}, {0, 0}, {-13, 19}};
  std::size_t i = 0;
  for (const P& node : nodes)
    for (int x = node.x - 1; x <= node.x + 1; ++x)
      for (int y = node.y - 1; y <= node.y + 1; ++y) EXPECT_EQ(graph.feature()[i++], value(x, y)) << x << "," << y;
}

TEST(ExtractFeatures, StructureOfUniformImageIsZero) {
  CommandFixture fixture;
  fixture.image("image", 12, 12, 77);
  addGraph(fixture, {{1, 1}, {11, 5}}, kqegm::absPhaseC);
  fixture.command("extractFeatures", {{"imageId", "image"}, {"graphId", "graph"}, {"method", "grayValueStructure"},
                                      {"nLevels", "1"}})
      ->execute();
  const kqegm::FloatGraph& graph = graphOf(fixture);
  EXPECT_EQ(graph.nOrientations(), 24u);
  // Two values per feature in the input: the result holds magnitudes only.
  EXPECT_EQ(graph.featureType(), unsigned(kqegm::absC));
  EXPECT_EQ(graph.feature(), std::vector<float>(48, 0.0f));
}

TEST(ExtractFeatures, MethodsOnPhotoMatchNumpy) {
  SKIP_WITHOUT_PYTHON("numpy, scipy.linalg");
  SKIP_WITHOUT_SAMPLE_DATA(photoC);
  CommandFixture fixture;
  const wtimg::Image* image = addPhoto(fixture);
  ASSERT_NE(image, nullptr) << photoC;
  const int w = int(image->width()), h = int(image->height());
  const std::string header = "import sys, numpy as np\n"
                             "a = np.frombuffer(sys.stdin.buffer.read(), np.uint8).reshape(" +
                             std::to_string(h) + ", " + std::to_string(w) + ").astype(np.float64)\n"
                             "h, w = a.shape\n"
                             "def m(x, y, s):\n"
                             "  r = np.arange(-(s // 2), s // 2 + 1)\n"
                             "  return a[np.ix_((y + r) % h, (x + r) % w)].sum() / (s * s)\n";
  // Nodes inside, on the corners and past the edges (wrapped).
  const std::vector<P> nodes = {{w / 2, h / 2}, {0, 0}, {w - 1, h - 1}, {-7, 5}, {w + 3, -2}, {150, 200}};

  addGraph(fixture, nodes);
  fixture.command("extractFeatures", {{"imageId", "image"}, {"graphId", "graph"}, {"method", "grayValues"},
                                      {"grayDimension", "5"}, {"pixelDimension", "4"}})
      ->execute();
  std::string reference = runPython(header + "for x, y in " + nodeText(nodes) + ":\n"
                                    "  for X in range(x - 2, x + 3):\n"
                                    "    for Y in range(y - 2, y + 3): print(repr(m(X, Y, 4)))\n",
                                    imageBytes(*image));
  EXPECT_LE(worstRelative(graphOf(fixture).feature(), numbers(reference)), 1e-4);

  addGraph(fixture, nodes);
  fixture.command("extractFeatures", {{"imageId", "image"}, {"graphId", "graph"}, {"method", "grayValueStructure"},
                                      {"nLevels", "1"}})
      ->execute();
  reference = runPython(header + "ring = [(-1,-1),(0,-1),(1,-1),(1,0),(1,1),(0,1),(-1,1),(-1,0),(-2,-2),(-1,-2),"
                                 "(0,-2),(1,-2),(2,-2),(2,-1),(2,0),(2,1),(2,2),(1,2),(0,2),(-1,2),(-2,2),(-2,1),"
                                 "(-2,0),(-2,-1)]\n"
                                 "for x, y in " + nodeText(nodes) + ":\n"
                                 "  for dx, dy in ring: print(repr(m(x, y, 1) - m(x + dx, y + dy, 1)))\n",
                        imageBytes(*image));
  EXPECT_LE(worstRelative(graphOf(fixture).feature(), numbers(reference)), 1e-4);

  // wht: a 13 x 13 grid from the top-left to the bottom-right corner.
  std::vector<P> grid;
  for (int j = 0; j < 13; ++j)
    for (int i = 0; i < 13; ++i) grid.push_back({i * (w - 1) / 12, j * (h - 1) / 12});
  addGraph(fixture, grid);
  fixture.command("extractFeatures", {{"imageId", "image"}, {"graphId", "graph"}, {"method", "wht"}})->execute();
  const kqegm::FloatGraph& maps = graphOf(fixture);
  EXPECT_EQ(maps.nNodes(), 2u);
  EXPECT_EQ(maps.nFrequencies(), 13u);
  EXPECT_EQ(maps.nOrientations(), 13u);
  EXPECT_EQ(maps.nodePosVec().size(), 169u);
  reference = runPython(header + "from scipy.linalg import hadamard\n"
                                 "H = hadamard(8)\n"
                                 "H = H[np.argsort([(np.diff(r) != 0).sum() for r in H])].astype(np.float64)\n"
                                 "means, devs = [], []\n"
                                 "for x, y in " + nodeText(grid) + ":\n"
                                 "  ox, oy = min(max(x - 3, 0), w - 8), min(max(y - 3, 0), h - 8)\n"
                                 "  b = a[oy:oy + 8, ox:ox + 8]\n"
                                 "  M = (b - b.mean()) / max(b.std(), 0.001) * 32 + 128\n"
                                 "  T = H @ M @ H\n"
                                 "  means.append(T.mean()); devs.append(T.std(ddof=1))\n"
                                 "for v in means + devs: print(repr(v))\n",
                        imageBytes(*image));
  EXPECT_LE(worstRelative(maps.feature(), numbers(reference)), 1e-4);
}

TEST(ExtractFeatures, Refusals) {
  CommandFixture fixture;
  fixture.image("colour", 16, 16, 3, [](unsigned x, unsigned, unsigned) { return x; });
  fixture.image("image", 16, 16, 1, [](unsigned x, unsigned y, unsigned) { return x * y; });
  fixture.image("small", 7, 20, 50);
  kqegm::FloatGraph* graph = addGraph(fixture, {{1, 1}, {2, 2}});
  Command* colour = fixture.command("extractFeatures", {{"imageId", "colour"}, {"graphId", "graph"}, {"method", "wht"}});
  EXPECT_NE(thrownText([&] { colour->execute(); }).find("unsupported channelsequence: 1.\n"), std::string::npos);
  EXPECT_EQ(fixture.data().getGraphById("graph"), graph);  // still registered, unchanged

  Command* wht = fixture.command("extractFeatures", {{"imageId", "image"}, {"graphId", "graph"}, {"method", "wht"}});
  EXPECT_NE(thrownText([&] { wht->execute(); }).find("graph has 2 nodes, 169 needed."), std::string::npos);
  addGraph(fixture, std::vector<P>(169, P{3, 3}));
  Command* small = fixture.command("extractFeatures", {{"imageId", "small"}, {"graphId", "graph"}, {"method", "wht"}});
  EXPECT_NE(thrownText([&] { small->execute(); }).find("image 7x20 smaller than 8x8."), std::string::npos);

  addGraph(fixture, std::vector<P>(512, P{3, 3}));
  Command* many = fixture.command("extractFeatures", {{"imageId", "image"}, {"graphId", "graph"}, {"method", "grayValues"},
                                                      {"grayDimension", "1"}, {"pixelDimension", "1"}});
  EXPECT_NE(thrownText([&] { many->execute(); }).find("graph has 512 nodes, at most 511 fit."), std::string::npos);
  Command* missing = fixture.command("extractFeatures", {{"imageId", "image"}, {"graphId", "none"}, {"method", "wht"}});
  EXPECT_NE(thrownText([&] { missing->execute(); }).find("not exist"), std::string::npos);
}

TEST(ExtractFeatures, Wht8x8RefusesOtherSizes) {
  std::uint8_t block[64] = {};
  float out[64];
  EXPECT_NE(thrownText([&] { ExtractFeatures::wht8x8(block, 8, out, 32, 8, 7); }).find("false dimension of input data."),
            std::string::npos);
  // A flat block has deviation 0.001: every value becomes 128; only the first coefficient remains.
  ExtractFeatures::wht8x8(block, 8, out, 32, 8, 8);
  EXPECT_FLOAT_EQ(out[0], 128.0f * 64.0f);
  for (int i = 1; i < 64; ++i) EXPECT_EQ(out[i], 0.0f) << i;
}

// ---- ExtractHgmPyrFeatures

// Jets of F x O values from the point: value = 100 x + y + 0.01 (f O + o); counts its calls.
class CountingTransform : public kqfea::Transform {
public:
  CountingTransform(unsigned fA, unsigned oA) : fM(fA), oM(oA) {}
  using kqfea::Transform::transform;
  void transform(const wtimg::Image&, const std::vector<wtimg::Point2DT<int>>& pointsA, float* outA) override {
    pointsM.insert(pointsM.end(), pointsA.begin(), pointsA.end());
    for (const auto& p : pointsA)
      for (unsigned k = 0; k < fM * oM; ++k) *outA++ = p.x == 0 && p.y == 0 ? 0.0f : 100.0f * p.x + p.y + 0.01f * k;
  }
  unsigned nFrequencies() const override { return fM; }
  unsigned nOrientations() const override { return oM; }
  std::vector<wtimg::Point2DT<int>> pointsM;

private:
  unsigned fM, oM;
};

TEST(ExtractHgmPyrFeatures, GridFileReports) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string text;
    std::string report;  // "" accepted
  };
  const std::string header = "ExtractHgmPyrFeatures::init\n\terror message    :\n";
  const Case cases[] = {
      {"comments.txt", "# grid\n2\n\n# columns\n3\n1\n  1, 0, 0, 5, 6\n#x\n\n2,1,0,7,8,9,10\n", ""},
      {"short.txt", "2\n3\n1\n1,2,3,4\n", header + "format of file: '" + dir.file("short.txt") + "' line:\n1,2,3,4\ninvalid.\n"},
      {"header.txt", "2\n# only two\n3\n", header + "Invalid file grid definition file: \"" + dir.file("header.txt") + "\"\n"},
      {"big.txt", "1000\n1000\n1\n", header + "grid of file: '" + dir.file("big.txt") +
                                         "' too large or negative: rows 1000, columns 1000, reserve factor 1.\n"},
      {"negative.txt", "2\n-3\n1\n", header + "grid of file: '" + dir.file("negative.txt") +
                                          "' too large or negative: rows 2, columns -3, reserve factor 1.\n"},
      {"frequency.txt", "1\n1\n1\n0,-1,0,3,3\n",
       header + "format of file: '" + dir.file("frequency.txt") + "' line:\n0,-1,0,3,3\nnegative frequency.\n"},
  };
  for (const Case& c : cases) {
    CommandFixture fixture;
    dir.write(c.name, c.text);
    fixture.command("extractHgmPyrFeatures", {{"gridDefinitionFile", dir.file(c.name)}});
    EXPECT_EQ(fixture.report(), c.report) << c.name;
  }
  CommandFixture fixture;
  fixture.command("extractHgmPyrFeatures", {{"gridDefinitionFile", dir.file("missing.txt")}});
  EXPECT_EQ(fixture.report(), header + "Cannot open file: '" + dir.file("missing.txt") + "'.\n");
  fixture.command("extractHgmPyrFeatures", {{"colour", "x"}});
  EXPECT_EQ(fixture.report(), "ExtractHgmPyrFeatures::init(...)\n\terror message    :\n\tunknown parameter: colour\n");
}

TEST(ExtractHgmPyrFeatures, CopiesFrequencyBlocksOfNormalisedJets) {
  TempDir dir;
  CommandFixture fixture;
  fixture.image("image", 16, 16, 9);
  auto* transform = new CountingTransform(3, 2);
  fixture.data().addTransform("t", Owned<kqfea::Transform>(transform));
  auto* array = new CommandData::FeatureArray;
  fixture.data().addFeatureArray("v", array);
  // Rows x columns = 2 x 3 places for 4 entries: the tail stays 0. (5, 6) repeats; (0, 0) has a zero jet.
  dir.write("grid.txt", "2\n3\n1\n0,2,0,5,6\n0,0,0,7,8\n0,1,0,5,6\n0,1,0,0,0\n");
  Command* command = fixture.command("extractHgmPyrFeatures", {{"imageId", "image"}, {"transformId", "t"},
                                                               {"gridDefinitionFile", dir.file("grid.txt")},
                                                               {"featureVectorId", "v"}});
  ASSERT_EQ(fixture.report(), "");
  EXPECT_EQ(command->execute(), 1.0f);
  ASSERT_EQ(transform->pointsM.size(), 3u);  // each distinct point once
  EXPECT_EQ(transform->pointsM[0], P(5, 6));
  ASSERT_EQ(array->size, 2u * 3u * 2u);
  const auto jetValue = [](float baseA, unsigned kA) {
    double squares = 0.0;
    for (unsigned k = 0; k < 6; ++k) squares += std::pow(double(baseA + 0.01f * k), 2);
    return float((baseA + 0.01f * kA) / std::sqrt(squares));
  };
  const float expected[] = {jetValue(506, 4), jetValue(506, 5), jetValue(708, 0), jetValue(708, 1),
                            jetValue(506, 2), jetValue(506, 3), 0, 0, 0, 0, 0, 0};
  for (unsigned i = 0; i < 12; ++i) EXPECT_NEAR(array->values[i], expected[i], 1e-6) << i;

  // An entry naming a frequency the transform lacks is refused when it runs.
  dir.write("far.txt", "1\n1\n1\n0,3,0,5,6\n");
  Command* far = fixture.command("extractHgmPyrFeatures", {{"imageId", "image"}, {"transformId", "t"},
                                                           {"gridDefinitionFile", dir.file("far.txt")},
                                                           {"featureVectorId", "v"}});
  EXPECT_NE(thrownText([&] { far->execute(); }).find("grid entry frequency 3 not below the transform's 3 frequencies."),
            std::string::npos);
  // Without a feature vector only the transform is looked up.
  Command* none = fixture.command("extractHgmPyrFeatures", {{"transformId", "missing"}});
  EXPECT_NE(thrownText([&] { none->execute(); }).find("\nkqxcp::Exception caught!\n"), std::string::npos);
}

// With a real Gabor transform the vector holds its jets, each normalised to length 1.
TEST(ExtractHgmPyrFeatures, GaborVectorsAreNormalisedJets) {
  TempDir dir;
  CommandFixture fixture;
  wtimg::ByteImage* image =
      fixture.image("image", 64, 64, 1, [](unsigned x, unsigned y, unsigned) { return (x * 7 + y * y * 3) % 256; });
  auto* gabor = new kqfea::GaborTransform(64, 64, 3, 4, 1.5707964f, 0.70710677f, 6.2831855f, nullptr, nullptr,
                                          fixture.data().getSharedBuffer());
  fixture.data().addTransform("gabor", Owned<kqfea::Transform>(static_cast<kqfea::Transform*>(gabor)));
  auto* array = new CommandData::FeatureArray;
  fixture.data().addFeatureArray("v", array);
  dir.write("grid.txt", "1\n3\n2\n0,0,0,20,30\n0,2,0,40,12\n0,1,0,20,30\n");
  fixture.command("extractHgmPyrFeatures", {{"imageId", "image"}, {"transformId", "gabor"},
                                            {"gridDefinitionFile", dir.file("grid.txt")}, {"featureVectorId", "v"}})
      ->execute();
  ASSERT_EQ(array->size, 12u);
  const std::vector<float> copy(array->values, array->values + array->size);
  std::vector<float> jets(2 * 12);
  gabor->transform(*image, std::vector<P>{{20, 30}, {40, 12}}, jets.data());
  for (unsigned p = 0; p < 2; ++p) {
    double squares = 0.0;
    for (unsigned k = 0; k < 12; ++k) squares += double(jets[p * 12 + k]) * jets[p * 12 + k];
    for (unsigned k = 0; k < 12; ++k) jets[p * 12 + k] = float(jets[p * 12 + k] / std::sqrt(squares));
  }
  const float* expected[] = {&jets[0], &jets[12 + 8], &jets[4]};
  for (unsigned e = 0; e < 3; ++e)
    for (unsigned o = 0; o < 4; ++o) EXPECT_NEAR(copy[e * 4 + o], expected[e][o], 1e-6) << e << "," << o;
}

// Bounded fuzz of grid files: random lines of numbers, separators and
// comments; init reports or accepts, execute fills or refuses. Any exception
// is allowed; the sanitizer builds catch what is not.
TEST(ExtractHgmPyrFeatures, RandomGridFiles) {
  const char* const fragmentsC[] = {"#", "", " ", "1", "2", "0", "-1", "3", "65537", "2147483647", "-2147483648", ",",
                                    ",,", "x", "\t", "1,0,0,5,6", "0,2,0,-3,9999999", "0,1,0,15,15", "\r", "9e9"};
  std::mt19937 random(69);
  TempDir dir;
  int accepted = 0;
  for (int round = 0; round < 300; ++round) {
    std::string text;
    const int lines = int(random() % 9);
    for (int l = 0; l < lines; ++l) {
      const int pieces = 1 + int(random() % 7);
      for (int p = 0; p < pieces; ++p) text += fragmentsC[random() % std::size(fragmentsC)];
      text += "\n";
    }
    dir.write("grid.txt", text);
    CommandFixture fixture;
    fixture.image("image", 16, 16, 9);
    fixture.data().addTransform("t", Owned<kqfea::Transform>(static_cast<kqfea::Transform*>(new CountingTransform(3, 2))));
    fixture.data().addFeatureArray("v", new CommandData::FeatureArray);
    Command* command = fixture.command("extractHgmPyrFeatures", {{"imageId", "image"}, {"transformId", "t"},
                                                                 {"gridDefinitionFile", dir.file("grid.txt")},
                                                                 {"featureVectorId", "v"}});
    if (!fixture.report().empty()) continue;
    ++accepted;
    try {
      command->execute();
    } catch (const kqxcp::Exception&) {
    }
  }
  EXPECT_GT(accepted, 0);
}

}  // namespace
}  // namespace kqcmd::testing::features
