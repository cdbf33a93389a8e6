// "createPromatSelector" and "createPromatNormalization": init texts as
// tables, loading sets from files, the error channel and the registry on a
// failed load, and the tags through a script.
#include "FaceCommands/PromatCreators.h"

#include "../../EGM/tests/FaceTestSupport.h"
#include "CmdTestSupport.h"

#include "Command/CommandData.h"
#include "Command/CommandParser.h"
#include "EGM/PromatNormalization.h"
#include "EGM/PromatSelector.h"
#include "EGM/SubspaceTransform.h"
#include "core/CorvanaInformation.h"
#include "core/Notification.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using cmdtest::Attributes;
using kqcmd::CreatePromatNormalization;
using kqcmd::CreatePromatSelector;

const std::string selectorHeadC = "CreatePromatSelector::init(...)\n\terror message    :\n";
const std::string normalizationHeadC = "CreatePromatNormalization::init(...)\n\terror message    :\n";

class ErrorChannel : public kqntc::Device {
public:
  ErrorChannel() { kqntc::error.setDevice(this); }
  ~ErrorChannel() override { kqntc::error.setDevice(nullptr); }
  kqntc::DeviceType type() const override { return kqntc::stdErrDevice; }
  void notify(const std::string& textA) override { texts.push_back(textA.c_str()); }
  std::vector<std::string> texts;
};

struct Folder {
  fs::path path = fs::temp_directory_path() / ("promat-creators-" + std::to_string(getpid()) + "-" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
  Folder() { fs::create_directories(path); }
  ~Folder() { fs::remove_all(path); }
  std::string file(const std::string& nameA) const { return (path / nameA).string(); }
};

void put32(std::ofstream& outA, std::uint32_t valueA) {
  for (int i = 0; i < 4; ++i) outA.put(char(valueA >> (8 * i)));
}

// A version 1001 selector matrix of one basis vector over graphs of 2 x 1 x 2.
std::string writePsm(const std::string& fileA, float firstA) {
  std::ofstream out(fileA, std::ios::binary);
  out << "PSM";
  for (std::uint32_t value : {1001u, 0u, 2u, 1u, 2u, 4u, 1u, 2u, 10u}) put32(out, value);
  out.put(0).put(0);  // flags
  for (float value : {firstA, 0.0f, 0.0f, 1.0f - firstA}) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    put32(out, bits);
  }
  return fileA;
}

// An identity projection for graphs of 2 x 1 x 2.
std::string writePm(const std::string& fileA) {
  const float m[] = {1, 0, 0, 1, 1, 0, 0, 1};
  kqegm::SubspaceTransform t;
  t.setProjMat(m, 2, 2, 1, 9, 0, 0, 0);
  t.writeProjMat(fileA);
  return fileA;
}

TEST(CreatePromatSelector, InitChecksInOrder) {
  const struct {
    cmdtest::Pairs attributes;
    std::string errors;  // after the head line; empty: accepted
  } cases[] = {
      {{}, "\tpromatSelectorId unspecified.\n\twether selectorMatrices nor selectorValues specified.\n"},
      {{{"promatSelectorId", "p"}, {"selectorMatrices", "a,b,c"}, {"stdPromats", "x,y"}},
       "\tnumber of selectorMatrices and stdPromats inconsistent.\n"},
      {{{"promatSelectorId", "p"}, {"selectorMatrices", "a,b"}, {"stdPromats", "x,y"}, {"selectorValues", "1"}},
       "\tnumber of selectorValues and stdPromats inconsistent.\n"},
      {{{"promatSelectorId", "p"}, {"selectorValues", "1,2"}, {"stdPromats", "x"}},
       "\tnumber of selectorValues and stdPromats inconsistent.\n"},
      {{{"promatSelectorId", "p"}, {"selectorMatrices", "a,b"}, {"stdPromats", "x,y"}, {"rearrPromats", "r"},
        {"sfms", "s"}, {"pmns", "n,m,o"}},
       "\tnumber of rearrPromats invalid.\n\tnumber of sfms invalid.\n\tnumber of pmns invalid.\n"},
      {{{"promatSelectorId", "p"}, {"selectorMatrices", "a"}, {"stdPromats", "x"}, {"kind", "1"}},
       "\tunknown parameter: kind\n"},
      // A later value replaces the whole list.
      {{{"promatSelectorId", "p"}, {"selectorMatrices", "a,b,c"}, {"selectorMatrices", "a"}, {"stdPromats", "x"}},
       ""},
      // No rearranged matrices, sfms or pmns: accepted.
      {{{"promatSelectorId", "p"}, {"selectorMatrices", "a, b"}, {"stdPromats", "x,y"}, {"debug", "true"}}, ""},
      // Values without matrices pass; such an element loads no set.
      {{{"promatSelectorId", "p"}, {"selectorValues", "1,2"}, {"stdPromats", "x,y"}}, ""},
  };
  for (const auto& c : cases) {
    const std::string errors = cmdtest::initErrors<CreatePromatSelector>(c.attributes);
    EXPECT_EQ(errors, c.errors.empty() ? "" : selectorHeadC + c.errors) << c.errors;
  }
}

TEST(CreatePromatNormalization, InitChecksInOrder) {
  const struct {
    cmdtest::Pairs attributes;
    std::string errors;
  } cases[] = {
      {{}, "\talgorithmM unspecified or unknown\tID unspecified\tpromat reference set directories unspecified"},
      {{{"algorithm", "hgm"}, {"id", "n"}, {"referenceSets", "/a"}}, "\talgorithmM unspecified or unknown"},
      {{{"algorithm", "3x"}, {"id", "n"}, {"referenceSets", "/a"}}, "\talgorithmM unspecified or unknown"},
      {{{"algorithm", "255"}, {"id", "n"}, {"referenceSets", "/a"}}, "\talgorithmM unspecified or unknown"},
      {{{"algorithm", "3"}, {"referenceSets", "/a"}, {"x", "1"}}, "\tunknown parameter: x\n\tID unspecified"},
      {{{"algorithm", "3"}, {"id", "n"}, {"referenceSets", "/a,/b"}}, ""},
  };
  for (const auto& c : cases) {
    const std::string errors = cmdtest::initErrors<CreatePromatNormalization>(c.attributes);
    EXPECT_EQ(errors, c.errors.empty() ? "" : normalizationHeadC + c.errors) << c.errors;
  }
}

TEST(CreatePromatSelector, LoadsOneSetPerSelectorMatrix) {
  Folder folder;
  const std::string a = writePsm(folder.file("a.psm"), 1.0f), b = writePsm(folder.file("b.psm"), 0.0f);
  const std::string pm = writePm(folder.file("s.pmt"));
  kqcmd::CommandData data;
  CreatePromatSelector command(&data);
  Attributes attributes{{"promatSelectorId", "hgm"}, {"selectorMatrices", a + " , " + b},
                        {"stdPromats", pm + "," + pm}, {"selectorValues", "0,10"}, {"stdNodeWeights", "0.5,2"}};
  command.init(attributes.get());
  ASSERT_EQ(data.nErrors(), 0u) << data.getErrorString();
  EXPECT_EQ(command.execute(), 1.0f);
  kqegm::PromatSelector* selector = data.getPromatSelectorById("hgm");
  ASSERT_NE(selector, nullptr);
  EXPECT_EQ(selector->nSelectorMatrices(), 2u);
  EXPECT_EQ(selector->nStdPromats(), 2u);
  EXPECT_EQ(selector->selectorMatrix(1)->matrix[0], 0.0f);
  EXPECT_EQ(selector->selectPromat(9.0f), 1u) << "each set carries its selector value";
  EXPECT_EQ(selector->selectPromat(1.0f), 0u);
}

TEST(CreatePromatSelector, MissingFileIsLoggedRethrownAndNotRegistered) {
  Folder folder;
  const std::string a = writePsm(folder.file("a.psm"), 1.0f);
  const std::string pm = writePm(folder.file("s.pmt"));
  kqcmd::CommandData data;
  CreatePromatSelector first(&data);
  Attributes good{{"promatSelectorId", "hgm"}, {"selectorMatrices", a}, {"stdPromats", pm}};
  first.init(good.get());
  first.execute();
  kqegm::PromatSelector* earlier = data.getPromatSelectorById("hgm");

  CreatePromatSelector second(&data);
  Attributes missing{{"promatSelectorId", "hgm"}, {"selectorMatrices", a + "," + folder.file("gone.psm")},
                     {"stdPromats", pm + "," + pm}};
  second.init(missing.get());
  ASSERT_EQ(data.nErrors(), 0u);
  ErrorChannel channel;
  const std::string thrown = facetest::thrownText([&] { second.execute(); });
  EXPECT_NE(thrown.find("cannot open file: " + folder.file("gone.psm")), std::string::npos) << thrown;
  ASSERT_EQ(channel.texts.size(), 1u);
  EXPECT_TRUE(facetest::startsWith(channel.texts[0], "CreatePromatSelector::execute() : \nkqxcp::Exception caught!\n\n"));
  EXPECT_NE(channel.texts[0].find("gone.psm"), std::string::npos);
  EXPECT_EQ(data.getPromatSelectorById("hgm"), earlier) << "the earlier selector stays registered";
}

TEST(CreatePromatCreators, TagsReachTheCommandsThroughAScript) {
  Folder folder;
  const std::string a = writePsm(folder.file("a.psm"), 1.0f);
  const std::string pm = writePm(folder.file("s.pmt"));
  const std::string script = folder.file("script.xml");
  std::ofstream(script) << "<?xml version=\"1.0\"?>\n<script><main>"
                        << "<createPromatSelector promatSelectorId=\"hgm\" selectorMatrices=\"" << a
                        << "\" stdPromats=\"" << pm << "\"/>"
                        << "<createPromatNormalization id=\"norm\" algorithm=\"3\" referenceSets=\"" << folder.path.string()
                        << "\"/></main></script>\n";
  // The normalisation reads its settings from the configuration folder.
  if (std::getenv("WTRN_COMMON_DIR") == nullptr) ::setenv("WTRN_COMMON_DIR", folder.path.c_str(), 1);
  kqcmd::CommandParser parser(4141);
  parser.parseXmlFile(script);
  ASSERT_EQ(parser.getData()->nErrors(), 0u) << parser.getData()->getErrorString();
  const fs::path ini = kqutl::CorvanaInformation::corvanaConfigDir() + "Face/pmnormHgm.ini";
  fs::remove(ini);
  // Without its settings file the normalisation fails naming it, and nothing is registered.
  EXPECT_NE(facetest::thrownText([&] { parser.executeMain(); }).find("cannot open file: '" + ini.string() + "'"),
            std::string::npos);
  EXPECT_EQ(parser.getData()->getPromatSelectorById("hgm")->nStdPromats(), 1u);
  EXPECT_NE(facetest::thrownText([&] { parser.getData()->getPromatNormalizationById("norm"); }), "(nothing thrown)");
  fs::create_directories(ini.parent_path());
  std::ofstream(ini) << "[General]\n";
  EXPECT_EQ(facetest::thrownText([&] { parser.executeMain(); }), "(nothing thrown)");
  fs::remove(ini);
  EXPECT_NE(parser.getData()->getPromatNormalizationById("norm"), nullptr);
}

}  // namespace
