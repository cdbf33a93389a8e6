// "createFaceClassifier": init texts, the required file, loading and the
// error channel on failure.
#include "FaceCommands/CreateFaceClassifier.h"

#include "../../EGM/tests/FaceTestSupport.h"
#include "CmdTestSupport.h"

#include "Command/CommandData.h"
#include "EGM/FaceClassifier.h"
#include "core/Notification.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

using cmdtest::Attributes;
using kqcmd::CreateFaceClassifier;

// Counts the messages of the error channel while it lives.
class ErrorCounter : public kqntc::Device {
public:
  // The channel gets a plain pointer to this object, so the destructor has to clear it. It sets
  // null and not the former device, so use one counter at a time.
  ErrorCounter() { kqntc::error.setDevice(this); }
  ~ErrorCounter() override { kqntc::error.setDevice(nullptr); }
  kqntc::DeviceType type() const override { return kqntc::stdErrDevice; }
  // Going through c_str copies the text up to its first zero byte.
  void notify(const std::string& textA) override { texts.push_back(textA.c_str()); }
  std::vector<std::string> texts;
};

TEST(CreateFaceClassifier, InitTextsAndRequiredFile) {
  // The bool message has no line break of its own, so the next message follows it on the same
  // line.
  EXPECT_EQ(cmdtest::initErrors<CreateFaceClassifier>({{"debug", "on"}, {"kind", "x"}}),
            "CreateFaceClassifier::init(...)\n\terror message    :\n"
            "error parsing bool value string 'on', using default (false).\tunknown parameter: kind\n"
            "\tfaceClassifierId unspecified.\n\tfaceClassifierConfigFile unspecified.\n");
  kqcmd::CommandData data;
  CreateFaceClassifier command(&data);
  // The path need not exist here: init only notes it as a required file, and opening it is left to
  // execute.
  Attributes attributes{{"faceClassifierId", "fc"}, {"faceClassifierConfigFile", "/models/fc.bin"}};
  command.init(attributes.get());
  EXPECT_EQ(data.nErrors(), 0u);
  EXPECT_EQ(data.requiredFiles(), std::vector<std::string>{"/models/fc.bin"});
}

TEST(CreateFaceClassifier, LoadsAndRegistersOrLogsAndRethrows) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("face-classifier-" + std::to_string(getpid()) + ".bin");
  {
    // Version 2000, 2 nodes, 1 frequency, 1 orientation, expansion length 1, zero matrices.
    const std::int32_t header[] = {2000, 2, 1, 1, 1};
    std::ofstream out(file, std::ios::binary);
    // Writes each number low byte first whatever the machine's byte order: 2000 is 0x7D0 and
    // becomes D0 07 00 00.
    for (std::int32_t value : header)
      for (int i = 0; i < 4; ++i) out.put(char(value >> (8 * i)));
    // Streaming a std::string writes its full length, so the zero bytes do reach the file.
    out << std::string(16, '\0');
  }
  kqcmd::CommandData data;
  CreateFaceClassifier command(&data);
  Attributes attributes{{"faceClassifierId", "fc"}, {"faceClassifierConfigFile", file.string()}};
  command.init(attributes.get());
  EXPECT_EQ(command.execute(), 1.0f);
  EXPECT_EQ(data.getFaceClassifierById("fc")->nNodes(), 2u);
  // The same command runs again below and must now fail on opening the file.
  std::filesystem::remove(file);

  // Installed only for the failing run, so exactly one message is expected.
  ErrorCounter errors;
  EXPECT_TRUE(facetest::startsWith(facetest::thrownText([&] { command.execute(); }),
                                   "FaceClassifier::readBinaryProjMats(filename): cannot open file: "));
  ASSERT_EQ(errors.texts.size(), 1u);
  EXPECT_TRUE(
      facetest::startsWith(errors.texts[0], "CreateFaceClassifier::execute() : \nkqxcp::Exception caught!\n\n"));
  EXPECT_EQ(data.getFaceClassifierById("fc")->nNodes(), 2u) << "the earlier classifier stays";
}

}  // namespace
