// "createQCheck": init texts of the quality profile and registration of the
// checker with its result as the registry's current one.
#include "FaceCommands/CreateQCheck.h"

#include "CmdTestSupport.h"
#include "Command/CommandData.h"
#include "Command/CommandFactory.h"
#include "EGM/VultanQcheck.h"
#include "statistics/Rbfn.h"
#include "statistics/RbfnParameterFile.h"
#include "platform/testsupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

using cmdtest::Attributes;
using kqcmd::CreateQCheck;
namespace fs = std::filesystem;

// It stands once before the first message of an init call, however many messages follow, so
// expected texts add it once.
const std::string headC = "CreateQCheck::init(...)\n\terror message    :\n";

// Every threshold valid; the network file as given.
cmdtest::Pairs validProfile(const std::string& idA, const std::string& netA) {
  // Tests vary the id and the network path and override single values through a second init. Each
  // value here has to pass its range check, or its message would show up in every expected text
  // built on this profile.
  return {{"qCheckId", idA},
          {"fmfClassNetFilename", netA},
          {"minImageWidth", "100"},
          {"minImageHeight", "120"},
          {"maxCompressionFactor", "20"},
          {"minStdDevGrayValues", "10"},
          {"maxStdDevGrayValues", "100"},
          {"minMeanGrayValue", "40"},
          {"maxMeanGrayValue", "220"},
          {"minFaceStdDevGrayValues", "10"},
          {"maxFaceStdDevGrayValues", "100"},
          {"minFaceMeanGrayValue", "40"},
          {"maxFaceMeanGrayValue", "220"},
          {"minFaceAreaInsideRatio", "0.9"},
          {"minNumberOfPixelsInFaceArea", "1000"},
          {"minGraphSimilarity", "0.5"},
          {"bestWidth", "480"},
          {"bestHeight", "640"},
          {"bestFaceArea", "40000"},
          {"bestMeanGrayValue", "128"},
          {"bestGrayValueStdDev", "50"},
          {"minSharpness", "0.2"},
          {"maxBlurrinessStdImg", "0.4"},
          {"bestSharpnessValue", "0.8"},
          {"maxFmfDeficiency", "0.5"},
          {"bestFmfDeficiency", "0"},
          {"minFmfEyeDistance", "60"},
          {"minFmfSharpness", "0.1"},
          {"minFmfQuality", "0.3"}};
}

// Two init calls go to the same command: the first sets the valid profile, the second changes just
// the attributes in extraA. Errors collect in the registry, so the returned text comes from the
// extra attributes as long as the profile itself is clean, which the empty case in RangeEdges
// confirms.
std::string profileErrors(const cmdtest::Pairs& extraA) {
  kqcmd::CommandData data;
  CreateQCheck command(&data);
  Attributes base(validProfile("q", "/net.txt"));
  command.init(base.get());
  Attributes extra(extraA);
  command.init(extra.get());
  return data.getErrorString();
}

// Unset thresholds keep defaults that their checks refuse: 0 for the first nineteen, -1 for the
// last eight. Of the latter, the two deficiencies accept 0, so 0 could not mark them as unset. The
// text fixes the order of the checks and their labels, which may differ from the attribute names:
// minImageWidth is reported as minWidth.
TEST(CreateQCheck, OnlyIdAndNetworkReportsTheTwentySevenDefaults) {
  EXPECT_EQ(cmdtest::initErrors<CreateQCheck>({{"qCheckId", "q"}, {"fmfClassNetFilename", "/net.txt"}}),
            headC +
                "\tminWidth value:0 invalid\n\tminHeight value:0 invalid\n"
                "\tmaxCompressionFactor value:0.00 invalid\n\tminStdDevGrayValues value:0.00 invalid\n"
                "\tmaxStdDevGrayValues value:0.00 invalid\n\tminMeanGrayValue value:0.00 invalid\n"
                "\tmaxMeanGrayValue value:0.00 invalid\n\tminFaceStdDevGrayValues value:0.00 invalid\n"
                "\tmaxFaceStdDevGrayValues value:0.00 invalid\n\tminFaceMeanGrayValue value:0.00 invalid\n"
                "\tmaxFaceMeanGrayValue value:0.00 invalid\n\tminFaceAreaInsideRatio value:0.00 invalid\n"
                "\tminNumberOfPixelsInFaceArea value:0 invalid\n\tminGraphSimilarity value:0.00 invalid\n"
                "\tbestWidth value:0 invalid\n\tbestHeight value:0 invalid\n"
                "\tbestMeanGrayValue value:0.00 invalid\n\tbestGrayValueStdDev value:0.00 invalid\n"
                "\tbestFaceArea value:0 invalid\n\tminSharpnessValue value:-1.00 invalid\n"
                "\tmaxBlurValueStdImg value:-1.00 invalid\n\tbestSharpnessValue value:-1.00 invalid\n"
                "\tmaxFmfDeficiency value:-1.00 invalid\n\tbestFmfDeficiency value:-1.00 invalid\n"
                "\tminFmfEyeDistance value:-1.00 invalid\n\tminFmfSharpness value:-1.00 invalid\n"
                "\tminFmfQuality value:-1.00 invalid\n");
}

// Limits are tested from both sides: a ratio of 1 passes and 1.01 fails, a deviation of 255 passes
// and 255.5 fails, a compression factor of 1 passes and 0.5 fails. Text that is no number, such as
// "abc", is read as 0 and then refused. The classifier attributes are demanded once their switch
// is "true"; the plain profile lacks them and is still accepted.
TEST(CreateQCheck, RangeEdges) {
  const struct {
    cmdtest::Pairs attributes;
    std::string errors;
  } cases[] = {
      {{}, ""},
      {{{"minFaceAreaInsideRatio", "1"}}, ""},
      {{{"minFaceAreaInsideRatio", "1.01"}}, headC + "\tminFaceAreaInsideRatio value:1.01 invalid\n"},
      {{{"minStdDevGrayValues", "255"}}, ""},
      {{{"minStdDevGrayValues", "255.5"}}, headC + "\tminStdDevGrayValues value:255.50 invalid\n"},
      {{{"maxCompressionFactor", "1"}}, ""},
      {{{"maxCompressionFactor", "0.5"}}, headC + "\tmaxCompressionFactor value:0.50 invalid\n"},
      {{{"minImageWidth", "-5"}}, ""},
      {{{"minImageWidth", "abc"}}, headC + "\tminWidth value:0 invalid\n"},
      {{{"maxFmfDeficiency", "0"}}, ""},
      {{{"colour", "red"}, {"qCheckId", ""}},
       headC + "\tunknown parameter: colour\n\tqCheckId unspecified"},
      {{{"useFaceClassifier", "true"}, {"maxFaceClassifierResidual", "-1"}},
       headC + "\tmaxFaceClassifierResidual value:-1.00 invalid\n\tpromatFilename unspecified.\n"},
      {{{"usePoseClassifier", "true"}},
       headC + "\tposeClassifierIniFilename unspecified.\n\tposeTemplateListFilename unspecified.\n"
               "\tposeTemplatePathM unspecified.\n\tbestRollAngle value:-1.00 invalid\n"},
      {{{"usePoseClassifier", "maybe"}},
       headC + "error parsing bool value string 'maybe', using default (false)."},
  };
  // profileErrors builds a new registry for each case, so messages cannot carry over from one to
  // the next.
  for (const auto& c : cases) EXPECT_EQ(profileErrors(c.attributes), c.errors);
}

// The file is listed after init alone, without execute. The folder attribute adds nothing to the
// list. The profile is incomplete here, but its error texts are not what this test looks at.
TEST(CreateQCheck, PromatFileIsARequiredFile) {
  kqcmd::CommandData data;
  CreateQCheck command(&data);
  Attributes attributes{{"promatFilename", "/models/face.pm"}, {"folderPromatsP", "models"}};
  command.init(attributes.get());
  EXPECT_EQ(data.requiredFiles(), std::vector<std::string>{"/models/face.pm"});
}

// Writes a small network that execute can load. The path is the same for each call in a process,
// so a later call overwrites the file, and the calling test removes it when done.
fs::path networkFile() {
  RBFN network(10, 1, 1);
  const fs::path file = fs::temp_directory_path() / ("qcheck-net-" + std::to_string(getpid()) + ".txt");
  std::ofstream out(file);
  writeRbfnParameters(out, network);
  return file;
}

// Both commands are initialised before either runs, so the current result must follow the order of
// execute and not that of init: after the first run it belongs to "one", after the second to
// "two".
TEST(CreateQCheck, RegistersCheckersAndTheLastResultIsCurrent) {
  const fs::path net = networkFile();
  kqcmd::CommandData data;
  std::unique_ptr<kqcmd::Command> first(new CreateQCheck(&data));
  Attributes one(validProfile("one", net.string()));
  first->init(one.get());
  std::unique_ptr<kqcmd::Command> second(new CreateQCheck(&data));
  Attributes two(validProfile("two", net.string()));
  second->init(two.get());
  ASSERT_EQ(data.nErrors(), 0u) << data.getErrorString();
  EXPECT_EQ(first->execute(), 1.0f);
  EXPECT_EQ(data.getVultanQcheckResult(), data.getQcheckById("one")->result());
  EXPECT_EQ(second->execute(), 1.0f);
  EXPECT_NE(data.getQcheckById("one"), data.getQcheckById("two"));
  EXPECT_EQ(data.getVultanQcheckResult(), data.getQcheckById("two")->result());
  fs::remove(net);
  // The factory has to know the command by the name used in scripts, not just by its class.
  EXPECT_TRUE(kqcmd::commandAvailable("createQCheck"));
}

TEST(CreateQCheck, FailuresRegisterNothing) {
  kqcmd::CommandData data;
  CreateQCheck missing(&data);
  // The folder is newly made for this test, so net.txt does not exist in it. init still accepts
  // the path, and the failure comes from execute.
  const platform::testsupport::TempDir folder;
  Attributes attributes(validProfile("q", folder.path("net.txt")));
  missing.init(attributes.get());
  try {
    missing.execute();
    ADD_FAILURE() << "no exception";
  } catch (const kqxcp::Exception& e) {
    // rfind with position 0 can match only at the start, so this tests the prefix and leaves the
    // path after it open.
    EXPECT_EQ(std::string(e.getMessage()).rfind("cannot open file: ", 0), 0u) << e.getMessage();
  }
  EXPECT_THROW(data.getQcheckById("q"), kqxcp::Exception);
  // No checker has run on this registry yet, so a result that is not null could only come from the
  // failed command.
  EXPECT_EQ(data.getVultanQcheckResult(), nullptr);

  // This time the network file can be read, so the failure has to come from the pose classifier
  // set up below. That shows a later step failing also leaves "p" unregistered.
  const fs::path net = networkFile();
  CreateQCheck pose(&data);
  Attributes poseAttributes(validProfile("p", net.string()));
  pose.init(poseAttributes.get());
  Attributes poseFiles{{"usePoseClassifier", "true"}, {"poseClassifierIniFilename", "/a.ini"},
                       {"poseTemplateListFilename", "/l.txt"}, {"poseTemplatePath", "/t"}, {"bestRollAngle", "2"}};
  pose.init(poseFiles.get());
  // init accepts the pose file names without opening them, so the exception below belongs to
  // execute.
  EXPECT_EQ(data.nErrors(), 0u) << data.getErrorString();
  EXPECT_THROW(pose.execute(), kqxcp::Exception);
  EXPECT_THROW(data.getQcheckById("p"), kqxcp::Exception);
  fs::remove(net);
}

}  // namespace
