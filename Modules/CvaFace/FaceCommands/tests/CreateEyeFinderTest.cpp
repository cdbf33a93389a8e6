// The eye finder creator: its init lines per kind, and what each kind does
// when run.
#include "FaceCommands/CreateEyeFinder.h"

#include "Command/CommandData.h"
#include "CmdTestSupport.h"
#include "CommandTestSupport.h"

#include "core/Exception.h"

#include <gtest/gtest.h>

#include <string>

namespace kqcmd::testing {
namespace {

// Checks the command from two sides: the text that init collects for a list of attributes, and
// what execute then leaves in the CommandData. The init cases run from complete lists, which give
// an empty text, to faulty ones, where parse errors come before the unspecified lines. A value
// that fails to parse also counts as not given, so capFrame 1,2,3 brings both a format error and
// an unspecified line. With an unknown type the attributes of the eigen kind are not asked for.
TEST(CreateEyeFinder, InitTexts) {
  const std::string head = "CreateEyeFinder::init(...)\n\terror message    :\n";
  const struct {
    std::initializer_list<std::pair<std::string, std::string>> attributes;
    std::string errors;
  } cases[] = {
      {{{"eyeFinderId", "e"}, {"type", "fhg"}}, ""},
      {{{"eyeFinderId", "e"}, {"type", "eigenEyeFinder"}, {"cntlPath", "/c"}, {"eyeCntlFile", "/c/eye.cntl"},
        {"eyeDataPath", "/d"}, {"numEigenEyes", "8"}, {"width", "24"}, {"height", "16"}, {"capFrame", "0,0,640,480"}},
       ""},
      {{{"eyeFinderId", "e"}, {"type", "eigenEyeFinder"}, {"capFrame", "1,2,3"}},
       head + "\tcapFrame: format error.\n\tcntlPath unspecified.\n\teyeCntlFile unspecified.\n"
              "\teyeDataPath unspecified.\n\tnumEigenEyes unspecified.\n\theight unspecified.\n"
              "\twidth unspecified.\n\tcapFrame unspecified.\n"},
      {{{"eyeFinderId", "e"}, {"type", "EigenEyeFinder"}, {"capFrame", "1,,2,3"}},
       head + "\ttype: unknown type 'EigenEyeFinder' .\n\tcapFrame: format error.\n\ttype unspecified.\n"},
      {{{"colour", "x"}}, head + "\tunknown parameter: colour\n\teyeFinderId unspecified.\n\ttype unspecified.\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(cmdtest::initErrors<CreateEyeFinder>(c.attributes), c.errors);
}

TEST(CreateEyeFinder, FhgRegistersAnEmptyEntryEigenFails) {
  CommandData data;
  CreateEyeFinder fhg(&data);
  Attributes attributes{{"eyeFinderId", "e"}, {"type", "fhg"}};
  fhg.init(attributes.get());
  EXPECT_EQ(fhg.execute(), 1.0f);
  // A null result still proves the entry exists, because an id that was not registered throws, as
  // the last check of this test shows.
  EXPECT_EQ(data.getEyeFinderById("e"), nullptr);

  CreateEyeFinder eigen(&data);
  Attributes eigenAttributes{{"eyeFinderId", "g"}, {"type", "eigenEyeFinder"}};
  eigen.init(eigenAttributes.get());
  // Set up after init, so the lines about the missing paths stay out of the count.
  ChannelRecorder errors(kqntc::error);
  EXPECT_EQ(thrownText([&] { eigen.execute(); }, true), "CreateEyeFinder::execute():\nunknown eye finder type: 2.\n");
  EXPECT_EQ(errors.count("CreateEyeFinder::execute() : \nkqxcp::Exception caught!\n\n"), 1u);
  EXPECT_THROW(data.getEyeFinderById("g"), kqxcp::Exception);
}

}  // namespace
}  // namespace kqcmd::testing
