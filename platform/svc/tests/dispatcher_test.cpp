#include "platform/svc/dispatcher.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include "platform/svc/testing.h"

namespace platform::svc {
namespace {

class NeverCalled : public Handler {
 public:
  ExecuteResult Execute(const std::vector<std::string>&, RequestQueue&, StatusReporter&) override {
    ADD_FAILURE() << "the handler ran without a manager";
    return {};
  }
};

TEST(DispatcherTest, ProcessNotStartedByTheManagerCannotConnect) {
  NeverCalled handler;
  ::unsetenv(kServiceChannelVariable);
  SysError error = RunDispatcher("testsvc", handler);
  EXPECT_EQ(error.Code(), 1063u);
  EXPECT_EQ(error.Text(), "The service process could not connect to the service controller.");
  // A channel setting that names no socket is no connection either.
  for (const char* bad : {"0", "999", "x"}) {
    ::setenv(kServiceChannelVariable, bad, 1);
    EXPECT_EQ(RunDispatcher("testsvc", handler).Code(), 1063u) << bad;
  }
}

TEST(DispatcherTest, ConsoleRunOfAServiceProgramReports1063) {
  testing::ProgramResult result = testing::RunProgram({TEST_SERVICE_PATH, "console"});
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(result.out, "1063 The service process could not connect to the service controller.\n");
}

TEST(RequestQueueTest, PopWaitsAndEndsAfterClose) {
  RequestQueue queue;
  std::thread producer([&] {
    ChangeRequest request;
    request.cmd = kControlPause;
    queue.Push(request);
    queue.Close();
    request.cmd = kControlStop;
    queue.Push(request);
  });
  std::optional<ChangeRequest> first = queue.Pop();
  producer.join();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->cmd, kControlPause);
  EXPECT_FALSE(queue.Pop());
}

}  // namespace
}  // namespace platform::svc
