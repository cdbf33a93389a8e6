// What the frame and cvbLogMessage write to the framework's channels.
#include "CallFrame.h"
#include "CorvanaBridge.h"
#include "BlobStruct.h"

#include "core/Exception.h"
#include "core/Notification.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Keeps the texts in the order they arrive, so a test can check both the wording and the number of
// writes.
class RecordingDevice : public kqntc::Device {
public:
  kqntc::DeviceType type() const override { return kqntc::stdErrDevice; }
  void notify(const std::string& textA) override { texts.push_back(textA); }
  std::vector<std::string> texts;
};

class ChannelTest : public ::testing::Test {
protected:
  // The channel gets the address of a member. The destructor body runs before members are
  // destroyed, so the channel lets go of the device while errorsM still exists.
  ChannelTest() { kqntc::error.setDevice(&errorsM); }
  ~ChannelTest() override { kqntc::error.setDevice(nullptr); }
  RecordingDevice errorsM;
};

TEST_F(ChannelTest, CaughtExceptionsAreLoggedAndOwnRefusalsAreNot) {
  CvbBlobHandle blob = cvbCreateBlob();
  // The exception has to end inside runFrame; if it came out, the test would stop here.
  cvb::runFrame<cvb::BlobStruct>(blob, [](cvb::BlobStruct&) {
    throw kqxcp::Exception("broken", nullptr, 0, nullptr, nullptr, 17);
  });
  ASSERT_EQ(errorsM.texts.size(), 1u);
  // A search with rfind from position 0 can match just at the start, so further text may follow
  // the prefix.
  EXPECT_EQ(errorsM.texts[0].rfind("Error Code : 17):broken", 0), 0u) << errorsM.texts[0];
  EXPECT_FALSE(cvbBlobLoadFromMemory(blob, nullptr, 0));
  EXPECT_EQ(errorsM.texts.size(), 1u) << "a function's own refusal writes nothing";
  cvbDestroyBlob(&blob);
}

TEST_F(ChannelTest, ExternalMessageOnTheErrorChannel) {
  EXPECT_TRUE(cvbLogMessage(3, "from the caller"));
  ASSERT_EQ(errorsM.texts.size(), 1u);
  EXPECT_NE(errorsM.texts[0].find("====== External Message ====================\nfrom the caller"), std::string::npos)
      << errorsM.texts[0];
  // Channel number 4 is refused, and the count of 1 shows that nothing reached the error channel.
  EXPECT_FALSE(cvbLogMessage(4, "nowhere"));
  EXPECT_EQ(errorsM.texts.size(), 1u);
}

}  // namespace
