#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <map>
#include <thread>

#include "packet_service_fixture.h"
#include "updagent/tq_enrollment_sync/process/upload_service.h"

extern char** environ;

namespace updagent::tq_enrollment_sync::process::testing {
namespace {

using arvoclient::paths::kUpload;

class UploadResumeTest : public ::testing::Test, public ServiceFixture {
 protected:
  // Starts the worker, lets it upload until the server has seen `uploads`
  // requests in all, then kills it.
  void RunWorkerAndKillAfter(std::size_t uploads) {
    const std::string root = this->root.path().string(), url = net.server.BaseUrl();
    char* argv[] = {const_cast<char*>(UPLOAD_WORKER_PATH), const_cast<char*>(root.c_str()),
                    const_cast<char*>(url.c_str()), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, UPLOAD_WORKER_PATH, nullptr, nullptr, argv, environ), 0);
    // A hang guard only.
    for (int i = 0; i < 3000 && net.server.RequestsTo(kUpload).size() < uploads; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the worker ended on its own: " << status;
    ASSERT_GE(net.server.RequestsTo(kUpload).size(), uploads);
  }
};

TEST_F(UploadResumeTest, KilledUploadsResumeFromTheFoldersWithNothingLost) {
  MakePackets(60, "synced");
  net.server.Answer(kUpload, UploadAccepted());
  RunWorkerAndKillAfter(15);
  RunWorkerAndKillAfter(35);

  OpenStore();
  EXPECT_LT(CountStatus("uploaded"), 60);
  PacketUploadService service(*store, std::make_shared<RetryQueue>(50), net.client, 0, net.registration);
  ScriptedSleeper sleeper;
  sleeper.stopWhen = [&] { return CountStatus("uploaded") == 60; };
  service.Start(sleeper.Get());

  EXPECT_EQ(CountStatus("uploaded"), 60);
  std::map<std::string, int> uploads;
  for (const auto& request : net.server.RequestsTo(kUpload)) ++uploads[request.Header("X-Packet-Eid")];
  EXPECT_EQ(uploads.size(), 60u);
  int repeated = 0;
  for (const auto& [eid, count] : uploads) repeated += count - 1;
  EXPECT_LE(repeated, 2) << "only an upload cut by a kill before its status was written goes again";
}

}  // namespace
}  // namespace updagent::tq_enrollment_sync::process::testing
