// Reading the model file: fields as written, the load errors and their step
// labels, truncation and bad indices, and a failed load leaving the engine.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <cctype>
#include <random>
#include <sstream>

#include "IlmTestSupport.h"
#include "core/Exception.h"

namespace {

using ilmtest::GeneratedModel;
using ilmtest::firstLine;
using ilmtest::thrownText;
using wtilm::ILMatch;
using wtmtx::Matrix;

// Sizes are compared before elements, and elements follow dataPtr() order with exact float
// equality, since stored values must come back unchanged. The fatal assertions need a void
// function and leave just this helper, so after a mismatch the caller goes on to the next field.
void expectMatrix(const std::string& nameA, const Matrix& mA, unsigned colsA, unsigned rowsA,
                  const std::vector<float>& valuesA) {
  ASSERT_EQ(mA.numberOfCols(), colsA) << nameA;
  ASSERT_EQ(mA.numberOfRows(), rowsA) << nameA;
  for (std::size_t i = 0; i < valuesA.size(); ++i)
    ASSERT_EQ(mA.dataPtr()[i], valuesA[i]) << nameA << " element " << i;
}

TEST(IlmModelFile, FieldsReadBackAsWritten) {
  GeneratedModel gen("", true);
  ILM_REQUIRE_MODEL(gen);
  ILMatch engine;
  engine.loadModel(gen.modelFile());
  EXPECT_TRUE(engine.modelLoaded());
  // Counts in use right after a first load. They can be raised afterwards, as
  // FailedLoadLeavesTheLoadedModel does with 7 and 3.
  EXPECT_EQ(engine.numberOfShapes(), 4u);
  EXPECT_EQ(engine.numberOfAppearances(), 1u);
  // Keys are the names used in fields.txt. The values point into the engine, so the map is usable
  // just as long as the engine lives and is not reloaded.
  const std::map<std::string, const Matrix*> fields = {
      {"meanAppearance", &engine.meanAppearance()},
      {"appearanceModes", &engine.appearanceModes()},
      {"appearanceNorm", &engine.appearanceNorm()},
      {"shapeSteepestDescent", &engine.shapeSteepestDescent()},
      {"fit.mean", &engine.fitShapeSet().meanShape()},
      {"fit.global", &engine.fitShapeSet().globalModes()},
      {"fit.local", &engine.fitShapeSet().localModes()},
      {"fit.vertexTriangles", &engine.fitShapeSet().vertexTriangles()},
      {"landmark.mean", &engine.landmarkShapeSet().meanShape()},
      {"landmark.global", &engine.landmarkShapeSet().globalModes()},
      {"landmark.local", &engine.landmarkShapeSet().localModes()},
      {"landmark.vertexTriangles", &engine.landmarkShapeSet().vertexTriangles()},
      {"output.mean", &engine.outputShapeSet().meanShape()},
      {"output.global", &engine.outputShapeSet().globalModes()},
      {"output.local", &engine.outputShapeSet().localModes()},
      {"output.vertexTriangles", &engine.outputShapeSet().vertexTriangles()},
      {"landmarkTriangles", &engine.landmarkTriangles()},
  };
  std::ifstream in(gen.path("fields.txt"));
  std::size_t seen = 0;
  // One field per line: name, columns, rows, then the values. The inner loop ends when the line
  // has no further number.
  for (std::string line; std::getline(in, line);) {
    std::istringstream s(line);
    std::string name;
    unsigned cols = 0, rows = 0;
    s >> name >> cols >> rows;
    std::vector<float> values;
    for (double v; s >> v;) values.push_back(float(v));
    // Tested before at(), which would otherwise end the test with an out_of_range exception that
    // does not show the name.
    ASSERT_TRUE(fields.count(name)) << name;
    expectMatrix(name, *fields.at(name), cols, rows, values);
    ++seen;
  }
  // Without this count an unreadable or empty fields.txt would pass, because the loop above would
  // not run at all.
  EXPECT_EQ(seen, fields.size());
  // Triangles, pixels and blocks of the fitting set.
  const auto& tris = engine.fitShapeSet().triangles();
  ASSERT_FALSE(tris.empty());
  EXPECT_EQ(engine.fitShapeSet().frameSize().x, 96);
  EXPECT_EQ(engine.outputShapeSet().frameSize().x, 64);
  std::size_t pixels = 0;
  for (const auto& t : tris) {
    pixels += t.pixels().size();
    EXPECT_EQ(t.shapeHessianBlock().numberOfCols(), 7u);
    EXPECT_EQ(t.appearanceHessianBlock().numberOfCols(), 3u);
    // Pixel coordinates are relative to the frame centre and the index runs row by row through the
    // 96 x 96 frame: (-48, -48) gives 0 and (0, 0) gives 48 * 96 + 48 = 4656.
    for (const auto& p : t.pixels()) ASSERT_EQ(p.index, (p.yM + 48) * 96 + (p.xM + 48));
  }
  EXPECT_GT(pixels, 5000u);
  // The table repeats the triangles' vertex numbers as floats, one row per triangle; value() takes
  // the column first.
  const Matrix& table = engine.fitShapeSet().triangleTable();
  ASSERT_EQ(table.numberOfRows(), tris.size());
  for (unsigned t = 0; t < tris.size(); ++t)
    for (unsigned i = 0; i < 3; ++i) EXPECT_EQ(table.value(i, t), float(tris[t].vertices()[i]));
  // Eye distances from vertices 0 and 1.
  EXPECT_GT(engine.meanEyeDistance(), 30.0f);
  EXPECT_NEAR(engine.eyeDistanceRatio(), engine.meanEyeDistance() / engine.modeEyeDistance(), 1e-6);
  EXPECT_EQ(engine.globalConstraints().size(), 4u);
  EXPECT_EQ(engine.localConstraints().size(), 3u);
}


TEST(IlmModelFile, LoadErrorsCarryTheirStepLabel) {
  struct Case {
    const char* variant;
    const char* expected;  // the message, or its start when whole is false
    bool whole;
  };
  // The same kind of damage gives 6a, 6b or 6c depending on whether it sits in the fitting,
  // landmark or output set; 6d belongs to the landmark triangles. Vertex numbers start at 0, so 54
  // is the first one outside 54 vertices. Cases marked false end in text that is not compared
  // here.
  const Case cases[] = {
      {"ilm-magic", "2not a valid model data file (magic number 'ILM' not found.", true},
      {"version", "2version not supported: 1001\ncurrent version:  1000\n", true},
      {"fit-collinear", "6aTriangle ( istream&, KQbool ):divL is 0.", true},
      {"landmark-collinear", "6bTriangle ( istream&, KQbool ):divL is 0.", true},
      {"output-collinear", "6cTriangle ( istream&, KQbool ):divL is 0.", true},
      {"fit-sm-magic", "6anot a valid shape model (magic number 'SM' not found.", true},
      {"output-sm-magic", "6cnot a valid shape model (magic number 'SM' not found.", true},
      {"vtd-magic", "6anot a valid triangle data file (magic number 'VTD' not found): VTX", true},
      {"fit-bad-pixel", "6atriangle ", false},
      {"output-bad-pixel", "6ctriangle ", false},
      {"fit-bad-vertex", "6atriangle 1 names vertex 54 outside the 54 vertices", true},
      {"landmark-bad-vertex", "6btriangle 1 names vertex 61 outside the 61 vertices", true},
      {"fit-bad-vt", "6avertex 3 names triangle", false},
      {"landmark-61", "6dlandmark triangle 5 names landmark 61", false},
  };
  std::string variants;
  // Builds one comma-separated argument, "ilm-magic,version,...", so a single generator run
  // supplies a model-<variant>.ilm for each case.
  for (const Case& c : cases) variants += std::string(variants.empty() ? "" : ",") + c.variant;
  GeneratedModel gen("--frame 32 --variants " + variants);
  ILM_REQUIRE_MODEL(gen);
  for (const Case& c : cases) {
    // A new engine per case, so that modelLoaded() below speaks for this load alone.
    ILMatch engine;
    // The version case expects line breaks in this text, so firstLine must not be taken to cut at
    // the first one.
    const std::string text =
        firstLine(thrownText([&] { engine.loadModel(gen.path(std::string("model-") + c.variant + ".ilm")); }));
    if (c.whole)
      EXPECT_EQ(text, c.expected) << c.variant;
    else
      EXPECT_EQ(text.rfind(c.expected, 0), 0u) << c.variant << ": " << text;
    EXPECT_FALSE(engine.modelLoaded()) << c.variant;
  }
  // Both indices are the first past the frame: 32 * 32 = 1024 for fitting and 21 * 21 = 441 for
  // output. The text is searched for, as the triangle number stands before it.
  for (const char* v : {"fit-bad-pixel", "output-bad-pixel"}) {
    ILMatch engine;
    const std::string text = thrownText([&] { engine.loadModel(gen.path(std::string("model-") + v + ".ilm")); });
    EXPECT_NE(text.find(std::string(v) == "fit-bad-pixel" ? "has pixel index 1024 outside the 32 x 32 frame"
                                                          : "has pixel index 441 outside the 21 x 21 frame"),
              std::string::npos)
        << text;
  }
  ILMatch engine;
  const std::string missing = gen.path("missing.ilm");
  EXPECT_EQ(firstLine(thrownText([&] { engine.loadModel(missing); })),
            "1Cannot open model data file '" + missing + "'.");
}

// Takes the leading digits plus one letter from a to e, accepted at the second position only.
// "6aTriangle" gives "6a", "2version" gives "2" because v is out of range, and a text without a
// leading digit gives an empty label. A message following a bare digit is therefore told apart
// from a label letter by its first character. The cast is needed because isdigit is undefined for
// negative char values.
std::string labelOf(const std::string& textA) {
  std::size_t n = 0;
  while (n < textA.size() && (std::isdigit(static_cast<unsigned char>(textA[n])) || (n > 0 && textA[n] >= 'a' &&
                                                                                     textA[n] <= 'e' && n < 2)))
    ++n;
  return textA.substr(0, n);
}

TEST(IlmModelFile, TruncationAtEveryFieldBoundaryThrowsWithTheLabel) {
  GeneratedModel gen("--frame 32");
  ILM_REQUIRE_MODEL(gen);
  const std::vector<char> bytes = gen.modelBytes();
  const std::vector<std::size_t> bounds = gen.bounds();
  ASSERT_GT(bounds.size(), 1000u);
  // Label 1 is absent because the cut file can always be opened here. Together with the size check
  // at the end, the set works both ways: a label outside it fails at once, and one that no cut
  // produced fails at the end.
  const std::set<std::string> labels = {"2", "3a", "3b", "3c", "3d", "5a", "6a", "6b", "6c", "6d"};
  std::map<std::string, int> seen;
  // Every boundary but the end; for the first records also one byte short.
  std::vector<std::size_t> cuts;
  for (std::size_t i = 0; i < bounds.size(); ++i) {
    cuts.push_back(bounds[i]);
    if (i < 40) cuts.push_back(bounds[i] - 1);
  }
  {
    for (std::size_t cut : cuts) {
      // Skips the cut at the full length, which would leave the file whole. A boundary at 0 would
      // wrap to a huge number when reduced by one, and is skipped here too.
      if (cut >= bytes.size()) continue;
      ilmtest::writeBytes(gen.path("cut.ilm"), std::vector<char>(bytes.begin(), bytes.begin() + long(cut)));
      ILMatch engine;
      const std::string text = thrownText([&] { engine.loadModel(gen.path("cut.ilm")); });
      ASSERT_FALSE(text.empty()) << "cut at " << cut;
      const std::string label = labelOf(text);
      ASSERT_TRUE(labels.count(label)) << "cut at " << cut << ": " << text;
      ++seen[label];
      ASSERT_FALSE(engine.modelLoaded());
    }
  }
  EXPECT_EQ(seen.size(), labels.size());
}

TEST(IlmModelFile, FailedLoadLeavesTheLoadedModel) {
  GeneratedModel good;
  ILM_REQUIRE_MODEL(good);
  GeneratedModel bad("--frame 32");
  ILM_REQUIRE_MODEL(bad);
  ILMatch engine;
  engine.loadModel(good.modelFile());
  // Values other than the 4 and 1 a first load gives, so a reset by the failed load would show.
  engine.setNumberOfShapes(7);
  engine.setNumberOfAppearances(3);
  const float first = engine.meanAppearance().value(1000, 0);
  std::vector<char> bytes = bad.modelBytes();
  // Five bytes off the end let the load get as far as step 6d, so the earlier parts have been read
  // by the time it fails. This is the case where a load writing straight into the engine would
  // have replaced nearly everything.
  bytes.resize(bytes.size() - 5);
  ilmtest::writeBytes(bad.path("cut.ilm"), bytes);
  EXPECT_EQ(thrownText([&] { engine.loadModel(bad.path("cut.ilm")); }).substr(0, 2), "6d");
  EXPECT_TRUE(engine.modelLoaded());
  EXPECT_EQ(engine.numberOfShapes(), 7u);
  EXPECT_EQ(engine.numberOfAppearances(), 3u);
  EXPECT_EQ(engine.meanAppearance().value(1000, 0), first);
  EXPECT_EQ(engine.fitShapeSet().triangles().size() > 0, true);
  // Loading again over a model keeps the counts in use.
  engine.loadModel(good.modelFile());
  EXPECT_EQ(engine.numberOfShapes(), 7u);
  EXPECT_EQ(engine.numberOfAppearances(), 3u);
}

// Mutated files are loaded or refused with a step label; never a memory fault
// (run under the sanitizers for that).
TEST(IlmModelFile, MutatedFilesAreLoadedOrRefused) {
  GeneratedModel gen("--frame 32");
  ILM_REQUIRE_MODEL(gen);
  const std::vector<char> bytes = gen.modelBytes();
  // The fixed seed gives the same edits on each run, so a failing round can be repeated.
  std::mt19937 rng(65);
  const char* env = std::getenv("ILM_FUZZ_ROUNDS");
  // ILM_FUZZ_ROUNDS replaces the 300 rounds. Text that is not a number becomes 0 with atoi, and
  // then no round runs.
  const int rounds = env != nullptr ? std::atoi(env) : 300;
  int loaded = 0;
  for (int i = 0; i < rounds; ++i) {
    std::vector<char> m = bytes;
    const int edits = 1 + int(rng() % 4);
    for (int e = 0; e < edits; ++e) {
      // Headers and counts sit in the first bytes of each record: bias there.
      const std::size_t at = rng() % 2 ? rng() % 64 : rng() % m.size();
      switch (rng() % 3) {
        case 0: m[at] = char(rng()); break;
        case 1: m[at] = char(0xFF); break;
        default: m.resize(at); break;
      }
      // An emptied file ends the edits, since the next position would be taken modulo a size of 0.
      if (m.empty()) break;
    }
    ilmtest::writeBytes(gen.path("fuzz.ilm"), m);
    ILMatch engine;
    try {
      engine.loadModel(gen.path("fuzz.ilm"));
      ++loaded;
    } catch (const kqxcp::Exception& e) {
      ASSERT_FALSE(labelOf(e.getMessage()).empty()) << e.getMessage();
    }
  }
  std::printf("%d of %d mutated files loaded, the others refused with a step label\n", loaded, rounds);
}

}  // namespace
