// "setRoi" in its nine modes and "setFacialFeaturePoints" from points, graph
// nodes and script values: init texts, the documented numbers, refusals that
// leave the target unchanged.
#include "Command/CommandData.h"
#include "Command/SetFacialFeaturePoints.h"
#include "Command/SetRoi.h"
#include "Command/SmallCreators.h"
#include "core/FilePath.h"
#include "CommandTestSupport.h"
#include "FakeKinds.h"

#include "CvaImage/ByteImage.h"
#include "CvaImage/Geometry.h"
#include "core/Exception.h"

#include <gtest/gtest.h>

#include <memory>

namespace kqcmd::testing {
namespace {

using Pairs = std::initializer_list<std::pair<std::string, std::string>>;

template <class C>
std::string initText(Pairs pairsA) {
  CommandData data;
  C command(&data);
  Attributes attributes(pairsA);
  command.init(attributes.get());
  return data.getErrorString();
}

// The thrown message, "" when execute succeeds.
std::string runText(Command& commandA) {
  try {
    commandA.execute();
  } catch (const kqxcp::Exception& e) {
    return e.getMessage() == nullptr ? "(no text)" : e.getMessage();
  }
  return "";
}

struct Registry {
  Registry() {
    data.addImage("img", new wtimg::ByteImage(640, 480, 0, 1, nullptr, wtimg::unitNone, 0, 0), "img.png", "", 0, 0);
    auto eyes = new wtimg::FacialFeaturePoints;
    eyes->setPoint(wtimg::FacialFeaturePoints::leftEyeCenterC, {100, 100});
    eyes->setPoint(wtimg::FacialFeaturePoints::rightEyeCenterC, {160, 100});
    data.addFacialFeaturePoints("eyes", Owned<wtimg::FacialFeaturePoints>(eyes));
    auto oneEye = new wtimg::FacialFeaturePoints;
    oneEye->setPoint(wtimg::FacialFeaturePoints::leftEyeCenterC, {100, 100});
    data.addFacialFeaturePoints("oneEye", Owned<wtimg::FacialFeaturePoints>(oneEye));
    data.addRoi("roi", Owned<wtimg::Roi>(new wtimg::Roi(1, 2, 3, 4)));
    data.addRoi("other", Owned<wtimg::Roi>(new wtimg::Roi(-7, 8, 9, 10)));
  }
  template <class C>
  std::string run(Pairs pairsA) {
    C command(&data);
    Attributes attributes(pairsA);
    command.init(attributes.get());
    EXPECT_EQ(data.getErrorString(), "");
    return runText(command);
  }
  CommandData data;
};

TEST(SetRoi, InitTexts) {
  const std::string head = "SetRoi::init(...)\n\terror message    :\n";
  const struct {
    Pairs pairs;
    std::string text;
  } cases[] = {
      {{{"roiId", "r"}, {"top", "1"}, {"width", "1"}, {"height", "1"}}, ""},
      {{}, head + "\troiId unspecified.\n\ttop invalid or unspecified.\n\twidth invalid or unspecified.\n"
                  "\theight invalid or unspecified.\n"},
      {{{"roiId", "r"}, {"top", "1"}, {"width", "50%"}, {"height", "1"}, {"size", "2"}},
       head + "\tunknown parameter: size\n\twidth must not be relative\n"},
      {{{"roiId", "r"}, {"byImageId", "i"}, {"top", "1%"}, {"width", "50%"}}, head + "\theight invalid or unspecified.\n"},
      {{{"roiId", "r"}, {"byFacialFeaturePointsId", "p"}, {"fTop", "1"}},
       head + "\tfLeft invalid or unspecified.\n\tfHeight invalid or unspecified.\n"},
      {{{"roiId", "r"}, {"byLeftEyeCenterOfFacialFeaturePointsId", "p"}, {"height", "1"}},
       head + "\twidth invalid or unspecified.\n"},
      {{{"roiId", "r"}, {"byRoiId", "a"}}, ""},
      {{{"roiId", "r"}, {"byRoiId", "a"}, {"byRightEyeCenterOfFacialFeaturePointsId", "p"}},
       head + "\tOnly one of the attributes 'byImageId','byFacialFeaturePointsId','byRoiId','byGraphId' allowed.\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(initText<SetRoi>(c.pairs), c.text);
}

TEST(SetRoi, NineModes) {
  const struct {
    Pairs pairs;
    wtimg::Roi expected;
  } cases[] = {
      {{{"byImageId", "img"}, {"left", "10%"}, {"top", "20%"}, {"width", "50%"}, {"height", "50%"}},
       wtimg::Roi(64, 96, 320, 240)},
      {{{"byImageId", "img"}, {"left", "5"}, {"top", "6"}, {"width", "7"}, {"height", "8"}}, wtimg::Roi(5, 6, 7, 8)},
      {{{"byFacialFeaturePointsId", "eyes"}, {"fLeft", "0.5"}, {"fTop", "0.5"}, {"fHeight", "2"}},
       wtimg::Roi(70, 70, 120, 120)},
      {{{"byCenterOfFacialFeaturePointsId", "eyes"}, {"width", "100"}, {"height", "50"}}, wtimg::Roi(80, 75, 100, 50)},
      {{{"byLeftBorderOfFacialFeaturePointsId", "eyes"}, {"width", "100"}, {"height", "50"}},
       wtimg::Roi(70, 70, 100, 50)},
      {{{"byLeftEyeCenterOfFacialFeaturePointsId", "eyes"}, {"width", "50%"}, {"height", "20"}},
       wtimg::Roi(100, 90, 1, 20)},
      {{{"byRightEyeCenterOfFacialFeaturePointsId", "eyes"}, {"width", "10"}, {"height", "20"}},
       wtimg::Roi(155, 90, 10, 20)},
      {{{"byRoiId", "other"}}, wtimg::Roi(-7, 8, 9, 10)},
      {{{"top", "-3"}, {"width", "1"}, {"height", "2"}}, wtimg::Roi(0, -3, 1, 2)},
  };
  for (const auto& c : cases) {
    Registry registry;
    std::vector<std::pair<std::string, std::string>> pairs(c.pairs);
    pairs.emplace_back("roiId", "roi");
    CommandData& data = registry.data;
    SetRoi command(&data);
    std::vector<std::string> texts;
    for (const auto& p : pairs) texts.push_back(p.first), texts.push_back(p.second);
    std::vector<const char*> list;
    for (const auto& t : texts) list.push_back(t.c_str());
    list.push_back(nullptr);
    command.init(list.data());
    ASSERT_EQ(data.getErrorString(), "");
    EXPECT_EQ(runText(command), "");
    EXPECT_EQ(*data.getRoiById("roi"), c.expected) << pairs.front().first;
  }
}

TEST(SetRoi, RefusalsLeaveTheRegionUnchanged) {
  const struct {
    Pairs pairs;
    const char* text;
  } cases[] = {
      {{{"roiId", "roi"}, {"byFacialFeaturePointsId", "eyes"}, {"fLeft", "-1"}, {"fTop", "0"}, {"fHeight", "1"}},
       "width -60 is negative"},
      {{{"roiId", "roi"}, {"byFacialFeaturePointsId", "eyes"}, {"fLeft", "0"}, {"fTop", "0"}, {"fHeight", "-2"}},
       "height -120 is negative"},
      {{{"roiId", "roi"}, {"top", "0"}, {"width", "-1"}, {"height", "2"}}, "width -1 is negative"},
      {{{"roiId", "roi"}, {"top", "1e30"}, {"width", "1"}, {"height", "2"}}, "top 1000000015047466219876688855040"},
      {{{"roiId", "roi"}, {"byCenterOfFacialFeaturePointsId", "oneEye"}, {"width", "1"}, {"height", "1"}},
       "facialFeaturePointsId: oneEye\nPoint rightEyeCenterC undefined.\n"},
  };
  for (const auto& c : cases) {
    Registry registry;
    const std::string text = registry.run<SetRoi>(c.pairs);
    EXPECT_NE(text.find(c.text), std::string::npos) << text;
    EXPECT_EQ(*registry.data.getRoiById("roi"), wtimg::Roi(1, 2, 3, 4));
  }
}

TEST(SetFacialFeaturePoints, InitTexts) {
  const std::string head = "SetFacialFeaturePoints::init(...)\n\terror message    :\n";
  const struct {
    Pairs pairs;
    std::string text;
  } cases[] = {
      {{{"facialFeaturePointsId", "p"}, {"byValues", "leftEyeCenter, 1, 2"}}, ""},
      {{}, head + "\tfacialFeaturePointsId unspecified.\n\tone of the attributes 'byGraphId', 'byValues', "
                  "'byFacialFeaturePointsId' has to be specified.\n"},
      {{{"facialFeaturePointsId", "p"}, {"byValues", "a,1,2,b,3"}},
       head + "\tnumber of values for parameter byValue divisible by 3\n"},
      {{{"facialFeaturePointsId", "p"}, {"byGraphId", "g"}},
       head + "\tAt least one of the attributes: 'nodeIdxLeftEyeCenter','nodeIdxRightEyeCenterM','nodeIdxMouthCenter' "
              "must be specified\n"},
      {{{"facialFeaturePointsId", "p"}, {"byGraphId", "g"}, {"byValues", "a,1,2"}, {"x", "1"}},
       head + "\tunknown parameter: x\n\tonly one of the attributes 'byGraphId', 'byValues', "
              "'byFacialFeaturePointsId' can be specified.\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(initText<SetFacialFeaturePoints>(c.pairs), c.text);
}

TEST(SetFacialFeaturePoints, ValuesCopiesAndGraphNodes) {
  Registry registry;
  CommandData& data = registry.data;
  data.addFacialFeaturePoints("p", Owned<wtimg::FacialFeaturePoints>(new wtimg::FacialFeaturePoints));
  const auto point = [&](int indexA) { return data.getFacialFeaturePointsById("p")->point(indexA); };
  EXPECT_EQ(registry.run<SetFacialFeaturePoints>(
                {{"facialFeaturePointsId", "p"}, {"byImageId", "img"}, {"byValues", "leftEyeCenter,50%,40%"}}),
            "");
  EXPECT_EQ(point(1), wtimg::Point2DT<int>(320, 192));
  EXPECT_EQ(registry.run<SetFacialFeaturePoints>({{"facialFeaturePointsId", "p"}, {"byValues", "mouthCenter,7,8"}}), "");
  EXPECT_EQ(point(9), wtimg::Point2DT<int>(7, 8));
  ChannelRecorder errors(kqntc::error);
  const std::string relative =
      registry.run<SetFacialFeaturePoints>({{"facialFeaturePointsId", "p"}, {"byValues", "mouthCenter,1,50%"}});
  EXPECT_NE(relative.find("SetFacialFeaturePoints::execute():  'byImageId' not specified, needed because values are "
                          "relative."),
            std::string::npos)
      << relative;
  EXPECT_EQ(errors.count("SetFacialFeaturePoints::execute() : \nkqxcp::Exception caught!\n\n"), 1u);
  EXPECT_EQ(point(9), wtimg::Point2DT<int>(7, 8));
  EXPECT_EQ(registry.run<SetFacialFeaturePoints>({{"facialFeaturePointsId", "p"}, {"byFacialFeaturePointsId", "eyes"}}),
            "");
  EXPECT_EQ(point(5), wtimg::Point2DT<int>(160, 100));
  EXPECT_FALSE(data.getFacialFeaturePointsById("p")->isValid(9)) << "a copy replaces every point";

  // Graph nodes: the working image's positions; an index beyond the graph is
  // refused before any point changes.
  registerFakeGraphSupport();
  data.addGraph("g", Owned<kqegm::MinimalGraph>(new kqegm::Graph({{1, 2}, {3, 4}, {5, 6}}, 640, 480)));
  EXPECT_EQ(registry.run<SetFacialFeaturePoints>({{"facialFeaturePointsId", "p"},
                                                  {"byGraphId", "g"},
                                                  {"nodeIdxMouthCenter", "2"},
                                                  {"relativeToWorkingImage", "true"}}),
            "");
  EXPECT_EQ(point(9), wtimg::Point2DT<int>(5, 6));
  EXPECT_EQ(point(1), wtimg::Point2DT<int>(100, 100)) << "points without a node keep their value";
  const std::string beyond = registry.run<SetFacialFeaturePoints>({{"facialFeaturePointsId", "p"},
                                                                   {"byGraphId", "g"},
                                                                   {"nodeIdxLeftEyeCenter", "0"},
                                                                   {"nodeIdxMouthCenter", "12"},
                                                                   {"relativeToWorkingImage", "true"}});
  EXPECT_NE(beyond.find("node index 12 beyond the 3 nodes of graph g"), std::string::npos) << beyond;
  EXPECT_EQ(point(1), wtimg::Point2DT<int>(100, 100));
}

TEST(SmallCreators, ResultPathRoiAndValue) {
  TempDir dir;
  CommandData data;
  data.getResultPath()->setBasePath(dir.path().string());
  const std::string before = data.getResultPath()->completePath();
  CreateResultPath empty(&data);
  Attributes none{{"other", "x"}};
  std::string text;
  try {
    empty.init(none.get());
  } catch (const kqxcp::Exception& e) {
    text = e.getMessage();
  }
  EXPECT_NE(text.find("CreateResultPath::init() : No resultPath spezified."), std::string::npos) << text;
  EXPECT_EQ(data.getResultPath()->completePath(), before);
  CreateResultPath path(&data);
  Attributes results{{"path", dir.file("results/run1")}};
  path.init(results.get());
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "results" / "run1"));
  EXPECT_EQ(path.execute(), 1.0f);

  CreateRoi roi(&data);
  Attributes region{{"roiId", "r"}, {"left", "-3"}, {"top", "4"}, {"width", "12ab"}, {"height", "cd"}, {"x", "1"}};
  roi.init(region.get());
  EXPECT_EQ(data.getErrorString(), "");
  roi.execute();
  EXPECT_EQ(*data.getRoiById("r"), wtimg::Roi(-3, 4, 12, 0));

  CreateValue number(&data);
  Attributes numberAttributes{{"valueId", "v"}, {"value", "2.5"}, {"valueType", "float"}};
  number.init(numberAttributes.get());
  number.execute();
  EXPECT_EQ(data.getFloatById("v"), 2.5f);
  CreateValue flag(&data);
  Attributes flagAttributes{{"valueId", "b"}, {"value", "true"}, {"valueType", "bool"}};
  flag.init(flagAttributes.get());
  flag.execute();
  EXPECT_TRUE(data.getBoolById("b"));
  EXPECT_EQ(data.getErrorString(), "");
  CreateValue untyped(&data);
  Attributes untypedAttributes{{"valueId", "u"}, {"colour", "1"}, {"valueType", "int"}};
  untyped.init(untypedAttributes.get());
  EXPECT_EQ(data.getErrorString(),
            "CreateValue::init(...)\n\terror message    :\n\n CreateValue::init() : data type of value undefined");
}

TEST(SmallCreators, FaceFactorsAreSetAtParseTime) {
  CommandData data;
  SetFaceDataToRoiFactor half(&data);
  Attributes halfAttributes{{"fLeft", "0.5"}, {"fTop", "0.5"}, {"other", "1"}};
  half.init(halfAttributes.get());
  EXPECT_EQ(data.getErrorString(), "SetFaceDataToRoiFactor::init(...) \n\t error message    :\none parameters is equal 0.0\n");
  EXPECT_EQ(data.getFaceDataToRoiFactor().fLeft, 0.5f);
  EXPECT_EQ(data.getFaceDataToRoiFactor().fHeight, 0.0f);
  EXPECT_THROW(data.calculateRoiFromEyes({100, 100}, {160, 100}), kqxcp::Exception);
  data.clearErrorString();
  SetFaceDataToRoiFactor full(&data);
  Attributes fullAttributes{{"fLeft", "0.5"}, {"fTop", "0.5"}, {"fHeight", "2"}};
  full.init(fullAttributes.get());
  EXPECT_EQ(data.getErrorString(), "");
  EXPECT_EQ(data.calculateRoiFromEyes({100, 100}, {160, 100}), wtimg::Roi(70, 70, 120, 120));
}

}  // namespace
}  // namespace kqcmd::testing
