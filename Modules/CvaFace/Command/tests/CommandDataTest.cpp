// The registry: replacing and destroying by id, warnings by debug level,
// missing-id texts, images owned and lent, what reset keeps, attribute
// value resolution and conversions.
#include "Command/CommandData.h"
#include "Command/ImageStruct.h"
#include "CommandTestSupport.h"
#include "FakeKinds.h"

#include "CvaImage/ByteImage.h"
#include "core/Exception.h"
#include "platform/testsupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <locale>
#include <vector>

namespace kqcmd::testing {
namespace {

std::string failureText(const std::function<void()>& callA) {
  try {
    callA();
  } catch (const kqxcp::Exception& e) {
    return e.getMessage();
  }
  return "(no exception)";
}

std::string messageOf(const std::function<void()>& callA) {
  const std::string text = failureText(callA);
  return text.substr(0, text.find("\nin "));
}

wtimg::Image* newImage(std::uint64_t idA = 7) {
  auto* image = new wtimg::ByteImage(4, 3, 1, 0, idA, nullptr, wtimg::unitNone, 0, 0);
  return image;
}

TEST(CommandData, ReplacingDeletesTheOldObjectUnlessItIsTheSame) {
  CommandData data;
  ChannelRecorder warnings(kqntc::warning);
  const int before = LiveCount::of("transform");
  auto* first = new kqfea::Transform;
  data.addTransform("t", first);
  data.addTransform("t", first);
  EXPECT_EQ(data.getTransformById("t"), first);
  EXPECT_EQ(LiveCount::of("transform"), before + 1) << "the same object is kept";
  auto* second = new kqfea::Transform;
  data.addTransform("t", second);
  EXPECT_EQ(LiveCount::of("transform"), before + 1) << "the old one is deleted";
  EXPECT_EQ(data.getTransformById("t"), second);
  data.destroyTransform("t");
  data.destroyTransform("t");
  EXPECT_EQ(LiveCount::of("transform"), before);
  EXPECT_TRUE(warnings.messages().empty()) << "no warning at the default level";
}

TEST(CommandData, ReplaceWarningsAboveLevelEightSelectorsAlways) {
  CommandData data;
  ChannelRecorder warnings(kqntc::warning);
  {
    DebugLevel level(8);
    data.addTransform("t", new kqfea::Transform);
    data.addTransform("t", new kqfea::Transform);
    data.addPromatSelector("p", nullptr);
    data.addPromatSelector("p", nullptr);
    data.addPromatNormalization("n", nullptr);
    data.addPromatNormalization("n", nullptr);
  }
  EXPECT_EQ(warnings.messages(),
            (std::vector<std::string>{"CommandData::addPromatSelector() : PromatSelector object with id : p already exist",
                                      "CommandData::addPromatNormalization() : PromatNormalization object with id : n "
                                      "already exists."}));
  {
    DebugLevel level(9);
    data.addTransform("t", new kqfea::Transform);
    data.addBuffer("b", "x");
    data.addBuffer("b", "y");
    data.addFloat("f", 1.0);
    data.addFloat("f", 2.0);
  }
  EXPECT_EQ(warnings.count("CommandData::addTransform(...) : transform pbject with id : talready exist"), 1u);
  EXPECT_EQ(warnings.count("CommandData::addBuffer(...) : buffer with id : balready exists!"), 1u);
  EXPECT_EQ(warnings.messages().size(), 4u) << "floats replace silently";
}

TEST(CommandData, MissingIdsThrowTheirTexts) {
  CommandData data;
  registerFakeGraphSupport();
  data.addMinimalGraph("minimal", new kqegm::MinimalGraph);
  struct Case {
    std::function<void()> call;
    std::string text;
  };
  const Case cases[] = {
      {[&] { data.getGraphById("g"); }, "CommandData::getGraphById(id) : graph with id g not exist (create or read it before)"},
      {[&] { data.getGraphById("minimal"); },
       "CommandData::getGraphById(id) : graph with id minimal graph has no node position information"},
      {[&] { data.getMinimalGraphById("g"); },
       "CommandData::getMinimalGraphById(id) : graph with id g not exist (create or read it before)"},
      {[&] { data.getTransformById("g"); },
       "CommandData::getTransformById(id) : transform object with id gnot exist (create or read it before)"},
      {[&] { data.getMatchConstraintById("g"); },
       "CommandData::getMatchConstraintById(id) : match constraint object with id g doesn't exist (create or read it "
       "before)"},
      {[&] { data.getExternalParameter("g"); }, "External parameter not found : g"},
      {[&] { data.getFloatById("g"); }, "CommandData::getFloatById(id) : Float with id g not exist (create or read it before)"},
      {[&] { data.getMatrixById("g"); }, "CommandData::getMatrixById(id) : Matrix with id g not exist (create or read before)"},
      {[&] { data.getQcheckById("g"); }, "CommandData::getQcheckById(id) : qCheck object with id gnot exist (create it before)"},
      {[&] { data.getBufferById("g"); },
       "CommandData::getBufferById(id) : buffer with id g does not exist (create or read it before)"},
      {[&] { data.getFeatureArrayById("g"); }, "FeatureArray with id g does not exist (create or read it before)."},
      {[&] { data.getIlm3dCmdById("g"); },
       "CommandData::getIlm3dCmdById(id) : ILM Object with id g not exist (create or read it before)"},
      {[&] { data.getImageById("g"); }, "Image with id: g: kqxcp caught: Image with id: g does not exist."},
      {[&] { data.getImageNameById("g"); },
       "CommandData::getImageNameById(id) : Image with id g not exist (create or read it before)"},
      {[&] { data.getMatch(); }, "CommandData::getMatch() : the graph matcher is not available"},
  };
  for (const Case& c : cases) EXPECT_EQ(messageOf(c.call), c.text);
  EXPECT_NE(failureText([&] { data.getFloatById("g"); }).find("in kqcmd::CommandData::getFloatById[$Revision: 1.52 $]"),
            std::string::npos);
  EXPECT_EQ(failureText([&] { data.getFeatureArrayById("g"); }).find("[$Revision"), std::string::npos);
}

TEST(CommandData, MissingIdsNameTheLookupAndItsLine) {
  CommandData data;
  const std::vector<platform::testsupport::OriginCase> cases = {
      {"graph", [&] { data.getMinimalGraphById("g"); }, "kqcmd::CommandData::getMinimalGraphById",
       "Command/src/CommandData.cpp", "CommandData.cpp", 0, "return getPointer(slotsM->graphs"},
      {"selector", [&] { data.getPromatSelectorById("g"); }, "kqcmd::CommandData::getPromatSelectorById",
       "Command/src/CommandData.cpp", "CommandData.cpp", 0, "return getPointer(slotsM->promatSelectors"},
      {"image", [&] { data.getImageById("g"); }, "kqcmd::CommandData::getImageById", "Command/src/CommandData.cpp",
       "CommandData.cpp", 0, "return guardedImage("},
      {"image name", [&] { data.getImageNameById("g"); }, "kqcmd::CommandData::getImageNameById",
       "Command/src/CommandData.cpp", "CommandData.cpp", 0, "\"getImageNameById\""},
  };
  EXPECT_EQ(platform::testsupport::originMismatches<kqxcp::Exception>(
                cases, std::filesystem::path(STATION_SOURCE_DIR) / "Modules/CvaFace/Command/src"),
            std::vector<std::string>{});
}

TEST(CommandData, AddGraphReplacesAGraphWithoutNodePositions) {
  CommandData data;
  registerFakeGraphSupport();
  const int before = LiveCount::of("graph");
  data.addMinimalGraph("g", new kqegm::MinimalGraph);
  auto* graph = new kqegm::Graph({{1, 2}}, 10, 10);
  data.addGraph("g", graph);
  EXPECT_EQ(data.getGraphById("g"), graph);
  EXPECT_EQ(LiveCount::of("graph"), before + 1);
}

TEST(CommandData, ImagesOwnedAndLent) {
  CommandData data;
  std::unique_ptr<wtimg::Image> lent(newImage(11));
  data.addImage("lent", static_cast<const wtimg::Image*>(lent.get()), "dir/a.png", "probe", 5, 99);
  EXPECT_EQ(data.getConstImageById("lent"), lent.get());
  EXPECT_NE(messageOf([&] { data.getImageById("lent"); }).find("image is const."), std::string::npos);
  EXPECT_EQ(data.getImageNameById("lent"), "dir/a.png");
  EXPECT_EQ(data.getImageSetById("lent"), "probe");
  EXPECT_EQ(data.getImageFileSizeById("lent"), 99u);
  data.destroyImage("lent");  // a lent image is never deleted
  EXPECT_EQ(lent->id(), 11u);

  wtimg::Image* owned = newImage(12);
  data.addImage("own", owned, "x", nullptr, 0, 0);
  data.addImage("own", owned, "changed", nullptr, 0, 0);
  EXPECT_EQ(data.getImageNameById("own"), "x") << "the same owned image keeps its entry";
  // The const form over the same owned image turns the entry const without deleting it.
  data.addImage("own", static_cast<const wtimg::Image*>(owned), "c", nullptr, 0, 0);
  EXPECT_TRUE(data.getConstImageMapById("own")->isConst());
  std::unique_ptr<wtimg::Image> nowMine(owned);

  // A null image is refused before the registered entry goes.
  wtimg::Image* kept = newImage(13);
  data.addImage("keep", kept, "k", nullptr, 0, 0);
  EXPECT_EQ(messageOf([&] { data.addImage("keep", static_cast<wtimg::Image*>(nullptr), "n", nullptr, 0, 0); }),
            "ImageStruct::setImage(): empty image");
  EXPECT_EQ(messageOf([&] { data.addImage("keep", static_cast<const wtimg::Image*>(nullptr), "n", nullptr, 0, 0); }),
            "ImageStruct::setImage(): empty image");
  EXPECT_EQ(data.getImageById("keep"), kept);

  // A copied holder owns its own copy.
  ImageStruct copy(*data.getConstImageMapById("keep"));
  data.destroyImage("keep");
  EXPECT_EQ(copy.image()->id(), 13u);
  ImageStruct empty;
  EXPECT_EQ(empty.imageId(), 0u);
  EXPECT_EQ(messageOf([&] { empty.constImage(); }), "Image pointers are 0");
}

TEST(CommandData, ResetKeepsValuesParametersAndFeatureArraysAndWarnsPer3dSet) {
  ChannelRecorder warnings(kqntc::warning);
  const int graphs = LiveCount::of("graph");
  {
    CommandData data;
    data.addExternalParameter("p", "1");
    data.addFloat("f", 0.1);
    data.addBool("b", true);
    data.addFeatureArray("a", new CommandData::FeatureArray{new float[3], 3});
    data.addToRequiredFiles("model.bin");
    data.setFaceDataToRoiFactor({0.5f, 1.0f, 2.0f});
    data.addMinimalGraph("g", new kqegm::MinimalGraph);
    data.addBuffer("buf", std::string("a\0b", 3));
    std::vector<Owned<wtilm::ILMatch3d>> engines;
    engines.emplace_back(new wtilm::ILMatch3d);
    engines.emplace_back(nullptr);
    data.addIlm3dCmd("x", std::move(engines));
    data.addIlm3dCmd("y", {});
    data.addErrorString("e");
    data.reset();
    EXPECT_EQ(data.getExternalParameter("p"), "1");
    EXPECT_FLOAT_EQ(data.getFloatById("f"), 0.1f);
    EXPECT_TRUE(data.getBoolById("b"));
    EXPECT_EQ(data.getFeatureArrayById("a")->size, 3u);
    EXPECT_EQ(data.requiredFiles().size(), 1u);
    EXPECT_EQ(data.getFaceDataToRoiFactor().fHeight, 2.0f);
    EXPECT_EQ(data.nErrors(), 0u);
    EXPECT_THROW(data.getMinimalGraphById("g"), kqxcp::Exception);
    EXPECT_THROW(data.getBufferById("buf"), kqxcp::Exception);
    EXPECT_EQ(LiveCount::of("graph"), graphs);
    EXPECT_EQ(LiveCount::of("ilm3d"), 0);
    EXPECT_EQ(warnings.count("~CommandData() : ILMatch3d Object with id : x was not deleted by the XML file !!"), 1u);
    EXPECT_EQ(warnings.count("ILMatch3d Object with id : y"), 1u);
  }  // the feature array left behind is freed here (the sanitizer build shows no leak)
}

TEST(CommandData, ValuesBuffersAndParameters) {
  CommandData data;
  data.addBuffer("b", std::string("a\0b", 3));
  EXPECT_EQ(data.getBufferById("b"), std::string("a\0b", 3));
  data.addExternalParameter("p", "v");
  data.addExternalParameter("p", "v");
  EXPECT_EQ(messageOf([&] { data.addExternalParameter("p", "w"); }),
            "CommandData::addExternalParameter(...)\nExternal parameter: \"p\" already defined with different value.");
  EXPECT_EQ(data.getExternalParameter("p"), "v");
  data.addQcheck("", nullptr);
  EXPECT_EQ(data.getQcheckById("DefaultQcheckObjectId"), nullptr);
  EXPECT_EQ(data.getQcheckById(""), nullptr);
  data.addEyeFinder("null", nullptr);
  EXPECT_EQ(data.getEyeFinderById("null"), nullptr);
  data.addErrorString("");
  data.addErrorString("x\n");
  EXPECT_EQ(data.nErrors(), 2u);
  EXPECT_EQ(data.getErrorString(), "x\n");
  EXPECT_FLOAT_EQ(data.quality(), -1.0f);
}

TEST(CommandData, AttributeValueResolution) {
  CommandData data;
  ::setenv("CVAFACE_TEST_SEVEN", "  7 ", 1);
  data.addExternalParameter("p", "  a b ");
  data.addExternalParameter("q", "$HOME");
  data.addFloat("f", 2.5);
  data.addFloat("big", 1234567.0);
  data.addFloat("g", 3.7);
  std::string error;
  struct Case {
    std::string text;
    std::string resolved;
  };
  const Case cases[] = {{"abc", "abc"},       {" 12 ", " 12 "},     {"$CVAFACE_TEST_SEVEN", "7"}, {"@p", "a b"},
                        {"@f", "2.5"},         {"#f", "2.5"},        {"#big", "1.23457e+06"},      {"@q", "$HOME"}};
  for (const Case& c : cases) EXPECT_EQ(data.checkEnvironment(c.text), c.resolved) << c.text;
  const std::pair<std::string, std::string> failures[] = {
      {"", "CommandData::checkEnvironment(...) : empty string"},
      {"$CVAFACE_TEST_UNSET", "CommandData::checkEnvironment(...)\nEnvironment variable not found : CVAFACE_TEST_UNSET"},
      {"$CVAFACE_TEST_SEVEN ", "CommandData::checkEnvironment(...)\nEnvironment variable not found : CVAFACE_TEST_SEVEN "},
      {"@none", "CommandData::checkEnvironment(...)\nExternal parameter not found : none"},
      {"#p", "CommandData::checkEnvironment(...)\nFloat value not found : p"},
  };
  for (const auto& [text, message] : failures) {
    EXPECT_EQ(messageOf([&] { data.checkEnvironment(text); }), message) << text;
  }

  EXPECT_TRUE(data.stringToBool("true", error));
  EXPECT_FALSE(data.stringToBool("false", error));
  EXPECT_EQ(error, "");
  EXPECT_FALSE(data.stringToBool("TRUE", error));
  EXPECT_EQ(error, "error parsing bool value string 'TRUE', using default (false).");
  EXPECT_EQ(data.stringToInt("3.9", error), 3);
  EXPECT_EQ(data.stringToInt("abc", error), 0);
  EXPECT_EQ(data.stringToInt("@g", error), 3);
  EXPECT_EQ(data.stringToInt("-99999999999", error), INT_MIN);
  EXPECT_FLOAT_EQ(data.stringToFloat(" -1.5e2x", error), -150.0f);
  EXPECT_DOUBLE_EQ(data.stringToDouble("0.1", error), 0.1);
  EXPECT_EQ(data.getFloatById("f"), 2.5f);
  data.addFloat("tenth", 0.1);
  EXPECT_EQ(data.getFloatById("tenth"), 0.1f);

  EXPECT_EQ(data.stringToPath("", error), "");
  EXPECT_EQ(data.stringToPath("C:\\data\\", error), "C:/data");
  EXPECT_EQ(data.stringToPath("./x", error), "./x");
  EXPECT_EQ(data.removePath("a\\b/c.txt"), "c.txt");
  EXPECT_EQ(data.removeFileExtension("dir.old/file"), "dir");
  EXPECT_EQ(data.removeFileExtension("a/b.c.d"), "a/b.c");
}

// A global C++ locale with a decimal comma changes none of the number texts.
TEST(CommandData, NumbersStayInTheClassicFormWhateverTheGlobalLocale) {
  struct Comma : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
  };
  const std::locale old = std::locale::global(std::locale(std::locale::classic(), new Comma));
  CommandData data;
  data.addFloat("f", 2.5);
  std::string error;
  const std::string text = data.checkEnvironment("#f");
  const float value = data.stringToFloat("1.25", error);
  std::locale::global(old);
  EXPECT_EQ(text, "2.5");
  EXPECT_EQ(value, 1.25f);
}

TEST(CommandData, ListingOfRegionsImagesPointsAndGraphs) {
  CommandData data;
  registerFakeGraphSupport();
  EXPECT_EQ(data.debugListRegistedObjects(), "");
  data.addRoi("r", new wtimg::Roi(-1, 2, 3, 4));
  data.addImage("i", newImage(), nullptr, nullptr, 0, 0);
  auto* points = new wtimg::FacialFeaturePoints;
  points->setPoint(5, {10, 20});
  data.addFacialFeaturePoints("f", points);
  data.addMinimalGraph("g", new kqegm::MinimalGraph(17));
  const std::string line = "\t-----------------------------------------------------\n";
  EXPECT_EQ(data.debugListRegistedObjects(),
            "Roi           : r\n\t t:2\n\t l:-1\n\t w:3\n\t h:4\n" + line + "ImageStruct   : i\n\t w:4\n\t h:3\n" + line +
                "FacialFeaturePoints : f\n\t rightEyeCe : (10, 20)\n" + line +
                "MinimalGraph           : g\n\t nNodes   : 0\n\t paramId  : 17\n" + line);
}

}  // namespace
}  // namespace kqcmd::testing
