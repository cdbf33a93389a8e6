// Bounded fuzz of every tag of the tag table: random attribute values, then
// runs on hostile registry content. A command's names come from its attribute
// table, else from the list below, else from every name known here. Any
// exception is allowed; the sanitizer builds catch what is not.
// CVAFACE_FUZZ_CASES sets the rounds per tag.
#include "CommandFixture.h"

#include "FaceCommands/CommandTable.h"

#include "Matrix/Matrix"

#include "CvaImage/CepstrumSymmetryDerotation.h"
#include "EGM/DepthImage.h"
#include "EGM/EGMatchRecords.h"
#include "EGM/MatchGraph2D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace kqcmd::testing {
namespace {

struct TagAttributes {
  const char* tag;
  std::vector<const char*> names;
};

// Names of commands that keep no attribute table.
const std::vector<TagAttributes>& listedTags() {
  static const std::vector<TagAttributes> list = {
      {"match", {"setGraph", "copyBestGraphTo", "putFeaturesToGraph", "resetGraphScale", "centerNodePosition"}},
      {"setRoi", {"roiId", "byGraphId"}},
      {"setFacialFeaturePoints", {"facialFeaturePointsId", "byGraphId", "nodeIdxLeftEyeCenter",
                                  "nodeIdxRightEyeCenter", "relativeToWorkingImage"}},
  };
  return list;
}

// Ids of the hostile registry, and values of every kind.
const std::vector<std::string> valuesC = {
    "img0", "img1", "padded", "planar", "colour", "big", "roiOut", "roiNeg", "roiHuge", "pts", "ptsBad", "nanKernel",
    "wideKernel", "q", "e", "missing", "wholeImage", "@param", "$NO_SUCH_VARIABLE_42", "#noFloat", "%", "5%",
    "250%", "-5%", "0", "1", "-1", "2", "3", "7", "17", "18", "33", "-2147483648", "2147483647", "99999999999",
    "1e30", "-1e30", "nan", "inf", "0.75", "abc", "12abc", "true", "false", "yes", "width", "height", "area",
    "max", "geoMiddle",
    "gFar", "gZero", "gFloat", "0,1,2", "5,999", "+", "StandardISO_19794_5_FDIS", "StandardANSI_385_2004", "token", "fullFrontal",
    // Functions, methods and lists of the image, feature and graph commands.
    "log", "copy", "median", "illuCorr", "illuCorrXp", "illuCorrENT", "convertToGray", "recursiveFilter",
    "grayValues", "grayValueStructure", "wht", "addFrequenciesC", "0.5,0.9", "0.3, x", ",,", "1:0.5, 2:0.1",
    "3,0", "0,1:2,3", "0,1:2", "-1,400", "1000:1", "depth",
    // Objects and lists of the 3D, derotation, template and constraint commands.
    "mc", "sym", "headLight,sceneLight", "0,0;30", "leftEyeCenter,1,rightEyeCenter", "bit", "float"};

void hostileRegistry(CommandFixture& fixtureA) {
  fixtureA.lend();
  CommandData& data = fixtureA.data();
  data.addExternalParameter("param", "%");
  fixtureA.image("img0", 0, 0);
  fixtureA.image("img1", 1, 1);
  fixtureA.image("big", 64, 48, 1, [](unsigned x, unsigned y, unsigned) { return x * 5 + y * 3; });
  fixtureA.image("colour", 20, 30, 3, [](unsigned x, unsigned y, unsigned c) { return x + y * c; });
  wtimg::ByteImage* padded = fixtureA.image("padded", 1, 1);
  padded->reallocate(17, 19, 1, wtimg::channelSequenceGray, wtimg::dataOrderPixel, 5, 3);
  wtimg::ByteImage* planar = fixtureA.image("planar", 1, 1);
  planar->reallocate(23, 21, 3, wtimg::channelSequenceRgb, wtimg::dataOrderPlanar, 2, 1);
  fixtureA.roi("roiOut", 500, 500, 10, 10);
  fixtureA.roi("roiNeg", -40, -40, 30, 30);
  fixtureA.roi("roiHuge", -2000000000, -2000000000, 4000000000u, 4000000000u);
  fixtureA.eyes("pts", {-5, 1000000}, {2000000000, -2000000000});
  data.addFacialFeaturePoints("ptsBad", new wtimg::FacialFeaturePoints);
  auto* nanKernel = new wtmtx::Matrix(3, 3, 0.0f);
  for (unsigned i = 0; i < 9; ++i) nanKernel->dataPtr()[i] = i % 2 ? std::nanf("") : INFINITY;
  data.addMatrix("nanKernel", nanKernel);
  data.addMatrix("wideKernel", new wtmtx::Matrix(101, 1, 0.0f));
  data.addEyeFinder("e", nullptr);
  const std::vector<wtimg::Point2DT<int>> far = {{-1000000, 5}, {1000000, -1000000}, {3, 1000000}};
  const kqegm::DisplayGraph farDisplay({-2000000000, 7, 4000000000u, 3}, {0, 0}, 1, 0, 1, 3000000000u, {-9, 9},
                                       1e30, {0, 0}, {0, 0}, {0, 0});
  std::vector<float> features(6, 1.0f);
  const kqegm::FloatGraph farGraph(kqegm::notTransformedC, 3, 1, 2, kqegm::absC, 1, 0, 1, 2, features.data(), 3, far,
                                   {}, farDisplay);
  data.addGraph("gFar", Owned<kqegm::MinimalGraph>(new kqegm::MatchGraph2D(farGraph)));
  const kqegm::FloatGraph zeroGraph(kqegm::notTransformedC, 3, 1, 2, kqegm::absC, 1, 0, 1, 2, features.data(), 3,
                                    {{0, 0}, {0, 0}, {0, 0}}, {}, kqegm::DisplayGraph());
  data.addGraph("gZero", Owned<kqegm::MinimalGraph>(new kqegm::MatchGraph2D(zeroGraph)));
  data.addGraph("gFloat", Owned<kqegm::MinimalGraph>(new kqegm::FloatGraph(zeroGraph)));
  // A 12 x 10 depth image of one flat plane.
  const std::size_t n = 120;
  auto* valid = new unsigned char[n];
  auto* xs = new float[n];
  auto* ys = new float[n];
  auto* zs = new float[n];
  for (std::size_t i = 0; i < n; ++i) valid[i] = i % 7 != 0, xs[i] = float(i % 12), ys[i] = float(i / 12), zs[i] = 300;
  data.addDepthImage("depth", new kqegm::DepthImage(12, 10, valid, xs, ys, zs));
  auto* constraint = new kqegm::EGMatchConstraint;
  constraint->facialFeaturePointsM = *data.getFacialFeaturePointsById("pts");
  data.addMatchConstraint("mc", constraint);
  auto* derotation = new kqipp::CepstrumSymmetryDerotation(6, 0.1, 0.0, 0, 0.0, 10.0, false);
  derotation->init();
  data.addDerotation("sym", derotation);
}

// The attribute names tried on tagA: its table's, else its listed ones, else
// every name listed or in a table.
std::vector<std::string> namesOf(const std::string& tagA) {
  CommandData data;
  const std::unique_ptr<Command> command(CommandParser::createCommand(tagA.c_str(), &data));
  std::vector<std::string> names = command->attributeNames();
  for (const TagAttributes& listed : listedTags())
    if (listed.tag == tagA) names.insert(names.end(), listed.names.begin(), listed.names.end());
  if (!names.empty()) return names;
  std::set<std::string> every;
  for (const TagEntry& entry : commandTable()) {
    if (entry.factory == nullptr) continue;
    const std::unique_ptr<Command> other(entry.factory(&data));
    for (const std::string& name : other->attributeNames()) every.insert(name);
  }
  for (const TagAttributes& listed : listedTags()) every.insert(listed.names.begin(), listed.names.end());
  return {every.begin(), every.end()};
}

// Runs in a folder of its own: saving commands write where their values say.
class InTempFolder {
public:
  InTempFolder() : previousM(std::filesystem::current_path()) { std::filesystem::current_path(dirM.path()); }
  ~InTempFolder() { std::filesystem::current_path(previousM); }

private:
  TempDir dirM;
  std::filesystem::path previousM;
};

TEST(CommandFuzz, RandomAttributesOnHostileRegistry) {
  const char* configured = std::getenv("CVAFACE_FUZZ_CASES");
  const int rounds = configured != nullptr && std::atoi(configured) > 0 ? std::atoi(configured) : 16;
  const InTempFolder folder;
  std::mt19937 random(4242);
  int executed = 0, tags = 0;
  for (const TagEntry& entry : commandTable()) {
    ++tags;
    const std::vector<std::string> names = namesOf(entry.tag);
    // A break point waits for a key on standard input: it is only initialised.
    const bool runs = std::string(entry.tag) != "breakPoint";
    for (int round = 0; round < rounds; ++round) {
      CommandFixture fixture;
      hostileRegistry(fixture);
      std::vector<std::pair<std::string, std::string>> pairs;
      const int count = int(random() % 8);
      for (int i = 0; i < count; ++i) {
        const std::string name = random() % 10 == 0 ? "noSuchAttribute" : names[random() % names.size()];
        pairs.emplace_back(name, valuesC[random() % valuesC.size()]);
      }
      std::vector<std::string> texts;
      std::vector<const char*> flat;
      for (const auto& [name, value] : pairs) texts.push_back(name), texts.push_back(value);
      for (const std::string& text : texts) flat.push_back(text.c_str());
      flat.push_back(nullptr);
      flat.push_back(nullptr);
      std::unique_ptr<Command> command(CommandParser::createCommand(entry.tag, &fixture.data()));
      ChannelRecorder errors(kqntc::error), warnings(kqntc::warning), debug(kqntc::debug);
      try {
        command->init(flat.data());
      } catch (...) {
        continue;  // value resolution of a missing reference
      }
      for (int run = 0; runs && run < 2; ++run) {
        try {
          command->execute();
          ++executed;
        } catch (...) {
        }
      }
    }
  }
  EXPECT_EQ(tags, int(commandTable().size()));
  EXPECT_GT(executed, 0);
  std::printf("fuzz: %d tags, %d rounds each, %d runs returned\n", tags, rounds, executed);
}

// Whether reportA has the unknown-name line of nameA, in either of the two
// forms commands write.
bool reportsUnknown(const std::string& reportA, const std::string& nameA) {
  return reportA.find("\tunknown parameter: " + nameA + "\n") != std::string::npos ||
         reportA.find("\tunknown parameter " + nameA + " used.\n") != std::string::npos;
}

// Every name of a command's table is read by its init, a name outside it is
// reported as unknown (unless the command ignores such names), and the
// table's defaults are what the command keeps.
TEST(CommandAttributes, TableNamesAreReadByInit) {
  int tables = 0;
  for (const TagEntry& entry : commandTable()) {
    if (entry.factory == nullptr) continue;
    CommandFixture fixture;
    const std::unique_ptr<Command> made(CommandParser::createCommand(entry.tag, &fixture.data()));
    const std::vector<std::string> names = made->attributeNames();
    if (names.empty()) continue;
    ++tables;
    for (const std::string& name : names) {
      fixture.command(entry.tag, {{name, "1"}});
      EXPECT_FALSE(reportsUnknown(fixture.report(), name)) << entry.tag << " " << name;
    }
    EXPECT_EQ(made->nonDefaultAttributes(), std::vector<std::string>()) << entry.tag << ": defaults of the table";
    fixture.command(entry.tag, {{"noSuchAttribute", "1"}});
    EXPECT_EQ(reportsUnknown(fixture.report(), "noSuchAttribute"), !made->ignoresUnknownAttributes()) << entry.tag;
  }
  EXPECT_GT(tables, 0);
}

}  // namespace
}  // namespace kqcmd::testing
